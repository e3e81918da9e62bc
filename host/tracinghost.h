// SPDX-License-Identifier: MIT
#pragma once

#include "host/host.h"

#include <QFile>
#include <QString>

namespace host {

/// A Host that passes every call on to another and, while tracing is on, appends one line per
/// call to a trace file:
///
///     2024-05-01T12:00:00.123<TAB>sreadpk<TAB>"sa=LOOMSITE;u:WEB_ACCESS;"<TAB>length 337<TAB>-> 337
///
/// time, call, request text (quoted, control characters as \xNN), what was sent (a length, a
/// handle) and what came back (a byte count, a text's length, a handle or a status). Payloads and
/// reply texts are never written, so no password reaches the file. Each line is flushed at once.
class TracingHost : public Host {
public:
    TracingHost(Host& inner, QString traceFile, bool enabled = true);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }
    const QString& traceFile() const { return m_path; }

    int regapp(const std::string& appName, CallbackControl* callback) override;
    void unrapp() override;
    std::string homedir() override;
    bool connected() override;
    bool connect(const std::string& name) override;
    int sreadpk(std::string_view request, std::span<std::uint8_t> record) override;
    std::string sreadpkv(std::string_view request) override;
    std::string swrtdpkv(std::string_view request, int length, std::span<const std::uint8_t> data) override;
    std::string refusal() override { return m_inner.refusal(); }
    TransferHandle readpk(std::string_view request, CallbackControl* notify) override;
    TransferHandle wrtdpk(std::string_view request, int length, const std::string& localFile,
                          CallbackControl* notify) override;
    void prgdpk(TransferHandle handle, protocol::ProgressRecord& progress) override;
    void abodpk(TransferHandle handle) override;
    void dspprg(TransferHandle handle) override;
    int stsdpk(std::string_view request) override;
    void freeup() override;
    void passevt(CallbackControl* target, const std::string& text) override;
    std::string namdpk() override;
    void gotourl(const std::string& url) override;
    std::string startError() override { return m_inner.startError(); }

    using Host::sreadpk;
    using Host::swrtdpkv;

private:
    void trace(std::string_view call, std::string_view request, const std::string& sent, const std::string& result);

    Host& m_inner;
    QString m_path;
    QFile m_file;
    bool m_enabled;
};

} // namespace host

// SPDX-License-Identifier: MIT
#pragma once

#include "host/host.h"
#include "host/hostsettings.h"
#include "host/localtransfer.h"
#include "host/userstore.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QObject;
class QWidget;

namespace server {
class Application;
}

namespace host {

/// How the embedded host moves the bytes of a transfer.
struct LocalHostOptions {
    /// Bytes per read and write; memory use stays at one chunk whatever the file's size.
    std::size_t chunkSize = 1 << 20;
    /// Called on the transfer's thread after each chunk (lets a test hold a transfer mid-way).
    LocalTransfer::ChunkHook afterChunk;
};

/// The host every program runs on by default: the LOOMSITE server application in the same process,
/// on the data directory of the settings, for one User-ID.
///
/// On first start it creates the User-ID's account as sysop with every key of the configuration,
/// and stores the default configuration when none is stored, so every program runs at once.
/// Transfers run on threads of their own; their end events reach the callback control on the
/// thread that made the host (the GUI thread). A host that could not open its data directory
/// reports "" as homedir() and refuses regapp(), which ends a program quietly; error() says why.
class LocalHost : public Host {
public:
    explicit LocalHost(const HostSettings& settings, LocalHostOptions options = {});
    /// Runs on an application that the caller already opened (tests, benchmarks).
    LocalHost(std::shared_ptr<server::Application> app, const HostSettings& settings, LocalHostOptions options = {});
    ~LocalHost() override;
    LocalHost(const LocalHost&) = delete;
    LocalHost& operator=(const LocalHost&) = delete;

    /// Why the host cannot serve; "" when it runs.
    const std::string& error() const { return m_error; }
    /// The embedded server application; null when it could not be opened.
    server::Application* application() const { return m_app.get(); }
    const HostSettings& settings() const { return m_settings; }

    int regapp(const std::string& appName, CallbackControl* callback) override;
    void unrapp() override;
    std::string homedir() override;
    bool connected() override;
    bool connect(const std::string& name) override;
    int sreadpk(std::string_view request, std::span<std::uint8_t> record) override;
    std::string sreadpkv(std::string_view request) override;
    std::string swrtdpkv(std::string_view request, int length, std::span<const std::uint8_t> data) override;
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

    using Host::sreadpk;
    using Host::swrtdpkv;

private:
    struct Running {
        std::shared_ptr<LocalTransfer> transfer;
        std::thread thread;
    };

    void firstStart();
    /// A reply as the host answers it: server requests, the User-ID, the per-user records.
    std::optional<std::string> readReply(std::string_view request);
    TransferHandle start(std::shared_ptr<LocalTransfer> transfer, CallbackControl* notify,
                         std::function<std::string()> work);
    void deliverEnd(const std::shared_ptr<LocalTransfer>& transfer, QPointer<CallbackControl> notify,
                    const std::string& event);
    void pruneEnded();

    HostSettings m_settings;
    LocalHostOptions m_options;
    std::shared_ptr<server::Application> m_app;
    std::string m_error;
    std::string m_userId;
    UserStore m_userStore;
    QPointer<CallbackControl> m_registered;
    std::string m_message;
    TransferHandle m_lastHandle = 0;
    std::map<TransferHandle, Running> m_transfers;
    std::vector<QPointer<QWidget>> m_progressWindows;
    // Queued end events are posted to this object; it goes first in the destructor, and with it
    // every event not yet delivered.
    std::unique_ptr<QObject> m_events;
};

} // namespace host

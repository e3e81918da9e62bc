// SPDX-License-Identifier: MIT
#pragma once

#include "host/callbackcontrol.h"
#include "host/host.h"
#include "host/hostsettings.h"
#include "host/transferset.h"
#include "host/userstore.h"

#include <QPointer>

#include <optional>
#include <string>
#include <string_view>

namespace host {

/// What every real host does the same way, whatever server it reaches: registration and the home
/// directory, the host-local requests (the User-ID, the "saul:" records), the reply forms of the
/// synchronous calls, and the transfers' handles, progress and end events. A derived host answers
/// the server's requests and moves the transfers' bytes.
class HostBase : public Host {
public:
    explicit HostBase(const HostSettings& settings);

    const HostSettings& settings() const { return m_settings; }

    int regapp(const std::string& appName, CallbackControl* callback) override;
    void unrapp() override;
    std::string homedir() override;
    int sreadpk(std::string_view request, std::span<std::uint8_t> record) override;
    std::string sreadpkv(std::string_view request) override;
    std::string swrtdpkv(std::string_view request, int length, std::span<const std::uint8_t> data) override;
    std::string refusal() override { return m_refusal; }
    void prgdpk(TransferHandle handle, protocol::ProgressRecord& progress) override;
    void abodpk(TransferHandle handle) override;
    void dspprg(TransferHandle handle) override;
    void freeup() override;
    void passevt(CallbackControl* target, const std::string& text) override;
    std::string namdpk() override;
    void gotourl(const std::string& url) override;

    using Host::sreadpk;
    using Host::swrtdpkv;

protected:
    /// Whether the host can serve at all (its home directory, registration); the embedded host
    /// only once its server runs, a network host before it is online.
    virtual bool usable() { return connected(); }
    /// A server read; nothing when the server could not be asked.
    virtual std::optional<std::string> serverRead(std::string_view request) = 0;
    /// A server write; "" is the failure form.
    virtual std::string serverWrite(std::string_view request, std::string_view payload) = 0;
    /// The reason the server gave with the failure form of the write under way.
    void noteRefusal(std::string why) { m_refusal = std::move(why); }

    /// The User-ID the host serves (upper case); the per-user records follow it.
    const std::string& user() const { return m_userId; }
    void setUser(std::string userId);
    /// The callback control of the registered program; null before regapp() and after unrapp().
    CallbackControl* registered() const { return m_registered.data(); }

    HostSettings m_settings;
    /// A derived host stops it first in its destructor when its transfers use its own members.
    TransferSet m_transfers;

private:
    std::optional<std::string> readReply(std::string_view request);

    std::string m_userId;
    std::string m_refusal;
    UserStore m_userStore;
    QPointer<CallbackControl> m_registered;
};

} // namespace host

// SPDX-License-Identifier: MIT
#pragma once

#include "host/filetransfer.h"
#include "host/hostbase.h"
#include "host/knownservers.h"
#include "host/nethostui.h"

#include <memory>
#include <optional>
#include <string>

class QObject;

namespace host {

class NetSession;

/// The host that logs on to a `loomsited` over TLS and answers every `Host` call through that
/// session, as the User-ID that logged on.
///
/// connect() asks for server, port, User-ID and password (NetHostUi) and logs on. A certificate
/// that a trusted authority issued for the server's name is taken as it is; one issued for another
/// name is refused; any other is trusted on first use by its public key (KnownServers), and a new
/// key is trusted only when the user says so. Synchronous
/// requests wait at most the settings' timeout; one that times out ends the session. Transfers
/// run on threads of their own with the embedded host's local half (FileTransfer). When the
/// session ends by itself, running transfers fail and the registered callback control receives
/// "Session shutdown" (the daemon stopped) or "Connection down", on the GUI thread.
class NetHost : public HostBase {
public:
    NetHost(const HostSettings& settings, std::unique_ptr<NetHostUi> ui, FileTransfer::Params transferParams = {});
    ~NetHost() override;
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;

    bool connected() override;
    /// "default" logs on to the server of the settings; any other name is a server HOST[:PORT].
    bool connect(const std::string& name) override;
    TransferHandle readpk(std::string_view request, CallbackControl* notify) override;
    TransferHandle wrtdpk(std::string_view request, int length, const std::string& localFile,
                          CallbackControl* notify) override;
    int stsdpk(std::string_view request) override;

    /// Ends the session without an event (the program goes offline).
    void disconnect();

protected:
    bool usable() override { return true; }
    std::optional<std::string> serverRead(std::string_view request) override;
    std::string serverWrite(std::string_view request, std::string_view payload) override;

private:
    /// One try: connect, check the certificate, log on. "" when logged on, else the reason; a
    /// refused certificate sets `stop`.
    std::string tryLogOn(LogOnEntry& entry, bool& stop);
    void sessionEnded(bool shutdown);

    std::unique_ptr<NetHostUi> m_ui;
    FileTransfer::Params m_params;
    KnownServers m_known;
    std::shared_ptr<NetSession> m_session;
    std::unique_ptr<QObject> m_events;
};

} // namespace host

// SPDX-License-Identifier: MIT
#pragma once

#include "host/filetransfer.h"
#include "host/hostbase.h"
#include "host/knownservers.h"
#include "host/nethostui.h"
#include "protocol/events.h"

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
/// run on threads of their own with the embedded host's local half (FileTransfer).
///
/// When the session ends by itself (the connection dropped, a request timed out, the daemon
/// stopped), the host connects to the same address again and logs on with the password it keeps
/// in memory for the run, a few times over a few seconds. Reads and stat requests that the drop
/// cut off are repeated; a write is not (its refusal() says so), and a transfer in flight ends as
/// failed with a notice "The copy of X was interrupted; the old file is intact". The registered
/// callback control hears "Connected again to HOST:PORT" once per reconnection. When no try gets
/// in, or the daemon refuses the log-on, running transfers fail, startError() gives the reason and
/// the control receives "Session shutdown" (the daemon stopped) or "Connection down", on the GUI
/// thread.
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

    /// Ends the session without an event (the program goes offline) and forgets the password.
    void disconnect();
    /// Why the session ended for good (a reconnection that failed or was refused); "" before.
    std::string startError() override { return m_endReason; }

    /// The notice that tells the program its session was made again.
    static std::string reconnectedNotice(const std::string& server)
    {
        return protocol::event::ConnectedAgainPrefix + server;
    }
    static std::string interruptedNotice(const std::string& fileName)
    {
        return protocol::event::InterruptedPrefix + fileName + " was interrupted; the old file is intact";
    }

protected:
    bool usable() override { return true; }
    std::optional<std::string> serverRead(std::string_view request) override;
    std::string serverWrite(std::string_view request, std::string_view payload) override;

private:
    /// One try: connect, check the certificate, log on. "" when logged on, else the reason; a
    /// refused certificate or (when `again`) a refused log-on sets `stop`. Again, nothing is asked:
    /// a certificate that would need a question is refused.
    std::string tryLogOn(LogOnEntry& entry, bool& stop, bool again = false);
    void sessionEnded(std::uint64_t generation, bool shutdown);
    /// Connects and logs on again with what the last log-on used; false when it cannot, and then
    /// the program hears the end ("Session shutdown" when the daemon said it stopped).
    bool reconnect(bool shutdown = false);
    /// A live session, made again when the old one dropped.
    bool sessionReady();
    /// Tells the program, once per session, that it ended for good.
    void endSession(bool shutdown);
    /// Hands a text to the registered program on the GUI thread; any thread may call it.
    void notify(std::string text);

    std::unique_ptr<NetHostUi> m_ui;
    FileTransfer::Params m_params;
    KnownServers m_known;
    std::shared_ptr<NetSession> m_session;
    std::uint64_t m_generation = 0; ///< of m_session; an end event of an older one is stale
    std::uint64_t m_endedGeneration = 0; ///< the last session whose end the program heard
    // What the last log-on used, for a reconnection; the password only in memory, wiped at the end.
    std::string m_logOnHost;
    std::uint16_t m_logOnPort = 0;
    std::string m_logOnUser;
    std::string m_password;
    std::string m_endReason;
    std::unique_ptr<QObject> m_events;
};

} // namespace host

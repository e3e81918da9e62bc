// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server::daemon {

class Session;

/// Who holds the daemon's places. Connections that have not logged on yet have a share of their
/// own and a few per address; when either is full, the oldest of them gives its place to the new
/// one (one whose log-on is being checked only when no other is left), so a flood of handshakes
/// that never finish cannot keep a member out who logs on at once.
/// Logged-on sessions are bounded in all and per member, and so are each member's open
/// transfers. Thread-safe.
class SessionLimits {
public:
    struct Rules {
        /// Logged-on sessions in all.
        std::size_t maxSessions = 2000;
        /// Connections still in the handshake or the log-on, in all and from one address.
        std::size_t maxPending = 256;
        std::size_t pendingPerAddress = 16;
        std::size_t sessionsPerMember = 8;
        /// Uploads and downloads a member has open over all their sessions.
        std::size_t transfersPerMember = 32;
    };
    enum class Admission { Ok, Full, MemberFull };

    explicit SessionLimits(Rules rules)
        : m_rules(rules)
    {
    }

    /// A new connection takes a place among those not logged on; returns the ones that lost theirs
    /// to it, for the caller to close.
    std::vector<std::shared_ptr<Session>> admit(const std::shared_ptr<Session>& session, const std::string& address);
    /// The session's log-on is being checked: newer connections take the places of others first.
    void checking(Session* session);
    /// The session logged on as the member: it leaves the pending ones, if there is a place.
    Admission logOn(Session* session, const std::string& member);
    /// The session ended; true when this left no pending connection after a crowd of them (the
    /// moment to give the memory they took back to the system).
    bool leave(Session* session);
    /// One more open transfer of the member; empty when the member has all theirs open. The
    /// place is given back when the returned handle goes.
    std::shared_ptr<void> openTransfer(const std::string& member);

    std::size_t pending() const;
    std::size_t sessions() const;

private:
    struct Pending {
        Session* session;
        std::weak_ptr<Session> weak;
        std::string address;
        bool checking = false;
    };
    void dropPending(std::list<Pending>::iterator it);

    Rules m_rules;
    mutable std::mutex m_mutex;
    std::list<Pending> m_pending; // oldest first
    std::map<Session*, std::list<Pending>::iterator> m_pendingIndex;
    std::map<std::string, std::size_t, std::less<>> m_pendingPerAddress;
    std::map<Session*, std::string> m_members;
    std::map<std::string, std::size_t, std::less<>> m_sessionsPerMember;
    std::map<std::string, std::size_t, std::less<>> m_transfers;
    std::size_t m_peakPending = 0;
};

} // namespace server::daemon

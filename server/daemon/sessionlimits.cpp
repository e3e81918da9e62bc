// SPDX-License-Identifier: MIT
#include "sessionlimits.h"

#include <algorithm>

namespace server::daemon {

namespace {

// A crowd of pending connections this large is worth a trim of the heap once it has gone.
constexpr std::size_t crowd = 64;

// Counts one down and erases the entry at zero, so the maps keep no key whose count has run out.
// An unknown key is ignored. The callers hold m_mutex.
void release(std::map<std::string, std::size_t, std::less<>>& counts, const std::string& key)
{
    const auto it = counts.find(key);
    if (it != counts.end() && --it->second == 0)
        counts.erase(it);
}

} // namespace

// Makes room first, then queues the newcomer, so it can't be picked to give way to itself. The
// losers are handed back as owning pointers, and the caller closes them once m_mutex is free.
std::vector<std::shared_ptr<Session>> SessionLimits::admit(const std::shared_ptr<Session>& session, const std::string& address)
{
    std::vector<std::shared_ptr<Session>> out;
    std::lock_guard lock(m_mutex);
    auto give = [&](std::list<Pending>::iterator it) {
        // A session already being destroyed can't be locked; its place is still freed, but there
        // is nothing to return.
        if (auto s = it->weak.lock())
            out.push_back(std::move(s));
        dropPending(it);
    };
    // The oldest that match, passing over those whose log-on is being checked while others are left.
    auto oldest = [&](auto matches) {
        auto found = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return matches(p) && !p.checking; });
        if (found == m_pending.end())
            found = std::find_if(m_pending.begin(), m_pending.end(), matches);
        return found;
    };
    if (const auto n = m_pendingPerAddress.find(address); n != m_pendingPerAddress.end() && n->second >= m_rules.pendingPerAddress) {
        const auto it = oldest([&](const Pending& p) { return p.address == address; });
        if (it != m_pending.end())
            give(it);
    }
    // With maxPending at 256 this stops at 255, leaving room for the newcomer; a limit of 0 acts
    // as 1.
    while (!m_pending.empty() && m_pending.size() >= std::max<std::size_t>(m_rules.maxPending, 1))
        give(oldest([](const Pending&) { return true; }));
    m_pending.push_back(Pending{session.get(), session, address});
    // List iterators stay valid while other entries come and go, so the index can keep them.
    m_pendingIndex[session.get()] = std::prev(m_pending.end());
    ++m_pendingPerAddress[address];
    m_peakPending = std::max(m_peakPending, m_pending.size());
    return out;
}

void SessionLimits::checking(Session* session)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_pendingIndex.find(session); it != m_pendingIndex.end())
        it->second->checking = true;
}

SessionLimits::Admission SessionLimits::logOn(Session* session, const std::string& member)
{
    std::lock_guard lock(m_mutex);
    // Both refusals come before any change, so a refused session stays pending until leave or an
    // eviction.
    if (m_members.size() >= m_rules.maxSessions)
        return Admission::Full;
    if (const auto n = m_sessionsPerMember.find(member); n != m_sessionsPerMember.end() && n->second >= m_rules.sessionsPerMember)
        return Admission::MemberFull;
    if (const auto it = m_pendingIndex.find(session); it != m_pendingIndex.end())
        dropPending(it->second);
    m_members[session] = member;
    ++m_sessionsPerMember[member];
    return Admission::Ok;
}

bool SessionLimits::leave(Session* session)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_pendingIndex.find(session); it != m_pendingIndex.end())
        dropPending(it->second);
    if (const auto it = m_members.find(session); it != m_members.end()) {
        release(m_sessionsPerMember, it->second);
        m_members.erase(it);
    }
    // The peak outlasts the crowd: after 70 pending, the first leave that finds none returns true
    // and resets it, even if log-ons emptied the list.
    if (m_pending.empty() && m_peakPending >= crowd) {
        m_peakPending = 0;
        return true;
    }
    return false;
}

std::shared_ptr<void> SessionLimits::openTransfer(const std::string& member)
{
    std::lock_guard lock(m_mutex);
    // This inserts a zero count for a new member, which is taken out again if the limit is 0.
    std::size_t& open = m_transfers[member];
    if (open >= m_rules.transfersPerMember) {
        if (open == 0)
            m_transfers.erase(member);
        return nullptr;
    }
    ++open;
    // The handle owns no object: its deleter only gives the place back. It locks m_mutex and uses
    // this, so it must go before the SessionLimits does, and never under that lock.
    return std::shared_ptr<void>(this, [this, member](void*) {
        std::lock_guard l(m_mutex);
        release(m_transfers, member);
    });
}

std::size_t SessionLimits::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

std::size_t SessionLimits::sessions() const
{
    std::lock_guard lock(m_mutex);
    return m_members.size();
}

void SessionLimits::dropPending(std::list<Pending>::iterator it)
{
    // The list entry goes last, because both lines before it read its fields.
    release(m_pendingPerAddress, it->address);
    m_pendingIndex.erase(it->session);
    m_pending.erase(it);
}

} // namespace server::daemon

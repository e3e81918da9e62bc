// SPDX-License-Identifier: MIT
#include "logonthrottle.h"

#include <algorithm>

namespace server::daemon {

LogOnThrottle::Clock::duration LogOnThrottle::waitFor(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(address);
    if (it == m_entries.end() || it->second.until <= now)
        return Clock::duration::zero();
    return it->second.until - now;
}

LogOnThrottle::Turn LogOnThrottle::begin(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= m_rules.maxAddresses && !m_entries.contains(address))
        prune(now);
    Entry& e = m_entries[address];
    if (e.until > now)
        return Turn::Wait;
    if (e.checking >= std::max(1, m_rules.checksAtOnce))
        return Turn::Queued;
    ++e.checking;
    e.last = now;
    return Turn::Check;
}

int LogOnThrottle::failed(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= m_rules.maxAddresses && !m_entries.contains(address))
        prune(now);
    Entry& e = m_entries[address];
    e.checking = std::max(0, e.checking - 1);
    ++e.failures;
    e.last = now;
    if (e.failures >= m_rules.freeTries) {
        const int doublings = std::min(e.failures - m_rules.freeTries, 20);
        const auto wait = std::min<std::chrono::milliseconds>(m_rules.firstWait * (1LL << doublings), m_rules.longestWait);
        e.until = now + wait;
    }
    return e.failures;
}

void LogOnThrottle::succeeded(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(address);
    if (it == m_entries.end())
        return;
    // Checks still in progress keep their places; the failures are forgotten.
    if (it->second.checking > 1)
        it->second = Entry{0, it->second.checking - 1, it->second.last, {}};
    else
        m_entries.erase(it);
}

void LogOnThrottle::prune(Clock::time_point now)
{
    // Entries whose wait is over and that failed long ago first; then the oldest.
    std::erase_if(m_entries, [&](const auto& item) {
        return item.second.until <= now && item.second.checking == 0 && now - item.second.last > m_rules.longestWait;
    });
    while (m_entries.size() >= m_rules.maxAddresses) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                       [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        m_entries.erase(oldest);
    }
}

} // namespace server::daemon

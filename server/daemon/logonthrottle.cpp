// SPDX-License-Identifier: MIT
#include "logonthrottle.h"

#include <algorithm>

namespace server::daemon {

// Slows down repeated failed log-ons from one address, in memory for one process and in a database
// table for several. In memory, a try that begin() lets check holds one of the address's places
// until failed(), succeeded() or unchecked() gives it back. Failures move the address's deadline
// by waitAfter(), which the shared counter uses too, so both follow the same curve. One mutex
// guards the in-memory entries, while the shared class keeps its state in rows and counts a
// failure inside a transaction.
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
    // Wait and Queued return before a place is taken, so a caller that gets either must not report
    // an outcome for the try.
    if (e.until > now)
        return Turn::Wait;
    // Even a rule of 0 checks at once lets one through, or no try could be checked.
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
    // The entry may be new here, because prune() can drop an address while its check runs; the
    // floor keeps the count from going below zero.
    e.checking = std::max(0, e.checking - 1);
    ++e.failures;
    e.last = now;
    if (e.failures >= m_rules.freeTries)
        e.until = now + waitAfter(e.failures, m_rules);
    return e.failures;
}

std::chrono::milliseconds LogOnThrottle::waitAfter(int failures, const Rules& rules)
{
    if (failures < rules.freeTries)
        return {};
    // The cap keeps the shift in range however long the row of failures grows. With the default
    // rules 4 failures give 2 s, 5 give 4 s and 11 give 256 s, while 12 would give 512 s and are
    // cut to 300 s.
    const int doublings = std::min(failures - rules.freeTries, 20);
    return std::min<std::chrono::milliseconds>(rules.firstWait * (1LL << doublings), rules.longestWait);
}

void LogOnThrottle::unchecked(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(address);
    if (it != m_entries.end())
        it->second.checking = std::max(0, it->second.checking - 1);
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
    // Goes on until one slot is free for the address about to be added, even if that drops an
    // entry that is still waiting or being checked.
    while (m_entries.size() >= m_rules.maxAddresses) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                       [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        m_entries.erase(oldest);
    }
}

namespace {

std::int64_t millisecondsOf(SharedLogOnFailures::WallClock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

std::chrono::milliseconds SharedLogOnFailures::waitFor(Database& db, const std::string& address,
                                                       WallClock::time_point now) const
{
    auto st = db.prepare("SELECT until_ms FROM logon_failures WHERE address = ?1");
    st.bind(1, address);
    if (!st.step())
        return {};
    // A deadline already past gives a negative difference, which becomes zero below.
    const std::int64_t left = st.integer(0) - millisecondsOf(now);
    return std::chrono::milliseconds(std::max<std::int64_t>(0, left));
}

int SharedLogOnFailures::failed(Database& db, const std::string& address, WallClock::time_point now) const
{
    const std::int64_t at = millisecondsOf(now);
    const std::int64_t quiet = at - m_rules.longestWait.count();
    return db.transaction([&] {
        // An address quiet for the longest wait once its own was over starts again; such rows go.
        db.prepare("DELETE FROM logon_failures WHERE until_ms <= ?1 AND last_ms < ?2 AND address <> ?3")
            .bind(1, at)
            .bind(2, quiet)
            .bind(3, address)
            .run();
        // One statement, so that failures on two nodes at once both count.
        auto st = db.prepare("INSERT INTO logon_failures(address, failures, last_ms, until_ms) VALUES (?1, 1, ?2, 0) "
                             "ON CONFLICT(address) DO UPDATE SET failures = CASE WHEN logon_failures.until_ms <= ?2 "
                             "AND logon_failures.last_ms < ?3 THEN 1 ELSE logon_failures.failures + 1 END, last_ms = ?2 "
                             "RETURNING failures");
        st.bind(1, address).bind(2, at).bind(3, quiet);
        // The count comes from RETURNING, so it already includes this failure and any that other
        // nodes wrote before it.
        const int failures = st.step() ? static_cast<int>(st.integer(0)) : 1;
        st.reset();
        // The deadline only ever moves later: the until_ms < ?2 condition keeps a longer wait that
        // is already stored.
        if (const auto wait = LogOnThrottle::waitAfter(failures, m_rules); wait.count() > 0)
            db.prepare("UPDATE logon_failures SET until_ms = ?2 WHERE address = ?1 AND until_ms < ?2")
                .bind(1, address)
                .bind(2, at + wait.count())
                .run();
        return failures;
    });
}

void SharedLogOnFailures::succeeded(Database& db, const std::string& address) const
{
    db.prepare("DELETE FROM logon_failures WHERE address = ?1").bind(1, address).run();
}

} // namespace server::daemon

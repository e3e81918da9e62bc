// SPDX-License-Identifier: MIT
#include "failurethrottle.h"

#include <algorithm>

namespace web {

namespace {

// Spaces out password tries per address, with a wait that doubles for each failure up to a
// ceiling. The first throttle keeps its records in memory under a mutex: a caller reserves a slot
// before a try and reports the outcome afterwards. The second keeps the same figures in a database
// table shared by several nodes and does booking and outcome in one transaction. Both take the
// wait from delayAfter and forget an address once it has been quiet long enough.
constexpr std::size_t pruneSize = 10000;

} // namespace

std::chrono::milliseconds FailureThrottle::delayAfter(int failures, const Policy& policy)
{
    if (failures <= 0)
        return std::chrono::milliseconds{0};
    auto delay = policy.first;
    // Doubling stops once the ceiling is reached, so a huge failure count cannot overflow. With a
    // first wait of 1 s and a ceiling of 30 s, failures 1 to 5 give 1, 2, 4, 8 and 16 s, and the
    // sixth reaches 32 and is cut to 30.
    for (int i = 1; i < failures && delay < policy.ceiling; ++i)
        delay *= 2;
    return std::min(delay, policy.ceiling);
}

FailureThrottle::Clock::time_point FailureThrottle::reserve(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_records.find(address);
    if (it == m_records.end())
        return now;
    Record& r = it->second;
    if (now - r.lastFailure > m_policy.forgetAfter) {
        m_records.erase(it);
        return now;
    }
    // Each reservation pushes the next slot on, so tries sent at once queue up instead of sharing
    // a slot. With a 4 s wait and the next slot 4 s away, three tries get 4, 8 and 12 s from now.
    const auto slot = std::max(now, r.nextSlot);
    r.nextSlot = slot + delayAfter(r.failures, m_policy);
    return slot;
}

void FailureThrottle::failed(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // The scan of the whole map is paid for only from this size on.
    if (m_records.size() >= pruneSize)
        prune(now);
    Record& r = m_records[address];
    ++r.failures;
    r.lastFailure = now;
    // The later time wins, so a failure never pulls back slots already handed out by reserve.
    r.nextSlot = std::max(r.nextSlot, now + delayAfter(r.failures, m_policy));
}

void FailureThrottle::succeeded(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    m_records.erase(address);
}

void FailureThrottle::prune(Clock::time_point now)
{
    // Runs with m_mutex already held by failed() and so takes no lock itself. A record with a slot
    // still booked ahead stays, even when its last failure is old.
    std::erase_if(m_records, [&](const auto& e) {
        return now - e.second.lastFailure > m_policy.forgetAfter && e.second.nextSlot <= now;
    });
}

namespace {

std::int64_t millisecondsOf(SharedFailureThrottle::WallClock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

SharedFailureThrottle::WallClock::time_point SharedFailureThrottle::tried(server::Database& db, const std::string& address,
                                                                         bool failed, WallClock::time_point now) const
{
    const std::int64_t at = millisecondsOf(now);
    const std::int64_t forget = std::chrono::duration_cast<std::chrono::milliseconds>(m_policy.forgetAfter).count();
    const std::int64_t slot = db.transaction([&] {
        // A write first, so that the row is locked before it is read and tries on two nodes at
        // once book their turns one after the other.
        db.prepare("UPDATE page_password_failures SET failures = failures WHERE address = ?1").bind(1, address).run();
        auto st = db.prepare("SELECT failures, last_ms, next_ms FROM page_password_failures WHERE address = ?1");
        st.bind(1, address);
        int failures = 0;
        std::int64_t turn = at;
        std::int64_t next = 0;
        const bool known = st.step();
        // An unknown or long quiet address keeps the defaults: no failures and a turn right now.
        if (known && at - st.integer(1) <= forget) {
            failures = static_cast<int>(st.integer(0));
            turn = std::max(at, st.integer(2));
            next = turn + FailureThrottle::delayAfter(failures, m_policy).count();
        }
        st.reset();
        // Deleting the expired row matters for the insert below, which would otherwise hit the
        // conflict and add 1 to the old count.
        if (!failed || (known && failures == 0)) {
            // A success frees the address; a count forgotten after its quiet spell starts again.
            db.prepare("DELETE FROM page_password_failures WHERE address = ?1").bind(1, address).run();
            // Even a success returns its booked turn, which may lie ahead of now.
            if (!failed)
                return turn;
        }
        ++failures;
        // With a first wait of 1000 ms and a higher ceiling, take a row with 2 failures whose next
        // turn is 500 ms away. This try gets that turn, and the booking after it is at 2500 ms; as
        // the third failure it asks for 4000 ms, so 4000 is stored.
        next = std::max(next, at + FailureThrottle::delayAfter(failures, m_policy).count());
        // Addresses quiet since their count was forgotten go.
        db.prepare("DELETE FROM page_password_failures WHERE last_ms < ?1 AND next_ms <= ?2")
            .bind(1, at - forget)
            .bind(2, at)
            .run();
        // Another node may have made the row since it was read: its failures count too.
        db.prepare("INSERT INTO page_password_failures(address, failures, last_ms, next_ms) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT(address) DO UPDATE SET failures = page_password_failures.failures + 1, "
                   "last_ms = excluded.last_ms, next_ms = CASE WHEN excluded.next_ms > page_password_failures.next_ms "
                   "THEN excluded.next_ms ELSE page_password_failures.next_ms END")
            .bind(1, address)
            .bind(2, failures)
            .bind(3, at)
            .bind(4, next)
            .run();
        return turn;
    });
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(std::chrono::milliseconds(slot)));
}

} // namespace web

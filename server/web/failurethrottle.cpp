// SPDX-License-Identifier: MIT
#include "failurethrottle.h"

#include <algorithm>

namespace web {

namespace {

// Keeps a failure count and the next free check time per client address. A caller reserves a slot
// before checking a try, then reports the outcome: failure lengthens the delay, success drops the
// record. The mutex covers the records, and pruning runs under the lock that failed() holds.
constexpr std::size_t pruneSize = 10000;

} // namespace

std::chrono::milliseconds FailureThrottle::delayAfter(int failures) const
{
    if (failures <= 0)
        return std::chrono::milliseconds{0};
    auto delay = m_policy.first;
    // With the default policy, three failures give 500, 1000, then 2000 ms. Stopping at the
    // ceiling also keeps a high count from overflowing the delay.
    for (int i = 1; i < failures && delay < m_policy.ceiling; ++i)
        delay *= 2;
    return std::min(delay, m_policy.ceiling);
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
    const auto slot = std::max(now, r.nextSlot);
    // Two tries arriving together with a 2-second delay get slots 2 seconds apart.
    r.nextSlot = slot + delayAfter(r.failures);
    return slot;
}

void FailureThrottle::failed(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_records.size() >= pruneSize)
        prune(now);
    Record& r = m_records[address];
    ++r.failures;
    r.lastFailure = now;
    r.nextSlot = std::max(r.nextSlot, now + delayAfter(r.failures));
}

void FailureThrottle::succeeded(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    m_records.erase(address);
}

void FailureThrottle::prune(Clock::time_point now)
{
    std::erase_if(m_records, [&](const auto& e) {
        // A record with a slot still booked ahead is kept, however old its failure.
        return now - e.second.lastFailure > m_policy.forgetAfter && e.second.nextSlot <= now;
    });
}

} // namespace web

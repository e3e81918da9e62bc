// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace web {

/// Slows password guessing per client address: after a failed try, the address's next try is
/// checked only after a delay that doubles with each failure up to a ceiling, and tries that come
/// at once from one address are checked one after the other. The count is forgotten after a quiet
/// spell without failures.
class FailureThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Policy {
        std::chrono::milliseconds first{500};    ///< the delay after the first failure
        std::chrono::milliseconds ceiling{16000}; ///< the longest delay
        std::chrono::minutes forgetAfter{15};
    };

    explicit FailureThrottle(Policy policy)
        : m_policy(policy)
    {
    }

    /// The moment at which a try from address that arrives now may be checked; books that moment,
    /// so a second try at once waits one delay longer.
    Clock::time_point reserve(const std::string& address, Clock::time_point now);
    /// Records a failed try.
    void failed(const std::string& address, Clock::time_point now);
    /// Records a successful try: the address is free again.
    void succeeded(const std::string& address);

private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure{};
        Clock::time_point nextSlot{};
    };
    std::chrono::milliseconds delayAfter(int failures) const;
    void prune(Clock::time_point now);

    Policy m_policy;
    std::mutex m_mutex;
    std::unordered_map<std::string, Record> m_records;
};

} // namespace web

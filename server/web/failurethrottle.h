// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/store/database.h"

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

    /// The delay that follows this many failures in a row.
    static std::chrono::milliseconds delayAfter(int failures, const Policy& policy);

private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure{};
        Clock::time_point nextSlot{};
    };
    void prune(Clock::time_point now);

    Policy m_policy;
    std::mutex m_mutex;
    std::unordered_map<std::string, Record> m_records;
};

/// FailureThrottle's rule over every server of a shared store (`page_password_failures`), so that
/// guesses spread over the nodes behind one address wait as the same guesses on one would. Times
/// are the wall clock's, the one the nodes share.
class SharedFailureThrottle {
public:
    using WallClock = std::chrono::system_clock;

    explicit SharedFailureThrottle(FailureThrottle::Policy policy)
        : m_policy(policy)
    {
    }

    /// Books the turn of a try from address that arrives now and records whether it failed, in one
    /// transaction; returns the moment its answer may go.
    WallClock::time_point tried(server::Database& db, const std::string& address, bool failed,
                                WallClock::time_point now) const;

private:
    FailureThrottle::Policy m_policy;
};

} // namespace web

// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "server/store/database.h"

namespace server::daemon {

/// Failed log-ons per source address. After `freeTries` failures in a row an address must wait
/// before its next try, twice as long after each further failure (up to `longestWait`); a success
/// forgets the address. Tries are checked at most `checksAtOnce` at a time per address, so that
/// guesses sent together meet the wait their first failures earn. Thread-safe; the time is
/// passed in, so the rule is tested without a clock.
class LogOnThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Rules {
        int freeTries = 4;
        std::chrono::milliseconds firstWait{2000};
        std::chrono::milliseconds longestWait{5 * 60 * 1000};
        /// Addresses remembered at most; the oldest go first.
        std::size_t maxAddresses = 10000;
        int checksAtOnce = 2;
    };
    enum class Turn {
        Check, ///< check the try now, then say failed() or succeeded()
        Queued, ///< the address's checks in progress are all in use: ask again soon
        Wait, ///< refuse the try unchecked (waitFor says how long)
    };

    LogOnThrottle()
        : LogOnThrottle(Rules{})
    {
    }
    explicit LogOnThrottle(Rules rules)
        : m_rules(rules)
    {
    }

    /// How long the address must still wait before a try is checked; zero when it may try now.
    Clock::duration waitFor(const std::string& address, Clock::time_point now);
    /// Whether a try from the address is checked now, waits for a place, or is refused.
    Turn begin(const std::string& address, Clock::time_point now);
    /// Notes a failed try; returns the failures in a row so far.
    int failed(const std::string& address, Clock::time_point now);
    void succeeded(const std::string& address);
    /// Gives back the place of a try that begin() let check but that was refused unchecked.
    void unchecked(const std::string& address);

    /// How long an address waits after this many failures in a row; zero below freeTries.
    static std::chrono::milliseconds waitAfter(int failures, const Rules& rules);

private:
    struct Entry {
        int failures = 0;
        int checking = 0;
        Clock::time_point last;
        Clock::time_point until;
    };
    void prune(Clock::time_point now);

    Rules m_rules;
    std::mutex m_mutex;
    std::map<std::string, Entry, std::less<>> m_entries;
};

/// The failed log-ons of an address over every node of a shared store (`logon_failures`), so
/// that guesses spread over the nodes meet the waits the same guesses on one would. The rules
/// are LogOnThrottle's; times are the wall clock's, the one the nodes share. Each call is one
/// short statement on the store, made off the event loop.
class SharedLogOnFailures {
public:
    using WallClock = std::chrono::system_clock;

    explicit SharedLogOnFailures(LogOnThrottle::Rules rules)
        : m_rules(rules)
    {
    }

    /// How long the address must still wait, as any node counted; zero when it may try.
    std::chrono::milliseconds waitFor(Database& db, const std::string& address, WallClock::time_point now) const;
    /// Notes a failed try; returns the failures in a row over all nodes.
    int failed(Database& db, const std::string& address, WallClock::time_point now) const;
    void succeeded(Database& db, const std::string& address) const;

private:
    LogOnThrottle::Rules m_rules;
};

} // namespace server::daemon

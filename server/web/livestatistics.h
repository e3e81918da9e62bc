// SPDX-License-Identifier: MIT
#pragma once

#include "accesslog.h"

#include "server/requests/application.h"
#include "server/stats/traffictally.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

/// The web listener's hits, counted in memory by the shared rule and written to the store in
/// batches, with its access logs as their journal: each batch is stored with how far the logs held
/// what it counted (`LogReads`), and at start what a log holds past that is counted, so the
/// statistics are what the logs hold, after a crash too. Servers that share the store judge the
/// same-visitor window together: each batch's hits are checked against the last hit the store
/// holds for the visitor (`TrafficTally::settle`), so within a flush interval the servers' hits
/// are judged in the order their batches are written.
class LiveStatistics {
public:
    /// journal: the statistics follow the logs (live counting and the access log both on). node:
    /// whose logs they are, when servers share the store ("" for the one server).
    LiveStatistics(const protocol::WebConfig& config, AccessLogs& logs, bool journal, std::string node = {})
        : m_tally(config)
        , m_logs(logs)
        , m_journal(journal)
        , m_node(std::move(node))
        , m_shared(!m_node.empty())
    {
        m_tally.shareVisits(m_shared);
    }

    /// The counting rules and charges from now on.
    void setConfig(const protocol::WebConfig& config, const server::ProtectedFiles& protectedCharges);
    /// One answered request: its log line for a domain's log (none when domain is ""), and what it
    /// counts (nothing when request is null). Both at once, so a batch never holds a request whose
    /// line it does not reach.
    void served(std::string_view domain, std::string line, const server::AnsweredRequest* request);
    /// Writes the log lines, then what was counted in one transaction; on failure the counts stay
    /// for the next time (and the error is thrown).
    void flush(server::Application& app);
    /// Counts what the logs under dir hold past where the statistics reached, oldest file first,
    /// and reads the rest of the file it goes on in uncounted, for the visits it saw.
    void catchUp(server::Application& app, const std::filesystem::path& dir, int keep);
    /// How long the oldest counted request not yet in the store has waited; zero when none waits.
    std::chrono::steady_clock::duration lag();

private:
    /// True at most once a minute: the store's old visitor hits are removed then.
    bool pruneDue();

    /// Taken by every answer across the threads: held for one short log write, so a waiter spins
    /// a while before it sleeps, rather than paying a sleep and a wake-up each time.
    class SpinningMutex {
    public:
        SpinningMutex() = default;
        SpinningMutex(const SpinningMutex&) = delete;
        SpinningMutex& operator=(const SpinningMutex&) = delete;
        ~SpinningMutex() { pthread_mutex_destroy(&m_mutex); }
        void lock()
        {
            // The library's own spin gives up after about a hundred turns, shorter than one log
            // write; a sleep and a wake-up then cost more than waiting on.
            for (int turn = 0; turn < spinTurns; ++turn) {
                if (pthread_mutex_trylock(&m_mutex) == 0)
                    return;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            pthread_mutex_lock(&m_mutex);
        }
        void unlock() { pthread_mutex_unlock(&m_mutex); }
        bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }

    private:
        static constexpr int spinTurns = 2000;
        pthread_mutex_t m_mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
    };
    SpinningMutex m_mutex;
    server::TrafficTally m_tally;
    AccessLogs& m_logs;
    const bool m_journal;
    const std::string m_node;
    /// Servers share the store: the same-visitor window is judged in it, over all of them.
    const bool m_shared;
    std::atomic<std::chrono::steady_clock::rep> m_nextVisitPrune{0}; ///< of the store's old visitor hits
    std::chrono::steady_clock::time_point m_oldestPending{}; ///< of the requests counted, not yet stored
    std::map<std::pair<std::string, std::string>, std::int64_t> m_places; ///< domain and head -> size, not yet stored
};

} // namespace web

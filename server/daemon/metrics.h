// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server::daemon {

/// The daemon's counters, as the administrative address serves them in Prometheus's text format.
/// Every method may be called from any thread.
class Metrics {
public:
    enum class Kind { Read, Write, Stat, Upload, Download };

    Metrics();

    void sessionOpened() { ++m_sessions; }
    void sessionClosed() { --m_sessions; }
    void logOn(bool ok) { ++(ok ? m_logOns : m_failedLogOns); }
    void request(Kind kind, bool ok);
    void bytesUp(std::uint64_t n) { m_bytesUp += n; }
    void bytesDown(std::uint64_t n) { m_bytesDown += n; }
    /// A request the web listener answered, by its HTTP status.
    void webRequest(int status);
    /// A listener the daemon serves on ("programs", "web", "admin") and its address.
    void listener(std::string name, std::string address);
    /// Where the count of store errors comes from (the application's log).
    void storeErrors(std::function<std::uint64_t()> count);
    /// Where the statistics' lag comes from (the web listener's hits not yet stored).
    void statisticsLag(std::function<std::chrono::steady_clock::duration()> lag);

    /// The exposition: every metric with its HELP and TYPE lines.
    std::string text(std::string_view version) const;

private:
    std::chrono::steady_clock::time_point m_started;
    std::atomic<std::int64_t> m_sessions{0};
    std::atomic<std::uint64_t> m_logOns{0};
    std::atomic<std::uint64_t> m_failedLogOns{0};
    std::atomic<std::uint64_t> m_bytesUp{0};
    std::atomic<std::uint64_t> m_bytesDown{0};
    /// By kind, then ok (1) or refused (0).
    std::atomic<std::uint64_t> m_requests[5][2] = {};
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_listeners;
    /// Every web answer adds one, from every web thread: the usual statuses without a lock.
    std::atomic<std::uint64_t> m_webStatusCounts[600] = {};
    std::map<int, std::uint64_t> m_webStatuses; ///< the others

    std::function<std::uint64_t()> m_storeErrors;
    std::function<std::chrono::steady_clock::duration()> m_statisticsLag;
};

/// Label values as the text format wants them: backslash, quote and newline escaped.
std::string metricLabel(std::string_view value);

} // namespace server::daemon

// SPDX-License-Identifier: MIT
#include "metrics.h"

#include <iterator>
#include <sstream>

namespace server::daemon {

namespace {

// Counts what the daemon does and writes the counts out as text on request. Frequent events go to
// atomics, so the threads that report them need no lock; listeners, rare web statuses and the two
// callbacks sit behind m_mutex. text() reads each value separately, so one output is not a
// snapshot of a single moment. The order of these names must follow Metrics::Kind, whose value is
// the index.
constexpr const char* kindNames[] = {"read", "write", "stat", "upload", "download"};

void head(std::ostringstream& out, const char* name, const char* type, const char* help)
{
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

} // namespace

Metrics::Metrics()
    : m_started(std::chrono::steady_clock::now())
{
}

void Metrics::request(Kind kind, bool ok) { ++m_requests[static_cast<int>(kind)][ok ? 1 : 0]; }

void Metrics::webRequest(int status)
{
    // Statuses from 0 to 599 index the array directly, so 404 adds to slot 404; 600 or -1 would
    // fall outside it and goes to the locked map.
    if (status >= 0 && status < static_cast<int>(std::size(m_webStatusCounts))) {
        m_webStatusCounts[status].fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::lock_guard lock(m_mutex);
    ++m_webStatuses[status];
}

void Metrics::storeErrors(std::function<std::uint64_t()> count)
{
    std::lock_guard lock(m_mutex);
    // text() calls this while it holds m_mutex, so the callback must not call a method of Metrics
    // that takes the lock, or it would block itself. The same holds for statisticsLag().
    m_storeErrors = std::move(count);
}

void Metrics::statisticsLag(std::function<std::chrono::steady_clock::duration()> lag)
{
    std::lock_guard lock(m_mutex);
    m_statisticsLag = std::move(lag);
}

void Metrics::listener(std::string name, std::string address)
{
    std::lock_guard lock(m_mutex);
    m_listeners.emplace_back(std::move(name), std::move(address));
}

std::string metricLabel(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        // Backslash and quote get a backslash in front and are then added as they are, while a
        // newline is replaced by a backslash and the letter n: a"b becomes a\"b.
        if (c == '\\' || c == '"')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Metrics::text(std::string_view version) const
{
    std::ostringstream out;
    head(out, "loomsite_build_info", "gauge", "The daemon's version.");
    out << "loomsite_build_info{version=\"" << metricLabel(version) << "\"} 1\n";
    head(out, "loomsite_uptime_seconds", "gauge", "Seconds since the daemon started.");
    // Taken from the steady clock, so a change of the system time does not move the uptime.
    out << "loomsite_uptime_seconds "
        << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started).count() << '\n';
    head(out, "loomsite_listener_info", "gauge", "The addresses the daemon serves on.");
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [name, address] : m_listeners)
            out << "loomsite_listener_info{name=\"" << metricLabel(name) << "\",address=\"" << metricLabel(address)
                << "\"} 1\n";
    }
    head(out, "loomsite_sessions", "gauge", "Sessions of the programs open now.");
    out << "loomsite_sessions " << m_sessions.load() << '\n';
    head(out, "loomsite_logons_total", "counter", "Log-ons of the programs by result.");
    out << "loomsite_logons_total{result=\"ok\"} " << m_logOns.load() << '\n'
        << "loomsite_logons_total{result=\"failed\"} " << m_failedLogOns.load() << '\n';
    head(out, "loomsite_requests_total", "counter", "Requests of the programs by kind and result.");
    // The bound must match the number of kinds and of kindNames. Counters still at zero are
    // written too, so each series exists from the start.
    for (int k = 0; k < 5; ++k)
        for (int ok = 1; ok >= 0; --ok)
            out << "loomsite_requests_total{kind=\"" << kindNames[k] << "\",result=\"" << (ok ? "ok" : "refused")
                << "\"} " << m_requests[k][ok].load() << '\n';
    head(out, "loomsite_transfer_bytes_total", "counter", "Bytes of files uploaded and downloaded by the programs.");
    out << "loomsite_transfer_bytes_total{direction=\"up\"} " << m_bytesUp.load() << '\n'
        << "loomsite_transfer_bytes_total{direction=\"down\"} " << m_bytesDown.load() << '\n';
    head(out, "loomsite_store_errors_total", "counter", "Requests refused because the store failed.");
    {
        std::lock_guard lock(m_mutex);
        out << "loomsite_store_errors_total " << (m_storeErrors ? m_storeErrors() : 0) << '\n';
    }
    head(out, "loomsite_statistics_lag_seconds", "gauge",
         "How long the oldest hit counted by the web listener has waited for the store.");
    {
        std::lock_guard lock(m_mutex);
        // Until a source is set the lag is written as zero; the seconds are a double, so 1500 ms
        // comes out as 1.5.
        const auto lag = m_statisticsLag ? m_statisticsLag() : std::chrono::steady_clock::duration{};
        out << "loomsite_statistics_lag_seconds " << std::chrono::duration<double>(lag).count() << '\n';
    }
    head(out, "loomsite_web_requests_total", "counter", "Requests the web listener answered, by HTTP status.");
    {
        std::map<int, std::uint64_t> statuses;
        for (int status = 0; status < static_cast<int>(std::size(m_webStatusCounts)); ++status)
            if (const auto count = m_webStatusCounts[status].load(std::memory_order_relaxed))
                statuses[status] = count;
        std::lock_guard lock(m_mutex);
        // The two sources cannot hold the same status, as webRequest() splits them by range, so
        // insert() drops nothing. The map gives the lines in ascending order of status.
        statuses.insert(m_webStatuses.begin(), m_webStatuses.end());
        for (const auto& [status, count] : statuses)
            out << "loomsite_web_requests_total{status=\"" << status << "\"} " << count << '\n';
    }
    return out.str();
}

} // namespace server::daemon

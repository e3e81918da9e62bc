// SPDX-License-Identifier: MIT
#include "livestatistics.h"

#include "server/stats/logimport.h"
#include "server/stats/logreads.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <optional>

namespace web {

namespace fs = std::filesystem;

// Counts answered requests in memory and moves them to the store in batches, each stored with how
// far the logs reached. One mutex guards the tally, the logs, the places waiting to be stored and
// the time of the oldest pending request. served adds a line and its count under that lock; flush
// takes everything out under it, writes one transaction without it, and puts the batch back if
// that throws. catchUp instead feeds the logs on disk through the same tally, holding the lock
// throughout.
void LiveStatistics::setConfig(const protocol::WebConfig& config, const server::ProtectedFiles& protectedCharges)
{
    std::lock_guard lock(m_mutex);
    m_tally.setConfig(config);
    m_tally.setProtectedCharges(protectedCharges);
}

void LiveStatistics::served(std::string_view domain, std::string line, const server::AnsweredRequest* request)
{
    std::lock_guard lock(m_mutex);
    if (!domain.empty())
        m_logs.add(domain, std::move(line));
    if (request) {
        m_tally.count(*request);
        // The default time point stands for "nothing pending", so only the first request counted
        // after a flush sets the time that lag measures from.
        if (m_oldestPending == std::chrono::steady_clock::time_point{})
            m_oldestPending = std::chrono::steady_clock::now();
    }
}

std::chrono::steady_clock::duration LiveStatistics::lag()
{
    std::lock_guard lock(m_mutex);
    if (m_oldestPending == std::chrono::steady_clock::time_point{})
        return {};
    return std::chrono::steady_clock::now() - m_oldestPending;
}

bool LiveStatistics::pruneDue()
{
    using std::chrono::steady_clock;
    const steady_clock::rep now = steady_clock::now().time_since_epoch().count();
    steady_clock::rep due = m_nextVisitPrune.load();
    // Of several threads that find the removal due, one swaps the value and the others get false.
    // The next time is set before the removal runs, so if the transaction fails, the removal waits
    // for the following minute.
    return now >= due
           && m_nextVisitPrune.compare_exchange_strong(due, now + steady_clock::duration(std::chrono::minutes(1)).count());
}

void LiveStatistics::flush(server::Application& app)
{
    server::TrafficTally::Batch batch;
    std::vector<server::TrafficTally::Visit> visits;
    protocol::WebConfig charges;
    std::map<std::pair<std::string, std::string>, std::int64_t> places;
    std::chrono::steady_clock::time_point oldest{};
    {
        std::lock_guard lock(m_mutex);
        // The lines are flushed under the same lock that takes the batch, so no request can come
        // in between the sizes and the counts.
        m_logs.flush();
        if (m_journal)
            for (LogPlace& p : m_logs.takePlaces()) {
                std::int64_t& size = m_places[{std::move(p.domain), std::move(p.head)}];
                size = std::max(size, p.size);
            }
        // Places alone are reason enough to go on: a line served without a request to count still
        // makes its log longer.
        if (!m_tally.hasPending() && m_places.empty())
            return;
        batch = m_tally.takeBatch();
        visits = m_tally.takeVisits();
        oldest = std::exchange(m_oldestPending, {});
        places = std::exchange(m_places, {});
        // Copied along with the batch, so a setConfig that comes during the write does not change
        // the charges of what is already taken.
        charges = m_tally.config();
    }
    // The store is written outside the tally's lock, so requests go on being counted meanwhile.
    std::vector<server::TrafficTally::Visit> same;
    try {
        app.withDatabase([&](server::Database& db) {
            db.transaction([&] {
                // Hits that the servers sharing the store judge together: another's hit of the
                // same visitor within the window makes one of this batch the same visit.
                server::TrafficTally::Batch judged = batch;
                // judged is a copy, so the catch below can restore the batch as it was counted,
                // whatever settle has changed.
                if (!visits.empty())
                    same = server::TrafficTally::settle(db, judged, visits);
                server::Statistics stats(db);
                server::TrafficTally::write(judged, stats, charges);
                // In the same transaction as the counts: with the two committed apart, a crash in
                // between would make catchUp count lines twice or skip them.
                server::LogReads reads(db, m_node);
                for (const auto& [file, size] : places)
                    reads.record(file.first, file.second, size, server::LogReads::listener);
                if (m_shared && pruneDue()) {
                    // No request is judged against a hit older than the lateness and the window.
                    const std::int64_t window = 60 * static_cast<std::int64_t>(charges.get(protocol::WebConfig::SameIpMinutes));
                    server::TrafficTally::pruneVisits(
                        db, static_cast<std::int64_t>(std::time(nullptr)) - server::TrafficTally::lateness - window);
                }
            });
            return 0;
        });
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_tally.restore(batch);
        m_tally.restoreVisits(std::move(visits));
        // The batch waits again, from when its first request was counted.
        if (oldest != std::chrono::steady_clock::time_point{})
            m_oldestPending = m_oldestPending == std::chrono::steady_clock::time_point{} ? oldest
                                                                                          : std::min(m_oldestPending, oldest);
        // A size already waiting is not lowered: with 5200 waiting for a file and 4000 put back,
        // 5200 stays.
        for (const auto& [file, size] : places) {
            std::int64_t& kept = m_places[file];
            kept = std::max(kept, size);
        }
        throw;
    }
    // Reached only once the transaction has gone through; a throw leaves above and puts the visits
    // back to be judged again.
    if (!same.empty()) {
        std::lock_guard lock(m_mutex);
        for (const auto& v : same)
            m_tally.forgetHit(v);
    }
}

void LiveStatistics::catchUp(server::Application& app, const fs::path& dir, int keep)
{
    if (!m_journal)
        return;
    std::lock_guard lock(m_mutex);
    app.withDatabase([&](server::Database& db) {
        const bool countedBefore = db.transaction([&] { return server::LogReads::takeCountedBefore(db); });
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            return 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
            if (!entry.is_directory(ec))
                continue;
            const std::string domain = entry.path().filename().string();
            // Oldest first: access.log.N ... access.log.1, access.log.
            std::vector<fs::path> files;
            // Gaps are passed over: with keep at 3 and only access.log.2 and access.log present,
            // those two are listed in that order. Numbers above keep are not looked for.
            for (int n = keep; n >= 1; --n)
                if (fs::path f = entry.path() / ("access.log." + std::to_string(n)); fs::is_regular_file(f, ec))
                    files.push_back(f);
            if (fs::path f = entry.path() / "access.log"; fs::is_regular_file(f, ec))
                files.push_back(f);
            server::LogReads reads(db, m_node);
            auto headOf = [](const fs::path& f) {
                // A file is known by its first bytes rather than its name, since its number
                // changes as the logs rotate. A file shorter than headLength gives a shorter head.
                std::string head(server::LogReads::headLength, '\0');
                std::ifstream in(f, std::ios::binary);
                in.read(head.data(), static_cast<std::streamsize>(head.size()));
                head.resize(static_cast<std::size_t>(in.gcount()));
                return head;
            };
            if (countedBefore) {
                // Written by a listener that kept no marks, and counted by it.
                db.transaction([&] {
                    for (const fs::path& f : files)
                        reads.record(domain, headOf(f), static_cast<std::int64_t>(fs::file_size(f, ec)),
                                     server::LogReads::listener);
                });
                continue;
            }
            // The newest file counted into goes on; those after it were never counted.
            std::size_t first = 0;
            // Searches from the newest file back. With four files and marks for 0 and 2, first
            // becomes 2, so files 2 and 3 are read; with no mark it stays 0 and all are read.
            for (std::size_t i = files.size(); i-- > 0;)
                if (reads.find(domain, headOf(files[i]))) {
                    first = i;
                    break;
                }
            // Given the listener's own tally, so hits read from the logs and requests served later
            // are judged against one state.
            server::LogImport import(db, domain, server::LogReads::listener, &m_tally, m_node);
            for (std::size_t i = first; i < files.size(); ++i) {
                std::ifstream in(files[i], std::ios::binary);
                if (in)
                    import.read(in);
            }
            import.finish();
        }
        return 0;
    });
}

} // namespace web

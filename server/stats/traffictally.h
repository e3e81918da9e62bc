// SPDX-License-Identifier: MIT
#pragma once

#include "statistics.h"
#include "server/store/settings.h"

#include "protocol/webconfig.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

/// One answered request, as the counting rule sees it.
struct AnsweredRequest {
    StatSite site;
    std::string_view visitor;        ///< the visitor's address or host name
    std::int64_t instant = 0;        ///< seconds since the epoch
    std::chrono::year_month_day day; ///< the local day it is counted for
    std::string_view rest;           ///< the path inside the site, as DomainSites gives it
    int status = 0;
    std::int64_t bytes = 0; ///< body bytes sent
};

/// The one rule by which answered requests become hits, bytes and credits; the log import and the
/// web listener both count with it, and keep what they counted here until they write it.
///
/// - Only successful responses (2xx and 304) count; each adds its bytes to its site's day.
/// - It is also a hit unless `DefaultPagesOnly` is on and it asks for something else than a
///   directory or its index page, or the same visitor had a hit on the same site in the
///   `SameIpMinutes` before it. A request is judged against the hits counted before it, of any
///   time: one that comes late (a slow download logged after a page view) is judged against the
///   hits of the window before its time, but cancels none counted after it. So the totals follow
///   the order the requests are counted in, which for the listener and for the import of its
///   log is the order of the log.
/// - Credits follow from the month's hits and bytes (`Statistics::add`, `monthlyCharge`).
///   A protected file (below the site's PROTECT directory) costs on top `ProtectedHitCredits` for
///   a hit and `ProtectedByteCredits` for each byte, whatever the free allowances.
class TrafficTally {
public:
    /// Hits older than this behind the newest one seen may be forgotten when many visitors are
    /// tracked; a request that late is then judged without them.
    static constexpr std::int64_t lateness = 24 * 3600;

    explicit TrafficTally(const protocol::WebConfig& config);

    /// The counting rules and charges to apply from now on.
    void setConfig(const protocol::WebConfig& config) { m_config = config; }
    const protocol::WebConfig& config() const { return m_config; }
    /// What protected files cost on top, from now on (nothing until set).
    void setProtectedCharges(const ProtectedFiles& charges) { m_protected = charges; }

    struct Outcome {
        bool counted = false; ///< a success: its bytes count
        bool hit = false;     ///< and it is a hit
        bool sameVisit = false; ///< no hit: the same visitor had one within SameIpMinutes
    };

    /// Applies the rule to a request; keep adds what it counts to what will be written (the log
    /// import judges lines it has read before without counting them again).
    Outcome count(const AnsweredRequest& request, bool keep = true);

    struct Pending {
        std::int64_t hits = 0;
        std::int64_t bytes = 0;
        std::int64_t extraCredits = 0; ///< protected-file charges
    };
    /// What was counted and not written yet, by domain, site directory and day number.
    using Batch = std::map<std::tuple<std::string, std::string, int>, Pending>;

    /// Adds what was counted to the statistics (in the caller's transaction) and forgets it.
    void writeTo(Statistics& stats);
    /// Hands out what was counted, to be written without holding the tally.
    Batch takeBatch() { return std::exchange(m_pending, {}); }
    /// Takes back a batch that could not be written.
    void restore(const Batch& batch);
    /// Adds a batch to the statistics with the charges given.
    static void write(const Batch& batch, Statistics& stats, const protocol::WebConfig& charges);
    bool hasPending() const { return !m_pending.empty(); }

    /// Visitor and site pairs tracked for the same-visitor rule.
    std::size_t trackedVisitors() const { return m_hits.size(); }

    /// A hit this tally counted, for the store to judge against the hits of other servers that
    /// share it.
    struct Visit {
        std::tuple<std::string, std::string, int> key; ///< its place in the batch
        std::string visitor;
        std::int64_t instant = 0;
        std::int64_t window = 0;      ///< SameIpMinutes, in seconds, when it was counted
        std::int64_t hitCredits = 0; ///< what the hit added to the batch's protected-file charges
    };
    /// Whether the hits counted from now on are also kept as visits (servers sharing the store).
    void shareVisits(bool on) { m_shareVisits = on; }
    /// Hands out the visits of the batch taken at the same time.
    std::vector<Visit> takeVisits() { return std::exchange(m_visits, {}); }
    /// Takes back the visits of a batch that could not be written.
    void restoreVisits(std::vector<Visit> visits);
    /// Forgets a hit the store judged the same visit as one another server counted, so that
    /// what comes after it is judged without it.
    void forgetHit(const Visit& visit);

    /// Judges the visits of a batch against the last hit the store holds for each visitor and
    /// site (`visitor_hits`), in the caller's transaction: a visit within the window of that hit,
    /// either side, is the same visit and comes off the batch; any other is a hit and becomes the
    /// last one when it is later. The visits are taken by visitor and site, then time, so that
    /// servers writing at once lock their rows in the same order. Returns those taken off.
    static std::vector<Visit> settle(Database& db, Batch& batch, std::vector<Visit> visits);
    /// Removes the store's hits older than before, which no request can be judged against any more.
    static void pruneVisits(Database& db, std::int64_t before);

private:
    bool newVisit(const AnsweredRequest& request);
    std::int64_t protectedCharge(bool hit, std::int64_t bytes) const;
    void prune(std::int64_t window);

    protocol::WebConfig m_config;
    ProtectedFiles m_protected{true, 0, 0};
    /// visitor and site -> the instants of its hits, in order
    std::unordered_map<std::string, std::vector<std::int64_t>> m_hits;
    std::int64_t m_latest = 0;
    std::size_t m_pruneAt;
    Batch m_pending;
    bool m_shareVisits = false;
    std::vector<Visit> m_visits;
};

/// True for the statuses that count: 2xx and 304.
bool countsAsServed(int status);

} // namespace server

// SPDX-License-Identifier: MIT
#include "traffictally.h"

#include "domainsites.h"

#include "protocol/asciicase.h"

#include <algorithm>
#include <limits>

namespace server {

namespace {

using namespace std::chrono;

// Decides which answered requests are hits and gathers their traffic in memory until it is written
// to the statistics. count asks newVisit whether the visitor already had a hit on the site within
// the window, then adds to m_pending and, when visits are shared, to m_visits. Those two describe
// the same traffic and must be taken and restored together; settle uses the visits to take hits
// off the batch before write passes it to Statistics::add. m_hits outlives the writing, so that
// later requests are still judged against earlier hits.
constexpr std::size_t pruneSize = 4096;

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

} // namespace

bool countsAsServed(int status) { return (status >= 200 && status <= 299) || status == 304; }

TrafficTally::TrafficTally(const protocol::WebConfig& config)
    : m_config(config)
    , m_pruneAt(pruneSize)
{
}

TrafficTally::Outcome TrafficTally::count(const AnsweredRequest& r, bool keep)
{
    Outcome o;
    if (!countsAsServed(r.status))
        return o;
    o.counted = true;
    if (m_config.get(protocol::WebConfig::DefaultPagesOnly) == 0 || isDefaultPage(r.rest)) {
        // newVisit also notes the hit, so a request judged with keep off still affects the ones
        // after it.
        o.hit = newVisit(r);
        o.sameVisit = !o.hit;
    }
    if (keep) {
        std::tuple<std::string, std::string, int> key{protocol::toLower(r.site.domain), protocol::toUpper(r.site.siteDir),
                                                      static_cast<int>(sys_days{r.day}.time_since_epoch().count())};
        Pending& p = m_pending[key];
        p.hits += o.hit ? 1 : 0;
        p.bytes += r.bytes;
        const bool isProtected = isProtectedPath(r.rest);
        if (isProtected)
            p.extraCredits = saturatingAdd(p.extraCredits, protectedCharge(o.hit, r.bytes));
        const std::int64_t window = 60 * static_cast<std::int64_t>(m_config.get(protocol::WebConfig::SameIpMinutes));
        // The visit carries the hit's own charge so that settle can take it off again. Without a
        // window there is no same visit to look for.
        if (o.hit && m_shareVisits && window > 0)
            m_visits.push_back({std::move(key), std::string(r.visitor), r.instant, window,
                                isProtected ? std::int64_t{m_protected.hitCredits} : 0});
    }
    return o;
}

std::int64_t TrafficTally::protectedCharge(bool hit, std::int64_t bytes) const
{
    std::int64_t perBytes = 0;
    // Stops at the largest 64-bit value instead of overflowing. With 5 credits a hit and 2 a byte,
    // 100 bytes cost 205 for a hit and 200 otherwise.
    if (__builtin_mul_overflow(std::max<std::int64_t>(0, bytes), std::int64_t{m_protected.byteCredits}, &perBytes))
        perBytes = std::numeric_limits<std::int64_t>::max();
    return saturatingAdd(hit ? m_protected.hitCredits : 0, perBytes);
}

bool TrafficTally::newVisit(const AnsweredRequest& r)
{
    const std::int64_t window = 60 * static_cast<std::int64_t>(m_config.get(protocol::WebConfig::SameIpMinutes));
    if (window <= 0)
        return true;
    m_latest = std::max(m_latest, r.instant);
    // Pruning comes before the lookup below, since it could erase the very entry that the
    // reference stands for.
    if (m_hits.size() > m_pruneAt)
        prune(window);
    std::string key(r.visitor);
    key += '\n';
    key += protocol::toLower(r.site.domain);
    key += '\n';
    key += protocol::toUpper(r.site.siteDir);
    std::vector<std::int64_t>& hits = m_hits[key];
    // The latest hit at or before this moment decides: within the window, this is the same visit.
    const auto after = std::upper_bound(hits.begin(), hits.end(), r.instant);
    // A repeated request is not stored, so it does not extend the window. With a window of 600 and
    // hits at 1000 and 5000, a request at 1500 is the same visit; one at 1600 is a new hit and
    // goes between the two.
    if (after != hits.begin() && r.instant - *std::prev(after) < window)
        return false;
    hits.insert(after, r.instant);
    return true;
}

void TrafficTally::prune(std::int64_t window)
{
    // A hit matters to requests up to one window after it; requests are taken to come at most
    // `lateness` behind the newest one.
    const std::int64_t horizon = m_latest - lateness - window;
    for (auto it = m_hits.begin(); it != m_hits.end();) {
        auto& hits = it->second;
        hits.erase(hits.begin(), std::upper_bound(hits.begin(), hits.end(), horizon));
        it = hits.empty() ? m_hits.erase(it) : std::next(it);
    }
    // The next limit is twice what is left, and at least pruneSize, so that a map full of recent
    // hits is not scanned at every request.
    m_pruneAt = std::max(pruneSize, 2 * m_hits.size());
}

void TrafficTally::writeTo(Statistics& stats)
{
    write(m_pending, stats, m_config);
    m_pending.clear();
    m_visits.clear();
}

void TrafficTally::restoreVisits(std::vector<Visit> visits)
{
    visits.insert(visits.end(), std::make_move_iterator(m_visits.begin()), std::make_move_iterator(m_visits.end()));
    m_visits = std::move(visits);
}

void TrafficTally::forgetHit(const Visit& visit)
{
    const auto& [domain, siteDir, day] = visit.key;
    // count already put the domain and directory in one case, so this is the same key that
    // newVisit built.
    const auto it = m_hits.find(visit.visitor + '\n' + domain + '\n' + siteDir);
    if (it == m_hits.end())
        return;
    auto& hits = it->second;
    if (const auto at = std::lower_bound(hits.begin(), hits.end(), visit.instant); at != hits.end() && *at == visit.instant)
        hits.erase(at);
    if (hits.empty())
        m_hits.erase(it);
}

std::vector<TrafficTally::Visit> TrafficTally::settle(Database& db, Batch& batch, std::vector<Visit> visits)
{
    std::sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
        return std::tie(std::get<0>(a.key), std::get<1>(a.key), a.visitor, a.instant)
               < std::tie(std::get<0>(b.key), std::get<1>(b.key), b.visitor, b.instant);
    });
    std::vector<Visit> same;
    for (Visit& v : visits) {
        // One statement, so that a hit another server stores meanwhile is waited for and seen.
        auto st = db.prepare("INSERT INTO visitor_hits(domain, site_dir, visitor, last_hit) VALUES (?1, ?2, ?3, ?4) "
                             "ON CONFLICT(domain, site_dir, visitor) DO UPDATE SET last_hit = CASE WHEN "
                             "excluded.last_hit > visitor_hits.last_hit THEN excluded.last_hit ELSE visitor_hits.last_hit END "
                             "WHERE excluded.last_hit >= visitor_hits.last_hit + ?5 "
                             "OR excluded.last_hit <= visitor_hits.last_hit - ?5 RETURNING last_hit");
        st.bind(1, std::get<0>(v.key)).bind(2, std::get<1>(v.key)).bind(3, v.visitor).bind(4, v.instant).bind(5, v.window);
        // No row comes back when the stored hit is less than a window away. With a window of 600
        // and 10000 stored, 10300 is the same visit, 10600 becomes the last hit, and 9400 is a hit
        // that leaves 10000 in place.
        const bool hit = st.step();
        st.reset();
        if (hit)
            continue;
        if (const auto it = batch.find(v.key); it != batch.end()) {
            // Only the hit and its charge come off; the bytes and their charges stay, since they
            // do not depend on the visit.
            it->second.hits = std::max<std::int64_t>(0, it->second.hits - 1);
            it->second.extraCredits = std::max<std::int64_t>(0, it->second.extraCredits - v.hitCredits);
        }
        same.push_back(std::move(v));
    }
    return same;
}

void TrafficTally::pruneVisits(Database& db, std::int64_t before)
{
    db.prepare("DELETE FROM visitor_hits WHERE last_hit < ?1").bind(1, before).run();
}

void TrafficTally::restore(const Batch& batch)
{
    for (const auto& [key, p] : batch) {
        // Adds rather than assigns, since more may have been counted for the same site and day
        // after the batch was taken.
        Pending& mine = m_pending[key];
        mine.hits += p.hits;
        mine.bytes += p.bytes;
        mine.extraCredits = saturatingAdd(mine.extraCredits, p.extraCredits);
    }
}

void TrafficTally::write(const Batch& batch, Statistics& stats, const protocol::WebConfig& charges)
{
    for (const auto& [key, p] : batch) {
        const auto& [domain, siteDir, dayNumber] = key;
        // The day number counts from 1 January 1970. Where no site is at the place, add keeps
        // nothing and the loop goes on.
        stats.add({domain, siteDir}, year_month_day{sys_days{days{dayNumber}}}, p.hits, p.bytes, charges, p.extraCredits);
    }
}

} // namespace server

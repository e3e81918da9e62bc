// SPDX-License-Identifier: MIT
#include "traffictally.h"

#include "domainsites.h"

#include "protocol/asciicase.h"

#include <algorithm>
#include <limits>

namespace server {

namespace {

using namespace std::chrono;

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
        o.hit = newVisit(r);
        o.sameVisit = !o.hit;
    }
    if (keep) {
        Pending& p = m_pending[{protocol::toLower(r.site.domain), protocol::toUpper(r.site.siteDir),
                                static_cast<int>(sys_days{r.day}.time_since_epoch().count())}];
        p.hits += o.hit ? 1 : 0;
        p.bytes += r.bytes;
        if (isProtectedPath(r.rest))
            p.extraCredits = saturatingAdd(p.extraCredits, protectedCharge(o.hit, r.bytes));
    }
    return o;
}

std::int64_t TrafficTally::protectedCharge(bool hit, std::int64_t bytes) const
{
    std::int64_t perBytes = 0;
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
    m_pruneAt = std::max(pruneSize, 2 * m_hits.size());
}

void TrafficTally::writeTo(Statistics& stats)
{
    write(m_pending, stats, m_config);
    m_pending.clear();
}

void TrafficTally::restore(const Batch& batch)
{
    for (const auto& [key, p] : batch) {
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
        stats.add({domain, siteDir}, year_month_day{sys_days{days{dayNumber}}}, p.hits, p.bytes, charges, p.extraCredits);
    }
}

} // namespace server

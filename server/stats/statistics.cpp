// SPDX-License-Identifier: MIT
#include "statistics.h"

#include "protocol/asciicase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace server {

namespace {

using namespace std::chrono;

// Keeps hits, bytes and credits per site and day in stats_daily and sums them over a site, a
// domain or the system. add puts traffic on a day's row and then recharges the month, because a
// change to one day can shift the charge of the days after it. The sums share scopeCondition and
// bindScope, which use parameters 1 and 2, so dates are bound as 3 and 4. Days are stored as
// zero-padded text, whose alphabetical order is date order for four-digit years; BETWEEN, ORDER BY
// and min(day) rely on that.
std::string dayText(year_month_day d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

year_month_day parseDay(std::string_view text)
{
    int y = 0;
    unsigned m = 0, d = 0;
    // Text that is not a date gives a day of zeros, for which ok() is false.
    if (std::sscanf(std::string(text).c_str(), "%d-%u-%u", &y, &m, &d) != 3)
        return year_month_day{};
    return year{y} / month{m} / day{d};
}



// The site at a place: ?1 the domain, ?2 the site directory, both without regard to case.
constexpr std::string_view siteAt
    = "(SELECT id FROM sites WHERE domain = ?1 AND rtrim(site_dir) = rtrim(?2) COLLATE NOCASE)";

// Scope conditions bind ?1 (domain) and ?2 (site directory).
std::string scopeCondition(const StatScope& s)
{
    switch (s.kind) {
    case StatScope::Kind::System: return "1 = 1";
    case StatScope::Kind::Domain: return "site_id IN (SELECT id FROM sites WHERE domain = ?1)";
    case StatScope::Kind::Site: return "site_id = " + std::string(siteAt);
    }
    return "1 = 0";
}

// Binds exactly the parameters that scopeCondition puts in its text for the same scope, so the two
// must change together.
void bindScope(Statement& st, const StatScope& s)
{
    if (s.kind != StatScope::Kind::System)
        st.bind(1, s.domain);
    if (s.kind == StatScope::Kind::Site)
        st.bind(2, s.siteDir);
}

StatTotals readTotals(const Statement& st, int first)
{
    return {st.integer(first), st.integer(first + 1), st.integer(first + 2)};
}

} // namespace

std::int64_t monthlyCharge(std::int64_t hits, std::int64_t bytes, const protocol::WebConfig& c)
{
    std::int64_t credits = 0;
    const std::int64_t perHit = c.get(protocol::WebConfig::CreditsPerHit);
    if (perHit > 0) {
        const std::int64_t free = std::max<std::int64_t>(0, c.get(protocol::WebConfig::FreeHits));
        credits += std::max<std::int64_t>(0, hits - free) * perHit;
    }
    const std::int64_t perPacket = c.get(protocol::WebConfig::CreditsPerPacket);
    const std::int64_t packet = c.get(protocol::WebConfig::BytesPerPacket);
    if (perPacket > 0 && packet > 0) {
        const std::int64_t free = std::max<std::int64_t>(0, c.get(protocol::WebConfig::FreeBytes));
        const std::int64_t charged = std::max<std::int64_t>(0, bytes - free);
        // Rounds up to whole packets before multiplying: with 1000-byte packets, 2001 charged
        // bytes give 3000 / 1000 = 3 packets, and 0 bytes give none.
        credits += (charged + packet - 1) / packet * perPacket;
    }
    return credits;
}

year_month_day localDay(std::time_t t)
{
    // localtime_r takes a process-wide lock; the web listener asks for the same second many times.
    thread_local std::time_t last = -1;
    thread_local std::tm tm{};
    if (t != last) {
        localtime_r(&t, &tm);
        last = t;
    }
    // tm counts years from 1900 and months from 0, so 126 and 9 mean October 2026.
    return year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} / day{static_cast<unsigned>(tm.tm_mday)};
}

std::optional<std::int64_t> Statistics::siteId(const StatSite& site)
{
    auto st = m_db.prepare("SELECT " + std::string(siteAt));
    st.bind(1, site.domain).bind(2, site.siteDir);
    // The lookup is a subquery in a SELECT without a table, so a row comes back even when no site
    // matches, with NULL in it.
    if (!st.step() || st.isNull(0))
        return std::nullopt;
    return st.integer(0);
}

bool Statistics::add(const StatSite& site, year_month_day d, std::int64_t hits, std::int64_t bytes,
                     const protocol::WebConfig& charges, std::int64_t extraCredits)
{
    const auto id = siteId(site);
    if (!id)
        return false;
    // The credits column is left to recharge, which computes it from the month's traffic.
    // extra_credits adds up here, because it does not follow from hits and bytes.
    m_db.prepare("INSERT INTO stats_daily(site_id, day, hits, bytes, extra_credits) VALUES (?1, ?2, ?3, ?4, ?5) "
                 "ON CONFLICT(site_id, day) DO UPDATE SET hits = stats_daily.hits + excluded.hits, bytes = stats_daily.bytes + excluded.bytes, "
                 "extra_credits = stats_daily.extra_credits + excluded.extra_credits")
        .bind(1, *id)
        .bind(2, dayText(d))
        .bind(3, hits)
        .bind(4, bytes)
        .bind(5, extraCredits)
        .run();
    recharge(*id, d.year() / d.month(), charges);
    return true;
}

bool Statistics::addHit(const StatSite& site, year_month_day d, std::int64_t bytes, const protocol::WebConfig& charges)
{
    bool added = false;
    m_db.transaction([&] { added = add(site, d, 1, bytes, charges); });
    return added;
}

void Statistics::recharge(const StatSite& site, year_month ym, const protocol::WebConfig& charges)
{
    if (const auto id = siteId(site))
        recharge(*id, ym, charges);
}

// Walks the month in date order with running totals; a day's share is the charge up to and
// including it, less the charge up to the day before. With 1 credit per hit and 10 free hits, days
// of 8 and 5 hits cost 0 and 3; 4 more hits on the first day make that 2 and 5.
void Statistics::recharge(std::int64_t id, year_month ym, const protocol::WebConfig& charges)
{
    auto st = m_db.prepare("SELECT day, hits, bytes, credits, extra_credits FROM stats_daily "
                           "WHERE site_id = ?1 AND day BETWEEN ?2 AND ?3 ORDER BY day");
    st.bind(1, id).bind(2, dayText(ym / 1)).bind(3, dayText(ym / last));
    std::vector<std::pair<std::string, std::int64_t>> changed;
    std::int64_t hits = 0, bytes = 0, charged = 0;
    while (st.step()) {
        hits += st.integer(1);
        bytes += st.integer(2);
        const std::int64_t total = monthlyCharge(hits, bytes, charges);
        // Extra credits stay out of charged, so they weigh on their own day and not on the next
        // one's share.
        const std::int64_t credits = total - charged + st.integer(4);
        // Only days whose credits change are noted, and they are written after the loop, so that
        // no row is altered while the query still reads.
        if (credits != st.integer(3))
            changed.emplace_back(st.text(0), credits);
        charged = total;
    }
    auto update = m_db.prepare("UPDATE stats_daily SET credits = ?3 WHERE site_id = ?1 AND day = ?2");
    for (const auto& [dayKey, credits] : changed) {
        update.bind(1, id).bind(2, dayKey).bind(3, credits);
        update.run();
    }
}

StatTotals Statistics::sum(const StatScope& scope, year_month_day first, year_month_day last)
{
    // A sum over no rows is NULL, hence coalesce. An aggregate without GROUP BY yields one row in
    // any case, so sum takes the row without testing for it.
    auto st = m_db.prepare("SELECT coalesce(sum(hits), 0), coalesce(sum(bytes), 0), coalesce(sum(credits), 0) FROM stats_daily WHERE "
                           + scopeCondition(scope) + " AND day BETWEEN ?3 AND ?4");
    bindScope(st, scope);
    st.bind(3, dayText(first)).bind(4, dayText(last));
    st.step();
    return readTotals(st, 0);
}

StatTotals Statistics::total(const StatScope& scope)
{
    auto st = m_db.prepare("SELECT coalesce(sum(hits), 0), coalesce(sum(bytes), 0), coalesce(sum(credits), 0) FROM stats_daily WHERE "
                           + scopeCondition(scope));
    bindScope(st, scope);
    st.step();
    return readTotals(st, 0);
}

std::vector<std::pair<year_month_day, StatTotals>> Statistics::days(const StatScope& scope, year_month_day first,
                                                                    year_month_day last)
{
    // One row per day, however many sites the scope covers; days without a row are left out rather
    // than returned as zeros.
    auto st = m_db.prepare("SELECT day, sum(hits), sum(bytes), sum(credits) FROM stats_daily WHERE "
                           + scopeCondition(scope) + " AND day BETWEEN ?3 AND ?4 GROUP BY day ORDER BY day");
    bindScope(st, scope);
    st.bind(3, dayText(first)).bind(4, dayText(last));
    std::vector<std::pair<year_month_day, StatTotals>> out;
    while (st.step())
        out.emplace_back(parseDay(st.text(0)), readTotals(st, 1));
    return out;
}

std::optional<year_month_day> Statistics::firstHit(const StatScope& scope)
{
    // A day can hold bytes without a hit, hence the condition; min over no rows is NULL and
    // becomes nothing.
    auto st = m_db.prepare("SELECT min(day) FROM stats_daily WHERE " + scopeCondition(scope)
                           + " AND hits > 0");
    bindScope(st, scope);
    if (!st.step() || st.isNull(0))
        return std::nullopt;
    return parseDay(st.text(0));
}

} // namespace server

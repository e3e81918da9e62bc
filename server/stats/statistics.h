// SPDX-License-Identifier: MIT
#pragma once

#include "server/store/database.h"

#include "protocol/webconfig.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

/// A site by the place it has now: a domain and a site directory (blank at the domain's root).
/// The statistics keep the site's own id, so its days move with it and go with it.
struct StatSite {
    std::string domain;
    std::string siteDir;
};

/// Whose traffic a sum covers: one site, every site of a domain, or the whole system.
struct StatScope {
    enum class Kind { System, Domain, Site };
    Kind kind = Kind::System;
    std::string domain;
    std::string siteDir;

    static StatScope system() { return {}; }
    static StatScope ofDomain(std::string_view domain) { return {Kind::Domain, std::string(domain), {}}; }
    static StatScope ofSite(const StatSite& site) { return {Kind::Site, site.domain, site.siteDir}; }
};

/// Hits, bytes and credits of a day or a period.
struct StatTotals {
    std::int64_t hits = 0;
    std::int64_t bytes = 0;
    std::int64_t credits = 0;
    friend bool operator==(const StatTotals&, const StatTotals&) = default;
};

/// The credits a month's traffic costs under the charges of the configuration: hits beyond
/// `FreeHits` cost `CreditsPerHit` each; bytes beyond `FreeBytes` cost `CreditsPerPacket` for every
/// started block of `BytesPerPacket` bytes. A charge, allowance or block size below 1 charges nothing
/// for it (free allowances below 0 count as 0).
std::int64_t monthlyCharge(std::int64_t hits, std::int64_t bytes, const protocol::WebConfig& charges);

/// The local calendar day of a moment.
std::chrono::year_month_day localDay(std::time_t t);

/// Daily statistics per site: hits, bytes and credits, kept in `stats_daily`.
///
/// Credits are charged per month: each day holds what its traffic added to the month's charge, so
/// the free allowances are used up by the first days of the month whatever order traffic is added
/// in. Adding to a day recharges its whole month with the charges given.
class Statistics {
public:
    explicit Statistics(Database& db)
        : m_db(db)
    {
    }

    /// Adds traffic to the day of the site at a place and recharges that month; false, and nothing
    /// kept, when no site is there. Opens no transaction of its own, so that a caller adding many
    /// can wrap them in one.
    /// extraCredits (protected-file charges) come on top of the day's share of the month's charge.
    bool add(const StatSite& site, std::chrono::year_month_day day, std::int64_t hits, std::int64_t bytes,
             const protocol::WebConfig& charges, std::int64_t extraCredits = 0);
    /// One hit of a number of bytes, in a transaction of its own.
    bool addHit(const StatSite& site, std::chrono::year_month_day day, std::int64_t bytes,
                const protocol::WebConfig& charges);
    /// Recomputes the credits of every day of a site's month.
    void recharge(const StatSite& site, std::chrono::year_month month, const protocol::WebConfig& charges);

    /// Sums over the days from first to last, both included.
    StatTotals sum(const StatScope& scope, std::chrono::year_month_day first, std::chrono::year_month_day last);
    /// Sums over every day ever recorded.
    StatTotals total(const StatScope& scope);
    /// The totals of each day with traffic from first to last, in date order.
    std::vector<std::pair<std::chrono::year_month_day, StatTotals>>
    days(const StatScope& scope, std::chrono::year_month_day first, std::chrono::year_month_day last);
    /// The first day with a hit.
    std::optional<std::chrono::year_month_day> firstHit(const StatScope& scope);

private:
    std::optional<std::int64_t> siteId(const StatSite& site);
    void recharge(std::int64_t siteId, std::chrono::year_month month, const protocol::WebConfig& charges);

    Database& m_db;
};

} // namespace server

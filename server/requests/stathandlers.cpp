// SPDX-License-Identifier: MIT
#include "stathandlers.h"

#include "server/stats/statistics.h"
#include "server/store/sites.h"

#include "protocol/dosdatetime.h"
#include "protocol/requests.h"
#include "protocol/statrecord.h"
#include "protocol/tablist.h"
#include "protocol/trafficrecord.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace server::handlers {

namespace {

using namespace std::chrono;
using protocol::StatRecord;
using protocol::TrafficRecord;

// -1 means "no value" in the record, so a count never travels as a negative number: it saturates
// at the largest Long instead of wrapping round.
std::int32_t toLong(std::int64_t v)
{
    // Clamped as 64 bits and narrowed afterwards: 3000000000 becomes 2147483647, and a negative
    // count becomes 0.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads b as far as a is long. The characters
    // are taken as unsigned char, since tolower is undefined for negative values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::int16_t privilegedFlag(const Caller& c) { return c.sysop ? -1 : 0; }

// Nothing when the user has no site. statOwn and traffic still answer with a record then, while
// statUser gives the failure form.
std::optional<StatScope> siteScope(Database& db, std::string_view userId)
{
    const auto site = SiteStore(db).find(userId);
    if (!site)
        return std::nullopt;
    return StatScope::ofSite({site->domain, site->siteDir});
}

// The year a request asks for: the current one without the (y=YYYY) option, else that year,
// which may not lie ahead or before the packed dates' first year. Nothing for any other value.
std::optional<year> requestedYear(const RequestContext& ctx)
{
    // Taken from ctx.now, as is the day in statRecord, so both agree even if midnight passes while
    // the request is served.
    const year current = localDay(ctx.now).year();
    const auto option = ctx.request.option("y");
    if (!option)
        return current;
    // Exactly four digits are required before std::stoi sees the text, so it cannot throw, and
    // forms such as "+199" or "99" are refused.
    if (option->size() != 4 || !std::all_of(option->begin(), option->end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const year y{std::stoi(*option)};
    if (y < year{1980} || y > current)
        return std::nullopt;
    return y;
}

// One year's days of a scope: 0 for a day gone by without traffic, -1 for a day not yet come and
// for the slots that are no date (30 February, 31 April). An unusable year is the failure form.
std::string statRecord(Database& db, const std::optional<StatScope>& scope, const RequestContext& ctx, std::int16_t privileged)
{
    // Checked before anything is read from the store, so a bad year gives the empty answer
    // whatever the scope.
    const auto shown = requestedYear(ctx);
    if (!shown)
        return {};
    StatRecord r;
    r.set(StatRecord::Privileged, privileged);
    r.clear(StatRecord::Field2);
    r.clear(StatRecord::Field46);
    const year_month_day today = localDay(ctx.now);
    // The last day that can have a value: today in the current year, 31 December in an earlier
    // one. It bounds both the filling below and the query. This local name hides std::chrono::last
    // in this function.
    const year_month_day last = *shown == today.year() ? today : *shown / December / 31;
    for (unsigned m = 1; m <= 12; ++m) {
        for (unsigned d = 1; d <= 31; ++d) {
            const year_month_day date = *shown / month{m} / day{d};
            // With today at 15 March, the 14th gets 0 and the 16th gets noValue. ok() must be
            // tested as well, because sys_days carries an impossible day over: 30 February would
            // turn into 1 or 2 March and be shown as a day without traffic.
            const std::int32_t v = date.ok() && sys_days{date} <= sys_days{last} ? 0 : StatRecord::noValue;
            for (auto s : {StatRecord::Series::Hits, StatRecord::Series::Bytes, StatRecord::Series::Credits})
                r.setValue(s, static_cast<int>(m), static_cast<int>(d), v);
        }
    }
    // Days with traffic overwrite the zeros set above. Without a scope the store is not asked and
    // the zeros stand, so the record still carries the privileged flag.
    if (scope) {
        for (const auto& [date, t] : Statistics(db).days(*scope, *shown / January / 1, last)) {
            const int m = static_cast<int>(static_cast<unsigned>(date.month()));
            const int d = static_cast<int>(static_cast<unsigned>(date.day()));
            r.setValue(StatRecord::Series::Hits, m, d, toLong(t.hits));
            r.setValue(StatRecord::Series::Bytes, m, d, toLong(t.bytes));
            r.setValue(StatRecord::Series::Credits, m, d, toLong(t.credits));
        }
    }
    return r.toString();
}

} // namespace

std::string statOwn(RequestContext& ctx)
{
    // A caller without a site still gets a record: the sysop needs its flag to reach other scopes.
    return statRecord(ctx.db, siteScope(ctx.db, ctx.caller.userId), ctx, privilegedFlag(ctx.caller));
}

// Answers for one domain or the whole system, for the sysop alone. The empty string is the failure
// form for another caller, a missing prefix or a blank name.
std::string statDomain(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    constexpr std::string_view prefix = "Domain:";
    std::string_view arg = ctx.request.argument;
    // The prefix is matched without regard to case, and the blanks around the name are trimmed
    // after it: "domain: example.com" asks for example.com.
    if (arg.size() < prefix.size() || !equalsNoCase(arg.substr(0, prefix.size()), prefix))
        return {};
    const std::string domain = protocol::trim(arg.substr(prefix.size()));
    if (domain.empty())
        return {};
    // The word for the whole system is compared first, so a domain of that name could not be asked
    // for by itself.
    const StatScope scope = equalsNoCase(domain, protocol::request::WholeSystem) ? StatScope::system()
                                                                                 : StatScope::ofDomain(domain);
    return statRecord(ctx.db, scope, ctx, privilegedFlag(ctx.caller));
}

std::string statUser(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    const std::string userId = protocol::trim(ctx.request.argument);
    if (userId.empty())
        return {};
    const auto scope = siteScope(ctx.db, userId);
    // Unlike statOwn, a user without a site is a failure here. Passing the empty scope on would
    // show a year of zeros, as if the site existed without traffic.
    if (!scope)
        return {};
    return statRecord(ctx.db, scope, ctx, privilegedFlag(ctx.caller));
}

// Sums the caller's own site over several periods that overlap: today also counts in the week, the
// month and the year. A caller without a site gets the record as it is constructed, not the
// failure form.
std::string traffic(RequestContext& ctx)
{
    TrafficRecord r;
    const auto scope = siteScope(ctx.db, ctx.caller.userId);
    if (!scope)
        return r.toString();

    Statistics stats(ctx.db);
    const year_month_day today = localDay(ctx.now);
    const sys_days t{today};
    // Reckoned in sys_days, so that the day before 1 March or 1 January comes out right.
    const year_month_day yesterday{t - days{1}};
    // Weeks start on Monday.
    const year_month_day weekStart{t - days{weekday{t}.iso_encoding() - 1}};
    // Month arithmetic carries into the year: January 2024 less one month is December 2023.
    const year_month lastMonth = today.year() / today.month() - months{1};

    const StatTotals total = stats.total(*scope);
    const StatTotals onDay = stats.sum(*scope, today, today);
    const StatTotals onYesterday = stats.sum(*scope, yesterday, yesterday);
    // iso_encoding runs from 1 for Monday to 7 for Sunday, so the week begins today on a Monday
    // and six days back on a Sunday. It may reach into the month or year before, and so this sum
    // can exceed those for the month or the year.
    const StatTotals inWeek = stats.sum(*scope, weekStart, today);
    const StatTotals inMonth = stats.sum(*scope, today.year() / today.month() / 1, today);
    // Here last is std::chrono::last, which gives the month's final day whatever its length, 29
    // February in a leap year included.
    const StatTotals inLastMonth = stats.sum(*scope, lastMonth / 1, lastMonth / last);
    const StatTotals inYear = stats.sum(*scope, today.year() / January / 1, today);

    // The sums are 64-bit and the record's fields are Longs, so each count passes through toLong
    // and stops at the largest Long.
    r.set(TrafficRecord::TotHits, toLong(total.hits));
    r.set(TrafficRecord::HitsToday, toLong(onDay.hits));
    r.set(TrafficRecord::HitsYesterday, toLong(onYesterday.hits));
    r.set(TrafficRecord::HitsThisWeek, toLong(inWeek.hits));
    r.set(TrafficRecord::HitsThisMonth, toLong(inMonth.hits));
    r.set(TrafficRecord::HitsLastMonth, toLong(inLastMonth.hits));
    r.set(TrafficRecord::HitsThisYear, toLong(inYear.hits));
    r.set(TrafficRecord::TotBytes, toLong(total.bytes));
    r.set(TrafficRecord::BytesToday, toLong(onDay.bytes));
    r.set(TrafficRecord::BytesYesterday, toLong(onYesterday.bytes));
    r.set(TrafficRecord::BytesThisWeek, toLong(inWeek.bytes));
    r.set(TrafficRecord::BytesThisMonth, toLong(inMonth.bytes));
    r.set(TrafficRecord::BytesLastMonth, toLong(inLastMonth.bytes));
    r.set(TrafficRecord::BytesThisYear, toLong(inYear.bytes));

    // Without a first hit the date field stays as the new record has it.
    if (const auto first = stats.firstHit(*scope)) {
        const int y = static_cast<int>(first->year());
        // A packed date keeps the year in seven bits counted from 1980, so 2107 (1980 + 127) is
        // the last that fits. A year outside leaves the field unset.
        if (y >= 1980 && y <= 2107)
            r.setWord(TrafficRecord::FirstHitDate,
                      protocol::packDate({y, static_cast<int>(static_cast<unsigned>(first->month())),
                                          static_cast<int>(static_cast<unsigned>(first->day()))}));
    }
    return r.toString();
}

} // namespace server::handlers

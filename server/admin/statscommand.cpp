// SPDX-License-Identifier: MIT
#include "admincommand.h"

#include "arguments.h"

#include "server/stats/statistics.h"
#include "server/store/sites.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ostream>

// stats show: the stored figures per day, for hosting scripts and monitoring.
namespace server::admin {

namespace {

using namespace std::chrono;

constexpr std::string_view program = "loomsite-admin";

constexpr std::string_view helpText
    = "Usage: loomsite-admin stats show --site USER|--domain DOMAIN|--system\n"
      "                          [--from DAY] [--to DAY] [--csv|--json]\n"
      "Prints the stored statistics of USER's site, of every site on DOMAIN or of the\n"
      "whole system: one line per day with traffic (DAY as YYYY-MM-DD), hits, bytes and\n"
      "credits, then the total. --from and --to limit the days (both included); --csv\n"
      "prints 'day,hits,bytes,credits' lines without the total, --json one object with\n"
      "the days and the total.\n";

std::optional<year_month_day> parseDay(std::string_view text)
{
    int y = 0;
    unsigned m = 0, d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    auto number = [&](std::string_view part, auto& out) {
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
        return ec == std::errc() && end == part.data() + part.size();
    };
    if (!number(text.substr(0, 4), y) || !number(text.substr(5, 2), m) || !number(text.substr(8, 2), d))
        return std::nullopt;
    const year_month_day day{year{y}, month{m}, std::chrono::day{d}};
    if (!day.ok())
        return std::nullopt;
    return day;
}

std::string dayText(year_month_day d)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return text;
}

std::string jsonText(std::string_view s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += esc;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string jsonTotals(const StatTotals& t)
{
    return "\"hits\":" + std::to_string(t.hits) + ",\"bytes\":" + std::to_string(t.bytes)
           + ",\"credits\":" + std::to_string(t.credits);
}

} // namespace

int AdminCommand::stats(const std::vector<std::string>& args)
{
    const std::string command = "stats show";
    if (wantsHelpIn(args)) {
        m_io.out << helpText;
        return 0;
    }
    if (args.size() < 2 || args[1] != "show")
        return usageError("stats needs the subcommand show", "stats");
    const Parsed p = parseArgs(args, 2, {"--site", "--domain", "--from", "--to"}, {"--system", "--csv", "--json"});
    if (!p.error.empty())
        return usageError(p.error, command);
    if (!p.positional.empty())
        return usageError("unexpected '" + p.positional.front() + "'", command);
    const auto site = p.option("--site");
    const auto domain = p.option("--domain");
    const bool system = p.flag("--system");
    if ((site ? 1 : 0) + (domain ? 1 : 0) + (system ? 1 : 0) != 1)
        return usageError("stats show needs one of --site USER, --domain DOMAIN or --system", command);
    if (p.flag("--csv") && p.flag("--json"))
        return usageError("--csv and --json do not go together", command);
    year_month_day from = year{1980} / January / 1;
    year_month_day to = year{9999} / December / 31;
    for (const auto& [name, day] : {std::pair{"--from", &from}, std::pair{"--to", &to}}) {
        if (const auto text = p.option(name)) {
            const auto parsed = parseDay(*text);
            if (!parsed)
                return usageError(std::string(name) + " takes a day as YYYY-MM-DD, not '" + *text + "'", command);
            *day = *parsed;
        }
    }
    if (sys_days{from} > sys_days{to})
        return usageError("--from comes after --to", command);

    StatScope scope = StatScope::system();
    std::string scopeName = "system";
    std::string scopeValue;
    if (site) {
        const auto row = app().withDatabase([&](Database& db) { return SiteStore(db).find(*site); });
        if (!row) {
            m_io.err << program << ": " << *site << " has no site\n";
            return 1;
        }
        scope = StatScope::ofSite({row->domain, row->siteDir});
        scopeName = "site";
        scopeValue = row->userId;
    } else if (domain) {
        scopeValue = protocol::toLower(protocol::trim(*domain));
        scope = StatScope::ofDomain(scopeValue);
        scopeName = "domain";
    }
    const auto [days, total] = app().withDatabase([&](Database& db) {
        Statistics stats(db);
        return std::pair{stats.days(scope, from, to), stats.sum(scope, from, to)};
    });

    if (p.flag("--csv")) {
        m_io.out << "day,hits,bytes,credits\n";
        for (const auto& [day, t] : days)
            m_io.out << dayText(day) << ',' << t.hits << ',' << t.bytes << ',' << t.credits << '\n';
    } else if (p.flag("--json")) {
        m_io.out << "{\"scope\":" << jsonText(scopeName);
        if (!scopeValue.empty())
            m_io.out << ",\"" << scopeName << "\":" << jsonText(scopeValue);
        m_io.out << ",\"days\":[";
        bool first = true;
        for (const auto& [day, t] : days) {
            m_io.out << (first ? "" : ",") << "{\"day\":\"" << dayText(day) << "\"," << jsonTotals(t) << '}';
            first = false;
        }
        m_io.out << "],\"total\":{" << jsonTotals(total) << "}}\n";
    } else {
        char line[96];
        std::snprintf(line, sizeof line, "%-10s %12s %16s %12s\n", "DAY", "HITS", "BYTES", "CREDITS");
        m_io.out << line;
        auto row = [&](const std::string& label, const StatTotals& t) {
            std::snprintf(line, sizeof line, "%-10s %12lld %16lld %12lld\n", label.c_str(), static_cast<long long>(t.hits),
                          static_cast<long long>(t.bytes), static_cast<long long>(t.credits));
            m_io.out << line;
        };
        for (const auto& [day, t] : days)
            row(dayText(day), t);
        row("total", total);
    }
    return 0;
}

} // namespace server::admin

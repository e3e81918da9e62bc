// SPDX-License-Identifier: MIT
#pragma once

#include "domainsites.h"
#include "statistics.h"
#include "traffictally.h"
#include "server/store/database.h"

#include "protocol/webconfig.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace server {

/// What an import did with the lines it read.
struct ImportCounts {
    std::int64_t lines = 0;      ///< lines read, blank ones not counted
    std::int64_t hits = 0;       ///< hits added
    std::int64_t bytes = 0;      ///< bytes added
    std::int64_t duplicates = 0; ///< skipped: imported before
    std::int64_t malformed = 0;  ///< in neither log format (or longer than the line limit)
    std::int64_t noSite = 0;     ///< skipped: no site of the domain serves the path
    std::int64_t failed = 0;     ///< skipped: the response was not a success (2xx or 304)
};

/// Imports a web server's access log (Common or Combined Log Format) of one domain into the
/// statistics.
///
/// Rules:
/// - `DomainSites` maps each path to its site; a path no site serves is skipped.
/// - `TrafficTally` counts, as it does for the web listener: successes only, each with its bytes
///   ("-" = 0) on its site's day (the date as the log writes it), hits by `DefaultPagesOnly` and
///   `SameIpMinutes`.
/// - Each line's digest is kept: a line imported before is skipped, so importing a log twice, or a
///   log that has grown since, counts every line once. Identical lines in a row (two hits within one
///   second) are told apart by their place in the row.
/// - Lines are committed in batches, so a long import neither holds the store locked nor grows in memory.
class LogImport {
public:
    /// The longest line read; longer ones are malformed.
    static constexpr std::size_t maxLineLength = 64 * 1024;

    /// Starts an import for a domain with the charges and counting rules of the stored configuration.
    LogImport(Database& db, std::string_view domain);
    /// Rolls back a batch that was not finished.
    ~LogImport();
    LogImport(const LogImport&) = delete;
    LogImport& operator=(const LogImport&) = delete;

    /// Reads every line of a stream; onMalformed hears the number (from 1) of each malformed line.
    void read(std::istream& in, const std::function<void(std::int64_t)>& onMalformed = {});
    /// Takes one line (without its line end).
    void addLine(std::string_view line);
    /// Commits what is pending and returns the counts so far.
    ImportCounts finish();

    const ImportCounts& counts() const { return m_counts; }
    /// True when the domain hosts at least one site, so that some lines may count.
    bool hasSites() const { return !m_sites.empty(); }

private:
    bool newLine(std::string_view line);
    void flush();

    Database& m_db;
    std::string m_domain;
    protocol::WebConfig m_config;
    DomainSites m_sites;
    TrafficTally m_tally;

    std::optional<Statement> m_remember;
    std::string m_previousLine;
    std::int64_t m_repeat = 0;

    std::int64_t m_batchLines = 0;
    bool m_inTransaction = false;
    ImportCounts m_counts;
};

} // namespace server

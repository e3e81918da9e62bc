// SPDX-License-Identifier: MIT
#pragma once

#include "domainsites.h"
#include "logreads.h"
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
    std::int64_t merged = 0;     ///< successes that were no new hit: the same visitor within SameIpMinutes
    std::int64_t notPages = 0;   ///< successes that were no hit: not a default page, when only those count
    std::int64_t duplicates = 0; ///< skipped: counted before (this file up to where it was read)
    std::int64_t malformed = 0;  ///< in neither log format (or longer than the line limit)
    std::int64_t noSite = 0;     ///< skipped: no site of the domain serves the path
    std::int64_t failed = 0;     ///< skipped: the response was not a success (2xx or 304)
    std::int64_t countedLive = 0; ///< files skipped whole: the web listener counts them itself
};

/// Imports a web server's access log (Common or Combined Log Format) of one domain into the
/// statistics.
///
/// Rules:
/// - `DomainSites` maps each path to its site; a path no site serves is skipped.
/// - `TrafficTally` counts, as it does for the web listener: successes only, each with its bytes
///   ("-" = 0) on its site's day (the date as the log writes it), hits by `DefaultPagesOnly` and
///   `SameIpMinutes`.
/// - A file is read from its start, and `LogReads` keeps how far: what was counted before is read
///   again without being counted (so that the new lines of a grown log are judged as one reading
///   of the whole would), and a log renamed by a rotation or copied goes on where it was. Lines are
///   requests, identical ones too. Nothing is noted for a domain without sites, so the same log
///   counts once a site is there.
/// - Lines are committed in batches with the place reached, so a long import neither holds the
///   store locked nor grows in memory, and one that is cut off goes on where it was.
class LogImport {
public:
    /// The longest line read; longer ones are malformed.
    static constexpr std::size_t maxLineLength = 64 * 1024;

    /// Starts an import for a domain with the charges and counting rules of the stored
    /// configuration. reader names who notes the files read (`LogReads`); a tally given counts
    /// instead of the import's own (and keeps what it learnt), with the rules it has; node names
    /// whose journal a listener reads ("" for the one server of a data directory).
    LogImport(Database& db, std::string_view domain, std::string_view reader = {}, TrafficTally* tally = nullptr,
              std::string node = {});
    /// Rolls back a batch that was not finished.
    ~LogImport();
    LogImport(const LogImport&) = delete;
    LogImport& operator=(const LogImport&) = delete;

    /// Reads a whole file, or stream, from its start; onMalformed hears the number (from 1) of each
    /// malformed line.
    void read(std::istream& in, const std::function<void(std::int64_t)>& onMalformed = {});
    /// Takes one line (without its line end), of no file: nothing notes that it was read.
    void addLine(std::string_view line);
    /// Commits what is pending and returns the counts so far.
    ImportCounts finish();

    const ImportCounts& counts() const { return m_counts; }
    /// True when the domain hosts at least one site, so that some lines may count.
    bool hasSites() const { return !m_sites.empty(); }

private:
    struct Queued {
        std::string line;
        bool tooLong = false;
        std::int64_t end = 0;
        std::int64_t number = 0;
    };
    void take(std::string_view line, bool fresh);
    void place();
    bool knownBefore(std::string_view line);
    void flush();

    Database& m_db;
    std::string m_domain;
    std::string m_reader;
    std::string m_node;
    protocol::WebConfig m_config;
    DomainSites m_sites;
    TrafficTally m_ownTally;
    TrafficTally& m_tally;

    // The file being read: its first bytes, where it was counted to before, how far it is read.
    std::string m_head;
    bool m_placed = false;
    std::int64_t m_countedTo = 0;
    bool m_live = false;
    bool m_legacy = false;
    std::int64_t m_readTo = 0;
    bool m_inFile = false;

    std::string m_previousLine;
    std::int64_t m_repeat = 0;

    std::int64_t m_batchLines = 0;
    bool m_inTransaction = false;
    ImportCounts m_counts;
};

} // namespace server

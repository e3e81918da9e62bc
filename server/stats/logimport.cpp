// SPDX-License-Identifier: MIT
#include "logimport.h"

#include "protocol/asciicase.h"

#include "logline.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <istream>
#include <vector>

namespace server {

namespace {

using namespace std::chrono;

// Passes access log lines through the site lookup and the tally, and commits the totals in batches
// of this many parsed lines. For a file, read first gathers its opening bytes, by which place
// finds how far it was counted; lines wait in a queue until then. Each line goes through take, and
// flush commits the tally together with the position reached. addLine shares take and flush but
// has no position to note. Callers end with finish, since the destructor rolls back an open batch.
constexpr std::int64_t batchSize = 10000;

} // namespace

LogImport::LogImport(Database& db, std::string_view domain, std::string_view reader, TrafficTally* tally,
                     std::string node)
    : m_db(db)
    , m_domain(protocol::toLower(domain))
    , m_reader(reader)
    , m_node(std::move(node))
    , m_config(loadConfig(db))
    , m_ownTally(m_config)
    , m_tally(tally ? *tally : m_ownTally)
{
    // Only the import's own tally is given its charges here; a tally passed in keeps the ones it
    // has.
    if (!tally)
        m_ownTally.setProtectedCharges(ProtectedFiles::load(db));
    for (const SiteRow& row : SiteStore(db).all())
        if (protocol::toLower(row.domain) == m_domain)
            m_sites.add(row.siteDir);
}

LogImport::~LogImport()
{
    if (m_inTransaction) {
        // A destructor must not let the exception out.
        try {
            m_db.rollback();
        } catch (const DatabaseError&) {
        }
    }
}

void LogImport::read(std::istream& in, const std::function<void(std::int64_t)>& onMalformed)
{
    m_head.clear();
    m_placed = false;
    m_countedTo = 0;
    m_live = false;
    m_legacy = false;
    m_readTo = 0;
    m_inFile = true;
    m_previousLine.clear();
    m_repeat = 0;

    // Lines wait until the file's start is known, and with it where it was counted to.
    std::vector<Queued> queued;
    auto deliver = [&](const Queued& q) {
        // Comparing the count before and after catches both kinds of malformed line, the overlong
        // and the unparsable.
        const std::int64_t malformedBefore = m_counts.malformed;
        if (q.tooLong) {
            ++m_counts.lines;
            ++m_counts.malformed;
        } else {
            // With a file counted to 500, a line ending at 500 is old and one ending at 560 is
            // fresh. In a file counted live no line is fresh.
            take(q.line, !m_live && q.end > m_countedTo);
        }
        // Moved on before the flush, so the position noted covers this line, whose counts go into
        // the same commit.
        m_readTo = q.end;
        if (onMalformed && m_counts.malformed != malformedBefore)
            onMalformed(q.number);
        if (m_batchLines >= batchSize)
            flush();
    };

    std::string line;
    std::array<char, 4096> chunk{};
    bool tooLong = false;
    std::int64_t number = 0;
    std::int64_t offset = 0;
    // Reads in chunks so that a line without an end cannot take the memory with it.
    while (in.getline(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        const bool ended = !in.fail() && !in.eof(); // the '\n' was read, and counted by gcount
        const bool full = in.fail() && !in.eof();   // the chunk filled up before the line ended
        const auto got = static_cast<std::size_t>(in.gcount()) - (ended ? 1 : 0);
        offset += in.gcount();
        // The line end that getline removed is put back, so the head matches the file's own bytes.
        if (m_head.size() < LogReads::headLength) {
            m_head.append(chunk.data(), std::min(got, LogReads::headLength - m_head.size()));
            if (ended && m_head.size() < LogReads::headLength)
                m_head += '\n';
        }
        // Once a line is too long its further chunks are dropped, but offset still moves past
        // them, so later lines keep their true positions.
        if (line.size() + got > maxLineLength)
            tooLong = true;
        else if (!tooLong)
            line.append(chunk.data(), got);
        if (full) {
            // A full chunk sets the fail bit; without clearing it the rest of the line could not
            // be read.
            in.clear();
            continue;
        }
        Queued q{std::move(line), tooLong, offset, ++number};
        line.clear();
        tooLong = false;
        if (!m_placed && m_head.size() >= LogReads::headLength)
            place();
        if (m_placed) {
            for (const Queued& earlier : queued)
                deliver(earlier);
            queued.clear();
            deliver(q);
        } else {
            queued.push_back(std::move(q));
        }
        if (!ended)
            break;
    }
    // A file shorter than the head length is placed here, with whatever head it has.
    if (!m_placed)
        place();
    for (const Queued& earlier : queued)
        deliver(earlier);
    // Must run while m_inFile is still set, or the final position would not be noted.
    flush();
    m_inFile = false;
}

void LogImport::place()
{
    m_placed = true;
    if (m_head.empty())
        return;
    LogReads reads(m_db, m_node);
    if (const auto mark = reads.find(m_domain, m_head)) {
        m_countedTo = mark->offset;
        // Importing what the listener counts live would count it twice.
        if (mark->reader != m_reader && mark->reader == LogReads::listener) {
            // The lines are still read and judged, but none is counted as fresh.
            m_live = true;
            ++m_counts.countedLive;
        }
        return;
    }
    // So would importing a journal another node's listener counts.
    if (m_reader != LogReads::listener && reads.countedLiveByAnyNode(m_domain, m_head)) {
        m_live = true;
        ++m_counts.countedLive;
        return;
    }
    // Before files were noted, the lines imported were.
    auto st = m_db.prepare("SELECT 1 FROM imported_lines LIMIT 1");
    // A single row in the old table is enough to have each fresh line checked by its digest.
    m_legacy = st.step();
}

void LogImport::addLine(std::string_view line)
{
    take(line, true);
    if (m_batchLines >= batchSize)
        flush();
}

void LogImport::take(std::string_view line, bool fresh)
{
    // Removes the carriage return of a CRLF line end, which would otherwise be parsed and hashed
    // with the line.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos)
        return;
    ++m_counts.lines;
    const auto entry = LogLine::parse(line);
    if (!entry) {
        ++m_counts.malformed;
        return;
    }
    // The transaction opens at the first line that parses, so blank or malformed lines alone do
    // not open one here.
    if (!m_inTransaction) {
        m_db.begin();
        m_inTransaction = true;
    }
    if (fresh && m_legacy && knownBefore(line))
        fresh = false;

    const auto match = m_sites.siteFor(entry->target);
    // Lines counted before are judged too, without counting them again, so that a log read
    // again after it grew decides its new lines as one reading of the whole log would.
    TrafficTally::Outcome outcome;
    if (match)
        outcome = m_tally.count({{m_domain, match->siteDir}, entry->host, entry->instant, entry->day, match->rest,
                                 entry->status, entry->bytes},
                                fresh);
    // The order decides the one group a line falls into: an old line is a duplicate whatever its
    // status, and a failed request is counted as failed even when no site serves it.
    if (!fresh)
        ++m_counts.duplicates;
    else if (!countsAsServed(entry->status))
        ++m_counts.failed;
    else if (!match)
        ++m_counts.noSite;
    else {
        m_counts.hits += outcome.hit ? 1 : 0;
        m_counts.merged += outcome.sameVisit ? 1 : 0;
        m_counts.notPages += !outcome.hit && !outcome.sameVisit ? 1 : 0;
        // Bytes count for each served line, also when it is no new hit.
        m_counts.bytes += entry->bytes;
    }
    // Old lines count towards the batch too, so reading a long file again also commits now and
    // then.
    ++m_batchLines;
}

ImportCounts LogImport::finish()
{
    flush();
    return m_counts;
}

bool LogImport::knownBefore(std::string_view line)
{
    // Identical lines in a row are told apart by a number: three equal lines hash as the plain
    // line, then with 1 and with 2 appended. Lines must therefore arrive in file order.
    if (line == m_previousLine) {
        ++m_repeat;
    } else {
        m_previousLine.assign(line);
        m_repeat = 0;
    }
    const std::string digest
        = sha256Hex(m_domain + '\n' + std::string(line) + (m_repeat ? '\n' + std::to_string(m_repeat) : std::string()));
    auto st = m_db.prepare("SELECT 1 FROM imported_lines WHERE digest = ?1");
    st.bind(1, digest);
    return st.step();
}

void LogImport::flush()
{
    // A domain without sites notes nothing: once a site is there, the same log counts.
    const bool note = m_inFile && m_placed && !m_live && !m_head.empty() && hasSites();
    // Opens a transaction for the position alone when no line of the batch needed one.
    if (note && !m_inTransaction) {
        m_db.begin();
        m_inTransaction = true;
    }
    if (!m_inTransaction)
        return;
    if (note)
        LogReads(m_db, m_node).record(m_domain, m_head, m_readTo, m_reader);
    Statistics stats(m_db);
    // The tally and the position share one commit, so an import that is cut off neither loses
    // counted lines nor counts them twice.
    m_tally.writeTo(stats);
    m_db.commit();
    m_inTransaction = false;
    m_batchLines = 0;
}

} // namespace server

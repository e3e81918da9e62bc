// SPDX-License-Identifier: MIT
#include "logimport.h"

#include "protocol/asciicase.h"
#include "protocol/hex.h"

#include "logline.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <istream>

namespace server {

namespace {

using namespace std::chrono;

constexpr std::int64_t batchSize = 10000;

std::string sha256Hex(std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw DatabaseError("SHA-256 failed");
    return protocol::hexText({md.data(), len}, protocol::HexCase::Lower);
}

} // namespace

LogImport::LogImport(Database& db, std::string_view domain)
    : m_db(db)
    , m_domain(protocol::toLower(domain))
    , m_config(loadConfig(db))
    , m_tally(m_config)
{
    m_tally.setProtectedCharges(ProtectedFiles::load(db));
    for (const SiteRow& row : SiteStore(db).all())
        if (protocol::toLower(row.domain) == m_domain)
            m_sites.add(row.siteDir);
}

LogImport::~LogImport()
{
    if (m_inTransaction) {
        try {
            m_db.rollback();
        } catch (const DatabaseError&) {
        }
    }
}

void LogImport::read(std::istream& in, const std::function<void(std::int64_t)>& onMalformed)
{
    std::string line;
    std::array<char, 4096> chunk{};
    bool tooLong = false;
    std::int64_t number = 0;
    // Reads in chunks so that a line without an end cannot take the memory with it.
    while (in.getline(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        const bool ended = !in.fail() && !in.eof(); // the '\n' was read, and counted by gcount
        const bool full = in.fail() && !in.eof();   // the chunk filled up before the line ended
        const auto got = static_cast<std::size_t>(in.gcount()) - (ended ? 1 : 0);
        if (line.size() + got > maxLineLength)
            tooLong = true;
        else if (!tooLong)
            line.append(chunk.data(), got);
        if (full) {
            in.clear();
            continue;
        }
        ++number;
        const std::int64_t malformedBefore = m_counts.malformed;
        if (tooLong) {
            ++m_counts.lines;
            ++m_counts.malformed;
        } else {
            addLine(line);
        }
        if (onMalformed && m_counts.malformed != malformedBefore)
            onMalformed(number);
        line.clear();
        tooLong = false;
        if (!ended)
            break;
    }
}

void LogImport::addLine(std::string_view line)
{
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
    if (!m_inTransaction) {
        m_db.begin();
        m_inTransaction = true;
    }
    const bool fresh = newLine(line);

    const auto match = m_sites.siteFor(entry->target);
    // Lines imported before are judged too, without counting them again, so that a log read
    // again after it grew decides its new lines as one reading of the whole log would.
    TrafficTally::Outcome outcome;
    if (match)
        outcome = m_tally.count({{m_domain, match->siteDir}, entry->host, entry->instant, entry->day, match->rest,
                                 entry->status, entry->bytes},
                                fresh);
    if (!fresh)
        ++m_counts.duplicates;
    else if (!countsAsServed(entry->status))
        ++m_counts.failed;
    else if (!match)
        ++m_counts.noSite;
    else {
        m_counts.hits += outcome.hit ? 1 : 0;
        m_counts.bytes += entry->bytes;
    }
    if (++m_batchLines >= batchSize)
        flush();
}

ImportCounts LogImport::finish()
{
    flush();
    return m_counts;
}

bool LogImport::newLine(std::string_view line)
{
    if (line == m_previousLine) {
        ++m_repeat;
    } else {
        m_previousLine.assign(line);
        m_repeat = 0;
    }
    const std::string digest
        = sha256Hex(m_domain + '\n' + std::string(line) + (m_repeat ? '\n' + std::to_string(m_repeat) : std::string()));
    if (!m_remember)
        m_remember.emplace(m_db.prepare("INSERT INTO imported_lines(digest) VALUES (?1) ON CONFLICT DO NOTHING"));
    m_remember->bind(1, digest).run();
    return m_db.changes() == 1;
}

void LogImport::flush()
{
    if (!m_inTransaction)
        return;
    Statistics stats(m_db);
    m_tally.writeTo(stats);
    m_db.commit();
    m_inTransaction = false;
    m_batchLines = 0;
}

} // namespace server

// SPDX-License-Identifier: MIT
#include "logimport.h"

#include "protocol/asciicase.h"

#include "configstore.h"
#include "logline.h"
#include "sitestore.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <istream>

namespace server {

namespace {

using namespace std::chrono;

// Imports access logs into the statistics of one domain and can read a log again without counting
// its lines twice. read() cuts the stream into lines for addLine(), which parses a line, records
// its digest, finds the site and decides whether it starts a visit. The sums gather in m_pending
// until flush() stores them and commits. Digests and sums share one transaction, so a batch that
// is rolled back can be imported again in full. finish() must be called to commit the last batch;
// the destructor rolls back whatever is still open.
constexpr std::int64_t batchSize = 10000;
constexpr std::size_t visitorPruneSize = 4096;



std::string sha256Hex(std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw DatabaseError("SHA-256 failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 0x0F];
    }
    return out;
}

// 304 counts as a success: the visitor saw the page, from a cache.
bool successful(int status) { return (status >= 200 && status <= 299) || status == 304; }

// A directory (the path ends in "/" or is the site's bare directory) or its index page.
bool defaultPage(std::string_view rest)
{
    if (rest.empty() || rest.back() == '/')
        return true;
    // "/docs/index.html" gives "INDEX.HTML". Without a slash, npos + 1 is 0 and the whole text is
    // the name.
    const std::string name = protocol::toUpper(rest.substr(rest.find_last_of('/') + 1));
    return name == "INDEX.HTM" || name == "INDEX.HTML" || name == "DEFAULT.HTM" || name == "DEFAULT.HTML";
}

} // namespace

// The sites are read once, here, so a site added later is not seen by this import. A blank
// directory marks the domain's root site, which takes the paths that no other directory claims.
LogImport::LogImport(Database& db, std::string_view domain)
    : m_db(db)
    , m_domain(protocol::toLower(domain))
    , m_config(loadConfig(db))
{
    for (const SiteRow& row : SiteStore(db).all()) {
        if (protocol::toLower(row.domain) != m_domain)
            continue;
        if (row.siteDir.find_first_not_of(' ') == std::string::npos)
            m_hasRoot = true;
        else
            m_siteDirs.emplace(protocol::toUpper(row.siteDir), protocol::toUpper(row.siteDir));
    }
}

LogImport::~LogImport()
{
    if (m_inTransaction) {
        // An exception that left the destructor would end the program, so a failed rollback is
        // swallowed.
        try {
            m_db.exec("ROLLBACK");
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
        // A line of 5000 characters comes in two turns: 4095 characters with the fail bit set
        // (full), then 905 and the '\n' (ended), where gcount is 906 and got is 905. A last line
        // without '\n' sets only the end-of-file bit and is neither.
        const bool ended = !in.fail() && !in.eof(); // the '\n' was read, and counted by gcount
        const bool full = in.fail() && !in.eof();   // the chunk filled up before the line ended
        const auto got = static_cast<std::size_t>(in.gcount()) - (ended ? 1 : 0);
        if (line.size() + got > maxLineLength)
            tooLong = true;
        else if (!tooLong)
            line.append(chunk.data(), got);
        if (full) {
            // While the fail bit is set, getline would read nothing more.
            in.clear();
            continue;
        }
        ++number;
        // addLine() returns nothing; a change in this count shows that the line was malformed.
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
    // Opened by the first line that parses, and before newLine() writes its digest, so that the
    // digest is committed together with the sums it stands for.
    if (!m_inTransaction) {
        m_db.exec("BEGIN IMMEDIATE");
        m_inTransaction = true;
    }
    const bool fresh = newLine(line);

    std::string_view rest;
    const auto siteDir = siteFor(entry->target, rest);
    const bool counted = successful(entry->status) && siteDir;
    // The visitor window advances on lines imported before too, so that a log read again after it
    // grew decides its new lines as one reading of the whole log would.
    bool hit = false;
    if (counted && (m_config.get(protocol::WebConfig::DefaultPagesOnly) == 0 || defaultPage(rest)))
        hit = newVisit(entry->host, *siteDir, entry->instant);

    if (!fresh)
        ++m_counts.duplicates;
    else if (!successful(entry->status))
        ++m_counts.failed;
    else if (!siteDir)
        ++m_counts.noSite;
    else {
        // The key is the site directory and the day as a number counted from 1970-01-01, so
        // 1970-01-02 is 1; flush() turns it back into a date.
        Pending& p = m_pending[{*siteDir, static_cast<int>(sys_days{entry->day}.time_since_epoch().count())}];
        p.hits += hit ? 1 : 0;
        p.bytes += entry->bytes;
        m_counts.hits += hit ? 1 : 0;
        m_counts.bytes += entry->bytes;
    }
    // Duplicates and failed requests count towards the batch too, since their digests are part of
    // the transaction.
    if (++m_batchLines >= batchSize)
        flush();
}

ImportCounts LogImport::finish()
{
    flush();
    return m_counts;
}

std::optional<std::string> LogImport::siteFor(std::string_view target, std::string_view& rest) const
{
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() >= scheme.size() && protocol::toLower(target.substr(0, scheme.size())) == scheme) {
            target.remove_prefix(scheme.size());
            const auto slash = target.find('/');
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
    }
    if (target.empty() || target.front() != '/')
        return std::nullopt;
    target = target.substr(0, target.find_first_of("?#"));
    const auto end = target.find('/', 1);
    // "/abc/x.html" gives "ABC" and the rest "/x.html"; "/abc" gives "ABC" and an empty rest,
    // which defaultPage() takes for the bare directory.
    const std::string first = protocol::toUpper(target.substr(1, end == std::string_view::npos ? target.size() : end - 1));
    if (const auto it = m_siteDirs.find(first); it != m_siteDirs.end()) {
        rest = end == std::string_view::npos ? std::string_view() : target.substr(end);
        return it->second;
    }
    if (!m_hasRoot)
        return std::nullopt;
    rest = target;
    // An empty string means the root site, unlike nullopt, which means no site at all.
    return std::string();
}

// A visit runs from its first counted request and is not extended by later ones. With a window of
// 1800 seconds, requests at 0, 1000 and 1900 make two visits, at 0 and at 1900. A window of zero
// or less counts each request.
bool LogImport::newVisit(const std::string& host, const std::string& siteDir, std::int64_t instant)
{
    const std::int64_t window = 60 * static_cast<std::int64_t>(m_config.get(protocol::WebConfig::SameIpMinutes));
    if (window <= 0)
        return true;
    m_latest = std::max(m_latest, instant);
    // Visits that ended are dropped now and then; the next pass waits until the map has doubled, so
    // that a busy window costs no more than a quiet one.
    if (m_lastHit.size() > m_pruneAt) {
        std::erase_if(m_lastHit, [&](const auto& e) { return e.second + window <= m_latest; });
        m_pruneAt = std::max(visitorPruneSize, 2 * m_lastHit.size());
    }
    const std::string key = host + '\n' + siteDir;
    const auto it = m_lastHit.find(key);
    // A log read out of order starts a new visit when it steps back, too.
    if (it != m_lastHit.end() && instant >= it->second && instant - it->second < window)
        return false;
    m_lastHit[key] = instant;
    return true;
}

// Equal lines in a row are separate requests, so the second and later ones carry a repeat number
// in their digest. Reading the same log again gives the same numbers and so the same digests. The
// domain is part of the digest, so one log can be imported for several domains.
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
        m_remember.emplace(m_db.prepare("INSERT OR IGNORE INTO imported_lines(digest) VALUES (?1)"));
    m_remember->bind(1, digest).run();
    // The insert ignores a digest that is already stored and then changes no row.
    return m_db.changes() == 1;
}

void LogImport::flush()
{
    if (!m_inTransaction)
        return;
    Statistics stats(m_db);
    for (const auto& [key, p] : m_pending)
        stats.add({m_domain, key.first}, year_month_day{sys_days{days{key.second}}}, p.hits, p.bytes, m_config);
    // The state is reset only after the commit. If storing or committing throws, m_inTransaction
    // stays set and the destructor rolls the batch back.
    m_db.exec("COMMIT");
    m_inTransaction = false;
    m_pending.clear();
    m_batchLines = 0;
}

} // namespace server

// SPDX-License-Identifier: MIT
#include "accesslog.h"

#include "server/sites/names.h"
#include "server/stats/logreads.h"

#include "protocol/asciicase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace web {

namespace {

constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Escaping keeps one entry on one line and its quotes balanced, whatever a client sends. An empty
// field becomes "-".
void quoted(std::string& out, std::string_view text)
{
    out += '"';
    if (text.empty())
        out += '-';
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and print wrongly; as
        // unsigned, the UTF-8 bytes of é come out as \xC3\xA9.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

std::string combinedLine(const LogEntry& e)
{
    // The stamp of a second is made once per thread: localtime_r takes a process-wide lock.
    thread_local std::time_t last = -1;
    thread_local char stamp[48];
    if (e.when != last) {
        std::tm tm{};
        localtime_r(&e.when, &tm);
        // Minutes east of UTC: 19800 seconds give 330 and print as +0530. The sign is printed
        // apart from the absolute values, or an offset of -30 minutes would lose it with its zero
        // hour.
        const long offset = tm.tm_gmtoff / 60;
        std::snprintf(stamp, sizeof stamp, "[%02d/%s/%04d:%02d:%02d:%02d %c%02ld%02ld]", tm.tm_mday, months[tm.tm_mon % 12],
                      tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60,
                      std::labs(offset) % 60);
        last = e.when;
    }
    std::string line;
    line.reserve(128 + e.requestLine.size() + e.referer.size() + e.agent.size());
    line += e.client.empty() ? std::string_view("-") : e.client;
    line += " - - ";
    line += stamp;
    line += ' ';
    quoted(line, e.requestLine);
    line += ' ';
    line += std::to_string(e.status);
    line += ' ';
    line += std::to_string(e.bytes);
    line += ' ';
    quoted(line, e.referer);
    line += ' ';
    quoted(line, e.agent);
    return line;
}

// A `keep` below 1 is raised to 1, so rotate() has at least access.log.1 to move the current log
// to.
AccessLogs::AccessLogs(std::filesystem::path dir, std::int64_t rotateBytes, int keep)
    : m_dir(std::move(dir))
    , m_rotateBytes(rotateBytes)
    , m_keep(std::max(keep, 1))
{
}

AccessLogs::~AccessLogs()
{
    // flush() takes and releases the mutex itself and may open files, so the descriptors are
    // closed after it.
    flush();
    for (auto& [domain, log] : m_logs)
        if (log.fd >= 0)
            ::close(log.fd);
}

void AccessLogs::add(std::string_view domain, std::string line)
{
    if (!server::sitenames::validDomain(domain))
        return;
    std::lock_guard lock(m_mutex);
    auto it = m_logs.find(domain);
    if (it == m_logs.end())
        it = m_logs.emplace(protocol::toLower(domain), Log{}).first;
    // Written at once, before the connection goes on: a line in the page cache outlives a kill -9
    // of this process, one in a buffer here does not, and a restart counts what the log holds.
    it->second.buffer += line;
    it->second.buffer += '\n';
    write(it->first, it->second);
}

void AccessLogs::flush()
{
    std::lock_guard lock(m_mutex);
    for (auto& [domain, log] : m_logs)
        write(domain, log);
}

void AccessLogs::reopen()
{
    std::lock_guard lock(m_mutex);
    for (auto& [domain, log] : m_logs) {
        write(domain, log);
        noteWritten(domain, log);
        if (log.fd >= 0)
            ::close(log.fd);
        log.fd = -1;
        log.size = 0;
        log.head.clear();
    }
}

bool AccessLogs::openLog(const std::string& domain, Log& log)
{
    if (log.fd >= 0)
        return true;
    std::error_code ec;
    std::filesystem::create_directories(m_dir / domain, ec);
    // Read as well: a log that is there already is known by its first bytes, which a write-only
    // descriptor cannot read, and without them the lines added to it were never marked counted.
    log.fd = ::open(logOf(domain).c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (log.fd < 0)
        return false;
    struct stat st {};
    log.size = ::fstat(log.fd, &st) == 0 ? st.st_size : 0;
    log.head.assign(std::min<std::size_t>(server::LogReads::headLength, static_cast<std::size_t>(log.size)), '\0');
    const ssize_t got = ::pread(log.fd, log.head.data(), log.head.size(), 0);
    log.head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return true;
}

void AccessLogs::write(const std::string& domain, Log& log)
{
    if (log.buffer.empty() || !openLog(domain, log))
        return;
    std::size_t done = 0;
    while (done < log.buffer.size()) {
        const ssize_t n = ::write(log.fd, log.buffer.data() + done, log.buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a full disk loses these lines, not the server
        done += static_cast<std::size_t>(n);
    }
    if (log.head.size() < server::LogReads::headLength && static_cast<std::int64_t>(log.head.size()) == log.size)
        log.head.append(log.buffer, 0, std::min(done, server::LogReads::headLength - log.head.size()));
    log.size += static_cast<std::int64_t>(done);
    log.buffer.clear();
    // Where it got to is noted when asked for (or when the file is rotated), not with every line:
    // the note is keyed by the file's first KiB.
    log.moved = true;
    if (m_rotateBytes > 0 && log.size >= m_rotateBytes)
        rotate(domain, log);
}

void AccessLogs::noteWritten(const std::string& domain, Log& log)
{
    if (log.moved && !log.head.empty())
        m_written[{domain, log.head}] = log.size;
    log.moved = false;
}

std::vector<LogPlace> AccessLogs::takePlaces()
{
    std::lock_guard lock(m_mutex);
    for (auto& [domain, log] : m_logs)
        noteWritten(domain, log);
    std::vector<LogPlace> places;
    for (auto& [key, size] : m_written)
        places.push_back({key.first, key.second, size});
    m_written.clear();
    return places;
}

void AccessLogs::rotate(const std::string& domain, Log& log)
{
    noteWritten(domain, log);
    ::close(log.fd);
    log.fd = -1;
    log.size = 0;
    log.head.clear();
    const std::filesystem::path base = logOf(domain);
    auto numbered = [&](int n) { return std::filesystem::path(base.string() + "." + std::to_string(n)); };
    std::error_code ec;
    std::filesystem::remove(numbered(m_keep), ec);
    for (int n = m_keep - 1; n >= 1; --n)
        std::filesystem::rename(numbered(n), numbered(n + 1), ec);
    std::filesystem::rename(base, numbered(1), ec);
}

} // namespace web

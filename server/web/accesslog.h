// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

/// One line of an access log in Combined Log Format.
struct LogEntry {
    std::string_view client;
    std::time_t when = 0;
    std::string_view requestLine; ///< method, target and version; "-" when unreadable
    int status = 0;
    std::int64_t bytes = 0;
    std::string_view referer;
    std::string_view agent;
};

/// The line as the usual log analysers read it: host - - [10/Oct/2026:13:55:36 +0200]
/// "GET / HTTP/1.1" 200 2326 "referer" "agent", the time local with its offset. Quotes,
/// backslashes, control and non-ASCII bytes in the quoted fields are escaped (\" \\ \xHH).
std::string combinedLine(const LogEntry& entry);

/// How far a domain's log file is written: its first bytes (up to `LogReads::headLength`), which
/// tell the file from another, and its size.
struct LogPlace {
    std::string domain;
    std::string head;
    std::int64_t size = 0;
};

/// The access logs of the domains, <dir>/<domain>/access.log, rotated by size: when a log passes
/// the limit it becomes access.log.1 (the older ones move up, the oldest kept is access.log.N).
/// Each line is written (O_APPEND) as it is added; flush() writes what a log that could not be
/// opened then still holds.
class AccessLogs {
public:
    AccessLogs(std::filesystem::path dir, std::int64_t rotateBytes, int keep);
    /// Writes what is left.
    ~AccessLogs();
    AccessLogs(const AccessLogs&) = delete;
    AccessLogs& operator=(const AccessLogs&) = delete;

    /// Adds a line (without its line end) to a domain's log; a domain that is no safe directory
    /// name is not logged.
    void add(std::string_view domain, std::string line);
    /// Writes the lines a log could not take when they were added.
    void flush();
    /// Writes every buffered line and closes the logs; the next lines open them anew.
    void reopen();
    /// Where the files written since the last call have got to, a file rotated meanwhile too.
    std::vector<LogPlace> takePlaces();

    std::filesystem::path logOf(std::string_view domain) const { return m_dir / std::string(domain) / "access.log"; }

private:
    struct Log {
        int fd = -1;
        std::int64_t size = 0;
        std::string buffer;
        std::string head; ///< the file's first bytes
        bool moved = false; ///< written since its place was last noted
    };
    void noteWritten(const std::string& domain, Log& log);
    void write(const std::string& domain, Log& log);
    bool openLog(const std::string& domain, Log& log);
    void rotate(const std::string& domain, Log& log);

    std::filesystem::path m_dir;
    std::int64_t m_rotateBytes;
    int m_keep;
    std::mutex m_mutex;
    std::map<std::string, Log, std::less<>> m_logs;
    std::map<std::pair<std::string, std::string>, std::int64_t> m_written; ///< domain and head -> size
};

} // namespace web

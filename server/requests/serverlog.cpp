// SPDX-License-Identifier: MIT
#include "serverlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace server {

// The limit counts bytes of the text, not of the result. A byte that needs escaping becomes four
// characters, so a newline (0x0A) gives \x0A, and the default 200 bytes can grow to 800 plus the
// dots.
std::string ServerLog::escape(std::string_view text, std::size_t limit)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    const bool cut = text.size() > limit;
    for (const char c : text.substr(0, limit)) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then give a
        // negative index into hex.
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped as \x5C, so a \x0A in the log stands for a real newline byte
        // and not for four characters that someone typed.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    if (cut)
        out += "...";
    return out;
}

void ServerLog::note(std::string_view text) { append(escape(text, 1000)); }

void ServerLog::append(const std::string& safe)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &tm);
    const std::string line = stamp + safe + "\n";
    std::lock_guard lock(m_mutex);
    // The file is opened anew for each line, so one that was moved away is created again. O_APPEND
    // puts the write at the current end, and O_NOFOLLOW refuses a symbolic link as the file. When
    // the open fails the line is dropped and the caller is not told.
    const int fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line: lines of several processes on the same data directory never mix.
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

namespace {

// escape leaves quotes as they are, so they are replaced here and a value cannot end its own field
// early. This has to follow escape, which would turn the backslash of \x22 into \x5C.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : ServerLog::escape(text)) {
        if (c == '"')
            out += "\\x22";
        else
            out += c;
    }
    return out + '"';
}

} // namespace

void ServerLog::change(std::string_view who, std::string_view site, std::string_view what, std::string_view path)
{
    append("change who=" + quoted(who) + " site=" + quoted(site) + " what=" + quoted(what) + " path=" + quoted(path));
}

void ServerLog::refused(std::string_view userId, std::string_view request, std::string_view reason, bool storeFailed)
{
    // Counted before the line is written, so the metric rises even when the log file cannot be
    // opened.
    if (storeFailed)
        ++m_storeErrors;
    append(std::string("refused ") + escape(userId, 40) + " " + escape(request) + ": " + escape(reason));
}

} // namespace server

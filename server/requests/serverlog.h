// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace server {

/// The server's log: one line per event, appended to a file in the data directory. Texts from
/// requests are written with every byte outside printable ASCII escaped, so no request can forge
/// or break a line. Thread-safe.
class ServerLog {
public:
    explicit ServerLog(std::filesystem::path file)
        : m_file(std::move(file))
    {
    }

    /// A request refused because serving it failed: who, what and why.
    void refused(std::string_view userId, std::string_view request, std::string_view reason, bool storeFailed = false);
    /// Requests refused because the store failed, since this log was made (the daemon's metrics).
    std::uint64_t storeErrors() const { return m_storeErrors.load(); }
    /// A change a member or the sysop made: who, to which site (domain/DIR, "" for none), what
    /// and to which path or name, each quoted, so "who deleted this?" has an answer.
    void change(std::string_view who, std::string_view site, std::string_view what, std::string_view path);
    /// A line of its own, escaped the same way.
    void note(std::string_view text);

    const std::filesystem::path& file() const { return m_file; }

    /// text with bytes outside printable ASCII (and the backslash) as \xHH; at most limit bytes
    /// of it, "..." marking the cut.
    static std::string escape(std::string_view text, std::size_t limit = 200);

private:
    void append(const std::string& safe);

    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::atomic<std::uint64_t> m_storeErrors{0};
};

} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <filesystem>

namespace server {

/// Tells whether another process may have committed to an SQLite store in WAL mode since it was
/// last asked, without a statement: a commit writes the store's file or its log, and the kernel
/// reports such writes (inotify). Asking the store itself costs two file-lock calls per request.
///
/// A write is reported before the commit it belongs to shows, so once one was seen the store
/// has to be asked again until an answer comes at least `settle` after the last write.
class StoreWatch {
public:
    using Clock = std::chrono::steady_clock;

    StoreWatch(const std::filesystem::path& file, Clock::duration settle);
    ~StoreWatch();
    StoreWatch(const StoreWatch&) = delete;
    StoreWatch& operator=(const StoreWatch&) = delete;

    /// True when nothing was written since the store last answered, nor within `settle` before
    /// that answer: what the store said then still holds. Always false when the files cannot
    /// be watched (the log must exist when the watch starts).
    bool quiet();
    /// The store was asked just now.
    void asked() { m_askedAt = Clock::now(); }

private:
    void watch();

    std::filesystem::path m_file;
    Clock::duration m_settle;
    int m_fd = -1;
    Clock::time_point m_lastWrite;
    Clock::time_point m_askedAt;
};

} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace server {

/// A temporary file in the spool directory. It is removed when destroyed unless it was moved
/// into place; the spool is on the sites' file system, so the move is an atomic rename.
class SpoolFile {
public:
    /// A new empty file; nothing when it cannot be created.
    static std::unique_ptr<SpoolFile> create(const std::filesystem::path& spoolDir);
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    /// Appends bytes; false on a write error.
    bool write(std::span<const char> bytes);
    std::int64_t size() const { return m_size; }
    /// Flushes the file to disk and gives it its modification time and mode.
    bool finish(std::time_t modified, mode_t mode);
    /// Reads the whole file back (for small files kept in the store).
    bool readAll(std::string& out) const;
    /// Renames the file onto target; afterwards it is no longer the spool's to remove.
    bool moveTo(const std::filesystem::path& target);

private:
    SpoolFile(int fd, std::filesystem::path path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }

    int m_fd;
    std::filesystem::path m_path;
    std::int64_t m_size = 0;
    std::int64_t m_writtenBack = 0;
    bool m_moved = false;
};

} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace server {

class SyncGroup;

/// A temporary file of the spool. Where the file system allows, it has no name until
/// it is moved into place (O_TMPFILE), so a crash leaves nothing behind; elsewhere it is a named
/// file held under a lock, which sweep() removes once its owner is gone. The spool is on the
/// sites' file system, so the move is an atomic rename.
class SpoolFile {
public:
    /// A new empty file; nothing when it cannot be created. An unnamed file is made in the
    /// directory nearDir (an open descriptor) where it will be moved, when given and on the
    /// spool's mount: the new inode then sits beside its folder's others, and a new name needs
    /// one link instead of a link and a rename.
    static std::unique_ptr<SpoolFile> create(const std::filesystem::path& spoolDir, int nearDir = -1);
    /// The most files this process had being created at one moment (for tests).
    static std::size_t mostCreatingAtOnce();
    /// Removes what crashed uploads left in the spool (files no live owner holds).
    /// The number removed.
    static int sweep(const std::filesystem::path& spoolDir);
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    /// Appends bytes; false on a write error.
    bool write(std::span<const char> bytes);
    std::int64_t size() const { return m_size; }
    /// Gives the file its modification time and mode and flushes it to disk, in a round of the
    /// group when one is given.
    bool finish(std::time_t modified, mode_t mode, SyncGroup* group = nullptr);
    /// Reads the whole file back (for small files kept in the store).
    bool readAll(std::string& out) const;
    /// Renames the file onto name in the directory dirFd (an unnamed file is linked there
    /// directly when nothing has that name); afterwards it is no longer the spool's to remove.
    bool moveTo(int dirFd, const std::string& name);
    /// True when the file has no name in the spool (O_TMPFILE).
    bool unnamed() const { return m_name.empty(); }

private:
    SpoolFile(int fd, int dirFd, std::string name)
        : m_fd(fd)
        , m_dirFd(dirFd)
        , m_name(std::move(name))
    {
    }
    bool giveName();

    int m_fd;
    int m_dirFd;        ///< the spool directory
    std::string m_name; ///< in the spool; empty while it has none
    std::int64_t m_size = 0;
    std::int64_t m_writtenBack = 0;
    bool m_moved = false;
};

} // namespace server

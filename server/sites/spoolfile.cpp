// SPDX-License-Identifier: MIT
#include "spoolfile.h"

#include "dirwalk.h"
#include "fdio.h"
#include "syncgroup.h"

#include "protocol/filewrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>

namespace server {

namespace {

constexpr std::string_view prefix = "upload-";

std::string freshName()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name(prefix);
    for (int i = 0; i < 12; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

// Links and renames work only within one mount (a bind mount of the same file system counts
// as another).
bool sameMount(int a, int b)
{
    struct statx sa {}, sb {};
    if (::statx(a, "", AT_EMPTY_PATH, STATX_MNT_ID, &sa) != 0 || ::statx(b, "", AT_EMPTY_PATH, STATX_MNT_ID, &sb) != 0)
        return false;
    if (sa.stx_dev_major != sb.stx_dev_major || sa.stx_dev_minor != sb.stx_dev_minor)
        return false;
    // Kernels before 5.8 do not name the mount; the device alone has to do then.
    return !(sa.stx_mask & sb.stx_mask & STATX_MNT_ID) || sa.stx_mnt_id == sb.stx_mnt_id;
}

// Threads that make a new inode at the same moment contend in the file system's allocator, most
// after many recent deletions (ext4 searches past those inodes under the group's lock): a few at
// a time make them faster than all at once. $LARKLOOM_CREATORS sets how many (0: no bound; for
// measurements).
class Creators {
public:
    Creators()
    {
        const char* set = std::getenv("LARKLOOM_CREATORS");
        char* end = nullptr;
        const unsigned long n = set && *set ? std::strtoul(set, &end, 10) : defaultCount;
        m_bounded = !(end && *end) && n > 0;
        m_free = static_cast<std::ptrdiff_t>(std::min<unsigned long>(m_bounded ? n : defaultCount, 1024));
    }
    void acquire()
    {
        std::unique_lock lock(m_mutex);
        if (m_bounded) {
            m_turn.wait(lock, [&] { return m_free > 0; });
            --m_free;
        }
        m_peak = std::max(m_peak, ++m_inside);
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            --m_inside;
            if (!m_bounded)
                return;
            ++m_free;
        }
        m_turn.notify_one();
    }
    std::size_t peak()
    {
        std::lock_guard lock(m_mutex);
        return m_peak;
    }

private:
    static constexpr unsigned long defaultCount = 4;
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::ptrdiff_t m_free = 0;
    bool m_bounded = true;
    std::size_t m_inside = 0;
    std::size_t m_peak = 0;
};

Creators& creators()
{
    static Creators shared;
    return shared;
}

/// Holds a turn of the creators while it lives.
class CreatorTurn {
public:
    CreatorTurn() { creators().acquire(); }
    ~CreatorTurn() { creators().release(); }
    CreatorTurn(const CreatorTurn&) = delete;
    CreatorTurn& operator=(const CreatorTurn&) = delete;
};

} // namespace

std::unique_ptr<SpoolFile> SpoolFile::create(const std::filesystem::path& spoolDir, int nearDir)
{
    const int dirFd = ::open(spoolDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return nullptr;
    // Unnamed first: nothing to clean up whatever happens to the process. In the target's folder
    // where possible: the file system then does not crowd every new inode of the server into
    // the spool's group. Only where the spool is on the same mount, though: a file that replaces
    // another needs a name in the spool first, and cannot get one across mounts.
    const bool near = nearDir >= 0 && sameMount(dirFd, nearDir);
    int fd = -1;
    {
        const CreatorTurn turn;
        fd = near ? ::openat(nearDir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
        if (fd < 0)
            fd = ::open(spoolDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd >= 0) {
        // The lock keeps a sweep off the file once it gets a name for the final rename.
        ::flock(fd, LOCK_EX);
        return std::unique_ptr<SpoolFile>(new SpoolFile(fd, dirFd, {}));
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = freshName();
        int named = -1;
        int error = 0;
        {
            const CreatorTurn turn;
            named = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            error = errno;
        }
        if (named < 0) {
            if (error == EEXIST)
                continue;
            break;
        }
        // A sweep may take the file between its creation and the lock; then start again.
        struct stat st {};
        if (::flock(named, LOCK_EX) == 0 && ::fstat(named, &st) == 0 && st.st_nlink > 0)
            return std::unique_ptr<SpoolFile>(new SpoolFile(named, dirFd, std::move(name)));
        ::close(named);
    }
    ::close(dirFd);
    return nullptr;
}

std::size_t SpoolFile::mostCreatingAtOnce() { return creators().peak(); }

int SpoolFile::sweep(const std::filesystem::path& spoolDir)
{
    const int dirFd = ::open(spoolDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    int removed = 0;
    for (const std::string& name : dirwalk::names(dirFd)) {
        if (!name.starts_with(prefix))
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A live upload holds its lock until its file is in place or gone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

SpoolFile::~SpoolFile()
{
    if (!m_moved && !m_name.empty())
        ::unlinkat(m_dirFd, m_name.c_str(), 0);
    if (m_fd >= 0)
        ::close(m_fd);
    ::close(m_dirFd);
}

bool SpoolFile::write(std::span<const char> bytes)
{
    const bool written = protocol::writeAllWith(bytes, [this](const char* data, std::size_t size) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n > 0)
            m_size += n;
        return n;
    });
    if (!written)
        return false;
    // Start the disk on what is written so far, so that the sync at the end does not wait for
    // the whole file.
    constexpr std::int64_t writebackStep = 8 << 20;
    if (m_size - m_writtenBack >= writebackStep) {
        ::sync_file_range(m_fd, m_writtenBack, m_size - m_writtenBack, SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_size;
    }
    return true;
}

bool SpoolFile::finish(std::time_t modified, mode_t mode, SyncGroup* group)
{
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    if (::fchmod(m_fd, mode) != 0 || ::futimens(m_fd, times) != 0)
        return false;
    return group ? group->syncFile(m_fd) : ::fsync(m_fd) == 0;
}

bool SpoolFile::readAll(std::string& out) const
{
    out.assign(static_cast<std::size_t>(m_size), '\0');
    return readFully(m_fd, 0, out);
}

// An unnamed file gets a name in the spool just before the rename; the lock it holds keeps the
// sweep of another process off it, and a crash in between leaves a file the next sweep removes.
bool SpoolFile::giveName()
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = freshName();
        if (::linkat(AT_FDCWD, self.c_str(), m_dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0
            || ::linkat(m_fd, "", m_dirFd, name.c_str(), AT_EMPTY_PATH) == 0) {
            m_name = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool SpoolFile::moveTo(int dirFd, const std::string& name)
{
    // A new name: the unnamed file gets it in one link, with nothing left over if that fails.
    if (m_name.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0
            || (errno != EEXIST && ::linkat(m_fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0)) {
            m_moved = true;
            return true;
        }
    }
    if (m_name.empty() && !giveName())
        return false;
    if (::renameat(m_dirFd, m_name.c_str(), dirFd, name.c_str()) != 0)
        return false;
    m_moved = true;
    return true;
}

} // namespace server

// SPDX-License-Identifier: MIT
#include "dirwalk.h"

#include "protocol/asciicase.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace server::dirwalk {

namespace {

// Cleared once the kernel (or a filter in front of it) says it has no openat2.
std::atomic<bool> haveOpenat2{true};

} // namespace

// Takes one plain name only: O_NOFOLLOW covers just the last part of a path, so a slash would let
// links be followed on the way.
int openDir(int dirFd, const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    // With O_PATH and O_NOFOLLOW alone a link would open as itself; O_DIRECTORY makes that fail.
    // The handle serves as a base for further calls but cannot be read from.
    return ::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

namespace {

// Joins the names with slashes for a single openat2 call. The early -1 returns leave errno
// untouched, so it tells nothing about them.
int openBeneath(int dirFd, const std::vector<std::string>& names, std::uint64_t flags)
{
#ifdef SYS_openat2
    if (names.empty() || !haveOpenat2.load(std::memory_order_relaxed))
        return -1;
    std::string path;
    for (const std::string& n : names) {
        // RESOLVE_BENEATH would still accept a ".." that stays inside, so such names are refused
        // here.
        if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos)
            return -1;
        if (!path.empty())
            path += '/';
        path += n;
    }
    open_how how{};
    how.flags = flags;
    // The kernel enforces this for every component during the lookup, so a link swapped in
    // meanwhile makes the call fail.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how);
    // These errors concern the call itself and not the path, so later calls skip it for the life
    // of the process. Relaxed order is enough: the flag guards no other data, and a late reader
    // just makes one more failing call.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG))
        haveOpenat2.store(false, std::memory_order_relaxed);
    return static_cast<int>(fd);
#else
    (void)dirFd;
    (void)names;
    (void)flags;
    return -1;
#endif
}

} // namespace

int openDirBeneath(int dirFd, const std::vector<std::string>& names)
{
    return openBeneath(dirFd, names, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int openFileBeneath(int dirFd, const std::vector<std::string>& names, struct stat& st)
{
    // Not blocking, so that a FIFO where a file was expected cannot hold the caller; no
    // controlling terminal from a device. Only a regular file is kept, and read as usual.
    const int fd = openBeneath(dirFd, names, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // F_SETFL with 0 takes O_NONBLOCK off again once the file is known to be regular.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = EISDIR;
        return -1;
    }
    return fd;
}

std::optional<std::string> linkText(int dirFd, const std::string& name)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), buffer, sizeof buffer);
    // readlinkat cuts a long text silently and adds no terminator, so a completely full buffer is
    // treated as cut off.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

namespace {

// Calls f for each name until it returns false. The view points into the entry readdir returned,
// so f must copy what it keeps.
template <class F>
void eachName(int dirFd, F&& f)
{
    // Opened anew because dirFd may be an O_PATH handle, which cannot be read; the new handle also
    // has its own read position.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* folder = ::fdopendir(fd);
    // fdopendir owns fd only on success; after that closedir closes it.
    if (!folder) {
        ::close(fd);
        return;
    }
    while (const dirent* d = ::readdir(folder)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        if (!f(name))
            break;
    }
    ::closedir(folder);
}

} // namespace

std::optional<std::string> findEntry(int dirFd, const std::string& name)
{
    const std::string wanted = protocol::toUpper(name);
    std::optional<std::string> found;
    eachName(dirFd, [&](std::string_view entry) {
        // An exact upper-case match ends the scan, even if another spelling was noted before.
        // Without one, the first match in directory order stays.
        if (entry == wanted) {
            found = std::string(entry);
            return false;
        }
        if (!found && protocol::equalsIgnoreCase(entry, wanted))
            found = std::string(entry);
        return true;
    });
    return found;
}

std::vector<std::string> names(int dirFd)
{
    std::vector<std::string> all;
    eachName(dirFd, [&](std::string_view entry) {
        all.emplace_back(entry);
        return true;
    });
    return all;
}

bool removeTree(int dirFd, const std::string& name)
{
    // Tried without looking first: this removes files and links, and fails for a directory.
    if (::unlinkat(dirFd, name.c_str(), 0) == 0)
        return true;
    // Linux reports EISDIR for a directory, POSIX names EPERM. An entry already gone counts as
    // removed.
    if (errno != EISDIR && errno != EPERM)
        return errno == ENOENT;
    // A directory: opened without following, so a link swapped in is removed as a link above.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;
    bool all = true;
    // The call stands before "&& all" so that the remaining entries are still removed after one
    // has failed.
    for (const std::string& entry : names(fd))
        all = removeTree(fd, entry) && all;
    ::close(fd);
    // Works only on an empty directory, so anything left below makes the result false.
    return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && all;
}

} // namespace server::dirwalk

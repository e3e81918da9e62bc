// SPDX-License-Identifier: MIT
#include "diskusage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace server {

namespace {

// Each entry is looked at from its directory's handle, never by its whole path: the walk costs a
// directory read and one look per file. A directory that cannot be read counts nothing, the rest
// still does; a file that vanishes while we walk is skipped.
std::int64_t bytesBelow(int fd)
{
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return 0;
    }
    std::int64_t total = 0;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        unsigned char type = e->d_type;
        struct stat st {};
        if (type == DT_UNKNOWN || type == DT_REG) {
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(st.st_mode)) {
                total += static_cast<std::int64_t>(st.st_size);
                continue;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type != DT_DIR)
            continue;
        const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0)
            total += bytesBelow(sub);
    }
    ::closedir(d);
    return total;
}

} // namespace

std::int64_t spaceInUse(const std::filesystem::path& root)
{
    // The root itself as a link counts nothing either.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    return bytesBelow(fd);
}

} // namespace server

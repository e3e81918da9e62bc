// SPDX-License-Identifier: MIT
#include "files.h"

#include "protocol/asciicase.h"

#include "dirwalk.h"
#include "dosname.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <limits>

namespace fs = std::filesystem;

namespace server {

std::vector<SiteFiles::Entry> SiteFiles::entries(const SitePath::Place& dir) const
{
    return scan(dir, {}, std::numeric_limits<std::size_t>::max());
}

std::vector<SiteFiles::Entry> SiteFiles::scan(const SitePath::Place& dir, std::string_view after, std::size_t files,
                                              Need need) const
{
    std::vector<Entry> found;
    const int fd = dir.open(O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return found;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return found;
    }
    const auto pathFd = std::make_shared<const DirHandle>(::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> at = dir.target.at;
    if (!dir.target.name.empty())
        at.push_back(dir.target.name);
    const Spot here{pathFd, {}, std::move(at)};

    // The names first, which costs no look at the entries: a page of a large folder looks only at
    // the entries it shows.
    struct Name {
        std::string upper;
        std::string onDisk;
        unsigned char type; ///< the directory entry's d_type
    };
    std::vector<Name> names;
    while (const dirent* d = ::readdir(folder)) {
        std::string name = d->d_name;
        if (!dosname::isFileName(name))
            continue;
        std::string upper = protocol::toUpper(name);
        if (upper <= after || m_site.fenced(here, name))
            continue;
        names.push_back({std::move(upper), std::move(name), d->d_type});
    }
    // Names that differ only in case are one name here; the upper-case spelling is tried first.
    std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
        if (a.upper != b.upper)
            return a.upper < b.upper;
        return a.onDisk == a.upper && b.onDisk != b.upper;
    });

    const auto look = [&](const Name& n) -> std::optional<Entry> {
        // A regular file or folder as the directory's entry says, when its details are not read:
        // the same entry a look would give, without the look.
        const bool plainFile = n.type == DT_REG && need == Need::Names;
        const bool plainDir = n.type == DT_DIR && need != Need::Everything;
        if (plainFile || plainDir) {
            if (plainDir && !dosname::isDirName(n.onDisk))
                return std::nullopt;
            Entry e;
            e.name = n.upper;
            e.diskName = n.onDisk;
            e.directory = plainDir;
            return e;
        }
        // Never followed by name: a link is walked from the root like a request's path, so an
        // entry swapped for a link between the listing and the look leads nowhere outside.
        struct stat st {};
        if (::fstatat(fd, n.onDisk.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            const auto text = dirwalk::linkText(fd, n.onDisk);
            const auto target = text ? m_site.follow(here, *text) : std::nullopt;
            if (!target || !target->dir)
                return std::nullopt;
            const int tfd = target->dir->fd();
            if (target->name.empty() ? ::fstat(tfd, &st) != 0
                                     : ::fstatat(tfd, target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return std::nullopt;
        }
        Entry e;
        e.name = n.upper;
        e.diskName = n.onDisk;
        e.directory = S_ISDIR(st.st_mode);
        if (e.directory ? !dosname::isDirName(n.onDisk) : !S_ISREG(st.st_mode))
            return std::nullopt;
        e.size = static_cast<std::int64_t>(st.st_size);
        e.stamp = protocol::toDosStamp(st.st_mtime);
        return e;
    };
    std::size_t filesFound = 0;
    for (std::size_t i = 0; i < names.size() && filesFound < files;) {
        // The first spelling of a name that passes is the entry; the others of the name are not.
        std::size_t j = i;
        std::optional<Entry> kept;
        for (; j < names.size() && names[j].upper == names[i].upper; ++j)
            if (!kept)
                kept = look(names[j]);
        i = j;
        if (!kept)
            continue;
        if (!kept->directory)
            ++filesFound;
        found.push_back(std::move(*kept));
    }
    ::closedir(folder);
    return found;
}

std::optional<std::vector<std::string>> SiteFiles::subdirectories(std::string_view remoteDir) const
{
    const auto place = m_site.directory(remoteDir);
    if (!place || !place->isDirectory())
        return std::nullopt;
    std::vector<std::string> names;
    for (const Entry& e : scan(*place, {}, std::numeric_limits<std::size_t>::max(), Need::Names))
        if (e.directory)
            names.push_back(e.name);
    return names;
}

std::optional<protocol::DirectoryListing> SiteFiles::listing(std::string_view remoteDir, std::string_view after) const
{
    const auto place = m_site.directory(remoteDir);
    if (!place || !place->isDirectory())
        return std::nullopt;
    protocol::DirectoryListing listing;
    std::size_t count = 0;
    for (const Entry& e : scan(*place, protocol::toUpper(after), protocol::DirectoryListing::capacity, Need::FileDetails)) {
        if (e.directory)
            continue;
        if (count == protocol::DirectoryListing::capacity)
            break;
        const auto size = static_cast<std::int32_t>(std::min<std::int64_t>(e.size, std::numeric_limits<std::int32_t>::max()));
        listing.setEntry(++count, {e.name, size, e.stamp.date, e.stamp.time});
    }
    listing.set(protocol::DirectoryListing::Count, static_cast<std::int16_t>(count));
    return listing;
}

namespace {

bool statTarget(const SitePath::Place& place, struct stat& st)
{
    const Spot& t = place.target;
    if (!t.dir)
        return false;
    return t.name.empty() ? ::fstat(t.dir->fd(), &st) == 0
                          : ::fstatat(t.dir->fd(), t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

std::optional<protocol::FileInfoRecord> SiteFiles::info(std::string_view remoteFile) const
{
    const auto place = m_site.file(remoteFile);
    struct stat st {};
    if (!place || !place->isFile() || !statTarget(*place, st) || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto stamp = protocol::toDosStamp(st.st_mtime);
    auto record = protocol::FileInfoRecord::naming(place->remote);
    record.set(protocol::FileInfoRecord::Size,
               static_cast<std::int32_t>(std::min<std::int64_t>(st.st_size, std::numeric_limits<std::int32_t>::max())));
    record.setWord(protocol::FileInfoRecord::Date, stamp.date);
    record.setWord(protocol::FileInfoRecord::Time, stamp.time);
    return record;
}

bool SiteFiles::removeFile(std::string_view remoteFile, Freed* freed) const
{
    const auto place = m_site.file(remoteFile);
    if (!place || !place->isFile())
        return false;
    // A link goes as a link; the space in use never counted it.
    const int dir = place->entry.dir->fd();
    const char* name = place->entry.name.c_str();
    struct stat st {};
    const std::int64_t bytes =
        ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    if (::unlinkat(dir, name, 0) != 0)
        return false;
    if (freed)
        *freed = Freed{place->local, bytes};
    return true;
}

// RD takes the directory with its contents: the client asks the user before it sends RD and has
// no other way to clear a tree, and it re-reads the whole site afterwards. Symlinks inside are
// removed as links; nothing they point to is touched.
bool SiteFiles::removeDirectory(std::string_view remoteDir) const
{
    const auto place = m_site.directory(remoteDir);
    if (!place || place->isRoot() || !place->isDirectory())
        return false;
    return dirwalk::removeTree(place->entry.dir->fd(), place->entry.name);
}

bool SiteFiles::makeDirectory(std::string_view remoteDir) const
{
    const auto place = m_site.directory(remoteDir);
    if (!place || place->isRoot() || !place->parentExists)
        return false;
    // An existing directory is what the caller asked for; a directory copy sends MD for every
    // directory whether it is there or not.
    if (place->isDirectory())
        return true;
    return ::mkdirat(place->entry.dir->fd(), place->entry.name.c_str(), 0755) == 0;
}

bool SiteFiles::rename(std::string_view fromFile, std::string_view toFile) const
{
    const auto from = m_site.file(fromFile);
    const auto to = m_site.file(toFile);
    if (!from || !from->isFile() || !to || !to->parentExists || to->exists())
        return false;
    const Spot& f = from->entry;
    const Spot& t = to->entry;
    // A link is read where it will sit: a relative one may lead elsewhere from there.
    if (from->link) {
        const auto text = dirwalk::linkText(f.dir->fd(), f.name);
        const Spot newHome{t.dir, {}, t.at};
        const auto target = text ? m_site.follow(newHome, *text) : std::nullopt;
        if (!target)
            return false;
    }
    // Never over an entry that appeared since the look above.
    if (::renameat2(f.dir->fd(), f.name.c_str(), t.dir->fd(), t.name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (::fstatat(t.dir->fd(), t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return false;
    return ::renameat(f.dir->fd(), f.name.c_str(), t.dir->fd(), t.name.c_str()) == 0;
}

} // namespace server

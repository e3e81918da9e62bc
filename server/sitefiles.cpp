// SPDX-License-Identifier: MIT
#include "sitefiles.h"

#include "protocol/asciicase.h"

#include "dosname.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>

namespace fs = std::filesystem;

namespace server {

std::vector<SiteFiles::Entry> SiteFiles::entries(const fs::path& dir) const
{
    std::vector<Entry> found;
    std::error_code ec;
    // The folder is resolved once; an entry that is no link lies where the folder does, so only
    // links need the full resolution (one per entry made listings of large folders slow).
    const fs::path realDir = weaklyRealPath(dir, ec);
    if (ec)
        return found;
    // Every plain entry of a folder inside the site is inside too, unless a fenced directory
    // sits right in this folder.
    const bool checkEach = !m_site.containsCanonical(realDir) || m_site.fencesIn(realDir);
    DIR* folder = ::opendir(dir.c_str());
    if (!folder)
        return found;
    const int fd = ::dirfd(folder);
    while (const dirent* d = ::readdir(folder)) {
        const std::string name = d->d_name;
        if (!dosname::isFileName(name))
            continue;
        bool link = d->d_type == DT_LNK;
        if (d->d_type == DT_UNKNOWN) {
            struct stat l {};
            link = ::fstatat(fd, d->d_name, &l, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(l.st_mode);
        }
        fs::path local = dir / name;
        if (link ? !m_site.contains(local) : checkEach && !m_site.containsCanonical(realDir / name))
            continue;
        struct stat st {};
        if (::fstatat(fd, d->d_name, &st, 0) != 0)
            continue;
        Entry e;
        e.name = protocol::toUpper(name);
        e.local = std::move(local);
        e.directory = S_ISDIR(st.st_mode);
        if (e.directory ? !dosname::isDirName(name) : !S_ISREG(st.st_mode))
            continue;
        e.size = static_cast<std::int64_t>(st.st_size);
        e.stamp = protocol::toDosStamp(st.st_mtime);
        found.push_back(std::move(e));
    }
    ::closedir(folder);
    // Names that differ only in case are one name here; the upper-case spelling is the one kept.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.local.filename().string() == a.name && b.local.filename().string() != b.name;
    });
    found.erase(std::unique(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name == b.name; }),
                found.end());
    return found;
}

std::optional<std::vector<std::string>> SiteFiles::subdirectories(std::string_view remoteDir) const
{
    const auto place = m_site.directory(remoteDir);
    if (!place || !place->isDirectory())
        return std::nullopt;
    std::vector<std::string> names;
    for (const Entry& e : entries(place->local))
        if (e.directory)
            names.push_back(e.name);
    return names;
}

std::optional<protocol::DirectoryListing> SiteFiles::listing(std::string_view remoteDir) const
{
    const auto place = m_site.directory(remoteDir);
    if (!place || !place->isDirectory())
        return std::nullopt;
    protocol::DirectoryListing listing;
    std::size_t count = 0;
    for (const Entry& e : entries(place->local)) {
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

std::optional<protocol::FileInfoRecord> SiteFiles::info(std::string_view remoteFile) const
{
    const auto place = m_site.file(remoteFile);
    if (!place || !place->isFile())
        return std::nullopt;
    struct stat st {};
    if (::stat(place->local.c_str(), &st) != 0)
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
    struct stat st {};
    const std::int64_t bytes =
        ::lstat(place->local.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    std::error_code ec;
    if (!fs::remove(place->local, ec) || ec)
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
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(place->local, ec)))
        return fs::remove(place->local, ec) && !ec;
    fs::remove_all(place->local, ec);
    return !ec;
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
    std::error_code ec;
    return fs::create_directory(place->local, ec) && !ec;
}

bool SiteFiles::rename(std::string_view fromFile, std::string_view toFile) const
{
    const auto from = m_site.file(fromFile);
    const auto to = m_site.file(toFile);
    if (!from || !from->isFile() || !to || !to->parentExists)
        return false;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to->local, ec)))
        return false;
    fs::rename(from->local, to->local, ec);
    return !ec;
}

} // namespace server

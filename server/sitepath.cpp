// SPDX-License-Identifier: MIT
#include "sitepath.h"

#include "protocol/asciicase.h"

#include "dosname.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace fs = std::filesystem;

namespace server {

namespace {

// Turns a remote backslash path into a local one that stays inside the site's root and outside its
// fenced directories. SitePath::open makes the root canonical once; file and directory split and
// check the names, and resolve walks them from that root without regard to case. Containment is
// judged on real paths: contains resolves links first, containsCanonical takes a path already
// known to be real. The disk is only read here, and a missing entry is reported as not_found so
// that a caller may create it.
std::string_view trimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The names of a remote path, each checked; nothing when any of them does not fit.
std::optional<std::vector<std::string>> splitRemote(std::string_view remote, bool directoryForm)
{
    remote = trimBlanks(remote);
    if (remote.empty() || remote.size() > SitePath::maxPathLength || remote.front() != '\\')
        return std::nullopt;
    // The size test keeps a lone backslash whole, since that is the root itself.
    if (directoryForm && remote.size() > 1 && remote.back() == '\\')
        remote.remove_suffix(1);
    remote.remove_prefix(1);
    std::vector<std::string> names;
    // Only the root leaves nothing here: an empty list of names as a directory, no valid path as a
    // file.
    if (remote.empty()) {
        if (directoryForm)
            return names;
        return std::nullopt;
    }
    while (true) {
        const auto sep = remote.find('\\');
        names.emplace_back(remote.substr(0, sep));
        if (sep == std::string_view::npos)
            break;
        remote.remove_prefix(sep + 1);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        // For the file \IMG\A.GIF, IMG must pass as a directory name and A.GIF as a file name; in
        // the directory form both must pass as directory names.
        const bool fits = (last && !directoryForm) ? dosname::isFileName(names[i]) : dosname::isDirName(names[i]);
        if (!fits)
            return std::nullopt;
    }
    return names;
}

// The entry of dir whose name matches without regard to case; the upper-case spelling wins a tie.
std::optional<std::string> findEntry(const fs::path& dir, const std::string& name)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return std::nullopt;
    const std::string wanted = protocol::toUpper(name);
    std::optional<std::string> found;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::string entry = it->path().filename().string();
        if (entry == wanted)
            return entry;
        // Among spellings other than upper case the first one the directory yields is kept, and
        // the scan goes on in case the upper-case one follows.
        if (!found && protocol::equalsIgnoreCase(entry, wanted))
            found = std::move(entry);
    }
    return found;
}

// An unknown result makes resolve ask fs::status instead.
fs::file_type typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return fs::file_type::regular;
    if (S_ISDIR(mode))
        return fs::file_type::directory;
    if (S_ISLNK(mode))
        return fs::file_type::symlink;
    if (S_ISFIFO(mode))
        return fs::file_type::fifo;
    if (S_ISSOCK(mode))
        return fs::file_type::socket;
    if (S_ISBLK(mode))
        return fs::file_type::block;
    if (S_ISCHR(mode))
        return fs::file_type::character;
    return fs::file_type::unknown;
}

} // namespace

// Opens the entry with O_PATH, which needs no read permission on it, and reads the descriptor's
// link under /proc/self/fd, where the kernel gives the path with its links resolved. The path must
// exist; otherwise ec carries the error of open.
fs::path realPath(const fs::path& p, std::error_code& ec)
{
    ec.clear();
    const int fd = ::open(p.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        ec.assign(errno, std::generic_category());
        return {};
    }
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    ::close(fd);
    // readlink adds no terminator, so the length comes from n. A result that fills the buffer may
    // be cut short and is not used, and n is tested before front() because an empty view has no
    // first character.
    const std::string_view real(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    // Without /proc, or for an entry removed meanwhile, the library does it the long way.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer || real.front() != '/' || real.ends_with(" (deleted)"))
        return fs::canonical(p, ec);
    return fs::path(real);
}

fs::path weaklyRealPath(const fs::path& p, std::error_code& ec)
{
    fs::path real = realPath(p, ec);
    if (!ec)
        return real;
    // One missing last name is the common case (a new file); anything else the library handles.
    if (ec == std::errc::no_such_file_or_directory && p.has_parent_path() && p.has_filename()) {
        // A dangling link also gets here and comes back as its own place, not its target's;
        // resolve therefore checks the target separately.
        real = realPath(p.parent_path(), ec);
        if (!ec)
            return real / p.filename();
    }
    return fs::weakly_canonical(p, ec);
}

// Compares whole path components, so /srv/ab is not within /srv/a, while a path is within itself.
// Links and ".." are not resolved, so both paths should be canonical.
bool isWithin(const fs::path& p, const fs::path& base)
{
    auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
    return b == base.end();
}

std::optional<SitePath> SitePath::open(const fs::path& webRoot, const fs::path& root, const std::vector<std::string>& fenced)
{
    std::error_code ec;
    const fs::path web = realPath(webRoot, ec);
    if (ec)
        return std::nullopt;
    fs::path site = realPath(root, ec);
    // isWithin accepts equal paths, so the web root itself needs its own test. Both paths are real
    // by now, so a site root that is a link out of the web root fails.
    if (ec || !fs::is_directory(site, ec) || site == web || !isWithin(site, web))
        return std::nullopt;
    SitePath tree(std::move(site));
    for (const std::string& name : fenced) {
        // The upper-case path is fenced even when nothing is there yet. An entry found on disk
        // adds its real path, so a link from elsewhere in the site into the same place is caught
        // too.
        tree.m_fenced.push_back(tree.m_root / protocol::toUpper(name));
        if (const auto onDisk = findEntry(tree.m_root, name)) {
            const fs::path real = weaklyRealPath(tree.m_root / *onDisk, ec);
            tree.m_fenced.push_back(ec ? tree.m_root / *onDisk : real);
        }
    }
    return tree;
}

bool SitePath::contains(const fs::path& p) const
{
    std::error_code ec;
    const fs::path real = weaklyRealPath(p, ec);
    // A path that cannot be resolved counts as outside.
    return !ec && containsCanonical(real);
}

bool SitePath::containsCanonical(const fs::path& real) const
{
    if (!isWithin(real, m_root))
        return false;
    return std::none_of(m_fenced.begin(), m_fenced.end(), [&](const fs::path& f) { return isWithin(real, f); });
}

bool SitePath::fencesIn(const fs::path& realDir) const
{
    return std::any_of(m_fenced.begin(), m_fenced.end(), [&](const fs::path& f) { return f.parent_path() == realDir; });
}

bool SitePath::isFilePath(std::string_view remote) { return splitRemote(remote, false).has_value(); }

std::optional<SitePath::Place> SitePath::file(std::string_view remote) const
{
    const auto names = splitRemote(remote, false);
    if (!names)
        return std::nullopt;
    return resolve(*names);
}

std::optional<SitePath::Place> SitePath::directory(std::string_view remote) const
{
    const auto names = splitRemote(remote, true);
    if (!names)
        return std::nullopt;
    return resolve(*names);
}

std::optional<SitePath::Place> SitePath::resolve(const std::vector<std::string>& names) const
{
    Place place;
    place.local = m_root;
    place.remote.assign(1, '\\');
    place.type = fs::file_type::directory;
    place.parentExists = true;
    if (names.empty())
        return place;

    // Fences right under the root are also matched by name before the disk is read, so no spelling
    // gets past: with PRIVATE fenced, \private\A.TXT is refused.
    for (const fs::path& f : m_fenced)
        if (f.parent_path() == m_root && protocol::equalsIgnoreCase(f.filename().string(), names.front()))
            return std::nullopt;

    std::error_code ec;
    bool present = true;
    // While every entry on the way is a plain file or directory (no link), the path spelled from
    // the canonical root is itself canonical, and the containment checks need no resolution.
    bool plain = true;
    struct stat st {};
    bool known = false; // st holds the lstat of place.local
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i + 1 == names.size()) {
            // At the last name, place.local is still the parent and st its lstat from the previous
            // round, so this must come before st is overwritten below. With a single name, known
            // is false and the root is asked directly.
            if (!present)
                place.parentExists = false;
            else if (known && !S_ISLNK(st.st_mode))
                place.parentExists = S_ISDIR(st.st_mode);
            else
                place.parentExists = fs::is_directory(place.local, ec);
        }
        const std::string upper = protocol::toUpper(names[i]);
        std::optional<std::string> found;
        known = false;
        if (present) {
            // The upper-case spelling wins a tie, so finding it needs no scan of the directory.
            if (::lstat((place.local / upper).c_str(), &st) == 0) {
                found = upper;
                known = true;
            } else {
                found = findEntry(place.local, names[i]);
                known = found && ::lstat((place.local / *found).c_str(), &st) == 0;
            }
            // An entry whose lstat failed counts as a possible link, which sends the path through
            // the full checks.
            if (found && (!known || S_ISLNK(st.st_mode)))
                plain = false;
        }
        present = found.has_value();
        // After the first missing name the rest are appended in upper case without a lookup. With
        // img on disk and no file in it, \Img\a.gif gives img/A.GIF locally and \IMG\A.GIF as the
        // remote path.
        place.local /= found ? *found : upper;
        place.name = upper;
        place.remote += (i == 0 ? "" : "\\") + place.name;
    }
    if (plain) {
        if (!containsCanonical(place.local))
            return std::nullopt;
        // st describes the entry only if it was found, so absence is tested first.
        if (!present)
            place.type = fs::file_type::not_found;
        else if (const fs::file_type t = typeOf(st.st_mode); t != fs::file_type::unknown)
            place.type = t;
        else
            place.type = fs::status(place.local, ec).type();
        return place;
    }
    // A symlink anywhere on the way, the entry itself included, must not lead out of the root.
    if (!contains(place.local))
        return std::nullopt;
    // Checking the entry alone is not enough: where one link leads out of the site and an entry
    // there links back in, the entry is inside but its folder is not.
    if (place.parentExists && !contains(place.local.parent_path()))
        return std::nullopt;
    // A dangling link counts as well: something may be created where it points.
    if (fs::is_symlink(fs::symlink_status(place.local, ec))) {
        fs::path target = fs::read_symlink(place.local, ec);
        // A relative target counts from the folder that holds the link, not from the working
        // directory.
        if (ec || !contains(target.is_absolute() ? target : place.local.parent_path() / target))
            return std::nullopt;
    }
    // status follows links, so this is the type of what a link points to; an error, such as a loop
    // of links, is reported as not_found.
    const fs::file_status status = fs::status(place.local, ec);
    place.type = ec ? fs::file_type::not_found : status.type();
    return place;
}

} // namespace server

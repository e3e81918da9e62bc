// SPDX-License-Identifier: MIT
#include "path.h"

#include "protocol/asciicase.h"

#include "dirwalk.h"
#include "dosname.h"
#include "nameindex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace fs = std::filesystem;

namespace server {

namespace {

// Links followed one after the other before a path is refused, as the kernel's own limit does.
constexpr int maxLinkDepth = 8;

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
    // Blanks go before the length test, so they do not count towards the limit. Only spaces are
    // trimmed; a leading tab fails the test for the backslash.
    remote = trimBlanks(remote);
    if (remote.empty() || remote.size() > SitePath::maxPathLength || remote.front() != '\\')
        return std::nullopt;
    // One closing backslash is dropped, so "\docs\" reads as "\docs". The size test keeps "\"
    // whole, since its single backslash is also the leading one removed next.
    if (directoryForm && remote.size() > 1 && remote.back() == '\\')
        remote.remove_suffix(1);
    remote.remove_prefix(1);
    std::vector<std::string> names;
    // Nothing left means the root: an empty list is a valid answer for a directory, while a file
    // path needs at least one name.
    if (remote.empty()) {
        if (directoryForm)
            return names;
        return std::nullopt;
    }
    // With the leading backslash gone, "docs\a.htm" gives "docs" and then "a.htm". The part after
    // the last separator is stored before the loop ends, so the list is never empty here.
    while (true) {
        const auto sep = remote.find('\\');
        names.emplace_back(remote.substr(0, sep));
        if (sep == std::string_view::npos)
            break;
        remote.remove_prefix(sep + 1);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        // Only the last name of a file path is held to the file rule; the names before it, and all
        // names of a directory path, must fit the directory rule.
        const bool fits = (last && !directoryForm) ? dosname::isFileName(names[i]) : dosname::isDirName(names[i]);
        if (!fits)
            return std::nullopt;
    }
    return names;
}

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

// A failed open becomes a null Dir. Otherwise the descriptor belongs to the shared handle and is
// closed when the last Spot or other holder lets go of it.
Dir own(int fd) { return fd < 0 ? nullptr : std::make_shared<const DirHandle>(fd); }

// Joins names without looking at the disk. The empty name is left out because appending it would
// end the path in a slash.
fs::path spelled(const fs::path& root, const std::vector<std::string>& at, const std::string& name)
{
    fs::path p = root;
    for (const std::string& n : at)
        p /= n;
    if (!name.empty())
        p /= name;
    return p;
}

// The components of a link's text, in order ("" and "." dropped).
std::vector<std::string> components(std::string_view text)
{
    // ".." stays in the list, for followInto to handle. For example "a//./../b/" gives "a", ".."
    // and "b".
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto sep = text.find('/');
        const std::string_view part = text.substr(0, sep);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        if (sep == std::string_view::npos)
            break;
        text.remove_prefix(sep + 1);
    }
    return parts;
}

} // namespace

DirHandle::~DirHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int SitePath::Place::open(int flags) const
{
    // A null target.dir stands for a missing parent or a link that dangles, so there is nothing to
    // open.
    if (!target.dir)
        return -1;
    // An empty name means the target is the held directory itself, which "." opens anew with the
    // flags asked for. Otherwise O_NOFOLLOW makes the open fail if the name has become a link
    // since it was resolved, unless flags hold O_PATH without O_DIRECTORY. The caller owns the
    // descriptor.
    return target.name.empty() ? ::openat(target.dir->fd(), ".", flags | O_CLOEXEC)
                               : ::openat(target.dir->fd(), target.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

fs::path realPath(int fd)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    const std::string_view real(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    // The order counts: n is tested first, so front() is not called on an empty view. A result
    // that fills the buffer may be cut short, and one that does not start with a slash is no file
    // path, such as that of a pipe.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer || real.front() != '/' || real.ends_with(" (deleted)"))
        return {};
    return fs::path(real);
}

fs::path realPath(const fs::path& p, std::error_code& ec)
{
    ec.clear();
    // O_PATH needs no read permission on the entry itself, and the open follows links, so the
    // descriptor stands for the final target.
    const int fd = ::open(p.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        ec.assign(errno, std::generic_category());
        return {};
    }
    fs::path real = realPath(fd);
    ::close(fd);
    // Without /proc, or for an entry removed meanwhile, the library does it the long way.
    if (real.empty())
        return fs::canonical(p, ec);
    return real;
}

fs::path weaklyRealPath(const fs::path& p, std::error_code& ec)
{
    fs::path real = realPath(p, ec);
    if (!ec)
        return real;
    // One missing last name is the common case (a new file); anything else the library handles.
    if (ec == std::errc::no_such_file_or_directory && p.has_parent_path() && p.has_filename()) {
        // For "/srv/site/new.htm" with only the last name missing, this resolves "/srv/site" and
        // puts "new.htm" back on. realPath clears ec first, so the earlier error does not linger.
        real = realPath(p.parent_path(), ec);
        if (!ec)
            return real / p.filename();
    }
    return fs::weakly_canonical(p, ec);
}

bool isWithin(const fs::path& p, const fs::path& base)
{
    // The comparison goes by whole components, so "/srv/web2" is not within "/srv/web", while a
    // path is within itself. It is purely textual: ".." in p is not worked out, and a base ending
    // in a slash has an extra empty component that must match too.
    auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
    return b == base.end();
}

bool SitePath::stillAtRoot() const
{
    // The path is looked up afresh and compared by device and inode with the directory held open.
    // A root that was moved away, removed or replaced under the same path gives false, though the
    // held handle still works.
    struct stat there {}, held {};
    return m_rootDir && ::stat(m_root.c_str(), &there) == 0 && ::fstat(m_rootDir->fd(), &held) == 0
        && there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

std::optional<SitePath> SitePath::open(const fs::path& webRoot, const fs::path& root, const std::vector<std::string>& fenced)
{
    // The web root is the server's own; below it nothing is trusted, so the site's root is
    // reached the way a request's path is (exact names, links followed only inside the web root).
    const int webFd = ::open(webRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (webFd < 0)
        return std::nullopt;
    Dir webDir = own(webFd);
    std::error_code ec;
    fs::path web = realPath(webFd);
    if (web.empty())
        web = fs::canonical(webRoot, ec);
    if (ec)
        return std::nullopt;
    // The relative path is empty when the two cannot be related and starts with ".." when root
    // lies outside the web root; both are refused before anything is walked.
    const fs::path relative = root.lexically_relative(webRoot);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    std::vector<std::string> names;
    for (const fs::path& part : relative)
        if (part != ".")
            names.push_back(part.string());
    const SitePath webTree(webDir, web, false);
    const auto place = webTree.resolve(names);
    // Empty at and name mean the web root itself, whether asked for directly or reached through a
    // link. It is not accepted as the root of a site.
    if (!place || !place->isDirectory() || (place->target.at.empty() && place->target.name.empty()))
        return std::nullopt;
    const int rootFd = place->open(O_PATH | O_DIRECTORY);
    if (rootFd < 0)
        return std::nullopt;
    Dir rootDir = own(rootFd);
    // The root is stored in canonical form because followInto compares absolute links with it.
    // Without an answer from /proc it is put together from the names the walk went through.
    fs::path site = realPath(rootFd);
    if (site.empty())
        site = spelled(web, place->target.at, place->target.name);
    SitePath tree(std::move(rootDir), std::move(site), true);
    for (const std::string& name : fenced)
        tree.m_fenced.push_back(protocol::toUpper(name));
    return tree;
}

bool SitePath::fenced(const Spot& dir, std::string_view name) const
{
    // Fenced names count only directly below the root: with "DATA" fenced, "\data" is refused but
    // "\docs\data" is not.
    if (!dir.at.empty() || name.empty())
        return false;
    return std::any_of(m_fenced.begin(), m_fenced.end(), [&](const std::string& f) { return protocol::equalsIgnoreCase(f, name); });
}

bool SitePath::isFilePath(std::string_view remote) { return splitRemote(remote, false).has_value(); }

std::optional<SitePath::Place> SitePath::file(std::string_view remote) const
{
    const auto names = splitRemote(remote, false);
    if (!names)
        return std::nullopt;
    return resolve(*names);
}

int SitePath::openFile(std::string_view remote, struct stat& st, std::string* direct, std::vector<std::string>* reached) const
{
    // Both outputs are emptied first, so a failure leaves nothing from an earlier call. On success
    // reached is filled on either way, but direct only on the quick one, so an empty direct tells
    // that the long way was taken.
    if (direct)
        direct->clear();
    if (reached)
        reached->clear();
    auto names = splitRemote(remote, false);
    if (!names || names->empty())
        return -1;
    // resolve() has this check too, but the quick open below does not pass through it.
    if (fenced(Spot{m_rootDir, {}, {}}, names->front()))
        return -1;
    // The first spelling resolve() tries, taken in one call with the kernel keeping it below the
    // root and off links; anything else (another case, a link) goes the long way.
    std::vector<std::string> upper = *names;
    if (m_caseless)
        for (std::string& n : upper)
            n = protocol::toUpper(n);
    if (const int fd = dirwalk::openFileBeneath(m_rootDir->fd(), upper, st); fd >= 0) {
        // For "\docs\a.htm" in a caseless tree this gives "DOCS/A.HTM", relative to the root and
        // without a leading slash. It must be built before upper is moved into reached.
        if (direct)
            for (const std::string& n : upper)
                *direct += (direct->empty() ? "" : "/") + n;
        if (reached)
            *reached = std::move(upper);
        return fd;
    }
    const auto place = resolve(*names);
    if (!place || !place->isFile())
        return -1;
    const int fd = place->open(O_RDONLY);
    if (fd < 0)
        return -1;
    // resolve() judged the name, and the entry behind it may have changed since. The opened
    // descriptor is what counts, and st is filled from it for the caller.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // The target's names are given, not the entry's, so a file reached through a link is reported
    // where it really lies.
    if (reached) {
        *reached = place->target.at;
        reached->push_back(place->target.name);
    }
    return fd;
}

std::optional<SitePath::Place> SitePath::directory(std::string_view remote) const
{
    const auto names = splitRemote(remote, true);
    if (!names)
        return std::nullopt;
    return resolve(*names);
}

std::optional<std::string> SitePath::findName(int dirFd, const std::string& name) const
{
    // Without an index the directory is searched on each call; the answer follows the same tie
    // rule, with the upper-case spelling winning.
    return m_names ? m_names->find(dirFd, name) : dirwalk::findEntry(dirFd, name);
}

std::optional<Spot> SitePath::reopen(const std::vector<std::string>& at) const
{
    // Walks down from the root by the given names; an empty list gives the root. followInto uses
    // this for "..", so that the parent comes from the names already walked and not from the disk,
    // where a directory moved meanwhile could have a parent outside the tree.
    Spot walk{m_rootDir, {}, {}};
    for (const std::string& name : at) {
        const int fd = dirwalk::openDir(walk.dir->fd(), name);
        if (fd < 0)
            return std::nullopt;
        walk.dir = own(fd);
        walk.at.push_back(name);
    }
    return walk;
}

// Moves walk into the directory onDisk (an existing name in walk.dir), following a link there.
SitePath::Step SitePath::enterFound(Spot& walk, const std::string& onDisk, int depth) const
{
    // The name on disk is checked here as well, because names from a link's text arrive without
    // passing through enter().
    if (fenced(walk, onDisk))
        return Step::Refused;
    const int fd = dirwalk::openDir(walk.dir->fd(), onDisk);
    if (fd >= 0) {
        walk.dir = own(fd);
        walk.at.push_back(onDisk);
        return Step::Ok;
    }
    const auto text = dirwalk::linkText(walk.dir->fd(), onDisk);
    if (!text)
        return Step::Missing; // nothing there, or no directory
    // The depth grows with each link, so links that point at each other end in a refusal instead
    // of endless recursion. Starting from depth 0, eight links in a row are followed and a ninth
    // is refused.
    if (depth >= maxLinkDepth)
        return Step::Refused;
    // The link is followed on a copy, so walk stays where it was unless the whole step succeeds.
    Spot moved = walk;
    const Step step = followInto(moved, *text, depth + 1);
    if (step != Step::Ok)
        return step;
    // An empty name means the link ended at a directory already entered, as "..", for one, does.
    // Otherwise followInto stopped before the last name, which still has to be entered as a
    // directory.
    if (moved.name.empty()) {
        walk = std::move(moved);
        return Step::Ok;
    }
    const std::string last = moved.name;
    moved.name.clear();
    const Step inner = enterFound(moved, last, depth + 1);
    if (inner == Step::Ok)
        walk = std::move(moved);
    return inner;
}

// Moves walk into the directory called name, found without regard to case where the tree is so.
SitePath::Step SitePath::enter(Spot& walk, const std::string& name, int depth) const
{
    if (fenced(walk, name))
        return Step::Refused;
    // The upper-case spelling is tried directly, which saves a search of the directory in the
    // common case. For "docs" that is "DOCS"; only if it is missing does findName turn up, say,
    // "Docs".
    const std::string upper = m_caseless ? protocol::toUpper(name) : name;
    const Step step = enterFound(walk, upper, depth);
    // A refusal ends the matter: another spelling is not tried in place of a link that leads
    // outside.
    if (step != Step::Missing || !m_caseless)
        return step;
    const auto found = findName(walk.dir->fd(), name);
    // The upper-case spelling was tried just now, so finding it again can only give the same
    // answer.
    if (!found || *found == upper)
        return Step::Missing;
    return enterFound(walk, *found, depth);
}

// Walks a link's text from walk (the directory that holds the link). Afterwards walk.dir is the
// directory of the target and walk.name its last name ("" when the target is that directory).
SitePath::Step SitePath::followInto(Spot& walk, std::string_view text, int depth) const
{
    if (text.empty())
        return Step::Refused;
    if (text.front() == '/') {
        // An absolute link counts only when it names the canonical root or something below it.
        const fs::path target = fs::path(text).lexically_normal();
        // The text was normalized first, so ".." is taken out before the comparison: with the root
        // "/srv/site", "/srv/site/../x" becomes "/srv/x" and is refused.
        if (!isWithin(target, m_root))
            return Step::Refused;
        auto start = reopen({});
        if (!start)
            return Step::Refused;
        walk = std::move(*start);
        const std::string rest = target.lexically_relative(m_root).string();
        // The rest is walked as a relative link from the root; a link to the root itself has no
        // components and leaves the name empty. Unlike with a relative link, a missing directory
        // on the way is turned into a refusal here.
        return followInto(walk, rest == "." ? std::string_view("./") : std::string_view(rest), depth) == Step::Ok
                   ? Step::Ok
                   : Step::Refused;
    }
    const std::vector<std::string> parts = components(text);
    // In a chain of links the name still holds the link just read; this text takes its place and
    // starts from the directory holding that link.
    walk.name.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "..") {
            // At the root there is no name left to drop, so ".." would leave the tree.
            if (walk.at.empty())
                return Step::Refused;
            // From {"A", "B"} this makes {"A"}. When ".." is the last part, the loop ends with an
            // empty name and the target is the parent itself.
            std::vector<std::string> up(walk.at.begin(), walk.at.end() - 1);
            auto parent = reopen(up);
            if (!parent)
                return Step::Refused;
            walk = std::move(*parent);
            continue;
        }
        if (last) {
            if (fenced(walk, part))
                return Step::Refused;
            // The last name is noted, not opened, because it may be a file or may not exist yet.
            walk.name = part;
            break;
        }
        // A directory on the way that is missing leaves the target dangling inside the tree.
        if (const Step step = enterFound(walk, part, depth); step != Step::Ok)
            return step == Step::Missing ? Step::Missing : Step::Refused;
    }
    // The last name may be a link again.
    if (walk.name.empty())
        return Step::Ok;
    const auto next = dirwalk::linkText(walk.dir->fd(), walk.name);
    // No text means an ordinary entry or none at all. Ok therefore says that the target lies
    // inside the tree, not that it exists.
    if (!next)
        return Step::Ok;
    if (depth >= maxLinkDepth)
        return Step::Refused;
    return followInto(walk, *next, depth + 1);
}

std::optional<Spot> SitePath::follow(const Spot& in, std::string_view linkText) const
{
    Spot walk{in.dir, {}, in.at};
    // A Spot with a name is entered first, so the link's text is read from inside that directory.
    if (!in.name.empty()) {
        if (enterFound(walk, in.name, 0) != Step::Ok)
            return std::nullopt;
    }
    // The text handed in already counts as the first link, hence the depth of 1.
    const Step step = followInto(walk, linkText, 1);
    if (step == Step::Refused)
        return std::nullopt;
    // The target dangles but does not lead outside. The null dir tells this from a refusal, so
    // callers must test dir before using it.
    if (step == Step::Missing)
        walk.dir.reset();
    return walk;
}

bool SitePath::findLast(Place& place, const Spot& walk, const std::string& lastName, struct stat& st) const
{
    // place.name is already in upper case in a caseless tree, so the usual spelling costs one look
    // and no search.
    std::string onDisk = place.name;
    bool found = ::fstatat(walk.dir->fd(), onDisk.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found && m_caseless) {
        if (const auto other = findName(walk.dir->fd(), lastName)) {
            onDisk = *other;
            found = ::fstatat(walk.dir->fd(), onDisk.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        }
        // The name found in the search may be gone by the second look; the entry then keeps the
        // spelling of place.name, under which a new one would be created.
        if (!found)
            onDisk = place.name;
    }
    // Entry and target are the same until a link is followed. The entry is what gets deleted or
    // renamed; the target is what gets read.
    place.entry = Spot{walk.dir, onDisk, walk.at};
    place.target = place.entry;
    place.local = spelled(m_root, walk.at, onDisk);
    place.link = false;
    place.type = found ? typeOf(st.st_mode) : fs::file_type::not_found;
    // False covers both an ordinary entry and a missing one, which place.type tells apart. True
    // leaves the caller to follow the link.
    return found && S_ISLNK(st.st_mode);
}

std::optional<SitePath::Place> SitePath::again(const Place& earlier) const
{
    // Only the last name is looked at again, in the parent directory still held open, so the
    // earlier place must have had one. The root has no last name to look up.
    if (!earlier.parentExists || !earlier.entry.dir || earlier.isRoot())
        return std::nullopt;
    Place place = earlier;
    struct stat st {};
    // Whatever is a link now gives nothing, even if it was one before, since its target is not
    // followed here. Otherwise findLast has renewed entry, target, local, link and type, while
    // name and remote carry over.
    if (findLast(place, Spot{earlier.entry.dir, {}, earlier.entry.at}, earlier.name, st))
        return std::nullopt;
    return place;
}

std::optional<SitePath::Place> SitePath::resolve(const std::vector<std::string>& names) const
{
    Place place;
    place.entry = Spot{m_rootDir, {}, {}};
    place.target = place.entry;
    place.local = m_root;
    place.remote.assign(1, '\\');
    place.type = fs::file_type::directory;
    place.parentExists = true;
    // No names means the root, which is complete as set up above: its entry has an empty name and
    // the root's handle.
    if (names.empty())
        return place;
    // Checked up front because neither the quick walk below nor a path of a single name passes
    // through enter().
    if (fenced(place.entry, names.front()))
        return std::nullopt;

    // The first backslash is there already, so later names bring their own: "docs", "a.htm" gives
    // "\DOCS\A.HTM" in a caseless tree.
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        place.remote += (i == 0 ? "" : "\\") + (m_caseless ? protocol::toUpper(names[i]) : names[i]);
    place.name = m_caseless ? protocol::toUpper(names.back()) : names.back();
    place.remote += (names.size() == 1 ? "" : "\\") + place.name;

    // The directories on the way: in one call where every name is there in upper case and no
    // link is on the way, else one name at a time.
    Spot walk{m_rootDir, {}, {}};
    bool present = true;
    std::vector<std::string> upper(names.begin(), names.end() - 1);
    if (m_caseless)
        for (std::string& n : upper)
            n = protocol::toUpper(n);
    // With a single name there is no directory to walk: the -1 leads to the loop below, which does
    // nothing, and walk stays at the root.
    if (const int fd = upper.empty() ? -1 : dirwalk::openDirBeneath(m_rootDir->fd(), upper); fd >= 0) {
        walk.dir = own(fd);
        walk.at = std::move(upper);
    } else {
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            const Step step = enter(walk, names[i], 0);
            if (step == Step::Refused)
                return std::nullopt;
            if (step == Step::Missing) {
                present = false;
                break;
            }
        }
    }
    place.parentExists = present;
    if (!present) {
        // With the parent missing there is no directory to act in, so the entry's dir is null and
        // callers must test parentExists before using it. The local path below only spells out
        // where the file would be.
        place.entry = Spot{nullptr, place.name, {}};
        place.target = place.entry;
        place.type = fs::file_type::not_found;
        place.local = m_root;
        for (std::size_t i = 0; i + 1 < names.size(); ++i)
            place.local /= m_caseless ? protocol::toUpper(names[i]) : names[i];
        place.local /= place.name;
        return place;
    }

    struct stat st {};
    if (!findLast(place, walk, names.back(), st))
        return place;
    // A link, dangling ones too, must lead somewhere inside: something may be created there.
    place.link = true;
    const std::string& onDisk = place.entry.name;
    const auto text = dirwalk::linkText(walk.dir->fd(), onDisk);
    // The look said link, so no text means the entry changed or cannot be read; where it leads is
    // then unknown, and the path is refused.
    if (!text)
        return std::nullopt;
    Spot target{walk.dir, {}, walk.at};
    const Step step = followInto(target, *text, 1);
    if (step == Step::Refused)
        return std::nullopt;
    place.target = target;
    place.type = fs::file_type::not_found;
    // Even after Ok the last name may be missing: the type then stays not_found, but target still
    // names the place inside the tree.
    if (step == Step::Ok) {
        const int fd = target.dir->fd();
        if (target.name.empty() ? ::fstat(fd, &st) == 0 : ::fstatat(fd, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            place.type = typeOf(st.st_mode);
    } else {
        // A directory on the link's way is missing, so the target has no usable place and open()
        // returns -1. The entry keeps its own dir, so the link itself can still be handled.
        place.target.dir.reset();
    }
    return place;
}

} // namespace server

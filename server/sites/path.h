// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class NameIndex;

/// An open directory descriptor, closed with the last place that holds it.
class DirHandle {
public:
    explicit DirHandle(int fd)
        : m_fd(fd)
    {
    }
    ~DirHandle();
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};
using Dir = std::shared_ptr<const DirHandle>;

/// One entry reached from a site's root: the directory that holds it, held open, and its name
/// there. An empty name is the directory itself.
struct Spot {
    Dir dir;
    std::string name;
    /// The names on disk from the root down to dir (empty: dir is the root).
    std::vector<std::string> at;
};

/// A site's directory tree, through which every remote path of a request is resolved.
///
/// Remote paths begin with "\" and use "\" between DOS names. A path that does not fit the name
/// rules, or that would lead out of the root (a symlink included), resolves to nothing.
/// Names are found without regard to case; a new entry gets its name in upper case.
///
/// Resolution holds a descriptor of every directory on the way, opened from the root down
/// without following links, and the file operations act on those descriptors. A folder swapped
/// for a link after the check therefore leads nowhere. Links inside the site are followed by
/// reading them and walking their target from the root, so they never leave it.
class SitePath {
public:
    /// A remote path resolved to a place on disk.
    struct Place {
        Spot entry;  ///< the entry as named; a link stays the link
        Spot target; ///< what it leads to: entry itself unless entry is a link
        bool link = false;
        /// Spelled from the canonical root along the directories held (a label for the space
        /// figures; never opened by name).
        std::filesystem::path local;
        std::string remote; ///< upper case; "\" for the root
        std::string name;   ///< the last name, upper case; "" for the root
        /// What is there, a link followed (it stays inside the root); not_found when nothing.
        std::filesystem::file_type type = std::filesystem::file_type::not_found;
        bool parentExists = false; ///< the directory that would hold it exists

        bool exists() const { return type != std::filesystem::file_type::not_found; }
        bool isFile() const { return type == std::filesystem::file_type::regular; }
        bool isDirectory() const { return type == std::filesystem::file_type::directory; }
        bool isRoot() const { return name.empty(); }
        /// Opens what the place leads to (never following a link); -1 on failure.
        int open(int flags) const;
    };

    /// The tree at root; nothing when root is not an existing directory below webRoot.
    /// The top-level directories named in fenced (other sites below a site at a domain's root)
    /// are outside the tree, whatever their case.
    static std::optional<SitePath> open(const std::filesystem::path& webRoot, const std::filesystem::path& root,
                                        const std::vector<std::string>& fenced = {});

    /// A file path: directory names, then an 8.3 file name.
    std::optional<Place> file(std::string_view remote) const;
    /// A directory path, with or without its final "\"; "\" is the root.
    std::optional<Place> directory(std::string_view remote) const;

    /// A place of file() again, after its folder may have changed (entries added, replaced or
    /// removed), without walking from the root: the folder is the one earlier holds. Nothing when
    /// that folder is unknown or a link is there now: resolve from the root then.
    std::optional<Place> again(const Place& earlier) const;

    /// Opens the regular file at a file path for reading, with its status: what file(remote) and
    /// Place::open give for a file, in one call where every name is there in upper case and no
    /// link is on the way. -1 when there is no regular file there. When it was that one call and
    /// direct is given, it gets the path taken from the root ("SUB/PAGE.HTM"); else it is cleared.
    /// reached, when given, gets the names on disk from the root to the file opened, links
    /// followed: where the file really is, whatever the path's spelling.
    int openFile(std::string_view remote, struct stat& st, std::string* direct = nullptr,
                 std::vector<std::string>* reached = nullptr) const;

    /// True when remote has the form of a file path (the names fit), wherever it leads.
    static bool isFilePath(std::string_view remote);

    /// Where a link with the text linkText would lead if it sat in the directory `in` (its
    /// target spot); nothing when it would leave the tree or end in a fenced directory.
    std::optional<Spot> follow(const Spot& in, std::string_view linkText) const;
    /// True when name, directly in the directory spot dir, is a fenced directory.
    bool fenced(const Spot& dir, std::string_view name) const;
    /// The canonical root.
    const std::filesystem::path& root() const { return m_root; }
    /// The root's descriptor.
    const Dir& rootDir() const { return m_rootDir; }
    /// True while the canonical root's path still leads to the directory held: a tree opened
    /// earlier may then serve again instead of being resolved anew.
    bool stillAtRoot() const;
    /// Names are found without regard to case through index (the application's, under its lock)
    /// instead of reading the folder each time; nullptr reads it.
    void useNames(NameIndex* index) { m_names = index; }

    /// The longest remote path a request may carry: the width of the path fields of the records.
    static constexpr std::size_t maxPathLength = 80;

private:
    SitePath(Dir rootDir, std::filesystem::path root, bool caseless)
        : m_rootDir(std::move(rootDir))
        , m_root(std::move(root))
        , m_caseless(caseless)
    {
    }
    enum class Step { Ok, Missing, Refused };
    std::optional<Place> resolve(const std::vector<std::string>& names) const;
    /// Finds the last name of place in the folder walk; false when a link is there.
    bool findLast(Place& place, const Spot& walk, const std::string& lastName, struct stat& st) const;
    Step enter(Spot& walk, const std::string& name, int depth) const;
    Step enterFound(Spot& walk, const std::string& onDisk, int depth) const;
    Step followInto(Spot& walk, std::string_view linkText, int depth) const;
    std::optional<Spot> reopen(const std::vector<std::string>& at) const;
    std::optional<std::string> findName(int dirFd, const std::string& name) const;

    Dir m_rootDir;
    std::filesystem::path m_root;
    bool m_caseless = true;
    std::vector<std::string> m_fenced; ///< upper case
    NameIndex* m_names = nullptr;
};

/// True when p equals base or lies below it, compared component by component.
bool isWithin(const std::filesystem::path& p, const std::filesystem::path& base);

/// The canonical path of an existing entry, links followed, as std::filesystem::canonical gives
/// it; asks the kernel in a few calls where canonical reads every component.
std::filesystem::path realPath(const std::filesystem::path& p, std::error_code& ec);
/// weakly_canonical on top of realPath: the existing part resolved, the rest appended.
std::filesystem::path weaklyRealPath(const std::filesystem::path& p, std::error_code& ec);
/// The canonical path of an open descriptor (through /proc); empty when the kernel cannot say.
std::filesystem::path realPath(int fd);

} // namespace server

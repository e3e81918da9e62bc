// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// A site's directory tree, through which every remote path of a request is resolved.
///
/// Remote paths begin with "\" and use "\" between DOS names. A path that does not fit the name
/// rules, or that would lead out of the root (a symlink included), resolves to nothing.
/// Names are found without regard to case; a new entry gets its name in upper case.
class SitePath {
public:
    /// A remote path resolved to a place on disk.
    struct Place {
        std::filesystem::path local; ///< an existing entry keeps the case it has on disk
        std::string remote;          ///< upper case; "\" for the root
        std::string name;            ///< the last name, upper case; "" for the root
        /// What is there, a symlink followed (it stays inside the root); not_found when nothing.
        std::filesystem::file_type type = std::filesystem::file_type::not_found;
        bool parentExists = false; ///< the directory that would hold it exists

        bool exists() const { return type != std::filesystem::file_type::not_found; }
        bool isFile() const { return type == std::filesystem::file_type::regular; }
        bool isDirectory() const { return type == std::filesystem::file_type::directory; }
        bool isRoot() const { return name.empty(); }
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

    /// True when remote has the form of a file path (the names fit), wherever it leads.
    static bool isFilePath(std::string_view remote);

    /// True when p, symlinks followed, is the root or lies below it, and not in a fenced directory.
    bool contains(const std::filesystem::path& p) const;
    /// contains() for a path that is already canonical (no link left in it).
    bool containsCanonical(const std::filesystem::path& real) const;
    /// True when a fenced directory lies directly in the canonical folder realDir.
    bool fencesIn(const std::filesystem::path& realDir) const;
    /// The canonical root.
    const std::filesystem::path& root() const { return m_root; }

    /// The longest remote path a request may carry: the width of the path fields of the records.
    static constexpr std::size_t maxPathLength = 80;

private:
    explicit SitePath(std::filesystem::path root)
        : m_root(std::move(root))
    {
    }
    std::optional<Place> resolve(const std::vector<std::string>& names) const;

    std::filesystem::path m_root;
    std::vector<std::filesystem::path> m_fenced; ///< canonical
};

/// True when p equals base or lies below it, compared component by component.
bool isWithin(const std::filesystem::path& p, const std::filesystem::path& base);

/// The canonical path of an existing entry, links followed, as std::filesystem::canonical gives
/// it; asks the kernel in a few calls where canonical reads every component.
std::filesystem::path realPath(const std::filesystem::path& p, std::error_code& ec);
/// weakly_canonical on top of realPath: the existing part resolved, the rest appended.
std::filesystem::path weaklyRealPath(const std::filesystem::path& p, std::error_code& ec);

} // namespace server

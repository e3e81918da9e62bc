// SPDX-License-Identifier: MIT
#pragma once

#include "path.h"

#include "protocol/directorylisting.h"
#include "protocol/dosdatetime.h"
#include "protocol/fileinforecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// Listing, deleting, creating and renaming the files of one site. Every path is a remote path,
/// resolved through the site's SitePath; a refused path fails the operation and touches nothing.
class SiteFiles {
public:
    /// One entry of a directory as the listings show it.
    struct Entry {
        std::string name;     ///< upper case
        std::string diskName; ///< as it is on disk
        bool directory = false;
        std::int64_t size = 0;
        protocol::DosStamp stamp;
    };

    explicit SiteFiles(const SitePath& site)
        : m_site(site)
    {
    }

    /// The sub-directory names of a directory, sorted; nothing when it is missing or refused.
    std::optional<std::vector<std::string>> subdirectories(std::string_view remoteDir) const;
    /// The files of a directory, sorted by name, at most `DirectoryListing::capacity` of them;
    /// with after, only those whose names come after it (the next page of a full listing).
    std::optional<protocol::DirectoryListing> listing(std::string_view remoteDir, std::string_view after = {}) const;
    /// Size, date and time of a file.
    std::optional<protocol::FileInfoRecord> info(std::string_view remoteFile) const;

    /// Where a deleted file was and the bytes it held there.
    struct Freed {
        std::filesystem::path local;
        std::int64_t bytes = 0;
    };
    /// Deletes a file; freed, when given, learns what went.
    bool removeFile(std::string_view remoteFile, Freed* freed = nullptr) const;
    /// Removes a directory with everything in it; never the root.
    bool removeDirectory(std::string_view remoteDir) const;
    /// Creates a directory in an existing one; true as well when the directory is already there.
    bool makeDirectory(std::string_view remoteDir) const;
    /// Moves a file to a new name anywhere in the site; false when the new name is taken, or when
    /// the file is a link that would lead out of the site from its new place.
    bool rename(std::string_view fromFile, std::string_view toFile) const;

    /// The entries of a resolved directory whose names fit the name rules and that stay inside
    /// the site, sorted by name, one per name without regard to case.
    std::vector<Entry> entries(const SitePath::Place& dir) const;

private:
    /// What a caller reads of the entries: a regular file or folder the directory's own entry
    /// tells of needs no look for what is not read.
    enum class Need { Everything, FileDetails, Names };
    /// The entries whose upper-case names come after `after`, in order, until `files` of them
    /// are files; only those are looked at. Entries not looked at by need carry no size or stamp.
    std::vector<Entry> scan(const SitePath::Place& dir, std::string_view after, std::size_t files,
                            Need need = Need::Everything) const;

    const SitePath& m_site;
};

} // namespace server

// SPDX-License-Identifier: MIT
#include "dirs.h"

#include "dosname.h"

#include "protocol/asciicase.h"

#include "names.h"
#include "templateicon.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace server {

namespace fs = std::filesystem;

namespace {

// Decides which directory a site may have and creates, moves and deletes that directory on disk.
// Names are compared in upper case, because the file system may hold them in any case. Stored rows
// go through checkedSiteRoot before a path built from them is used for deletion. The file system
// calls report through error codes; a parent that cannot be read here counts as having no such
// entry.
bool entryExistsAnyCase(const fs::path& parent, std::string_view upperName)
{
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
        if (protocol::toUpper(it->path().filename().string()) == upperName)
            return true;
    return false;
}

} // namespace

bool isReservedSiteDir(std::string_view dir) { return protocol::equalsIgnoreCase(dir, templateDir); }

DirCheck checkSiteDir(Database& db, const Paths& paths, const protocol::WebConfig& config, std::string_view domain,
                      std::string_view dir)
{
    // Comes first because the name becomes part of a path further down.
    if (!dosname::isDirName(dir))
        return DirCheck::BadName;
    if (static_cast<int>(dir.size()) < config.get(protocol::WebConfig::MinDirChars))
        return DirCheck::TooShort;
    const std::string name = protocol::toUpper(dir);
    if (isReservedSiteDir(name))
        return DirCheck::InUse;
    SiteStore sites(db);
    // A site with an empty directory sits at the domain's root and so takes up every name below
    // it.
    if (sites.findByDir(domain, name) || sites.findByDir(domain, ""))
        return DirCheck::InUse;
    // Also catches folders that no row knows about.
    if (entryExistsAnyCase(paths.webRoot() / protocol::toLower(domain), name))
        return DirCheck::InUse;
    return DirCheck::Ok;
}

std::optional<fs::path> checkedSiteRoot(const Paths& paths, const SiteRow& row)
{
    // An empty directory is valid here: it stands for the domain's root.
    if (!sitenames::validDomain(row.domain) || (!row.siteDir.empty() && !dosname::isDirName(row.siteDir)))
        return std::nullopt;
    return siteRoot(paths, row);
}

bool moveSiteTree(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec)
        return false;
    // The link itself is examined, so a link at the source counts as gone and is not moved.
    if (fs::is_directory(fs::symlink_status(from, ec))) {
        fs::rename(from, to, ec);
        return !ec;
    }
    // create_directory returns false for a directory that already exists, so an occupied target is
    // refused as well.
    return fs::create_directory(to, ec) && !ec;
}

void removeSiteTree(Database& db, const Paths& paths, const SiteRow& row)
{
    const auto root = checkedSiteRoot(paths, row);
    if (!root)
        return;
    std::error_code ec;
    if (!row.siteDir.empty()) {
        fs::remove_all(*root, ec);
        return;
    }
    // The domain's root: the other sites of the domain live below it and stay.
    std::vector<std::string> keep;
    for (const SiteRow& other : SiteStore(db).all())
        if (other.userId != row.userId && protocol::toLower(other.domain) == protocol::toLower(row.domain))
            keep.push_back(protocol::toUpper(other.siteDir));
    // The entries are collected before any is deleted, because changing a directory during
    // iteration leaves open what the iterator still sees.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(*root, ec), end; !ec && it != end; it.increment(ec))
        if (std::find(keep.begin(), keep.end(), protocol::toUpper(it->path().filename().string())) == keep.end())
            doomed.push_back(it->path());
    for (const auto& p : doomed)
        fs::remove_all(p, ec);
}

} // namespace server

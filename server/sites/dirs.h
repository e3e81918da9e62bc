// SPDX-License-Identifier: MIT
#pragma once

#include "server/store/database.h"
#include "server/store/paths.h"
#include "server/store/sites.h"

#include "protocol/webconfig.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace server {

/// The verdict on a directory name for a new or moved site.
enum class DirCheck { Ok, BadName, TooShort, InUse };

/// True for the names of a domain's folders that the server itself writes (the mail icon's).
bool isReservedSiteDir(std::string_view dir);

/// Checks a site directory on a (valid) domain: a DOS directory name, at least `MinDirChars` long,
/// neither reserved, another site's nor an existing entry of the domain (in any letter case), and
/// not on a domain whose root is itself a site.
DirCheck checkSiteDir(Database& db, const Paths& paths, const protocol::WebConfig& config, std::string_view domain,
                      std::string_view dir);

/// The site's root on disk, or nothing when the stored domain or directory would not stay a plain
/// directory below the web root.
std::optional<std::filesystem::path> checkedSiteRoot(const Paths& paths, const SiteRow& row);

/// Moves a site's files from one root to another (making the target when the source has gone).
/// False, with nothing moved, when the target cannot be made.
bool moveSiteTree(const std::filesystem::path& from, const std::filesystem::path& to);

/// Deletes a site's files. A site at a domain's root keeps the files of the other sites below it.
void removeSiteTree(Database& db, const Paths& paths, const SiteRow& row);

} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include "path.h"
#include "server/store/database.h"
#include "server/store/paths.h"
#include "server/store/sites.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

/// The tree of a site's files as its owner reaches it, at the stored root once that is checked.
/// A site at a domain's root does not reach the other sites of the domain below it, unless
/// wholeDomain is set (the sysop's).
std::optional<SitePath> openSiteTree(Database& db, const Paths& paths, const SiteRow& row, bool wholeDomain);

/// The two halves of it: what the store says (the directories of the other sites that a site at
/// a domain's root must not reach), then the tree on disk, which needs no store.
std::vector<std::string> fencedSites(Database& db, const SiteRow& row, bool wholeDomain);
std::optional<SitePath> openSiteTree(const Paths& paths, const SiteRow& row, const std::vector<std::string>& fenced);

} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"
#include "paths.h"
#include "sitepath.h"
#include "sitestore.h"

#include <optional>

namespace server {

/// The tree of a site's files as its owner reaches it, at the stored root once that is checked.
/// A site at a domain's root does not reach the other sites of the domain below it, unless
/// wholeDomain is set (the sysop's).
std::optional<SitePath> openSiteTree(Database& db, const Paths& paths, const SiteRow& row, bool wholeDomain);

} // namespace server

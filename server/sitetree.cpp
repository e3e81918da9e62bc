// SPDX-License-Identifier: MIT
#include "sitetree.h"

#include "protocol/asciicase.h"

#include "sitedirs.h"
#include "sitenames.h"

#include "protocol/tablist.h"

namespace server {

// Checks the stored root, gathers the directories the owner must not enter and opens the tree with
// them.
std::optional<SitePath> openSiteTree(Database& db, const Paths& paths, const SiteRow& row, bool wholeDomain)
{
    const auto root = checkedSiteRoot(paths, row);
    if (!root)
        return std::nullopt;
    std::vector<std::string> fenced;
    // Only a blank directory places a site above its neighbours. Other sites of the same user stay
    // reachable, and domains match without regard to case.
    if (protocol::trim(row.siteDir).empty() && !wholeDomain) {
        for (const SiteRow& other : SiteStore(db).all())
            if (other.userId != row.userId && !other.siteDir.empty()
                && protocol::toLower(other.domain) == protocol::toLower(row.domain))
                fenced.push_back(other.siteDir);
    }
    return SitePath::open(paths.webRoot(), *root, fenced);
}

} // namespace server

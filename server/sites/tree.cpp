// SPDX-License-Identifier: MIT
#include "tree.h"

#include "protocol/asciicase.h"

#include "dirs.h"
#include "names.h"

#include "protocol/tablist.h"

#include <map>
#include <mutex>

namespace server {

namespace {

// The trees of the sites opened last, by root: most requests of a session are for one site,
// and resolving its root from the web root costs more than the rest of a small request.
class OpenTrees {
public:
    std::optional<SitePath> find(const std::filesystem::path& root)
    {
        std::optional<SitePath> tree;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_trees.find(root);
            if (it == m_trees.end())
                return std::nullopt;
            tree = it->second;
        }
        // Checked without the lock: uploads resolve their paths side by side.
        if (tree->stillAtRoot())
            return tree;
        std::lock_guard lock(m_mutex);
        if (const auto it = m_trees.find(root); it != m_trees.end() && it->second.rootDir() == tree->rootDir())
            m_trees.erase(it);
        return std::nullopt;
    }
    void keep(const std::filesystem::path& root, const SitePath& tree)
    {
        std::lock_guard lock(m_mutex);
        if (m_trees.size() >= 64)
            m_trees.clear();
        // Whoever takes it again names its own index.
        SitePath kept = tree;
        kept.useNames(nullptr);
        m_trees.insert_or_assign(root, std::move(kept));
    }

private:
    std::mutex m_mutex;
    std::map<std::filesystem::path, SitePath> m_trees;
};

OpenTrees& openTrees()
{
    static OpenTrees trees;
    return trees;
}

} // namespace

std::vector<std::string> fencedSites(Database& db, const SiteRow& row, bool wholeDomain)
{
    std::vector<std::string> fenced;
    if (protocol::trim(row.siteDir).empty() && !wholeDomain) {
        for (const SiteRow& other : SiteStore(db).all())
            if (other.userId != row.userId && !other.siteDir.empty()
                && protocol::toLower(other.domain) == protocol::toLower(row.domain))
                fenced.push_back(other.siteDir);
    }
    return fenced;
}

std::optional<SitePath> openSiteTree(const Paths& paths, const SiteRow& row, const std::vector<std::string>& fenced)
{
    const auto root = checkedSiteRoot(paths, row);
    if (!root)
        return std::nullopt;
    // A site at a domain's root fences the others of the domain, which come and go: opened anew.
    const bool keepable = !protocol::trim(row.siteDir).empty();
    if (keepable)
        if (auto tree = openTrees().find(*root))
            return tree;
    auto tree = SitePath::open(paths.webRoot(), *root, fenced);
    if (tree && keepable)
        openTrees().keep(*root, *tree);
    return tree;
}

std::optional<SitePath> openSiteTree(Database& db, const Paths& paths, const SiteRow& row, bool wholeDomain)
{
    return openSiteTree(paths, row, fencedSites(db, row, wholeDomain));
}

} // namespace server

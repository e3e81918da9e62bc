// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace server {

/// The sites of one domain, and which of them a request's path belongs to. The web listener and the
/// log import both ask it, so a request counts for the same site either way.
class DomainSites {
public:
    /// Where a request's path leads: the site directory (upper case, "" for the site at the
    /// domain's root) and the path inside that site, percent-decoded, "" or beginning with "/".
    struct Match {
        std::string siteDir;
        std::string rest;
    };

    /// Adds a site; a blank directory is the site at the domain's root.
    void add(std::string_view siteDir);
    bool empty() const { return !m_hasRoot && m_dirs.empty(); }

    /// The first path component names the site directory, without regard to case; a path that
    /// names none belongs to the root site, if there is one. An absolute URL counts by its path,
    /// the query is dropped. Nothing when no site serves it, the path does not decode or it lies
    /// in the domain's reserved folder.
    std::optional<Match> siteFor(std::string_view target) const;

    /// The path inside the domain's reserved folder (the server's own TEMPLATE, any case, which
    /// holds the mail icon of template pages and belongs to no site) when target asks for
    /// something there: percent-decoded, "" or beginning with "/".
    static std::optional<std::string> reservedPath(std::string_view target);

private:
    std::set<std::string, std::less<>> m_dirs; ///< upper case
    bool m_hasRoot = false;
};

/// Decodes %XX escapes; nothing for a broken escape or a NUL.
std::optional<std::string> percentDecoded(std::string_view text);

/// True for a site's path that asks for a directory or its index page (the hits that count when
/// only default pages count).
bool isDefaultPage(std::string_view rest);

/// True for a site's path below a folder named PROTECT (any case, at any depth): a protected
/// file, which costs the protected-file charges on top.
bool isProtectedPath(std::string_view rest);

} // namespace server

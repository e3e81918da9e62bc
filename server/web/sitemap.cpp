// SPDX-License-Identifier: MIT
#include "sitemap.h"

#include "server/sites/access.h"
#include "server/sites/names.h"
#include "server/sites/templateicon.h"
#include "server/sites/tree.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"

namespace web {

namespace {

using server::Database;
using server::SiteRow;

// Builds the entry for one site row. The checks run in order and the first that fails sets the
// state and returns, so an entry that isn't Open has a null tree and no passwords. Key and realm
// are set before them, because the caller files every site by its key whatever its state.
ServedSite servedSite(Database& db, const server::Paths& paths, const SiteRow& row, const protocol::WebConfig& config,
                      const std::optional<server::Caller>& owner)
{
    ServedSite s;
    // Both parts are trimmed and put in one case because the maps compare exactly: " Example.COM "
    // with "shop" is filed under "example.com" and "SHOP".
    s.key = {protocol::toLower(protocol::trim(row.domain)), protocol::toUpper(protocol::trim(row.siteDir))};
    s.realm = server::sitenames::hostName(s.key.domain, s.key.siteDir);
    if (!row.pageActive) {
        s.state = ServedSite::State::Inactive;
        return s;
    }
    // A site whose owner isn't found is treated like one whose owner may not use sites.
    if (row.lostAccess || !owner || !server::mayUseSites(*owner, config)) {
        s.state = ServedSite::State::LostAccess;
        return s;
    }
    auto tree = server::openSiteTree(db, paths, row, false);
    if (!tree) {
        s.state = ServedSite::State::Missing;
        return s;
    }
    s.tree = std::make_shared<const server::SitePath>(std::move(*tree));
    auto st = db.prepare("SELECT name, password FROM passwords WHERE user_id = ?1");
    st.bind(1, row.userId);
    while (st.step()) {
        // Names that differ only in case or outer blanks become one key, and emplace keeps the
        // first row read. Blank names are skipped.
        const std::string name = protocol::toUpper(protocol::trim(st.text(0)));
        if (!name.empty())
            s.passwords.emplace(name, protocol::toUpper(protocol::trim(st.text(1))));
    }
    return s;
}

} // namespace

// The caller passes the directory in upper case, as the keys are. The pointer is into byDir and
// lasts only as long as the map that holds it.
const ServedSite* ServedDomain::site(std::string_view siteDir) const
{
    const auto it = byDir.find(siteDir);
    return it == byDir.end() ? nullptr : &it->second;
}

// Fills a map that no other thread can see yet and returns it as const, so requests can read it
// without a lock. The configuration is read first, since the default domain and each site's access
// check need it.
std::shared_ptr<const SiteMap> SiteMap::load(server::Application& app)
{
    auto map = std::make_shared<SiteMap>();
    app.withDatabase([&](Database& db) {
        map->m_config = server::loadConfig(db);
        map->m_protectedCharges = server::ProtectedFiles::load(db);
        map->m_defaultDomain = protocol::toLower(protocol::trim(map->m_config.get(protocol::WebConfig::DefaultSite)));
        // Creates the default domain even if it has no sites, so that the last fallback of
        // domainFor finds an entry.
        map->m_domains[map->m_defaultDomain].name = map->m_defaultDomain;
        auto hosts = db.prepare("SELECT ip, domain FROM hosts ORDER BY position");
        while (hosts.step()) {
            const std::string ip = protocol::toLower(protocol::trim(hosts.text(0)));
            const std::string domain = protocol::toLower(protocol::trim(hosts.text(1)));
            if (domain.empty())
                continue;
            map->m_domains[domain].name = domain;
            // With two hosts on one IP number, the lower position wins, as emplace leaves an
            // existing key alone.
            if (!ip.empty())
                map->m_domainByIp.emplace(ip, domain);
        }
        server::AccountStore accounts(db);
        for (const SiteRow& row : server::SiteStore(db).all()) {
            ServedSite site = servedSite(db, app.paths(), row, map->m_config, accounts.find(row.userId));
            ServedDomain& domain = map->m_domains[site.key.domain];
            domain.name = site.key.domain;
            domain.sites.add(site.key.siteDir);
            // The key is copied before the site is moved from, because a pair initialises first
            // before second.
            domain.byDir.emplace(site.key.siteDir, std::move(site));
        }
        // Template pages of every site link to the mail icon at the domain's reserved folder, so
        // each domain gets it, whether or not anyone listed the templates there.
        for (auto& [name, domain] : map->m_domains) {
            ServedSite& reserved = domain.reserved;
            reserved.key = {name, std::string(server::templateDir)};
            reserved.realm = server::sitenames::hostName(name, server::templateDir);
            // Stays Missing, with a null tree, unless the folder is opened below.
            reserved.state = ServedSite::State::Missing;
            if (!server::sitenames::validDomain(name))
                continue;
            // A data directory the server may not write to keeps what is there.
            server::installTemplateIcon(app.paths(), name, &app.siteUsage());
            if (auto tree = server::SitePath::open(app.paths().webRoot(), app.paths().webRoot() / name / std::string(server::templateDir))) {
                reserved.tree = std::make_shared<const server::SitePath>(std::move(*tree));
                reserved.state = ServedSite::State::Open;
            }
        }
        return 0;
    });
    return map;
}

const ServedDomain* SiteMap::domainFor(std::string_view hostHeader, std::string_view localAddress) const
{
    const std::string host = hostOfHeader(hostHeader);
    // A blank default domain is stored under "", so an empty host must not match here; it goes on
    // to the address lookup.
    if (const auto it = m_domains.find(host); it != m_domains.end() && !host.empty())
        return &it->second;
    // "<domain>.localhost" reaches this machine in any browser without a name server; the
    // embedded host opens its sites so.
    constexpr std::string_view loopbackName = ".localhost";
    // "shop.example.localhost" has 22 characters; dropping the last 10 looks up "shop.example".
    if (host.size() > loopbackName.size() && host.ends_with(loopbackName))
        if (const auto it = m_domains.find(host.substr(0, host.size() - loopbackName.size())); it != m_domains.end())
            return &it->second;
    // The host is tried before the local address, so an IP number the visitor typed outranks the
    // one the connection reached.
    for (const std::string& ip : {host, protocol::toLower(localAddress)}) {
        if (const auto byIp = m_domainByIp.find(ip); byIp != m_domainByIp.end())
            if (const auto it = m_domains.find(byIp->second); it != m_domains.end())
                return &it->second;
    }
    const auto it = m_domains.find(m_defaultDomain);
    return it == m_domains.end() ? nullptr : &it->second;
}

std::string hostOfHeader(std::string_view h)
{
    h = h.substr(0, h.find_first_of(" \t"));
    // "[::1]:8080" has its closing bracket at 4, so three characters from 1 give "::1". Without a
    // closing bracket, all after the opening one is kept.
    if (!h.empty() && h.front() == '[') {
        const auto close = h.find(']');
        return protocol::toLower(h.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    // More than one colon is an IPv6 address without brackets, which carries no port.
    if (const auto colon = h.find(':'); colon != std::string_view::npos && h.find(':', colon + 1) == std::string_view::npos)
        h = h.substr(0, colon);
    // Runs after the port is cut, so "example.com.:80" also ends as "example.com". One dot is
    // removed at most.
    if (!h.empty() && h.back() == '.')
        h.remove_suffix(1);
    return protocol::toLower(h);
}

} // namespace web

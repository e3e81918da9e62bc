// SPDX-License-Identifier: MIT
#pragma once

#include "server/requests/application.h"
#include "server/sites/path.h"
#include "server/stats/domainsites.h"
#include "server/stats/statistics.h"
#include "server/store/settings.h"

#include "protocol/webconfig.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace web {

/// One site as the web listener serves it.
struct ServedSite {
    /// Whether the site's pages may be served, from the site record's flags.
    enum class State { Open, Inactive, LostAccess, Missing };

    server::StatSite key; ///< domain (lower case) and directory (upper case, "" at the domain's root)
    std::string realm;    ///< the site's name: domain "/" directory
    State state = State::Open;
    std::shared_ptr<const server::SitePath> tree; ///< null unless Open
    /// The protected names of the PROTECT directory (upper case) with their passwords (upper case).
    std::map<std::string, std::string, std::less<>> passwords;
};

/// The sites of one domain.
struct ServedDomain {
    std::string name; ///< lower case
    server::DomainSites sites;
    std::map<std::string, ServedSite, std::less<>> byDir; ///< by upper-case directory
    /// The domain's reserved folder (TEMPLATE, the mail icon's), served for every site of it and
    /// counted for none; its tree is null when the folder cannot be had.
    ServedSite reserved;

    const ServedSite* site(std::string_view siteDir) const;
};

/// What the web listener knows of the store: the configuration, the domains and their sites, read
/// in one go and replaced as a whole, so that a request never waits for the store.
class SiteMap {
public:
    /// Reads everything from the application's store.
    static std::shared_ptr<const SiteMap> load(server::Application& app);

    /// The domain a request is for: the Host header's name when a domain of that name is known, else
    /// the domain of the multi-homing host whose IP number is the Host header's or the address the
    /// request came in on, else the default site. "<domain>.localhost" names the domain too.
    const ServedDomain* domainFor(std::string_view hostHeader, std::string_view localAddress) const;

    const protocol::WebConfig& config() const { return m_config; }
    /// What protected files cost on top.
    const server::ProtectedFiles& protectedCharges() const { return m_protectedCharges; }

private:
    protocol::WebConfig m_config;
    server::ProtectedFiles m_protectedCharges;
    std::map<std::string, ServedDomain, std::less<>> m_domains;     ///< by lower-case name
    std::map<std::string, std::string, std::less<>> m_domainByIp;  ///< IP number -> domain
    std::string m_defaultDomain;
};

/// The host name of a Host header value: lower case, without the port and IPv6 brackets.
std::string hostOfHeader(std::string_view hostHeader);

} // namespace web

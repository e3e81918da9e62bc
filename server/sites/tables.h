// SPDX-License-Identifier: MIT
#pragma once

#include "server/store/caller.h"
#include "server/store/database.h"

#include "protocol/webconfig.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The multi-homing hosts and the user directories, and what the server decides by them: the
/// domains a site may be placed at and the directory names kept for holders of a list key.
namespace server::sitetables {

struct HostRow {
    std::string ip;     ///< as sent, surrounding blanks removed
    std::string domain; ///< lower case; may be blank
};

struct UserDirRow {
    std::string dirName; ///< upper case, a DOS name
    std::string listKey; ///< upper case; blank: everyone
    std::string site;    ///< lower case, a domain sites may be placed at
};

/// An IPv4 or IPv6 number in its written form.
bool validIpNumber(std::string_view ip);

std::vector<HostRow> loadHosts(Database& db);
std::vector<UserDirRow> loadUserDirs(Database& db);

/// Replaces the host table with the rows of a TAB list (two fields a row). A row left blank is
/// dropped; any other bad row refuses the whole list. "" when stored, else the reason.
std::string storeHosts(Database& db, std::string_view list);
/// The same for the user directories (three fields a row); each site must be one of siteDomains().
std::string storeUserDirs(Database& db, const protocol::WebConfig& config, std::string_view list);

/// The domains a site may be placed at: the default site, then the hosts' domains, lower case.
std::vector<std::string> siteDomains(Database& db, const protocol::WebConfig& config);

/// The address a domain's sites are reached at on the web, when the sysop has set one
/// ("http://www.example.org:8080"): each domain of siteDomains() that has one, with it.
std::vector<std::pair<std::string, std::string>> siteAddresses(Database& db, const protocol::WebConfig& config);
/// Sets (or, with an empty address, clears) a domain's address: an http:// or https:// address
/// without blanks or control characters, for one of siteDomains(). "" when stored, else the reason.
std::string setSiteAddress(Database& db, const protocol::WebConfig& config, std::string_view domain,
                           std::string_view address);

/// Why an account may not have its site at a directory of a domain, "" when it may: the domain
/// must be one of siteDomains(), and a user directory of that name on that domain (while user
/// directories are enabled) is kept for holders of its list key.
std::string placementRefusal(Database& db, const protocol::WebConfig& config, const Caller& account,
                             std::string_view domain, std::string_view dir);

} // namespace server::sitetables

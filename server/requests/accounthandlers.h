// SPDX-License-Identifier: MIT
#pragma once

#include "context.h"

#include <string>

/// Requests on accounts, site records, the configuration, the tables and per-user items.
/// Each returns the reply bytes; "" is the failure form.
namespace server::handlers {

std::string webAccessRead(RequestContext& ctx);
std::string webAccessWrite(RequestContext& ctx);
/// "ul" items (WEB_LOCALCNF, HISTORY): the same text reads and stores them.
std::string userItemRead(RequestContext& ctx);
std::string userItemWrite(RequestContext& ctx);
/// HISTORY_ADD: the lines sent go after the stored history; the oldest lines give way when the
/// whole would pass the history's size limit.
std::string historyAdd(RequestContext& ctx);
std::string passwordRead(RequestContext& ctx);
std::string passwordWrite(RequestContext& ctx);
std::string webConfigRead(RequestContext& ctx);
std::string webConfigWrite(RequestContext& ctx);
std::string hostsRead(RequestContext& ctx);
std::string hostsWrite(RequestContext& ctx);
/// SITEURLS: the web address each domain's sites are reached at, where the sysop set one, as a
/// TAB list of domain and address; open to every caller, as the addresses are public.
std::string siteAddressesRead(RequestContext& ctx);
std::string userDirsRead(RequestContext& ctx);
std::string userDirsWrite(RequestContext& ctx);
std::string userListRead(RequestContext& ctx);
std::string sysUserRead(RequestContext& ctx);
std::string sysUserWrite(RequestContext& ctx);
std::string userDelete(RequestContext& ctx);
std::string nextUser(RequestContext& ctx);
std::string prevUser(RequestContext& ctx);
std::string domainSitesRead(RequestContext& ctx);

} // namespace server::handlers

// SPDX-License-Identifier: MIT
#include "accounthandlers.h"

#include "replies.h"
#include "server/sites/tables.h"
#include "server/store/config.h"

#include "protocol/tablist.h"

// The multi-homing hosts and the user directories: sysop-only TAB lists, kept in the order sent.
// A refused list is answered with the reason and leaves the table as it was.
namespace server::handlers {

namespace {

std::string answer(const std::string& refusal) { return refusal.empty() ? std::string(reply::Ok) : refusal; }

} // namespace

std::string hostsRead(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    std::vector<std::string> fields;
    for (const auto& h : sitetables::loadHosts(ctx.db)) {
        fields.push_back(h.ip);
        fields.push_back(h.domain);
    }
    return protocol::joinTabs(fields);
}

std::string siteAddressesRead(RequestContext& ctx)
{
    std::vector<std::string> fields;
    for (const auto& [domain, address] : sitetables::siteAddresses(ctx.db, loadConfig(ctx.db))) {
        fields.push_back(domain);
        fields.push_back(address);
    }
    return protocol::joinTabs(fields);
}

std::string hostsWrite(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    return answer(sitetables::storeHosts(ctx.db, ctx.payload));
}

std::string userDirsRead(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    std::vector<std::string> fields;
    for (const auto& d : sitetables::loadUserDirs(ctx.db)) {
        fields.push_back(d.dirName);
        fields.push_back(d.listKey);
        fields.push_back(d.site);
    }
    return protocol::joinTabs(fields);
}

std::string userDirsWrite(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    return answer(sitetables::storeUserDirs(ctx.db, loadConfig(ctx.db), ctx.payload));
}

} // namespace server::handlers

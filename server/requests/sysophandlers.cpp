// SPDX-License-Identifier: MIT
#include "accounthandlers.h"

#include "protocol/asciicase.h"

#include "configfields.h"
#include "replies.h"
#include "sysopsites.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include "protocol/tablist.h"
#include "protocol/usersite.h"


// The sysop's requests: the configuration, the user list and any user's site. Everyone else gets "".
namespace server::handlers {

namespace {

using protocol::UserSite;
using protocol::WebConfig;

// Answers requests by testing ctx.caller.sysop, then reading or writing through the stores and
// returning one string. Lists go out as TAB-joined fields, records through toString, and a
// successful write as reply::Ok. The configuration and site writes parse ctx.payload into a record
// before anything is stored; site work is left to sysopsites, which relies on the test made here.
// An empty string can mean a missing right, an unknown user or an empty list.
constexpr int UserListPage = 20;

// The statement must use ?1 for the trimmed argument and give the User-ID in its first column; no
// row gives "".
std::string oneUserId(std::string_view sql, RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    auto st = ctx.db.prepare(sql);
    st.bind(1, protocol::trim(ctx.request.argument));
    return st.step() ? st.text(0) : std::string();
}

} // namespace

std::string webConfigRead(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    return loadConfig(ctx.db).toString();
}

// A payload that assign rejects is answered with "", so only a refusal by configRefusal tells the
// caller what was wrong.
std::string webConfigWrite(RequestContext& ctx)
{
    WebConfig config;
    if (!ctx.caller.sysop || !config.assign(ctx.payload))
        return {};
    // Refused whole, with the field and why, by the rules of `config set`.
    if (std::string why = configRefusal(config); !why.empty())
        return why;
    storeConfig(ctx.db, config);
    return std::string(reply::Ok);
}

std::string userListRead(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    // The first key (ten characters of code 1) sorts before every User-ID.
    auto st = ctx.db.prepare("SELECT a.user_id, coalesce(s.site_dir, '') FROM accounts a "
                             "LEFT JOIN sites s ON s.user_id = a.user_id "
                             "WHERE a.user_id > ?1 ORDER BY a.user_id LIMIT ?2");
    // Only the right side is trimmed, so leading characters of the key still count. The comparison
    // is strict: sending the last User-ID of one page gives the next page without repeating it.
    st.bind(1, protocol::trimRight(ctx.request.argument)).bind(2, UserListPage);
    std::vector<std::string> fields;
    while (st.step()) {
        fields.push_back(st.text(0));
        fields.push_back(st.text(1));
    }
    return protocol::joinTabs(fields);
}

std::string nextUser(RequestContext& ctx)
{
    return oneUserId("SELECT user_id FROM accounts WHERE user_id > ?1 ORDER BY user_id LIMIT 1", ctx);
}

std::string prevUser(RequestContext& ctx)
{
    // DESC makes LIMIT 1 pick the nearest neighbour: with users A, B and C and the argument C it
    // gives B, where ascending order would give A.
    return oneUserId("SELECT user_id FROM accounts WHERE user_id < ?1 ORDER BY user_id DESC LIMIT 1", ctx);
}

std::string domainSitesRead(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    // Both sides are lowered, so the spelling of a stored domain does not matter.
    const std::string domain = protocol::toLower(protocol::trim(ctx.request.argument));
    std::vector<std::string> users;
    for (const SiteRow& row : SiteStore(ctx.db).all())
        if (protocol::toLower(row.domain) == domain)
            users.push_back(row.userId);
    return protocol::joinTabs(users);
}

std::string sysUserRead(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    const auto site = sysopsites::read(ctx, ctx.request.argument);
    return site ? site->toString() : std::string();
}

std::string sysUserWrite(RequestContext& ctx)
{
    UserSite sent;
    if (!ctx.caller.sysop || !sent.assign(ctx.payload))
        return {};
    const std::string why = sysopsites::write(ctx, sent);
    if (why.empty())
        return std::string(reply::Ok);
    // The reason only to a caller that asks for it; to the others a refusal is "".
    return ctx.request.option("r") == "t" ? why : std::string();
}

std::string userDelete(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    return sysopsites::remove(ctx, protocol::CleanReply(ctx.payload)) ? std::string(reply::Ok) : std::string();
}

} // namespace server::handlers

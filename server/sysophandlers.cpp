// SPDX-License-Identifier: MIT
#include "accounthandlers.h"

#include "protocol/asciicase.h"

#include "accountstore.h"
#include "configstore.h"
#include "replies.h"
#include "siteaccess.h"
#include "sitedirs.h"
#include "sitenames.h"
#include "sitestore.h"

#include "protocol/tablist.h"
#include "protocol/usersite.h"

#include <filesystem>

// The sysop's requests: the configuration, the user list and any user's site. Everyone else gets "".
namespace server::handlers {

namespace {

using protocol::UserSite;
using protocol::WebConfig;

// Each request here returns an empty string unless the caller is the sysop. The read requests turn
// the configuration, a page of accounts or one user's site into the protocol's text, and the write
// requests parse the payload first and store nothing when it does not parse. Saving a user's site
// touches both the disk and the store: the directory moves first, the row follows, and the move is
// undone when the row cannot be put. Deleting goes the other way, rows first and files after.
// Whatever moves or removes a site tree also drops the cached usage figures.
constexpr int UserListPage = 20;

std::string text(const UserSite& site, protocol::TextField f) { return protocol::trim(site.get(f)); }

// The SQL must take one key as ?1 and yield the User-ID in its first column. No matching row gives
// the same empty reply as a refused caller, so stepping past either end of the list ends in "".
std::string oneUserId(std::string_view sql, RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    auto st = ctx.db.prepare(sql);
    st.bind(1, protocol::trim(ctx.request.argument));
    return st.step() ? st.text(0) : std::string();
}

// The stored subdirectory right follows the sysop's box only when he changed what the record showed,
// so that a right that comes from the key is not copied into the site's own flag.
bool storedSubdirFlag(bool sent, const Caller& target, const WebConfig& config, const std::optional<SiteRow>& before)
{
    // Worked out from the site as it was before this save, since that is the state the sysop's
    // form displayed.
    const bool shown = mayCreateSubdirs(target, config, before);
    if (sent != shown)
        return sent;
    // An untouched box keeps the old flag. If the key grants the right while the flag is off, the
    // box shows and sends true, and false stays stored; a user without a site gets false.
    return before && before->canCreateSubdirs;
}

} // namespace

std::string webConfigRead(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    return loadConfig(ctx.db).toString();
}

std::string webConfigWrite(RequestContext& ctx)
{
    WebConfig config;
    // assign fills config from the payload; when it fails, the stored configuration is left as it
    // was.
    if (!ctx.caller.sysop || !config.assign(ctx.payload))
        return {};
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
    // The argument is the last User-ID the client already has, and the strict > leaves it out.
    // Paging by key instead of by offset means accounts added or removed between two requests
    // shift no later page.
    st.bind(1, protocol::trimRight(ctx.request.argument)).bind(2, UserListPage);
    std::vector<std::string> fields;
    // Two fields per account, so a full page of 20 accounts is 40 fields. The left join keeps
    // accounts without a site, with an empty directory.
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
    // Descending order makes the first row the nearest User-ID below the given one.
    return oneUserId("SELECT user_id FROM accounts WHERE user_id < ?1 ORDER BY user_id DESC LIMIT 1", ctx);
}

std::string sysUserRead(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    // The user has to have an account but not a site: the site lookup may come back empty and is
    // handed on that way.
    const auto target = AccountStore(ctx.db).find(protocol::trim(ctx.request.argument));
    if (!target)
        return {};
    return userSiteRecord(*target, SiteStore(ctx.db).find(target->userId), loadConfig(ctx.db), ctx.paths, ctx.now)
        .toString();
}

std::string sysUserWrite(RequestContext& ctx)
{
    UserSite sent;
    if (!ctx.caller.sysop || !sent.assign(ctx.payload))
        return {};
    // A site is saved only for an existing account, and the account's own spelling of the User-ID
    // is used from here on.
    const auto target = AccountStore(ctx.db).find(text(sent, UserSite::UserId));
    if (!target)
        return {};
    const WebConfig config = loadConfig(ctx.db);
    SiteStore sites(ctx.db);
    const auto before = sites.find(target->userId);

    std::string domain = protocol::toLower(text(sent, UserSite::SiteDomain));
    if (domain.empty())
        domain = protocol::toLower(protocol::trim(config.get(WebConfig::DefaultSite)));
    const std::string dir = protocol::toUpper(text(sent, UserSite::SiteDir));
    const std::int64_t limit = sent.get(UserSite::SpaceLimit);
    if (!sitenames::validDomain(domain) || limit < 0)
        return {};
    // A new site, another directory or another domain means the tree has to move. The stored
    // domain is lowercased before comparing, so a difference in case alone moves nothing.
    const bool relocate = !before || before->siteDir != dir || protocol::toLower(before->domain) != domain;
    if (relocate && checkSiteDir(ctx.db, ctx.paths, config, domain, dir) != DirCheck::Ok)
        return {};

    const std::uint16_t today = dosToday(ctx.now);
    SiteRow row;
    // Starting from the stored row keeps what the form does not set, such as the creation date.
    if (before) {
        row = *before;
    } else {
        row.userId = target->userId;
        row.createdDate = today;
    }
    row.siteDir = dir;
    row.domain = domain;
    row.title = text(sent, UserSite::Title);
    row.description = text(sent, UserSite::Description);
    row.email = protocol::toLower(text(sent, UserSite::Email));
    row.spaceLimit = limit;
    row.inDirectory = sent.get(UserSite::InDirectoryFlag) != 0;
    row.inUserlist = sent.get(UserSite::InUserlistFlag) != 0;
    row.allowEmail = sent.get(UserSite::AllowEmailFlag) != 0;
    row.canCreateSubdirs = storedSubdirFlag(sent.get(UserSite::CanCreateSubdirs) != 0, *target, config, before);
    const bool active = sent.get(UserSite::PageActive) != 0;
    if (active) {
        row.disabledDate = 0;
        // Only the change from active to inactive sets the date. Saving an already disabled site
        // again keeps its first disabled date.
        row.daysToExpiry = 0;
    } else if (!before || row.pageActive) {
        row.disabledDate = today; // a new site saved inactive is disabled from today too
    }
    // Set after the branch above, which still needs the old value of row.pageActive.
    row.pageActive = active;
    row.field2 = sent.get(UserSite::Field2);
    row.field279 = sent.get(UserSite::Field279);
    row.field311 = sent.get(UserSite::Field311);

    namespace fs = std::filesystem;
    // Built from the row after its new directory and domain are in place, so this is the
    // destination; the old root comes from the untouched copy in before.
    const fs::path to = siteRoot(ctx.paths, row);
    std::optional<fs::path> from;
    if (relocate) {
        if (before)
            from = checkedSiteRoot(ctx.paths, *before);
        // Sites move in and out of the trees of sites at a domain's root.
        ctx.usage.forgetAll();
        // The disk goes first: when the move fails the request ends here and the row still names
        // the old place. An empty source path stands for a site with no earlier tree to bring
        // along.
        if (!moveSiteTree(from ? *from : fs::path(), to))
            return {};
    }
    try {
        sites.put(row);
    } catch (...) {
        // Errors of the undo go into ec and are dropped, so the caller sees the exception from
        // put. For a new site, remove takes away the directory only if it is empty.
        std::error_code ec;
        if (relocate && from)
            fs::rename(to, *from, ec);
        else if (relocate)
            fs::remove(to, ec);
        throw;
    }
    return std::string(reply::Ok);
}

std::string userDelete(RequestContext& ctx)
{
    if (!ctx.caller.sysop)
        return {};
    const std::string userId = protocol::trim(protocol::CleanReply(ctx.payload));
    SiteStore sites(ctx.db);
    const auto row = sites.find(userId);
    if (!row)
        return {};
    // The site and the page password go together or not at all. The row was copied out beforehand,
    // because its path is still needed below.
    ctx.db.transaction([&] {
        sites.remove(row->userId);
        ctx.db.prepare("DELETE FROM passwords WHERE user_id = ?1").bind(1, row->userId).run();
    });
    // Runs after the commit, so a failed transaction leaves the files untouched.
    removeSiteTree(ctx.db, ctx.paths, *row);
    ctx.usage.forgetAll();
    return std::string(reply::Ok);
}

} // namespace server::handlers

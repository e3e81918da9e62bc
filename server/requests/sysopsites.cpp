// SPDX-License-Identifier: MIT
#include "sysopsites.h"

#include "protocol/asciicase.h"

#include "server/sites/access.h"
#include "server/sites/dirs.h"
#include "server/sites/names.h"
#include "server/sites/tables.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/settings.h"
#include "server/store/sites.h"

#include "protocol/tablist.h"

#include <filesystem>

namespace server::sysopsites {

namespace {

using protocol::UserSite;
using protocol::WebConfig;

// Keeps a site's table row and its directory tree in step. write finds the account, settles
// domain, directory and limit, checks the placement if the site is new or moves, then moves the
// tree and stores the row last, so that a failed store can still be answered by moving the tree
// back. remove works in the other order: the rows go in one transaction, then the files. Both have
// ctx.usage forget its figures when a tree moves or goes.
std::string text(const UserSite& site, protocol::TextField f) { return protocol::trim(site.get(f)); }

// The stored subdirectory right follows the sysop's box only when he changed what the record showed,
// so that a right that comes from the key is not copied into the site's own flag.
bool storedSubdirFlag(bool sent, const Caller& target, const WebConfig& config, const std::optional<SiteRow>& before)
{
    // With a stored flag of false and a right from the key, shown is true. Sent back as true, the
    // box leaves the stored false alone; sent as false, it differs and is stored.
    const bool shown = mayCreateSubdirs(target, config, before);
    if (sent != shown)
        return sent;
    // A user without a site has no stored flag, so an unchanged box gives false even when it was
    // shown ticked.
    return before && before->canCreateSubdirs;
}

std::string dirRefusal(DirCheck check, const WebConfig& config, std::string_view domain, std::string_view dir)
{
    switch (check) {
    case DirCheck::Ok:
        return {};
    case DirCheck::BadName:
        return "'" + std::string(dir) + "' is not a DOS directory name (1 to 8 characters, no device name)";
    case DirCheck::TooShort:
        return "directory names need at least " + std::to_string(config.get(WebConfig::MinDirChars)) + " characters";
    // Leaves the switch for the last return, whose message also answers a value outside the cases
    // above.
    case DirCheck::InUse:
        break;
    }
    return std::string(dir) + " is in use on " + std::string(domain);
}

// Why the site may not go to this domain and directory, "" when it may.
std::string placementRefusal(RequestContext& ctx, const WebConfig& config, const Caller& target,
                             const std::string& domain, const std::string& dir)
{
    // The first check that fails gives the reason, so the directory is looked at only for a domain
    // that has passed.
    if (!sitenames::validDomain(domain))
        return "'" + domain + "' is not a domain name";
    if (auto why = sitetables::placementRefusal(ctx.db, config, target, domain, dir); !why.empty())
        return why;
    return dirRefusal(checkSiteDir(ctx.db, ctx.paths, config, domain, dir), config, domain, dir);
}

} // namespace

std::optional<UserSite> read(RequestContext& ctx, std::string_view userId)
{
    const auto target = AccountStore(ctx.db).find(protocol::trim(userId));
    if (!target)
        return std::nullopt;
    return userSiteRecord(*target, SiteStore(ctx.db).find(target->userId), loadConfig(ctx.db),
                          ProtectedFiles::load(ctx.db), ctx.paths, ctx.now);
}

std::string write(RequestContext& ctx, const UserSite& sent)
{
    const auto target = AccountStore(ctx.db).find(text(sent, UserSite::UserId));
    if (!target)
        return "no user " + text(sent, UserSite::UserId);
    const WebConfig config = loadConfig(ctx.db);
    SiteStore sites(ctx.db);
    const auto before = sites.find(target->userId);

    std::string domain = protocol::toLower(text(sent, UserSite::SiteDomain));
    // An empty domain means the configured default site, lowered like a typed one so that the
    // comparison below treats both alike.
    if (domain.empty())
        domain = protocol::toLower(protocol::trim(config.get(WebConfig::DefaultSite)));
    const std::string dir = protocol::toUpper(text(sent, UserSite::SiteDir));
    const std::int64_t limit = sent.get(UserSite::SpaceLimit);
    if (limit < 0)
        return "a space limit is 0 (unlimited) or more bytes";
    // The stored domain is lowered first, so a difference in case alone moves nothing. An unmoved
    // site skips the placement checks: its title or limit can still be changed where its domain or
    // directory would now be refused.
    const bool relocate = !before || before->siteDir != dir || protocol::toLower(before->domain) != domain;
    if (relocate)
        if (auto why = placementRefusal(ctx, config, *target, domain, dir); !why.empty())
            return why;

    const std::uint16_t today = dosToday(ctx.now);
    SiteRow row;
    if (before) {
        // Starting from the old row keeps the fields that are not set below, such as createdDate.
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
        row.daysToExpiry = 0;
    } else if (!before || row.pageActive) {
        // A site that was already inactive keeps its earlier date, so saving it again does not
        // restart the count.
        row.disabledDate = today; // a new site saved inactive is disabled from today too
    }
    row.pageActive = active;
    row.field2 = sent.get(UserSite::Field2);
    row.field279 = sent.get(UserSite::Field279);
    row.field311 = sent.get(UserSite::Field311);

    namespace fs = std::filesystem;
    // Built from the new row, so siteDir and domain must be set before this.
    const fs::path to = siteRoot(ctx.paths, row);
    std::optional<fs::path> from;
    if (relocate) {
        if (before)
            from = checkedSiteRoot(ctx.paths, *before);
        // Sites move in and out of the trees of sites at a domain's root.
        ctx.usage.forgetAll();
        // An empty source path stands for a site that had no tree. The row is not stored yet, so a
        // failure here leaves the table unchanged.
        if (!moveSiteTree(from ? *from : fs::path(), to))
            return "the directory " + to.string() + " could not be made";
    }
    try {
        sites.put(row);
    } catch (...) {
        // Errors of the undo go into ec and are dropped, so that the exception from put is the one
        // that reaches the caller. A new site's directory is taken away with fs::remove, which
        // deletes it only when empty.
        std::error_code ec;
        if (relocate && from)
            fs::rename(to, *from, ec);
        else if (relocate)
            fs::remove(to, ec);
        throw;
    }
    return {};
}

bool remove(RequestContext& ctx, std::string_view userId)
{
    SiteStore sites(ctx.db);
    const auto row = sites.find(protocol::trim(userId));
    if (!row)
        return false;
    // Both deletions succeed or fail together, so no password rows outlive the site's row.
    ctx.db.transaction([&] {
        sites.remove(row->userId);
        ctx.db.prepare("DELETE FROM passwords WHERE user_id = ?1").bind(1, row->userId).run();
    });
    // The row read earlier still tells where the tree lies, although the table no longer has it.
    removeSiteTree(ctx.db, ctx.paths, *row);
    ctx.usage.forgetAll();
    return true;
}

} // namespace server::sysopsites

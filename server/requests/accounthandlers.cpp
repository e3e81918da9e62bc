// SPDX-License-Identifier: MIT
#include "accounthandlers.h"

#include "protocol/asciicase.h"

#include "replies.h"
#include "server/sites/access.h"
#include "server/sites/dirs.h"
#include "server/sites/dosname.h"
#include "server/sites/names.h"
#include "server/sites/tables.h"
#include "server/store/config.h"
#include "server/store/settings.h"
#include "server/store/sites.h"

#include "protocol/localconfig.h"
#include "protocol/passwordrecord.h"
#include "protocol/tablist.h"
#include "protocol/usersite.h"

#include <filesystem>

namespace server::handlers {

namespace {

using protocol::UserSite;
using protocol::WebConfig;

// Serves the requests a user makes on their own account: the site's record, the stored items, the
// history and the passwords of protected files. The handlers take the user from ctx.caller and not
// from the payload, and check the right to use sites before they read or write anything of the
// user's. An empty reply means that the request was malformed or not allowed, or that a read found
// nothing; refusals with a reason use the texts in reply. The first write of a site record creates
// the site, and later ones update it.
constexpr std::string_view LocalConfigItem = "WEB_LOCALCNF";
constexpr std::string_view HistoryItem = "HISTORY";
// 1 MiB, the limit both for one payload and for the whole stored history.
constexpr std::size_t HistoryCap = 1024 * 1024;

std::string text(const UserSite& site, protocol::TextField f) { return protocol::trim(site.get(f)); }

std::string dirReply(DirCheck c)
{
    switch (c) {
    case DirCheck::BadName:
        return std::string(reply::BadDirName);
    case DirCheck::TooShort:
        return std::string(reply::ShortDir);
    case DirCheck::InUse:
        return std::string(reply::DirInUse);
    case DirCheck::Ok:
        break;
    }
    return {};
}

// The listing choices a user may make: each list only where it is offered.
void takeListingFlags(SiteRow& row, const UserSite& sent, const Caller& who, const WebConfig& config)
{
    // Without the key the row keeps the value it had, so a user who lost the key does not change
    // the flag by saving the record.
    if (who.holds(config.get(WebConfig::KeyYellow)))
        row.inDirectory = sent.get(UserSite::InDirectoryFlag) != 0;
    if (who.holds(config.get(WebConfig::KeyUserlist)))
        row.inUserlist = sent.get(UserSite::InUserlistFlag) != 0;
    row.allowEmail = sent.get(UserSite::AllowEmailFlag) != 0;
}

// The three texts are replaced as a whole: a field sent blank clears the stored one.
void takePageTexts(SiteRow& row, const UserSite& sent)
{
    row.title = text(sent, UserSite::Title);
    row.description = text(sent, UserSite::Description);
    row.email = protocol::toLower(text(sent, UserSite::Email));
}

// Makes the directory first and stores the row after it, so that a stored site has its directory.
// The checks before that change nothing, so a refusal leaves no trace.
std::string createOwnSite(RequestContext& ctx, const WebConfig& config, const UserSite& sent)
{
    if (!ctx.caller.holds(config.get(WebConfig::KeyCreateDir)))
        return std::string(reply::NoCreateRight);
    const std::string domain = protocol::toLower(protocol::trim(config.get(WebConfig::DefaultSite)));
    if (!sitenames::validDomain(domain))
        return std::string(reply::NoDefaultSite);
    // When users may not choose, whatever came in the record is ignored.
    const std::string dir = config.flag(WebConfig::UsersChooseDir) ? protocol::toUpper(text(sent, UserSite::SiteDir))
                                                                   : sitenames::presetDir(ctx.caller.userId);
    // A directory preset from the User-ID goes through the same checks as one the user chose.
    if (const DirCheck c = checkSiteDir(ctx.db, ctx.paths, config, domain, dir); c != DirCheck::Ok)
        return dirReply(c);
    // A user directory kept for the holders of its list key is in use for everyone else.
    if (!sitetables::placementRefusal(ctx.db, config, ctx.caller, domain, dir).empty())
        return std::string(reply::DirInUse);

    SiteRow row;
    row.userId = ctx.caller.userId;
    row.siteDir = dir;
    row.domain = domain;
    takePageTexts(row, sent);
    takeListingFlags(row, sent, ctx.caller, config);
    row.spaceLimit = newSiteSpaceLimit(ctx.caller, config);
    row.createdDate = dosToday(ctx.now);
    row.pageActive = true;

    const auto root = siteRoot(ctx.paths, row);
    std::error_code ec;
    // The call returns false without an error when the directory exists already, so that case is
    // refused as well. From here on the directory is known to be one this request made.
    if (!std::filesystem::create_directories(root, ec) || ec)
        return std::string(reply::DirNotMade);
    try {
        SiteStore(ctx.db).put(row);
    } catch (...) {
        // Takes back the directory just made, so that a second try is not refused because of it.
        // remove() deletes it only while it is empty; parent directories made along with it stay.
        std::filesystem::remove(root, ec);
        throw;
    }
    return std::string(reply::NewCreated);
}

bool mayUse(RequestContext& ctx) { return mayUseSites(ctx.caller, loadConfig(ctx.db)); }

// The caller's site when it may keep protected files.
std::optional<SiteRow> passwordSite(RequestContext& ctx)
{
    if (!mayUse(ctx))
        return std::nullopt;
    auto row = SiteStore(ctx.db).find(ctx.caller.userId);
    // A site that lost access is treated like no site, for reading the passwords as well as for
    // writing them.
    if (!row || row->lostAccess || !passwordsAllowed(*row, ProtectedFiles::load(ctx.db)))
        return std::nullopt;
    return row;
}

} // namespace

std::string webAccessRead(RequestContext& ctx)
{
    const WebConfig config = loadConfig(ctx.db);
    if (!mayUseSites(ctx.caller, config))
        return {};
    // A caller without a site passes an empty optional and still gets a record, made from the
    // caller and the configuration.
    return userSiteRecord(ctx.caller, SiteStore(ctx.db).find(ctx.caller.userId), config, ProtectedFiles::load(ctx.db),
                          ctx.paths, ctx.now)
        .toString();
}

std::string webAccessWrite(RequestContext& ctx)
{
    UserSite sent;
    if (!sent.assign(ctx.payload))
        return {};
    const WebConfig config = loadConfig(ctx.db);
    if (!mayUseSites(ctx.caller, config))
        return {};
    // The record always speaks for the caller, whatever User-ID it carries.
    auto row = SiteStore(ctx.db).find(ctx.caller.userId);
    if (!row)
        return createOwnSite(ctx, config, sent);
    // An update takes only the texts and the listing flags from the record. Directory, domain and
    // space limit stay as stored, whatever was sent.
    takePageTexts(*row, sent);
    takeListingFlags(*row, sent, ctx.caller, config);
    row->updatedDate = dosToday(ctx.now);
    SiteStore(ctx.db).put(*row);
    return std::string(reply::Ok);
}

std::string userItemRead(RequestContext& ctx)
{
    if (!mayUse(ctx))
        return {};
    auto st = ctx.db.prepare("SELECT value FROM user_items WHERE user_id = ?1 AND item = ?2");
    st.bind(1, ctx.caller.userId).bind(2, ctx.request.keyword);
    // An item that was not stored gives the same empty reply as a refusal.
    return st.step() ? st.blob(0) : std::string();
}

std::string userItemWrite(RequestContext& ctx)
{
    const std::string_view item = ctx.request.keyword;
    // The local configuration is a record of fixed size, so any other length is refused.
    if (item == LocalConfigItem && ctx.payload.size() != protocol::LocalConfig::size)
        return {};
    if (item == HistoryItem && ctx.payload.size() > HistoryCap)
        return {};
    // Only these two items can be written, so a client cannot fill the table with names of its
    // own.
    if ((item != LocalConfigItem && item != HistoryItem) || !mayUse(ctx))
        return {};
    ctx.db.prepare("INSERT INTO user_items(user_id, item, value) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(user_id, item) DO UPDATE SET value = excluded.value")
        .bind(1, ctx.caller.userId)
        .bind(2, item)
        .bindBlob(3, ctx.payload)
        .run();
    return std::string(reply::Ok);
}

std::string historyAdd(RequestContext& ctx)
{
    // An empty payload would add nothing but a separator. The limit on its size is also what the
    // trimming below relies on.
    if (ctx.payload.empty() || ctx.payload.size() > HistoryCap || !mayUse(ctx))
        return {};
    return ctx.db.transaction([&] {
        // Sessions of one user add at once: the row is made if need be and locked by a write
        // first (PostgreSQL holds its row lock to the end; SQLite has one writer anyway), so that
        // what is read here is what the others left, and no line is lost.
        ctx.db.prepare("INSERT INTO user_items(user_id, item, value) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT(user_id, item) DO NOTHING")
            .bind(1, ctx.caller.userId)
            .bind(2, HistoryItem)
            .bindBlob(3, "")
            .run();
        ctx.db.prepare("UPDATE user_items SET value = value WHERE user_id = ?1 AND item = ?2")
            .bind(1, ctx.caller.userId)
            .bind(2, HistoryItem)
            .run();
        std::string value;
        {
            // The block ends the reading statement, which is reset when it goes, before the row is
            // written again.
            auto st = ctx.db.prepare("SELECT value FROM user_items WHERE user_id = ?1 AND item = ?2");
            st.bind(1, ctx.caller.userId).bind(2, HistoryItem);
            if (st.step())
                value = st.blob(0);
            // The TAB separates entries, so the first one gets none before it.
            if (!value.empty())
                value += '\t';
        }
        value += ctx.payload;
        if (value.size() > HistoryCap) {
            // Whole lines only: the first line kept starts after a TAB.
            const std::size_t tab = value.find('\t', value.size() - HistoryCap - 1);
            // With a cap of 10 and 15 characters, the search starts at 4, so a TAB found there
            // leaves exactly 10. One is always found: a value over the cap has a stored part, and
            // the TAB before the new payload lies within range because the payload alone fits the
            // cap.
            value.erase(0, tab + 1);
        }
        ctx.db.prepare("INSERT INTO user_items(user_id, item, value) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT(user_id, item) DO UPDATE SET value = excluded.value")
            .bind(1, ctx.caller.userId)
            .bind(2, HistoryItem)
            .bindBlob(3, value)
            .run();
        return std::string(reply::Ok);
    });
}

// Positions the user left blank stay blank in the record, because the entries are set by their
// stored position and not in sequence.
std::string passwordRead(RequestContext& ctx)
{
    if (!passwordSite(ctx))
        return {};
    auto record = protocol::PasswordRecord::blank();
    record.set(protocol::PasswordRecord::Owner, ctx.caller.userId);
    auto st = ctx.db.prepare("SELECT position, name, password FROM passwords WHERE user_id = ?1 ORDER BY position");
    st.bind(1, ctx.caller.userId);
    while (st.step()) {
        const auto position = st.integer(0);
        // setEntry() is given positions from 1 to the capacity; a stored row outside that range is
        // skipped.
        if (position >= 1 && position <= static_cast<std::int64_t>(protocol::PasswordRecord::capacity))
            record.setEntry(static_cast<std::size_t>(position), {st.text(1), st.text(2)});
    }
    return record.toString();
}

// Replaces the whole list: what is not in the record sent is gone afterwards. All names are
// checked before the transaction starts, so one bad name leaves the stored list as it was.
std::string passwordWrite(RequestContext& ctx)
{
    protocol::PasswordRecord sent;
    if (!sent.assign(ctx.payload) || !passwordSite(ctx))
        return {};
    // Entries name files of the PROTECT directory itself; a path or any other name is refused
    // whole, so the stored list never holds a name the client did not mean.
    for (std::size_t i = 1; i <= protocol::PasswordRecord::capacity; ++i) {
        const std::string name = protocol::trim(sent.entry(i).name);
        if (!name.empty() && !dosname::isFileName(name))
            return std::string(reply::BadName);
    }
    ctx.db.transaction([&] {
        // Deleted and filled again in one transaction, so a failure on the way brings the old list
        // back.
        ctx.db.prepare("DELETE FROM passwords WHERE user_id = ?1").bind(1, ctx.caller.userId).run();
        auto insert = ctx.db.prepare("INSERT INTO passwords(user_id, position, name, password) VALUES (?1, ?2, ?3, ?4)");
        for (std::size_t i = 1; i <= protocol::PasswordRecord::capacity; ++i) {
            const auto e = sent.entry(i);
            // Names and passwords are stored trimmed and in upper case, so the case the user typed
            // is not kept.
            const std::string name = protocol::toUpper(protocol::trim(e.name));
            if (name.empty())
                continue;
            insert.bind(1, ctx.caller.userId)
                .bind(2, static_cast<std::int64_t>(i))
                .bind(3, name)
                .bind(4, protocol::toUpper(protocol::trim(e.password)));
            insert.run();
        }
    });
    return std::string(reply::Ok);
}

} // namespace server::handlers

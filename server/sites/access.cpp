// SPDX-License-Identifier: MIT
#include "access.h"

#include "protocol/asciicase.h"

#include "dirs.h"
#include "diskusage.h"
#include "names.h"

#include "protocol/dosdatetime.h"
#include "protocol/tablist.h"

#include <algorithm>
#include <limits>

namespace server {

namespace {

using protocol::UserSite;
using protocol::WebConfig;

// Derives an account's rights and limits from its keys, the configuration and its stored row, and
// gathers them with the state of the files on disk into one UserSite record. userSiteRecord ties
// the rest together: it fills what applies to any account first, returns early with the starting
// values when there is no row, and otherwise adds the stored fields, the measured space and the
// expiry countdown. Nothing is kept between calls, so the record shows keys and disk as they are
// at that moment. Flags are written as -1 for true and 0 for false.
constexpr std::int16_t on(bool b) { return b ? -1 : 0; }

// Clamps instead of cutting off high bits: 3221225472 bytes become 2147483647, where a plain cast
// would give a negative size.
std::int32_t toLong(std::int64_t v)
{
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Days since 1 March of year 0 in the proleptic calendar; only differences are used.
std::int64_t dayNumber(const protocol::DosDate& d)
{
    // January and February count as the end of the previous year, which puts the leap day last,
    // where it shifts no later month.
    const int y = d.month <= 2 ? d.year - 1 : d.year;
    const int era = y / 400;
    const int yoe = y - era * 400;
    // March becomes 0 and February 11.
    const int mp = (d.month + 9) % 12;
    // The fraction yields the days before each month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const int doy = (153 * mp + 2) / 5 + d.day - 1;
    // 400 years always have 146097 days. From 28 February 2024 to 1 March 2024 the result grows by
    // 2, as the leap day lies between.
    return static_cast<std::int64_t>(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

std::int16_t daysToExpiry(const SiteRow& row, bool lostAccess, const WebConfig& config, std::time_t now)
{
    const int grace = config.get(WebConfig::GraceDays);
    // A page that is off with a valid date counts down from that date, and this comes before the
    // lost-access case. With 30 days of grace it gives 20 after 10 days and 0 after 40.
    if (!row.pageActive && protocol::isValidDate(row.disabledDate)) {
        const auto elapsed = dayNumber(protocol::unpackDate(dosToday(now))) - dayNumber(protocol::unpackDate(row.disabledDate));
        // A disabled date in the future cannot give more than the full grace. The upper bound is 0
        // for a negative grace because std::clamp needs its bounds in order.
        return static_cast<std::int16_t>(std::clamp<std::int64_t>(grace - elapsed, 0, grace < 0 ? 0 : grace));
    }
    // Access is lost but no countdown runs yet, so the whole grace is still ahead.
    if (lostAccess)
        return static_cast<std::int16_t>(std::max(grace, 0));
    return row.daysToExpiry;
}

// Looks in the key set itself instead of asking holds(). A blank key counts as not held, so an
// unset "NOT" key shuts nobody out.
bool holdsRealKey(const Caller& account, std::string_view key)
{
    const std::string k = protocol::trim(protocol::toUpper(key));
    return !k.empty() && account.keys.contains(k);
}

// Filled in before the row is looked at, so an account without a site gets the charges too.
void putCharges(UserSite& r, const WebConfig& config, const ProtectedFiles& protectedFiles)
{
    r.set(UserSite::SiteCreditsPerHit, config.get(WebConfig::CreditsPerHit));
    r.set(UserSite::SiteBlockSize, config.get(WebConfig::BytesPerPacket));
    r.set(UserSite::SiteCreditsPerBlock, config.get(WebConfig::CreditsPerPacket));
    r.set(UserSite::SiteFreeHits, config.get(WebConfig::FreeHits));
    r.set(UserSite::SiteFreeBytes, config.get(WebConfig::FreeBytes));
    r.set(UserSite::ProtectedHitCredits, protectedFiles.hitCredits);
    r.set(UserSite::ProtectedByteCredits, protectedFiles.byteCredits);
}

} // namespace

std::uint16_t dosToday(std::time_t now) { return protocol::toDosStamp(now).date; }

bool mayUseSites(const Caller& account, const WebConfig& config)
{
    return account.holds(config.get(WebConfig::KeyWebmaster)) && !holdsRealKey(account, config.get(WebConfig::KeyNot));
}

std::int64_t newSiteSpaceLimit(const Caller& account, const WebConfig& config)
{
    std::int64_t limit = config.get(WebConfig::DefaultSpace);
    const std::pair<protocol::TextField, protocol::LongField> grants[] = {
        {WebConfig::SpaceKey1, WebConfig::SpaceGrant1},
        {WebConfig::SpaceKey2, WebConfig::SpaceGrant2},
        {WebConfig::SpaceKey3, WebConfig::SpaceGrant3},
    };
    for (const auto& [key, grant] : grants) {
        const std::string k = config.get(key);
        const std::int64_t bytes = config.get(grant);
        // An unused slot (blank key) or a grant of nothing grants nothing.
        if (protocol::trim(k).empty() || bytes <= 0 || !account.holds(k))
            continue;
        // A limit of 0 means unlimited and must not be replaced by a finite grant. With a default
        // of 1000000 and held grants of 500000 and 2000000 the result is 2000000, not the sum.
        if (limit > 0 && bytes > limit)
            limit = bytes;
    }
    return std::max<std::int64_t>(limit, 0);
}

bool mayCreateSubdirs(const Caller& account, const WebConfig& config, const std::optional<SiteRow>& row)
{
    return account.holds(config.get(WebConfig::KeyCreateSubdir)) || (row && row->canCreateSubdirs);
}

bool passwordsAllowed(const SiteRow& row, const ProtectedFiles& protectedFiles)
{
    return protectedFiles.allowed && row.passwordsAllowed;
}

UserSite userSiteRecord(const Caller& account, const std::optional<SiteRow>& row, const WebConfig& config,
                        const ProtectedFiles& protectedFiles, const Paths& paths, std::time_t now)
{
    UserSite r;
    // Title, Description and Email are not set again when there is no row, so they depend on being
    // cleared here.
    for (auto f : {UserSite::UserId, UserSite::SiteDir, UserSite::HostName, UserSite::SiteDomain, UserSite::Title,
                   UserSite::Description, UserSite::Email})
        r.clear(f);
    r.set(UserSite::UserId, account.userId);
    r.set(UserSite::CanCreateSubdirs, on(mayCreateSubdirs(account, config, row)));
    r.set(UserSite::UserlistOffered, on(account.holds(config.get(WebConfig::KeyUserlist))));
    r.set(UserSite::DirectoryOffered, on(account.holds(config.get(WebConfig::KeyYellow))));
    r.set(UserSite::ServiceDownFlag, 0);
    putCharges(r, config, protectedFiles);

    if (!row) {
        const std::string domain = protocol::toLower(protocol::trim(config.get(WebConfig::DefaultSite)));
        // The directory stays blank when users pick their own; otherwise it is derived from the
        // user id. The host name below is built from the same value.
        const std::string dir = config.flag(WebConfig::UsersChooseDir) ? std::string() : sitenames::presetDir(account.userId);
        r.set(UserSite::SiteExists, 0);
        r.set(UserSite::SiteDir, dir);
        r.set(UserSite::SiteDomain, domain);
        r.set(UserSite::HostName, sitenames::hostName(domain, dir));
        // What the site would start with, so that a sysop saving a new site keeps it.
        r.set(UserSite::SpaceLimit, toLong(newSiteSpaceLimit(account, config)));
        r.set(UserSite::PageActive, -1);
        return r;
    }

    // A row whose names do not pass the check yields no root, so the disk is not touched and the
    // record reports a missing directory with 0 bytes used.
    const auto root = checkedSiteRoot(paths, *row);
    std::error_code ec;
    const bool dirPresent = root && std::filesystem::is_directory(*root, ec);
    // Walks the whole tree on every call, so the cost of a record grows with the number of files
    // in the site.
    const std::int64_t used = root ? spaceInUse(*root) : 0;
    // The keys are checked afresh beside the stored flag, so a withdrawn key shows before the row
    // is updated.
    const bool lostAccess = row->lostAccess || !mayUseSites(account, config);

    r.set(UserSite::SiteExists, -1);
    r.set(UserSite::Field2, row->field2);
    r.set(UserSite::SiteDir, row->siteDir);
    r.set(UserSite::HostName, sitenames::hostName(row->domain, row->siteDir));
    r.set(UserSite::SiteDomain, row->domain);
    r.set(UserSite::Title, row->title);
    r.set(UserSite::Description, row->description);
    r.set(UserSite::Email, row->email);
    r.set(UserSite::SpaceLimit, toLong(row->spaceLimit));
    r.set(UserSite::SpaceInUse, toLong(used));
    r.set(UserSite::Field279, row->field279);
    r.setWord(UserSite::DisabledDate, row->disabledDate);
    r.setWord(UserSite::CreatedDate, row->createdDate);
    r.setWord(UserSite::UpdatedDate, row->updatedDate);
    // A limit of 0 is never exceeded, and a site that fills its limit exactly is not over it. The
    // test uses the measured size before toLong can clamp it.
    r.set(UserSite::OutOfSpaceFlag, on(row->spaceLimit > 0 && used > row->spaceLimit));
    r.set(UserSite::PageActive, on(row->pageActive));
    r.set(UserSite::DirMissingFlag, on(!dirPresent));
    r.set(UserSite::LostAccessFlag, on(lostAccess));
    r.set(UserSite::DaysToExpiry, daysToExpiry(*row, lostAccess, config, now));
    r.set(UserSite::InDirectoryFlag, on(row->inDirectory));
    r.set(UserSite::InUserlistFlag, on(row->inUserlist));
    r.set(UserSite::AllowEmailFlag, on(row->allowEmail));
    r.set(UserSite::Field311, row->field311);
    r.set(UserSite::PasswordsAllowed, on(passwordsAllowed(*row, protectedFiles)));
    return r;
}

} // namespace server

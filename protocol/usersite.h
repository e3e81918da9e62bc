// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

namespace protocol {

/// One user's site as the server keeps it; read with WEB_ACCESS (own site) and SYSUSR (any site).
struct UserSite : Record<337> {
    // Fields lie back to back without padding: an integer takes two bytes, a long four, a text its
    // stated width. Changing one width moves every offset after it.
    static constexpr IntegerField SiteExists{0};
    static constexpr IntegerField Field2{2};
    // webAccessWrite ignores this value and works on the caller's own User-ID.
    static constexpr TextField UserId{4, 30};
    // Read from a sent record only when a site is created and users may choose their directory; an
    // update leaves the stored directory alone.
    static constexpr TextField SiteDir{34, 9};
    static constexpr TextField HostName{43, 44};
    static constexpr TextField SiteDomain{87, 31};
    static constexpr TextField Title{118, 51};
    static constexpr TextField Description{169, 51};
    static constexpr TextField Email{220, 51};
    // Four bytes at an odd offset, so the value must go through the record's accessors, not a cast
    // pointer.
    static constexpr LongField SpaceLimit{271};
    static constexpr LongField SpaceInUse{275};
    static constexpr IntegerField Field279{279};
    static constexpr IntegerField DisabledDate{281};
    static constexpr IntegerField CreatedDate{283};
    static constexpr IntegerField UpdatedDate{285};
    static constexpr IntegerField CanCreateSubdirs{287};
    static constexpr IntegerField OutOfSpaceFlag{289};
    static constexpr IntegerField PageActive{291};
    static constexpr IntegerField DirMissingFlag{293};
    static constexpr IntegerField LostAccessFlag{295};
    static constexpr IntegerField DaysToExpiry{297};
    static constexpr IntegerField ServiceDownFlag{299};
    // A sent value counts only when the caller holds the configuration's `KeyYellow`; otherwise
    // the stored choice stays.
    static constexpr IntegerField InDirectoryFlag{301};
    // Handled like the flag before it, but tied to `KeyUserlist`.
    static constexpr IntegerField InUserlistFlag{303};
    static constexpr IntegerField AllowEmailFlag{305};
    static constexpr IntegerField UserlistOffered{307};
    static constexpr IntegerField DirectoryOffered{309};
    static constexpr IntegerField Field311{311};
    static constexpr IntegerField SiteCreditsPerHit{313};
    static constexpr LongField SiteBlockSize{315};
    static constexpr IntegerField SiteCreditsPerBlock{319};
    static constexpr IntegerField SiteFreeHits{321};
    static constexpr LongField SiteFreeBytes{323};
    static constexpr IntegerField PasswordsAllowed{327};
    static constexpr LongField ProtectedHitCredits{329};
    static constexpr LongField ProtectedByteCredits{333};
};
// The last field starts at 333 and takes four bytes, which ends the record at 337.
static_assert(sizeof(UserSite) == 337 && UserSite::size == 337, "a record is its bytes and nothing else");

} // namespace protocol

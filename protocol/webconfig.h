// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

namespace protocol {

/// The server application's configuration record.
struct WebConfig : Record<317> {
    // The offsets are packed as in the other records: five keys of 16 bytes fill 0 to 79, and the
    // next field starts at 80.
    static constexpr TextField KeyWebmaster{0, 16};
    // A caller without this key gets the `NoCreateRight` reply when a write would create a site.
    static constexpr TextField KeyCreateDir{16, 16};
    static constexpr TextField KeyCreateSubdir{32, 16};
    static constexpr TextField KeyNot{48, 16};
    // Decides whether a user's own choice about the user list is taken from a sent site record.
    static constexpr TextField KeyUserlist{64, 16};
    static constexpr IntegerField MinDirChars{80};
    static constexpr LongField DefaultSpace{82};
    static constexpr TextField SpaceKey1{86, 16};
    static constexpr TextField SpaceKey2{102, 16};
    static constexpr TextField SpaceKey3{118, 16};
    static constexpr LongField SpaceGrant1{134};
    static constexpr LongField SpaceGrant2{138};
    static constexpr LongField SpaceGrant3{142};
    static constexpr IntegerField GraceDays{146};
    // A single byte, which is why the fields after it start at odd offsets until the next one of
    // odd width.
    static constexpr ByteField Flags{148};
    // Keeps its 31 bytes in place so that `UserlistFile` starts at 180.
    static constexpr TextField Opaque149{149, 31};
    static constexpr TextField UserlistFile{180, 13};
    static constexpr TextField Top10File{193, 13};
    static constexpr TextField CounterDir{206, 21};
    static constexpr IntegerField CreditsPerHit{227};
    static constexpr LongField BytesPerPacket{229};
    static constexpr IntegerField CreditsPerPacket{233};
    static constexpr IntegerField FreeHits{235};
    static constexpr LongField FreeBytes{237};
    // Decides whether a user's own choice about the directory listing is taken from a sent site
    // record.
    static constexpr TextField KeyYellow{241, 16};
    static constexpr TextField YellowFile{257, 13};
    // The domain given to a site that a user creates. It is trimmed, lowercased and checked first;
    // if it is not valid, no site can be created this way.
    static constexpr TextField DefaultSite{270, 31};
    static constexpr IntegerField NewDays{301};
    static constexpr IntegerField MultiHoming{303};
    static constexpr IntegerField StartAllowed{305};
    static constexpr IntegerField LogonNoticeMode{307};
    static constexpr IntegerField DefaultPagesOnly{309};
    static constexpr IntegerField SameIpMinutes{311};
    static constexpr IntegerField RealCredits{313};
    static constexpr IntegerField AuditMode{315};

    /// Bits of `Flags`.
    enum Flag : std::uint8_t {
        // Each flag is one bit, and together the eight fill the byte, so there is no room for a
        // ninth in `Flags`.
        DeleteEmptyDirs = 0x01,
        // When clear, the directory in a sent record is ignored and one derived from the User-ID
        // is used.
        UsersChooseDir = 0x02,
        UserDirsEnabled = 0x04,
        UserlistEnabled = 0x08,
        CheckProfanities = 0x10,
        DeleteWithoutDefault = 0x20,
        Top10Enabled = 0x40,
        CountReloads = 0x80,
    };

    bool flag(Flag f) const { return (get(Flags) & f) != 0; }
    void setFlag(Flag f, bool on)
    {
        // The byte is read first so that the other seven bits survive: with 0x06 stored, clearing
        // `UsersChooseDir` leaves 0x04.
        const auto v = get(Flags);
        set(Flags, static_cast<std::uint8_t>(on ? (v | f) : (v & ~f)));
    }
};
static_assert(sizeof(WebConfig) == 317 && WebConfig::size == 317, "a record is its bytes and nothing else");

} // namespace protocol

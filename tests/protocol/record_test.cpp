// SPDX-License-Identifier: MIT
#include "protocol/directorylisting.h"
#include "protocol/fileinforecord.h"
#include "protocol/localconfig.h"
#include "protocol/passwordrecord.h"
#include "protocol/progressrecord.h"
#include "protocol/renamerecord.h"
#include "protocol/statrecord.h"
#include "protocol/templatecatalog.h"
#include "protocol/trafficrecord.h"
#include "protocol/usersite.h"
#include "protocol/webconfig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace protocol;

namespace {

// Every field of a record in order: each must start where the one before it ends, and the last must
// end at the record's size. A wrong offset, width or type breaks the build here.
struct Block {
    // An array of entries has no single field descriptor, so a Block gives its start and its total
    // length in bytes and takes part in the check like a field.
    std::size_t offset;
    std::size_t width;
};
// The type of the descriptor selects the overload, so a field declared with the wrong type changes
// the running offset and fails the check. A text field carries its own width.
constexpr std::size_t widthOf(IntegerField) { return 2; }
constexpr std::size_t widthOf(LongField) { return 4; }
constexpr std::size_t widthOf(ByteField) { return 1; }
constexpr std::size_t widthOf(TextField f) { return f.width; }
constexpr std::size_t widthOf(Block b) { return b.width; }

// Takes the descriptors in record order. For FileInfoRecord the running offset goes 0, 4, 6, 8 and
// ends at 88, which must equal the size.
template <class... F>
constexpr bool packed(std::size_t size, F... fields)
{
    std::size_t next = 0;
    // The fold below works from left to right: it compares a field's offset with the running end
    // and then adds the field's width. Once a comparison fails, ok stays false for the rest.
    bool ok = true;
    ((ok = ok && fields.offset == next, next += widthOf(fields)), ...);
    // Comparing the end with the size catches a field missing at the tail, which no offset
    // comparison would notice.
    return ok && next == size;
}

using U = UserSite;
// The fields must be listed in byte order without leaving one out, including those named by
// number, since a skipped field would look like a gap.
static_assert(packed(U::size, U::SiteExists, U::Field2, U::UserId, U::SiteDir, U::HostName, U::SiteDomain, U::Title,
                     U::Description, U::Email, U::SpaceLimit, U::SpaceInUse, U::Field279, U::DisabledDate,
                     U::CreatedDate, U::UpdatedDate, U::CanCreateSubdirs, U::OutOfSpaceFlag, U::PageActive,
                     U::DirMissingFlag, U::LostAccessFlag, U::DaysToExpiry, U::ServiceDownFlag, U::InDirectoryFlag,
                     U::InUserlistFlag, U::AllowEmailFlag, U::UserlistOffered, U::DirectoryOffered, U::Field311,
                     U::SiteCreditsPerHit, U::SiteBlockSize, U::SiteCreditsPerBlock, U::SiteFreeHits,
                     U::SiteFreeBytes, U::PasswordsAllowed, U::ProtectedHitCredits, U::ProtectedByteCredits));
using L = LocalConfig;
static_assert(packed(L::size, L::Option0, L::Option2, L::Option4, L::Option6, L::ExpertOption, L::LocalDirPath,
                     L::HtmlEditor, L::GraphicEditor, L::TextEditor, L::LastTemplate, L::ShowHistoryTab));
// The count takes 2 bytes and the 752 entries take 21 bytes each, so the record is 2 + 15792 =
// 15794 bytes long.
static_assert(packed(DirectoryListing::size, DirectoryListing::Count,
                     Block{DirectoryListing::entriesOffset, DirectoryListing::capacity * FileEntry::size}));
static_assert(packed(FileInfoRecord::size, FileInfoRecord::Size, FileInfoRecord::Date, FileInfoRecord::Time,
                     FileInfoRecord::Path));
static_assert(packed(RenameRecord::size, RenameRecord::OldPath, RenameRecord::NewPath));
using T = TrafficRecord;
// Seven 4-byte hit totals and seven 4-byte byte totals fill offsets 0 to 55, and the 2-byte date
// at 56 brings the size to 58.
static_assert(packed(T::size, T::TotHits, T::HitsToday, T::HitsYesterday, T::HitsThisWeek, T::HitsThisMonth,
                     T::HitsLastMonth, T::HitsThisYear, T::TotBytes, T::BytesToday, T::BytesYesterday,
                     T::BytesThisWeek, T::BytesThisMonth, T::BytesLastMonth, T::BytesThisYear, T::FirstHitDate));
// The entries start at 15, after the 2-byte count and a 13-byte file name, and 25 entries of 66
// bytes end the record at 1665.
static_assert(packed(TemplateCatalog::size, TemplateCatalog::TemplateCount, TemplateCatalog::PageFileName,
                     Block{TemplateCatalog::templatesOffset, TemplateCatalog::capacity * TemplateEntry::size}));
// The packed check above sees the entries as one block, so the parts of a single entry are added
// up here.
static_assert(TemplateEntry::size == 2 + 2 + 11 + 51);
// The 30-byte owner is followed by 30 entries of 31 bytes, which gives 960 bytes.
static_assert(packed(PasswordRecord::size, PasswordRecord::Owner,
                     Block{PasswordRecord::entriesOffset, PasswordRecord::capacity * PasswordEntry::size}));
static_assert(PasswordEntry::size == PasswordEntry::nameWidth + PasswordEntry::passwordWidth);
using S = StatRecord;
// The block starting at 79 holds three series of 372 values, 12 months by 31 days, at 4 bytes
// each. That is 4464 bytes, so the record ends at 4543.
static_assert(packed(S::size, S::Privileged, S::Field2, S::Field46, S::Field59, S::Field61, S::Field65, S::Field67,
                     S::Field71, S::Field75, Block{79, 3 * 372 * 4}));
// Three 2-byte chart types take 6 bytes, and 13 month flags of 2 bytes bring the size to 32.
static_assert(packed(ChartSettings::size, ChartSettings::HitChartType, ChartSettings::ByteChartType,
                     ChartSettings::CreditChartType, Block{ChartSettings::monthFlagsOffset, 13 * 2}));
static_assert(packed(ProgressRecord::size, ProgressRecord::Total, ProgressRecord::Done, ProgressRecord::Field8,
                     ProgressRecord::Field10, ProgressRecord::Text));
using W = WebConfig;
static_assert(packed(W::size, W::KeyWebmaster, W::KeyCreateDir, W::KeyCreateSubdir, W::KeyNot, W::KeyUserlist,
                     W::MinDirChars, W::DefaultSpace, W::SpaceKey1, W::SpaceKey2, W::SpaceKey3, W::SpaceGrant1,
                     W::SpaceGrant2, W::SpaceGrant3, W::GraceDays, W::Flags, W::Opaque149, W::UserlistFile,
                     W::Top10File, W::CounterDir, W::CreditsPerHit, W::BytesPerPacket, W::CreditsPerPacket,
                     W::FreeHits, W::FreeBytes, W::KeyYellow, W::YellowFile, W::DefaultSite, W::NewDays,
                     W::MultiHoming, W::StartAllowed, W::LogonNoticeMode, W::DefaultPagesOnly, W::SameIpMinutes,
                     W::RealCredits, W::AuditMode));

// Bytes as a peer would send them: every value distinct from its neighbours, NULs included.
std::string pattern(std::size_t n)
{
    // The values start 11, 48, 85. Because 37 is odd, the sequence repeats only after 256 bytes,
    // so a byte that moved a short distance does not match its new place.
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return s;
}

// Raw bytes placed at offsets of an otherwise zero record, built without the field descriptors.
struct Poke {
    std::size_t offset;
    // The string carries its own length, so it may contain NUL bytes.
    std::string bytes;
};
// Each poke replaces as many bytes as it brings, so the length stays at the record's size. A poke
// running past the end would lengthen the string, and assign would then refuse it.
template <class R>
R build(const std::vector<Poke>& pokes)
{
    std::string raw(R::size, '\0');
    for (const auto& p : pokes)
        raw.replace(p.offset, p.bytes.size(), p.bytes);
    R r;
    // This is an EXPECT because the fatal ASSERT macros cannot be used in a function that returns
    // a value. A refused assign is reported and the record comes back as it was constructed.
    EXPECT_TRUE(r.assign(raw));
    return r;
}
// The low byte comes first, so 0x2221 becomes 21 22. Shifting makes the result independent of the
// machine's byte order and of the record code under test.
std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

} // namespace

TEST(Record, TextIsBlankPaddedCutAndReadUpToNul)
{
    UserSite s;
    // The field is 9 bytes wide at offset 34, so the last three of the 12 letters are dropped and
    // byte 43 belongs to the next field.
    s.set(UserSite::SiteDir, "abcdefghijkl");
    EXPECT_EQ(s.get(UserSite::SiteDir), "abcdefghi");
    EXPECT_EQ(s.data()[43], 0) << "a cut text must not run into the next field";
    s.set(UserSite::SiteDir, "AB");
    // The raw bytes are compared because get strips the padding. The blanks must also have
    // overwritten the letters left by the longer text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data()) + 34, 9), "AB       ");
    EXPECT_EQ(s.get(UserSite::SiteDir), "AB");
    // A NUL in place of the B ends the text there, whatever bytes follow it.
    s.data()[35] = 0;
    EXPECT_EQ(s.get(UserSite::SiteDir), "A");
}

TEST(Record, IntegersAreLittleEndianAndSigned)
{
    UserSite s;
    // The bytes of this value all differ, so finding 04 at offset 271 and 01 at 274 settles the
    // byte order.
    s.set(UserSite::SpaceLimit, 0x01020304);
    EXPECT_EQ(s.data()[271], 0x04);
    EXPECT_EQ(s.data()[274], 0x01);
    s.set(UserSite::PasswordsAllowed, -1);
    EXPECT_EQ(s.data()[327], 0xFF);
    EXPECT_EQ(s.data()[328], 0xFF);
    EXPECT_EQ(s.get(UserSite::PasswordsAllowed), -1);
    s.set(UserSite::SpaceInUse, -2);
    EXPECT_EQ(s.get(UserSite::SpaceInUse), -2);
    // The word accessors treat the same two bytes as unsigned. Read as a signed integer, 0xFF9F
    // would be -97.
    s.setWord(UserSite::CreatedDate, 0xFF9F);
    EXPECT_EQ(s.getWord(UserSite::CreatedDate), 0xFF9F);
}

TEST(Record, AReplyOfAnyOtherLengthIsRefusedAndChangesNothing)
{
    UserSite s;
    ASSERT_TRUE(s.assign(pattern(337)));
    // The lengths tried are an empty reply, one byte too few and one byte too many. The pattern
    // assigned first makes a partial copy visible.
    for (std::size_t n : {0u, 336u, 338u}) {
        EXPECT_FALSE(s.assign(std::string(n, 'x'))) << n;
        EXPECT_EQ(s.toString(), pattern(337)) << n;
    }
}

TEST(Record, FieldsSitAtTheirOffsetsInHandBuiltBytes)
{
    // Offsets are written out as numbers here, so the descriptors are checked against something
    // other than themselves. The user id is poked with trailing blanks followed by zeros, and get
    // must drop both.
    const auto site = build<UserSite>({{4, "Sysop  "}, {34, "HOME"}, {43, "www/example"}, {271, le32(1048576)},
                                       {297, le16(14)}, {327, le16(0xFFFF)}, {333, le32(7)}});
    EXPECT_EQ(site.get(UserSite::UserId), "Sysop");
    EXPECT_EQ(site.get(UserSite::SiteDir), "HOME");
    EXPECT_EQ(site.get(UserSite::HostName), "www/example");
    EXPECT_EQ(site.get(UserSite::SpaceLimit), 1048576);
    EXPECT_EQ(site.get(UserSite::DaysToExpiry), 14);
    EXPECT_EQ(site.get(UserSite::PasswordsAllowed), -1);
    EXPECT_EQ(site.get(UserSite::ProtectedByteCredits), 7);

    const auto local = build<LocalConfig>({{8, le16(0xFFFF)}, {10, "/home/u/web"}, {730, "(None)"}, {750, le16(1)}});
    EXPECT_EQ(local.get(LocalConfig::ExpertOption), -1);
    EXPECT_EQ(local.get(LocalConfig::LocalDirPath), "/home/u/web");
    EXPECT_EQ(local.get(LocalConfig::LastTemplate), "(None)");
    EXPECT_EQ(local.get(LocalConfig::ShowHistoryTab), 1);

    // The byte at 148 holds flags. 0x0A sets the bits 0x02 and 0x08, which cover the two flags
    // expected to be on but not DeleteEmptyDirs.
    const auto config = build<WebConfig>(
        {{82, le32(500000)}, {148, "\x0A"}, {270, "www.example.com"}, {303, le16(1)}, {305, le16(0)}, {315, le16(2)}});
    EXPECT_EQ(config.get(WebConfig::DefaultSpace), 500000);
    EXPECT_TRUE(config.flag(WebConfig::UsersChooseDir));
    EXPECT_TRUE(config.flag(WebConfig::UserlistEnabled));
    EXPECT_FALSE(config.flag(WebConfig::DeleteEmptyDirs));
    EXPECT_EQ(config.get(WebConfig::DefaultSite), "www.example.com");
    EXPECT_EQ(config.get(WebConfig::MultiHoming), 1);
    EXPECT_EQ(config.get(WebConfig::StartAllowed), 0);
    EXPECT_EQ(config.get(WebConfig::AuditMode), 2);

    const auto info = build<FileInfoRecord>({{0, le32(1234)}, {4, le16(0x2221)}, {6, le16(0x6000)}, {8, "\\A.HTM"}});
    EXPECT_EQ(info.get(FileInfoRecord::Size), 1234);
    EXPECT_EQ(info.getWord(FileInfoRecord::Date), 0x2221);
    EXPECT_EQ(info.getWord(FileInfoRecord::Time), 0x6000);
    EXPECT_EQ(info.get(FileInfoRecord::Path), "\\A.HTM");

    const auto traffic = build<TrafficRecord>({{0, le32(99)}, {52, le32(77)}, {56, le16(0x2C21)}});
    EXPECT_EQ(traffic.get(TrafficRecord::TotHits), 99);
    EXPECT_EQ(traffic.get(TrafficRecord::BytesThisYear), 77);
    EXPECT_EQ(traffic.getWord(TrafficRecord::FirstHitDate), 0x2C21);

    const auto progress = build<ProgressRecord>({{0, le32(5000)}, {4, le32(1200)}});
    EXPECT_EQ(progress.get(ProgressRecord::Total), 5000);
    EXPECT_EQ(progress.get(ProgressRecord::Done), 1200);

    // Month flags are 2 bytes each from offset 6 and are numbered from 0, so flag 11 sits at 6 +
    // 22 = 28.
    const auto chart = build<ChartSettings>({{4, le16(3)}, {6, le16(0xFFFF)}, {6 + 2 * 11, le16(1)}});
    EXPECT_EQ(chart.get(ChartSettings::CreditChartType), 3);
    EXPECT_EQ(chart.monthFlag(0), -1);
    EXPECT_EQ(chart.monthFlag(1), 0);
    EXPECT_EQ(chart.monthFlag(11), 1);
}

TEST(Record, BuiltRequestRecordsNameOnlyTheirPaths)
{
    const auto info = FileInfoRecord::naming("\\SUB\\A.HTM");
    // The first 8 bytes, which hold size, date and time, are left out of the comparison. The path
    // has 10 characters and is padded with 70 blanks to its 80 bytes.
    EXPECT_EQ(info.toString().substr(8), "\\SUB\\A.HTM" + std::string(70, ' '));
    const auto ren = RenameRecord::of("\\OLD.HTM", "\\NEW.HTM");
    // Both paths are padded to 80 bytes, so the new one starts at offset 80 regardless of how long
    // the old one is.
    EXPECT_EQ(ren.toString(), "\\OLD.HTM" + std::string(72, ' ') + "\\NEW.HTM" + std::string(72, ' '));
}

// Editing the one field a program owns must leave every other byte of a received record as it came:
// the server relies on getting its unknown fields back.
TEST(Record, AnEditKeepsEveryOtherByteAsReceived)
{
    struct Case {
        const char* what;
        std::size_t size;
        // Offset and width mark the one span that the edit may change.
        std::size_t offset;
        std::size_t width;
        std::function<std::string(const std::string&)> edit;
    };
    // Wraps a record and a change into a function from bytes to bytes, which lets records of
    // different types share one table. The inner lambda is mutable because assign and the change
    // alter its own copy of the record.
    auto on = [](auto record, auto change) {
        return [record, change](const std::string& raw) mutable {
            EXPECT_TRUE(record.assign(raw));
            change(record);
            return record.toString();
        };
    };
    // Spans are mostly given as numbers: password entry 2 starts at 30 + 31 = 61, since entries
    // count from 1. The flag case inverts the bit it finds, so it changes the byte whatever the
    // pattern holds there.
    const Case cases[] = {
        {"UserSite title (Field2, Field279, Field311 kept)", UserSite::size, 118, 51,
         on(UserSite{}, [](UserSite& r) { r.set(UserSite::Title, "My page"); })},
        {"UserSite listing flag", UserSite::size, 303, 2,
         on(UserSite{}, [](UserSite& r) { r.set(UserSite::InUserlistFlag, -1); })},
        {"WebConfig key (Opaque149 kept)", WebConfig::size, 0, 16,
         on(WebConfig{}, [](WebConfig& r) { r.set(WebConfig::KeyWebmaster, "SYSOP"); })},
        {"WebConfig flag bit", WebConfig::size, 148, 1,
         on(WebConfig{}, [](WebConfig& r) { r.setFlag(WebConfig::Top10Enabled, !r.flag(WebConfig::Top10Enabled)); })},
        {"LocalConfig editor (Option0..6 kept)", LocalConfig::size, 190, 180,
         on(LocalConfig{}, [](LocalConfig& r) { r.set(LocalConfig::HtmlEditor, "/usr/bin/kate"); })},
        {"StatRecord value (fields 2..75 kept)", StatRecord::size, StatRecord::valueOffset(StatRecord::Series::Hits, 3, 4), 4,
         on(StatRecord{}, [](StatRecord& r) { r.setValue(StatRecord::Series::Hits, 3, 4, 42); })},
        {"ProgressRecord counts (fields 8, 10, 12 kept)", ProgressRecord::size, 0, 8, on(ProgressRecord{}, [](ProgressRecord& r) {
             // Total and Done are neighbouring 4-byte fields, so this case covers one span of 8
             // bytes.
             r.set(ProgressRecord::Total, 10);
             r.set(ProgressRecord::Done, 5);
         })},
        {"PasswordRecord entry 2", PasswordRecord::size, 30 + 31, 31,
         on(PasswordRecord{}, [](PasswordRecord& r) { r.setEntry(2, {"SECRET.HTM", "pw"}); })},
        {"ChartSettings type", ChartSettings::size, 2, 2,
         on(ChartSettings{}, [](ChartSettings& r) { r.set(ChartSettings::ByteChartType, 14); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = pattern(c.size);
        const std::string after = c.edit(before);
        // The sizes have to agree before the comparisons below, because substr throws when its
        // start lies past the end.
        ASSERT_EQ(after.size(), before.size());
        // The edited span must differ from before; otherwise an edit that did nothing would pass
        // the two checks that follow.
        EXPECT_NE(after.substr(c.offset, c.width), before.substr(c.offset, c.width));
        EXPECT_EQ(after.substr(0, c.offset), before.substr(0, c.offset));
        EXPECT_EQ(after.substr(c.offset + c.width), before.substr(c.offset + c.width));
    }
}

TEST(StatRecord, ValuesLieDayMajorWithTheMonthsOfADayTogether)
{
    using enum StatRecord::Series;
    struct Case {
        StatRecord::Series series;
        int month;
        int day;
        std::size_t offset;
    };
    // An offset is 79 + series * 1488 + ((day - 1) * 12 + month - 1) * 4, with the series counted
    // from 0. Credits for month 3, day 5 gives 79 + 2976 + 50 * 4 = 3255.
    const Case cases[] = {
        {Hits, 1, 1, 79},      {Hits, 2, 1, 83},         {Hits, 12, 1, 123},      {Hits, 1, 2, 127},
        {Hits, 12, 31, 1563},  {Bytes, 1, 1, 1567},      {Bytes, 12, 31, 3051},   {Credits, 1, 1, 3055},
        {Credits, 3, 5, 3255}, {Credits, 12, 31, 4539},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << " at " << c.offset);
        EXPECT_EQ(StatRecord::valueOffset(c.series, c.month, c.day), c.offset);
        // Poking the bytes by hand at the expected offset shows that value reads the place that
        // valueOffset names. Four bytes of 0xFF must read as noValue.
        const auto r = build<StatRecord>({{c.offset, le32(0xFFFFFFFF)}});
        EXPECT_EQ(r.value(c.series, c.month, c.day), StatRecord::noValue);
    }
}

TEST(DirectoryListing, EntriesSitAt21ByteStepsAndReadTheirFields)
{
    // Entries are numbered from 1, so entry 752 lies 751 steps after the first, at 2 + 15771 =
    // 15773.
    const std::size_t last = 2 + 751 * 21;
    // An entry is a 13-byte name, a 4-byte size, a 2-byte date and a 2-byte time. The explicit
    // length 13 keeps the NULs in the name; without it the string would stop at the first one and
    // the size would land too early.
    auto listing = build<DirectoryListing>({
        {0, le16(3)},
        {2, std::string("INDEX.HTM\0\0\0\0", 13) + le32(2048) + le16(0x2221) + le16(0x6000)},
        {2 + 21, "A.HTM        " + le32(1)},
        {last, std::string("LAST.TXT\0", 9)},
        {last + 13, le32(9)},
    });
    EXPECT_EQ(listing.entry(1), (FileEntry{"INDEX.HTM", 2048, 0x2221, 0x6000}));
    EXPECT_EQ(listing.entry(2).name, "A.HTM") << "a blank-padded name reads the same";
    // Entry 3 counts as empty because its bytes are zero, even though the count field says 3.
    EXPECT_TRUE(listing.entryEmpty(3));
    EXPECT_EQ(listing.entry(752), (FileEntry{"LAST.TXT", 9, 0, 0}));

    // Swapping the first and the last entry exercises both ends of the array, and name and size
    // must travel together.
    listing.swapEntries(1, 752);
    EXPECT_EQ(listing.entry(752).name, "INDEX.HTM");
    EXPECT_EQ(listing.entry(1).fileSize, 9);

    // The name fills all 13 bytes, so no blank or NUL ends it and the read has to stop at the
    // field's width. The date and time have to survive as unsigned words.
    const FileEntry e{"LONGNAME.HTML", -1, 0x2C21, 0xBF7D};
    listing.setEntry(5, e);
    EXPECT_EQ(listing.entry(5), e);
    // Entry 5 starts four steps after the first, at 2 + 84 = 86.
    EXPECT_EQ(listing.data()[2 + 4 * 21], 'L');
    EXPECT_EQ(listing.entry(6), FileEntry{}) << "a full-width name must not spill into the next entry";

    // Valid numbers run from 1 to 752, so both the 0 of a zero-based loop and 753 throw.
    EXPECT_THROW((void)listing.entry(0), std::out_of_range);
    EXPECT_THROW((void)listing.entry(753), std::out_of_range);
}

TEST(DirectoryListing, EntryCountNeverPassesWhatTheRecordHolds)
{
    // The count field is signed and comes with the record, so it may hold anything. entryCount
    // limits it to the range 0 to 752: 753 gives 752 and -1 gives 0.
    const std::pair<std::int16_t, std::size_t> cases[] = {{0, 0}, {3, 3}, {752, 752}, {753, 752}, {-1, 0}};
    for (const auto& [count, expected] : cases) {
        DirectoryListing l;
        l.set(DirectoryListing::Count, count);
        EXPECT_EQ(l.entryCount(), expected) << count;
    }
}

TEST(TemplateCatalog, EntriesSitAt66ByteStepsFromOffset15)
{
    // The last of the 25 entries starts 24 steps after the first, at 15 + 1584 = 1599.
    const std::size_t last = 15 + 24 * 66;
    // Within an entry two 2-byte numbers come first, then the name at 4 and the description at 15.
    // BASIC is padded to exactly 11 characters so that the description begins at its own offset.
    const auto catalog = build<TemplateCatalog>({
        {0, le16(2)},
        {2, "INDEX.HTM"},
        {15, le16(4) + le16(1) + "BASIC      " + "A basic page"},
        {last, le16(9) + le16(0) + "LASTONE" },
    });
    EXPECT_EQ(catalog.get(TemplateCatalog::PageFileName), "INDEX.HTM");
    EXPECT_EQ(catalog.entry(1), (TemplateEntry{4, 1, "BASIC", "A basic page"}));
    EXPECT_EQ(catalog.entry(25), (TemplateEntry{9, 0, "LASTONE", ""}));
    // The count comes from the record's count field, while entry accepts numbers up to the
    // capacity. That is why entry 25 could be read above although the count is 2.
    EXPECT_EQ(catalog.entryCount(), 2u);

    TemplateCatalog edited = catalog;
    // Both texts are too long on purpose: the name is cut from 12 to 11 characters and the
    // description from 60 to 51. The entries on either side must stay unchanged.
    const TemplateEntry e{1, 2, "NAMEOFTWELVE", std::string(60, 'T')};
    edited.setEntry(2, e);
    EXPECT_EQ(edited.entry(2), (TemplateEntry{1, 2, "NAMEOFTWELV", std::string(51, 'T')}));
    EXPECT_EQ(edited.entry(1), catalog.entry(1));
    EXPECT_EQ(edited.entry(3), catalog.entry(3));

    TemplateCatalog many;
    // A count of 40 exceeds the 25 entries the record has room for, so entryCount returns 25.
    many.set(TemplateCatalog::TemplateCount, 40);
    EXPECT_EQ(many.entryCount(), 25u);
    EXPECT_THROW((void)many.entry(26), std::out_of_range);
}

TEST(PasswordRecord, EntriesSitAt31ByteStepsFromOffset30)
{
    // An entry is a 14-byte name followed by a 17-byte password, and the blanks in the first one
    // fill both widths exactly. Entry 30 starts at 30 + 899 = 929.
    auto record = build<PasswordRecord>({
        {0, "owner"},
        {30, "SECRET.HTM    opensesame       "},
        {30 + 29 * 31, "PROTECT       x"},
    });
    EXPECT_EQ(record.get(PasswordRecord::Owner), "owner");
    EXPECT_EQ(record.entry(1), (PasswordEntry{"SECRET.HTM", "opensesame"}));
    EXPECT_EQ(record.entry(30), (PasswordEntry{"PROTECT", "x"}));

    // The password of 20 letters is cut to the 17 bytes of its field, which end right where entry
    // 2 begins.
    record.setEntry(1, {"A.HTM", std::string(20, 'p')});
    EXPECT_EQ(record.entry(1), (PasswordEntry{"A.HTM", std::string(17, 'p')}));
    EXPECT_EQ(record.entry(2), PasswordEntry{}) << "a cut password must not spill into the next entry";
    EXPECT_THROW((void)record.entry(31), std::out_of_range);

    const auto blank = PasswordRecord::blank();
    // A blank record consists of 960 spaces rather than zeros, and the loop below shows that such
    // entries still read as having an empty name.
    EXPECT_EQ(blank.toString(), std::string(960, ' '));
    // Entries count from 1, so the loop includes the capacity itself.
    for (std::size_t i = 1; i <= PasswordRecord::capacity; ++i)
        EXPECT_TRUE(blank.entry(i).name.empty()) << i;
}

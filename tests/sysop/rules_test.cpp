// SPDX-License-Identifier: MIT
#include "sysop/configscreens.h"
#include "sysop/editorview.h"
#include "sysop/tables.h"

#include "ui/dostexts.h"

#include <gtest/gtest.h>

namespace sysop {
namespace {

using protocol::UserSite;
using protocol::WebConfig;

// Checks the conversions between stored records and what the manager's windows show, with neither
// a window nor a host. They come in pairs: one function turns a record or reply into plain values
// for the boxes, and its partner writes the edited values back. A write may touch only what its
// screen owns, so several tests fill the neighbouring bits or bytes first and compare them
// afterwards. The rules for case, width, blanks and number limits are fixed here by example.
TEST(ConfigScreens, NumberBoxesFollowTheIntegerAndLongRules)
{
    // Text1(1) is MinDirChars (Integer), Text1(2) DefaultSpace (Long).
    const struct {
        // Goes into both boxes, so each row tests the two limits at once.
        const char* typed;
        // Digits are read up to the first character that does not fit, so 12abc gives 12 and abc12
        // gives 0. Larger values stop at the limit instead of wrapping: 40000 becomes 32767 here
        // and stays 40000 in the long. The lower limit is -32767, one short of what the type could
        // hold.
        std::int16_t integer;
        std::int32_t longValue;
    } cases[] = {
        {"", 0, 0},
        {"12abc", 12, 12},
        {" 7", 7, 7},
        {"40000", 32767, 40000},
        {"-40000", -32767, -40000},
        {"9999999999", 32767, 2147483647},
        {"-9999999999", -32767, -2147483647},
        {"abc12", 0, 0},
    };
    for (const auto& c : cases) {
        WebConfig config;
        Screen2Values v = screen2From(config);
        v.text[1] = QString::fromLatin1(c.typed);
        v.text[2] = QString::fromLatin1(c.typed);
        applyScreen2(config, v);
        EXPECT_EQ(config.get(WebConfig::MinDirChars), c.integer) << c.typed;
        EXPECT_EQ(config.get(WebConfig::DefaultSpace), c.longValue) << c.typed;
    }
}

TEST(ConfigScreens, EachScreenLeavesTheOthersFourFlagBits)
{
    // No bits, all bits and a mixture, so that both clearing and setting a bit of the other screen
    // would be noticed.
    for (const std::uint8_t start : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
        for (const bool on : {false, true}) {
            WebConfig c1;
            c1.set(WebConfig::Flags, start);
            Screen1Values v1 = screen1From(c1);
            v1.check.fill(on);
            applyScreen1(c1, v1);
            EXPECT_EQ(c1.get(WebConfig::Flags) & Screen2Bits, start & Screen2Bits);
            EXPECT_EQ(c1.get(WebConfig::Flags) & Screen1Bits, on ? Screen1Bits : 0);

            WebConfig c2;
            c2.set(WebConfig::Flags, start);
            Screen2Values v2 = screen2From(c2);
            // Only the first four boxes of this screen are flag bits. check[4], for one, is stored
            // in DefaultPagesOnly.
            std::fill(v2.check.begin(), v2.check.begin() + 4, on);
            applyScreen2(c2, v2);
            EXPECT_EQ(c2.get(WebConfig::Flags) & Screen1Bits, start & Screen1Bits);
            EXPECT_EQ(c2.get(WebConfig::Flags) & Screen2Bits, on ? Screen2Bits : 0);
        }
    }
    // Each box has its own bit.
    WebConfig c;
    Screen1Values v = screen1From(c);
    v.check = {true, false, false, false};
    applyScreen1(c, v);
    EXPECT_EQ(c.get(WebConfig::Flags), WebConfig::UserlistEnabled);
    // Read from the record that already holds the first screen's bit, so the last check shows both
    // bits side by side.
    Screen2Values v2 = screen2From(c);
    v2.check = {false, false, false, true, false, false};
    applyScreen2(c, v2);
    EXPECT_EQ(c.get(WebConfig::Flags), WebConfig::UserlistEnabled | WebConfig::CountReloads);
}

TEST(ConfigScreens, LogonNoticeModeBothWays)
{
    const struct {
        std::int16_t stored;
        LogonBoxes shown;
        std::int16_t saved;
    } cases[] = {
        {0, {false, false}, 0}, {1, {true, true}, 1},   {2, {true, false}, 2},
        {3, {false, true}, 3},  {7, {false, false}, 0}, {-1, {false, false}, 0},
    };
    // Mode 1 ticks both boxes, 2 the first and 3 the second. A mode outside 0 to 3 shows neither
    // box and is saved as 0, so it does not survive a save.
    for (const auto& c : cases) {
        EXPECT_EQ(logonBoxes(c.stored), c.shown) << c.stored;
        EXPECT_EQ(LogonNoticeMode(logonBoxes(c.stored)), c.saved) << c.stored;
    }
}

TEST(ConfigScreens, KeysAreStoredInUpperCaseCutToTheirWidthAndTheSiteInLowerCase)
{
    WebConfig c;
    Screen1Values v1 = screen1From(c);
    v1.text[0] = QStringLiteral("webmasterkey12345"); // 17 characters
    v1.text[5] = QStringLiteral("users.htm");
    applyScreen1(c, v1);
    // The field holds 16 characters, so the final 5 is dropped.
    EXPECT_EQ(c.get(WebConfig::KeyWebmaster), "WEBMASTERKEY1234");
    EXPECT_EQ(c.get(WebConfig::UserlistFile), "USERS.HTM");

    Screen2Values v2 = screen2From(c);
    v2.domain = QStringLiteral("WWW.Example.COM");
    v2.text[3] = QStringLiteral("extrakey");
    v2.check[4] = true;
    v2.audit = 2;
    applyScreen2(c, v2);
    EXPECT_EQ(c.get(WebConfig::DefaultSite), "www.example.com");
    EXPECT_EQ(c.get(WebConfig::SpaceKey1), "EXTRAKEY");
    // A ticked box is stored as -1 and an empty one as 0.
    EXPECT_EQ(c.get(WebConfig::DefaultPagesOnly), -1);
    EXPECT_EQ(c.get(WebConfig::RealCredits), 0);
    EXPECT_EQ(c.get(WebConfig::AuditMode), 2);

    // No option selected (a stored mode the screen has no option for) keeps the mode.
    c.set(WebConfig::AuditMode, 5);
    Screen2Values v3 = screen2From(c);
    // -1 stands for no option selected, and applying it leaves the stored 5 alone.
    EXPECT_EQ(v3.audit, -1);
    applyScreen2(c, v3);
    EXPECT_EQ(c.get(WebConfig::AuditMode), 5);
}

TEST(ConfigScreens, ShownTextsEndAtANulAndNumbersHaveTheSignBlank)
{
    WebConfig c;
    // The length is given because a string built from the bare literal would end at the NUL and
    // lose the part that must not be shown.
    c.set(WebConfig::KeyNot, std::string("NOKEY\0JUNK", 10));
    c.set(WebConfig::GraceDays, 30);
    c.set(WebConfig::SameIpMinutes, -5);
    EXPECT_EQ(screen1From(c).text[3], QStringLiteral("NOKEY"));
    EXPECT_EQ(screen2From(c).text[9], QStringLiteral(" 30"));
    EXPECT_EQ(screen2From(c).text[0], QStringLiteral("-5"));
}

TEST(Tables, RepliesSkipBlankFirstFieldsAndNulFillReadsTheSame)
{
    const std::string plain = "1.2.3.4\twww.a.local\t\t\t5.6.7.8\twww.b.local";
    // The same rows with NULs filling up some fields. The explicit length carries the NULs into
    // the string.
    const std::string nulFilled = std::string("1.2.3.4\0\0\twww.a.local\0\t\t\t5.6.7.8\twww.b.local\0\0\0", 46);
    for (const std::string& reply : {plain, nulFilled}) {
        const HostTable t = hostTableFrom(reply);
        // The pair with two blank fields in the middle is dropped, which leaves two rows.
        ASSERT_EQ(t.size(), 2u);
        // The table keeps numbers padded to their field width, while the rows made from it come
        // out trimmed.
        EXPECT_EQ(t[1].ipNumber, protocol::fitWidth("5.6.7.8", protocol::HostEntry::ipWidth));
        EXPECT_EQ(hostRows(t), (QStringList{QStringLiteral("1.2.3.4\twww.a.local"), QStringLiteral("5.6.7.8\twww.b.local")}));
        EXPECT_EQ(hostDomains(t), (QStringList{QStringLiteral("www.a.local"), QStringLiteral("www.b.local")}));
    }
    EXPECT_TRUE(hostTableFrom("").empty());
    const UserDirTable dirs = userDirTableFrom("CLUBS\tKEY\twww.a.local\t\tX\tY\tART\t\t");
    // Directory rows have three fields. The second starts blank and is dropped whole although X
    // and Y follow, while ART stays with its other two fields blank.
    EXPECT_EQ(userDirRows(dirs), (QStringList{QStringLiteral("CLUBS\tKEY\twww.a.local"), QStringLiteral("ART\t\t")}));
    // A host without a domain remains a row but adds nothing to the list of domains.
    EXPECT_EQ(hostDomains(hostTableFrom("9.9.9.9\t\t8.8.8.8\tx.local")), QStringList{QStringLiteral("x.local")});
}

TEST(Tables, DialogRowsAndTheRowsTheServerDidNotKeep)
{
    // Trailing blanks go and a leading one stays. The number is put in upper case, the domain in
    // lower case.
    EXPECT_EQ(askIpRow(QStringLiteral(" fe80::1 "), QStringLiteral("WWW.A.Local ")), QStringLiteral(" FE80::1\twww.a.local"));
    EXPECT_EQ(askIpRow(QString(), QString()), QStringLiteral("\t"));
    EXPECT_EQ(askUserdirRow(QStringLiteral("clubs"), QStringLiteral("key"), QStringLiteral("WWW.A.LOCAL")),
              QStringLiteral("CLUBS\tKEY\twww.a.local"));
    EXPECT_EQ(joinRows({}), QString());
    // Rows are joined by tabs into one flat list. The blank row is itself a tab, so the text ends
    // in two of them.
    EXPECT_EQ(joinRows({QStringLiteral("a\tb"), QStringLiteral("\t")}), QStringLiteral("a\tb\t\t"));

    const QStringList sent = {QStringLiteral(" 1.2.3.4\twww.a.local"), QStringLiteral("\t"),
                              QStringLiteral("999.1.1.1\tbad.local"), QStringLiteral("5.6.7.8\t")};
    // Rows are compared without regard to case or outer blanks, so the first one counts as kept.
    // The blank row is not reported either.
    EXPECT_EQ(rowsNotKept(sent, {QStringLiteral("1.2.3.4\tWWW.A.LOCAL"), QStringLiteral("5.6.7.8\t")}),
              QStringList{QStringLiteral("999.1.1.1\tbad.local")});
    // With nothing kept, three of the four rows are reported, the blank one being left out again.
    EXPECT_EQ(rowsNotKept(sent, {}).size(), 3);
    // A row sent twice and kept once is one row not kept.
    EXPECT_EQ(rowsNotKept({QStringLiteral("a\tb"), QStringLiteral("a\tb")}, {QStringLiteral("a\tb")}).size(), 1);
}

// Builds a record with nearly every label's source filled in, so that whatever the view leaves out
// is left out because of the site's state and not for want of data. UpdatedDate stays zero on
// purpose for the test of the missing line.
UserSite site(bool exists, bool active)
{
    UserSite s;
    s.set(UserSite::SiteExists, exists ? -1 : 0);
    s.set(UserSite::UserId, "ANN");
    s.set(UserSite::SiteDir, "ANNS");
    s.set(UserSite::SiteDomain, "www.a.local");
    s.set(UserSite::SpaceLimit, 4096);
    s.set(UserSite::SpaceInUse, 1000);
    s.setWord(UserSite::CreatedDate, 0x2C21);
    s.setWord(UserSite::DisabledDate, 0x2C22);
    s.set(UserSite::DaysToExpiry, 12);
    s.set(UserSite::PageActive, active ? -1 : 0);
    s.set(UserSite::OutOfSpaceFlag, -1);
    s.set(UserSite::InUserlistFlag, -1);
    return s;
}

TEST(EditorView, LabelsFollowTheSitesState)
{
    const QString jan1 = ui::shortDateText(QDate(2002, 1, 1));
    // The day sits in the low five bits, the month in the next four and the years since 1980 above
    // them: 0x2C21 splits into 22, 1 and 1, which is 1 January 2002.
    EXPECT_EQ(dateText(0x2C21), jan1);

    // Without a site the creation date and the out-of-space mark are held back although the record
    // has both. The space figures are still shown.
    const EditorView fresh = editorView(site(false, true));
    EXPECT_TRUE(fresh.newShown);
    EXPECT_FALSE(fresh.deleteShown);
    EXPECT_TRUE(fresh.active) << "a new site is proposed active";
    EXPECT_FALSE(fresh.outOfSpace);
    EXPECT_TRUE(fresh.created.isEmpty());
    EXPECT_EQ(fresh.maxSpace, QStringLiteral(" 4096"));
    EXPECT_EQ(fresh.spaceUsed, QStringLiteral("bytes ( 1000 used)"));
    EXPECT_TRUE(fresh.inUserlist);

    const EditorView active = editorView(site(true, true));
    EXPECT_FALSE(active.newShown);
    EXPECT_TRUE(active.deleteShown);
    EXPECT_TRUE(active.active);
    EXPECT_TRUE(active.outOfSpace);
    EXPECT_EQ(active.created, QStringLiteral("Creation Date: ") + jan1);
    EXPECT_TRUE(active.updated.isEmpty()) << "UpdatedDate 0 shows no line";
    // The record does carry a disabled date and 12 days to expiry, but these lines appear only for
    // a site that is not active.
    EXPECT_TRUE(active.disabled.isEmpty());
    EXPECT_TRUE(active.expire.isEmpty());

    UserSite s = site(true, false);
    s.setWord(UserSite::UpdatedDate, 0x2C21);
    const EditorView disabled = editorView(s);
    EXPECT_FALSE(disabled.active);
    EXPECT_EQ(disabled.updated, QStringLiteral("Last Updated: ") + jan1);
    EXPECT_EQ(disabled.disabled, QStringLiteral("Disabled Since: ") + ui::shortDateText(QDate(2002, 1, 2)));
    EXPECT_EQ(disabled.expire, QStringLiteral("Days Until Page Expires: 12"));
}

TEST(EditorView, SaveTakesTheBoxesAndKeepsEveryOtherByte)
{
    UserSite s = site(true, true);
    // The last 30 bytes of the 337-byte record get distinct non-zero values, 51 to 80, so that
    // clearing or shifting them would show.
    for (std::size_t i = 307; i < 337; ++i)
        s.data()[i] = static_cast<std::uint8_t>(i);
    // Copied after the fill, as this is the state to be kept.
    const UserSite before = s;
    EditorInput in;
    in.dir = QStringLiteral("newdir  ");
    in.domain = QStringLiteral("www.b.local ");
    in.title = QStringLiteral("Title  ");
    in.email = QStringLiteral("ANN@EXAMPLE.COM");
    in.maxSpace = QStringLiteral("8192 ");
    in.allowDirs = true;
    applyEditor(s, in);
    EXPECT_EQ(s.get(UserSite::SiteDir), "NEWDIR");
    EXPECT_EQ(s.get(UserSite::SiteDomain), "www.b.local");
    EXPECT_EQ(s.get(UserSite::Email), "ann@example.com");
    EXPECT_EQ(s.get(UserSite::SpaceLimit), 8192);
    EXPECT_EQ(s.get(UserSite::CanCreateSubdirs), -1);
    // The active and userlist boxes were left unticked in the input, so both flags go from -1 to
    // 0. A save writes every box, ticked or not.
    EXPECT_EQ(s.get(UserSite::PageActive), 0);
    EXPECT_EQ(s.get(UserSite::InUserlistFlag), 0);
    for (std::size_t i = 307; i < 337; ++i)
        EXPECT_EQ(s.data()[i], before.data()[i]) << i;
    EXPECT_EQ(s.get(UserSite::UserId), "ANN");

    // An emptied box means zero and does not keep the 8192 saved before.
    in.maxSpace = QString();
    applyEditor(s, in);
    EXPECT_EQ(s.get(UserSite::SpaceLimit), 0);
}

} // namespace
} // namespace sysop

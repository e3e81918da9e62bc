// SPDX-License-Identifier: MIT
#include "serverfixture.h"

#include "server/stats/statistics.h"
#include "server/store/sites.h"

#include "protocol/statrecord.h"

#include "protocol/tablist.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using protocol::UserSite;
using protocol::WebConfig;
namespace request = protocol::request;

using SysopRequests = ServerFixture;

namespace {

// A failed assign is reported with the size of the reply but does not stop the test, so the caller
// goes on with whatever s then holds. An ASSERT cannot stand here, because it returns without a
// value and this function has to return a record.
protocol::UserSite recordOf(const std::string& bytes)
{
    protocol::UserSite s;
    EXPECT_TRUE(s.assign(bytes)) << "a reply of " << bytes.size() << " bytes";
    return s;
}

} // namespace

// The cases run in table order against one server, and many rest on what an earlier one left
// behind. Hosts are written before they are read, and BOB is deleted only after the list, next and
// prev cases have counted on him. Moving or dropping a row can therefore change the expected
// answer of later ones.
TEST_F(SysopRequests, EachRequestAnswersInItsForm)
{
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    const std::string cfg = config().toString();
    // Taken while BOB still has his site, so that the user write case can send back an unchanged
    // record. The short cases cut bytes off the front of these same strings, which makes the wrong
    // length the reason for the empty answer.
    const std::string bobSite = read("SYSOP", request::SysUserRequest("BOB"));

    // An unset payload makes the case a read, while an empty string is still a write. That is the
    // difference between "hosts cleared", which sends no rows, and "hosts empty", which then reads
    // the result. Hosts come in rows of two fields and directories in rows of three, so the four
    // fields of "dirs short row" make one full row and a second holding only B.
    const struct {
        const char* what;
        std::string request;
        std::optional<std::string> payload; // a write when set
        std::string expected;               // exact reply, or "#<size>" for a record
    } cases[] = {
        {"config read", std::string(request::WebConfig), {}, "#317"},
        {"config write", std::string(request::WebConfig), cfg, "OK"},
        {"config short", std::string(request::WebConfig), cfg.substr(1), ""},
        {"hosts write", std::string(request::Hosts), "1.2.3.4\twww.a.local\t5.6.7.8\twww.b.local", "OK"},
        {"hosts read", std::string(request::Hosts), {}, "1.2.3.4\twww.a.local\t5.6.7.8\twww.b.local"},
        {"dirs write", std::string(request::UserDirs), "CLUBS\tCLUBKEY\twww.a.local", "OK"},
        {"dirs read", std::string(request::UserDirs), {}, "CLUBS\tCLUBKEY\twww.a.local"},
        // A short last row is filled with empty fields (and a directory needs its site).
        {"dirs short row", std::string(request::UserDirs), "A\tK\twww.a.local\tB", "row 2: no web site for B"},
        {"dirs not filled", std::string(request::UserDirs), {}, "CLUBS\tCLUBKEY\twww.a.local"},
        {"hosts short row", std::string(request::Hosts), "1.2.3.4\twww.a.local\t9.9.9.9", "OK"},
        {"hosts filled", std::string(request::Hosts), {}, "1.2.3.4\twww.a.local\t9.9.9.9\t"},
        {"dirs again", std::string(request::UserDirs), "CLUBS\tCLUBKEY\twww.a.local", "OK"},
        {"hosts again", std::string(request::Hosts), "1.2.3.4\twww.a.local\t5.6.7.8\twww.b.local", "OK"},
        {"list first", request::UserListRequest(request::UserListFirstKey()), {}, "BOB\tBOBS\tSYSOP\t"},
        {"list after", request::UserListRequest("SYSOP"), {}, ""},
        {"user read", request::SysUserRequest("BOB"), {}, "#337"},
        {"unknown user", request::SysUserRequest("NOBODY"), {}, ""},
        {"user write", std::string(request::SysUser), bobSite, "OK"},
        {"user short", std::string(request::SysUser), bobSite.substr(2), ""},
        {"next", request::NextUserRequest("BOB"), {}, "SYSOP"},
        {"next at end", request::NextUserRequest("SYSOP"), {}, ""},
        {"prev", request::PrevUserRequest("SYSOP"), {}, "BOB"},
        {"prev at start", request::PrevUserRequest("BOB"), {}, ""},
        {"delete nobody's", std::string(request::UserDelete), "SYSOP", ""},
        {"delete", std::string(request::UserDelete), "BOB", "OK"},
        {"delete again", std::string(request::UserDelete), "BOB", ""},
        {"hosts cleared", std::string(request::Hosts), "", "OK"},
        {"hosts empty", std::string(request::Hosts), {}, ""},
    };
    for (const auto& c : cases) {
        const std::string got = c.payload ? write("SYSOP", c.request, *c.payload) : read("SYSOP", c.request);
        // For a binary record only the length is compared: "#337" passes when the reply has 337
        // bytes. An exact reply that itself began with '#' could not be written in this table.
        if (c.expected.starts_with('#'))
            EXPECT_EQ(std::to_string(got.size()), c.expected.substr(1)) << c.what;
        else
            EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(SysopRequests, PlainUserGetsNothingAndChangesNothing)
{
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    // With a host row stored, an empty answer to BOB's read means he was refused, not that the
    // table was empty. The same row shows at the end that his own host list was not taken.
    ASSERT_EQ(write("SYSOP", request::Hosts, "1.2.3.4\twww.a.local"), "OK");
    const std::string cfg = config().toString();
    // BOB sends a well-formed record with two altered fields. The length gives no ground to refuse
    // it, and had the write gone through, the limit of 0 (unlimited) and the new directory would
    // show up in the checks below.
    auto bobSite = recordOf(read("SYSOP", request::SysUserRequest("BOB")));
    bobSite.set(UserSite::SpaceLimit, 0);
    bobSite.set(UserSite::SiteDir, "BIGGER");

    const std::pair<std::string, std::optional<std::string>> requests[] = {
        {std::string(request::WebConfig), {}},
        {std::string(request::WebConfig), cfg},
        {std::string(request::Hosts), {}},
        {std::string(request::Hosts), "6.6.6.6\tevil.local"},
        {std::string(request::UserDirs), {}},
        {std::string(request::UserDirs), "X\tY\tZ"},
        {request::UserListRequest(request::UserListFirstKey()), {}},
        {request::SysUserRequest("BOB"), {}},
        {std::string(request::SysUser), bobSite.toString()},
        {std::string(request::UserDelete), "BOB"},
        {request::NextUserRequest("BOB"), {}},
        {request::PrevUserRequest("SYSOP"), {}},
    };
    // Reads and writes are refused in the same form, an empty reply, so the reply alone does not
    // prove that a write had no effect. The state is looked at separately afterwards.
    for (const auto& [text, payload] : requests)
        EXPECT_EQ(payload ? write("BOB", text, *payload) : read("BOB", text), "") << text;

    EXPECT_EQ(read("SYSOP", request::Hosts), "1.2.3.4\twww.a.local");
    const auto s = ownSite("BOB");
    EXPECT_EQ(s.get(UserSite::SiteDir), "BOBS");
    EXPECT_EQ(s.get(UserSite::SpaceLimit), 1000);
    // Covers the delete request as well as the record write: the directory would be gone after the
    // first and might be renamed after the second.
    EXPECT_TRUE(fs::is_directory(siteDir("BOBS")));
}

TEST_F(SysopRequests, ConfigurationRoundTripKeepsEveryByte)
{
    WebConfig c = config();
    // Fills 31 bytes with distinct values. For i = 149 the product 1043 is cut to 19, and each
    // step adds 7 up to 229 at i = 179, so a byte that was shifted, swapped or dropped on the way
    // through the store would show in the comparison.
    for (std::size_t i = 149; i < 180; ++i)
        c.data()[i] = static_cast<std::uint8_t>(i * 7); // NULs and bytes no text field would write
    c.set(WebConfig::MultiHoming, -1);
    ASSERT_EQ(write("SYSOP", request::WebConfig, c.toString()), "OK");
    EXPECT_EQ(read("SYSOP", request::WebConfig), c.toString());
}

// The screens once stored what `config set` refuses; a negative default space then gave the
// next new site no limit at all.
TEST_F(SysopRequests, AConfigurationWriteIsCheckedFieldByFieldAsConfigSetIs)
{
    // The change is a function because the fields differ in type, some text and some numbers. Each
    // reason is compared as the start of the reply, so the server may add more text after it.
    const struct {
        const char* what;
        std::function<void(WebConfig&)> change;
        const char* reason;
    } cases[] = {
        {"site", [](WebConfig& c) { c.set(WebConfig::DefaultSite, "bad domain!!/../x"); }, "DefaultSite takes a domain name"},
        {"space", [](WebConfig& c) { c.set(WebConfig::DefaultSpace, -5000); }, "DefaultSpace cannot be negative"},
        {"hits", [](WebConfig& c) { c.set(WebConfig::FreeHits, -1); }, "FreeHits cannot be negative"},
        {"packet", [](WebConfig& c) { c.set(WebConfig::BytesPerPacket, 0); }, "BytesPerPacket takes a number of 1 or more"},
        {"file", [](WebConfig& c) { c.set(WebConfig::UserlistFile, "../X.HTM"); }, "UserlistFile takes an 8.3 file name"},
        {"counters", [](WebConfig& c) { c.set(WebConfig::CounterDir, "../../ETC"); }, "CounterDir takes a directory name"},
        {"dir chars", [](WebConfig& c) { c.set(WebConfig::MinDirChars, 9); }, "MinDirChars takes a number from 0 to 8"},
        {"audit", [](WebConfig& c) { c.set(WebConfig::AuditMode, 3); }, "AuditMode takes a number from 0 to 2"},
    };
    // The whole record is kept as bytes, so a change in any field counts as a failure, not just
    // one in the field under test.
    const std::string before = read("SYSOP", request::WebConfig);
    for (const auto& c : cases) {
        // Starts again from the stored configuration in each round. A copy shared between rounds
        // would carry the bad field of one case into the next, and the reply could then name the
        // wrong field.
        WebConfig sent = config();
        sent.set(WebConfig::GraceDays, 99); // a good change beside the bad one goes neither
        c.change(sent);
        const std::string reply = write("SYSOP", request::WebConfig, sent.toString());
        EXPECT_TRUE(reply.starts_with(c.reason)) << c.what << ": " << reply;
        EXPECT_EQ(read("SYSOP", request::WebConfig), before) << c.what;
    }
    // Follows the refused DefaultSpace of -5000 through to its effect: a new site takes its limit
    // from the stored default, which has to be the old positive one.
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    EXPECT_EQ(ownSite("BOB").get(UserSite::SpaceLimit), config().get(WebConfig::DefaultSpace));
    EXPECT_GT(config().get(WebConfig::DefaultSpace), 0);
}

TEST_F(SysopRequests, UserListPagesThroughEveryUserInOrder)
{
    std::vector<std::string> expected = {"BOB", "SYSOP"};
    // Makes USER100 to USER144, 47 users with BOB and SYSOP. At up to 20 a page that takes at
    // least three replies. The numbers all have three digits, so text order and number order
    // agree.
    for (int i = 0; i < 45; ++i) {
        const std::string id = "USER" + std::to_string(100 + i);
        addUser(id);
        expected.push_back(id);
    }
    // One user in the middle has a site, which shows that the second field of a pair is the site
    // directory and is empty for a user without one.
    ASSERT_EQ(createSite("USER120", "U120"), "NEW CREATED");
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> seen;
    std::string key = request::UserListFirstKey();
    int pages = 0;
    for (;;) {
        const std::string reply = protocol::CleanReply(read("SYSOP", request::UserListRequest(key)));
        if (reply.empty())
            break;
        // Stops a list that keeps answering, for instance when the key does not move forward.
        // Without this limit such an error would hang the test instead of failing it.
        ASSERT_LT(++pages, 10) << "the list does not end";
        const auto fields = protocol::splitTabs(reply);
        // A user without a site still takes two fields, the second empty. If that empty field were
        // lost at the end of a page the count would be odd, and the loop below would read past the
        // last field.
        ASSERT_EQ(fields.size() % 2, 0u);
        EXPECT_LE(fields.size() / 2, 20u);
        for (std::size_t i = 0; i < fields.size(); i += 2) {
            seen.push_back(fields[i]);
            EXPECT_EQ(fields[i + 1], fields[i] == "USER120" ? "U120" : "") << fields[i];
        }
        // The next page starts after this user, not with it. If the key were included in the
        // answer, the last user would come back again and again and the empty reply that ends the
        // loop would not arrive.
        key = seen.back();
    }
    EXPECT_GT(pages, 1);
    // Comparing the full lists finds a user skipped or repeated at a page break as well as one out
    // of order.
    EXPECT_EQ(seen, expected);
}

TEST_F(SysopRequests, SysopCreatesASiteWithTheDirectoryChecked)
{
    // Reading a user who has no site gives a record filled with defaults and SiteExists at 0. The
    // sysop edits that record and sends it back, and the write creates the site. The id is given
    // in lower case here and in upper case later, and both reach the same user.
    const std::string bobNew = read("SYSOP", request::SysUserRequest("bob"));
    auto s = recordOf(bobNew);
    EXPECT_EQ(s.get(UserSite::SiteExists), 0);
    EXPECT_EQ(s.get(UserSite::SpaceLimit), 1000);

    addUser("ANN");
    ASSERT_EQ(createSite("ANN", "ANNS"), "NEW CREATED");
    // The same record is used for all the refused names, and only its directory changes. ANNS is a
    // valid name that fails because ANN's site already has it.
    for (const char* bad : {"", "A.B", "NUL", "ANNS", "AB"}) {
        s.set(UserSite::SiteDir, bad);
        EXPECT_EQ(write("SYSOP", request::SysUser, s.toString()), "") << bad;
    }
    s.set(UserSite::SiteDir, "bobs");
    s.set(UserSite::Email, "BOB@EXAMPLE.COM");
    s.set(UserSite::SpaceLimit, 4096);
    s.set(UserSite::PageActive, 0);
    ASSERT_EQ(write("SYSOP", request::SysUser, s.toString()), "OK");
    EXPECT_TRUE(fs::is_directory(siteDir("BOBS")));

    const auto made = recordOf(read("SYSOP", request::SysUserRequest("BOB")));
    EXPECT_NE(made.get(UserSite::SiteExists), 0);
    EXPECT_EQ(made.get(UserSite::SiteDir), "BOBS");
    EXPECT_EQ(made.get(UserSite::Email), "bob@example.com");
    EXPECT_EQ(made.get(UserSite::SpaceLimit), 4096);
    EXPECT_EQ(made.get(UserSite::PageActive), 0);
    // A site created with its page switched off gets the disabled date at once, the same day as
    // its creation date.
    EXPECT_EQ(made.getWord(UserSite::DisabledDate), today());
    EXPECT_EQ(made.getWord(UserSite::CreatedDate), today());
}

// The User Editor said only "Error Creating/Updating record" whatever the server refused.
TEST_F(SysopRequests, ASaveThatAsksForTheReasonOfARefusalGetsIt)
{
    addUser("ANN");
    ASSERT_EQ(createSite("ANN", "ANNS"), "NEW CREATED");
    // BOB has no site yet, so each save in the table is an attempt to create one. The record stays
    // const and is copied for each case, so one bad value does not reach the next.
    const auto bob = recordOf(read("SYSOP", request::SysUserRequest("BOB")));
    const struct {
        const char* dir;
        std::int32_t limit;
        const char* reason;
    } cases[] = {
        {"../../x", 1000, "'../../X' is not a DOS directory name (1 to 8 characters, no device name)"},
        {"anns", 1000, "ANNS is in use on www.test.local"},
        {"bobs", -1, "a space limit is 0 (unlimited) or more bytes"},
    };
    for (const auto& c : cases) {
        auto s = bob;
        s.set(UserSite::SiteDir, c.dir);
        s.set(UserSite::SpaceLimit, c.limit);
        EXPECT_EQ(write("SYSOP", request::SysUserSave, s.toString()), c.reason) << c.dir;
        // The same record goes through both requests: SysUserSave answers with the reason, SysUser
        // with nothing. A caller of SysUser can thus go on treating an empty reply as failure.
        EXPECT_EQ(write("SYSOP", request::SysUser, s.toString()), "") << "the plain request keeps the failure form";
    }
    // Six refused writes, two for each case, must not have left a site behind.
    EXPECT_EQ(recordOf(read("SYSOP", request::SysUserRequest("BOB"))).get(UserSite::SiteExists), 0);
    auto good = bob;
    good.set(UserSite::SiteDir, "bobs");
    EXPECT_EQ(write("SYSOP", request::SysUserSave, good.toString()), "OK");
    EXPECT_EQ(write("BOB", request::SysUserSave, good.toString()), "") << "the sysop's alone";
}

TEST_F(SysopRequests, TheSitesOfADomainAreListedToTheSysopAlone)
{
    addUser("ANN");
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    ASSERT_EQ(createSite("ANN", "ANNS"), "NEW CREATED");
    // The domain matches whatever its case, and the ids come in order of name: ANN stands first
    // although BOB's site was made first.
    EXPECT_EQ(read("SYSOP", request::DomainSitesRequest("WWW.Test.Local")), "ANN\tBOB");
    EXPECT_EQ(read("SYSOP", request::DomainSitesRequest("www.other.local")), "");
    // BOB has a site on this very domain and still gets the empty reply, the same one an unknown
    // domain gives.
    EXPECT_EQ(read("BOB", request::DomainSitesRequest("www.test.local")), "");
}

TEST_F(SysopRequests, SysopMovesASiteDirectoryWithItsFiles)
{
    addUser("ANN");
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    ASSERT_EQ(createSite("ANN", "ANNS"), "NEW CREATED");
    writeFile(siteDir("BOBS") / "SUB" / "PAGE.HTM", 42);

    auto s = recordOf(read("SYSOP", request::SysUserRequest("BOB")));
    // A name in use, a device name and a name of 11 characters. The file is looked for after the
    // refusals, since a move that was begun and then refused could have left the tree elsewhere.
    for (const char* refused : {"ANNS", "CON", "TOOLONGNAME"}) {
        s.set(UserSite::SiteDir, refused);
        EXPECT_EQ(write("SYSOP", request::SysUser, s.toString()), "") << refused;
    }
    EXPECT_TRUE(fs::exists(siteDir("BOBS") / "SUB" / "PAGE.HTM"));

    s.set(UserSite::SiteDir, "newhome");
    ASSERT_EQ(write("SYSOP", request::SysUser, s.toString()), "OK");
    EXPECT_FALSE(fs::exists(siteDir("BOBS")));
    EXPECT_TRUE(fs::exists(siteDir("NEWHOME") / "SUB" / "PAGE.HTM"));
    const auto moved = ownSite("BOB");
    EXPECT_EQ(moved.get(UserSite::SiteDir), "NEWHOME");
    EXPECT_EQ(moved.get(UserSite::HostName), "www.test.local/NEWHOME");
    // The 42 bytes of the page lie in a subdirectory, so the space in use is counted through the
    // whole tree and is still right after the move.
    EXPECT_EQ(moved.get(UserSite::SpaceInUse), 42);

    // A domain is a place for sites once it is a multi-homing host.
    s.set(UserSite::SiteDomain, "WWW.Other.local");
    // The record still names the directory BOB already has, so only the domain is new. The same
    // bytes are refused here and accepted below, once the host list holds the domain.
    EXPECT_EQ(write("SYSOP", request::SysUser, s.toString()), "");
    EXPECT_TRUE(fs::exists(siteDir("NEWHOME") / "SUB" / "PAGE.HTM"));
    ASSERT_EQ(write("SYSOP", request::Hosts, "10.0.0.2\twww.other.local"), "OK");
    ASSERT_EQ(write("SYSOP", request::SysUser, s.toString()), "OK");
    EXPECT_TRUE(fs::exists(web() / "www.other.local" / "NEWHOME" / "SUB" / "PAGE.HTM"));
    EXPECT_EQ(ownSite("BOB").get(UserSite::SiteDomain), "www.other.local");

    s.set(UserSite::SiteDomain, "../../etc");
    EXPECT_EQ(write("SYSOP", request::SysUser, s.toString()), "");
}

TEST_F(SysopRequests, PageStateAndSubdirectoryRightFollowTheSysop)
{
    // Names the key that grants the subdirectory right. BOB does not hold it until the end of the
    // test, so up to then the right comes from his site record alone.
    editConfig([](WebConfig& c) { c.set(WebConfig::KeyCreateSubdir, "SUBS"); });
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    auto s = recordOf(read("SYSOP", request::SysUserRequest("BOB")));
    s.set(UserSite::PageActive, 0);
    s.set(UserSite::CanCreateSubdirs, -1);
    ASSERT_EQ(write("SYSOP", request::SysUser, s.toString()), "OK");
    auto got = ownSite("BOB");
    EXPECT_EQ(got.get(UserSite::PageActive), 0);
    EXPECT_EQ(got.getWord(UserSite::DisabledDate), today());
    EXPECT_EQ(got.get(UserSite::DaysToExpiry), config().get(WebConfig::GraceDays));
    EXPECT_NE(got.get(UserSite::CanCreateSubdirs), 0);

    // Days later the page is still disabled from the first day, with fewer days left.
    m_now += 5 * 86400;
    // Reads the record again and saves it with the page still off. Such a save must not set the
    // disabled date anew, or the days of grace would start over with each edit by the sysop.
    s = recordOf(read("SYSOP", request::SysUserRequest("BOB")));
    ASSERT_EQ(write("SYSOP", request::SysUser, s.toString()), "OK");
    got = ownSite("BOB");
    EXPECT_NE(got.getWord(UserSite::DisabledDate), today());
    // The days left are the grace days less the days since the page was disabled, here five,
    // because the clock was moved on by 5 * 86400 seconds.
    EXPECT_EQ(got.get(UserSite::DaysToExpiry), config().get(WebConfig::GraceDays) - 5);

    // Switching the page on again clears the disabled date to 0, so a later switch-off would count
    // from its own day.
    s.set(UserSite::PageActive, -1);
    s.set(UserSite::CanCreateSubdirs, 0);
    ASSERT_EQ(write("SYSOP", request::SysUser, s.toString()), "OK");
    got = ownSite("BOB");
    EXPECT_NE(got.get(UserSite::PageActive), 0);
    EXPECT_EQ(got.getWord(UserSite::DisabledDate), 0);
    EXPECT_EQ(got.get(UserSite::CanCreateSubdirs), 0);

    // A right that comes from the key is shown, but saving it does not copy it into the site.
    setKeys("BOB", {"SUBS"});
    s = recordOf(read("SYSOP", request::SysUserRequest("BOB")));
    EXPECT_NE(s.get(UserSite::CanCreateSubdirs), 0);
    // Sends back a record in which the right is set because of the key. Taking the key away
    // afterwards tells the two sources apart: had the save stored the right, it would still be
    // there.
    ASSERT_EQ(write("SYSOP", request::SysUser, s.toString()), "OK");
    setKeys("BOB", {});
    EXPECT_EQ(ownSite("BOB").get(UserSite::CanCreateSubdirs), 0);
}

TEST_F(SysopRequests, UserDeleteRemovesRecordAndTree)
{
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    writeFile(siteDir("BOBS") / "SUB" / "A.HTM", 5);
    ASSERT_EQ(write("SYSOP", request::UserDelete, "bob"), "OK");
    EXPECT_FALSE(fs::exists(siteDir("BOBS")));
    EXPECT_EQ(ownSite("BOB").get(UserSite::SiteExists), 0);
    // Creating the same site again shows that neither the record nor the directory name is still
    // taken after the delete.
    EXPECT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
}

TEST_F(SysopRequests, DeletingASiteAtADomainRootKeepsTheOtherSitesBelowIt)
{
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    writeFile(siteDir("BOBS") / "A.HTM", 5);
    addUser("ROOT");
    // The row is put into the store directly and gives no directory, so ROOT's site is the domain
    // root itself and BOBS lies inside it.
    app->withDatabase([&](server::Database& db) {
        server::SiteRow row;
        row.userId = "ROOT";
        row.domain = "www.test.local";
        server::SiteStore(db).put(row);
    });
    writeFile(siteDir("INDEX.HTM"), 5);
    ASSERT_EQ(write("SYSOP", request::UserDelete, "ROOT"), "OK");
    // The root's own file goes, but BOB's tree below it stays. A plain recursive delete of the
    // site's directory would take both.
    EXPECT_FALSE(fs::exists(siteDir("INDEX.HTM")));
    EXPECT_TRUE(fs::exists(siteDir("BOBS") / "A.HTM"));
}

// A request that fails while it is served is refused with the failure form; the reason goes to
// the server log, and nothing is thrown at the caller.
TEST_F(SysopRequests, NoRequestThrowsOutOfTheApplicationAndTheReasonIsLogged)
{
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    // Without these tables the host and history requests below fail inside the database, after
    // they have been accepted as requests.
    app->withDatabase([](server::Database& db) {
        db.exec("DROP TABLE hosts");
        db.exec("DROP TABLE user_items");
        return 0;
    });
    // Starts with a text the server does not send, so the empty string checked afterwards must
    // have come from the call.
    std::string reply = "unset";
    EXPECT_NO_THROW(reply = read("SYSOP", request::Hosts));
    EXPECT_EQ(reply, "");
    EXPECT_NO_THROW(reply = write("SYSOP", request::Hosts, "1.2.3.4\twww.a.local"));
    EXPECT_EQ(reply, "");
    // The payload holds a line break and a control byte. If it were copied raw into the log it
    // would add a line of its own, and the count of three below would fail.
    EXPECT_NO_THROW(reply = write("BOB", request::History, "line\x01\nforged"));
    EXPECT_EQ(reply, "");

    std::ifstream in(app->paths().log());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find(" change ") == std::string::npos)
            lines.push_back(line);
    // One line for each of the three failed requests, in the order sent. This is an ASSERT because
    // the checks below index into the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("refused SYSOP sa=LOOMSITE;u:HOSTS;: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("hosts"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("refused BOB sa=LOOMSITE;ul:HISTORY;"), std::string::npos) << lines[2];
}

TEST_F(SysopRequests, AnEmptyHistoryIsStoredAsAnEmptyText)
{
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    // An empty history arrives as no bytes at all, a view with no pointer behind it.
    for (const std::string_view empty : {std::string_view(""), std::string_view()}) {
        // Stores a real text before each empty write, so that the empty read shows the text was
        // cleared and not merely absent from the start.
        ASSERT_EQ(write("BOB", request::History, "one\ttwo"), "OK");
        EXPECT_EQ(write("BOB", request::History, empty), "OK");
        EXPECT_EQ(read("BOB", request::History), "");
    }
}

TEST_F(SysopRequests, StatisticsMoveWithTheSiteAndGoWithIt)
{
    addUser("ANN");
    ASSERT_EQ(createSite("BOB", "BOBS"), "NEW CREATED");
    // Checks the reply's size and takes out the hits of one day. A reply that is no record gives
    // -2, so a refused request cannot pass for a day with 0 hits.
    const auto hitsOn10March = [&](const std::string& request) {
        const std::string r = read("SYSOP", request);
        EXPECT_EQ(r.size(), protocol::StatRecord::size) << request;
        protocol::StatRecord record;
        return record.assign(r) ? record.value(protocol::StatRecord::Series::Hits, 3, 10) : -2;
    };
    app->withDatabase([&](server::Database& db) {
        const auto charges = server::loadConfig(db);
        server::Statistics stats(db);
        // The directory is given in lower case and still finds BOBS. This one entry of 5 hits is
        // what the rest of the test follows.
        EXPECT_TRUE(stats.add({"www.test.local", "bobs"}, std::chrono::year{2024} / 3 / 10, 5, 500, charges));
        EXPECT_FALSE(stats.add({"www.test.local", "NOBODY"}, std::chrono::year{2024} / 3 / 10, 9, 900, charges))
            << "traffic of a place without a site belongs to nobody";
    });
    ASSERT_EQ(hitsOn10March(request::StatUserRequest("BOB")), 5);

    ASSERT_EQ(write("SYSOP", request::Hosts, "10.0.0.2\twww.other.local"), "OK");
    auto s = recordOf(read("SYSOP", request::SysUserRequest("BOB")));
    s.set(UserSite::SiteDir, "NEWHOME");
    s.set(UserSite::SiteDomain, "www.other.local");
    ASSERT_EQ(write("SYSOP", request::SysUser, s.toString()), "OK");
    EXPECT_EQ(hitsOn10March(request::StatUserRequest("BOB")), 5) << "the history moved with the site";
    // The domain totals move too: the hits now count for the new domain and no longer for the old
    // one.
    EXPECT_EQ(hitsOn10March(request::StatDomainRequest("www.other.local")), 5);
    EXPECT_EQ(hitsOn10March(request::StatDomainRequest("www.test.local")), 0);

    // ANN takes the directory name and domain that BOB's site has just left. Hits kept under the
    // place instead of the site would turn up in her record.
    ASSERT_EQ(createSite("ANN", "BOBS"), "NEW CREATED");
    EXPECT_EQ(hitsOn10March(request::StatUserRequest("ANN")), 0) << "a freed name comes without its old hits";

    ASSERT_EQ(write("SYSOP", request::UserDelete, "BOB"), "OK");
    EXPECT_EQ(hitsOn10March(request::StatDomainRequest(request::WholeSystem)), 0);
    // Counts the rows themselves, because a total of 0 could also come from rows that are still
    // stored but no longer reported.
    const auto rows = app->withDatabase([](server::Database& db) {
        auto st = db.prepare("SELECT count(*) FROM stats_daily");
        st.step();
        return st.integer(0);
    });
    EXPECT_EQ(rows, 0);
}

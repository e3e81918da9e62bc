// SPDX-License-Identifier: MIT
#include "serverfixture.h"

#include "server/sites/tables.h"

namespace fs = std::filesystem;
using protocol::UserSite;
using protocol::WebConfig;
namespace request = protocol::request;

using SiteTables = ServerFixture;

// Checks the tables the sysop keeps, multi-homing hosts and user directories, and how they decide
// where a user's site may go. Lists are written as tab-separated text and read back in their
// stored form; a bad row is answered with a reason naming it, and the last good list stays. The
// tests on sites store a list first and then create or change sites against it, so the order of
// their steps matters.
TEST(IpNumbers, FourAndSixAreTakenAnythingElseIsNot)
{
    for (const char* good : {"1.2.3.4", "127.0.0.1", "::1", "FE80::1", "2001:DB8::8A2E:370:7334", "::FFFF:10.0.0.1"})
        EXPECT_TRUE(server::sitetables::validIpNumber(good)) << good;
    for (const char* bad : {"", "1.2.3", "256.1.1.1", "1.2.3.4.5", " 1.2.3.4", "1.2.3.4/24", "www.a.local", "1::2::3",
                            "01.2.3.4x"})
        EXPECT_FALSE(server::sitetables::validIpNumber(bad)) << bad;
}

TEST_F(SiteTables, HostRowsAreCheckedAndABadRowStoresNothing)
{
    ASSERT_EQ(write("SYSOP", request::Hosts, "1.2.3.4\twww.a.local"), "OK");
    // The accepted lists show the stored form: blanks and NULs around a field go, host names turn
    // to small letters, IPv6 numbers to capitals, and a wholly empty row is dropped. An IP number
    // without a host is kept, a host without an IP number is refused.
    const struct {
        std::string sent;
        const char* reply; // "OK" or the start of the reason
        const char* kept;
    } cases[] = {
        {"5.6.7.8\tWWW.B.Local\t::1\tv6.local", "OK", "5.6.7.8\twww.b.local\t::1\tv6.local"},
        {" 9.9.9.9 \twww.c.local\t\t\tfe80::2\t", "OK", "9.9.9.9\twww.c.local\tFE80::2\t"},
        {std::string("1.1.1.1\0\0\twww.d.local\0\0", 23), "OK", "1.1.1.1\twww.d.local"},
        {"", "OK", ""},
        {"1.2.3.4\twww.a.local\t999.1.1.1\twww.e.local", "row 2: '999.1.1.1' is not an IPv4 or IPv6", ""},
        {"1.2.3.4\t../etc", "row 1: '../etc' is not a domain name", ""},
        {"\twww.orphan.local", "row 1: no IP number", ""},
        {"1.2.3.4\ta.local\t1.2.3.4\tb.local", "row 2: IP number 1.2.3.4 is listed twice", ""},
    };
    // Carries the last accepted list from case to case. After the empty list is stored, each
    // refused list that follows must still read back as empty.
    std::string kept;
    for (const auto& c : cases) {
        const std::string& sent = c.sent;
        const std::string reply = write("SYSOP", request::Hosts, sent);
        EXPECT_TRUE(reply.starts_with(c.reply)) << sent << " -> " << reply;
        if (std::string(c.reply) == "OK")
            kept = c.kept;
        // A refused list leaves the last stored one.
        EXPECT_EQ(read("SYSOP", request::Hosts), kept) << sent;
    }
}

TEST_F(SiteTables, UserDirectoryRowsNeedADosNameAKeyAndAKnownSite)
{
    ASSERT_EQ(write("SYSOP", request::Hosts, "1.2.3.4\twww.a.local"), "OK");
    const struct {
        const char* sent;
        const char* reply;
    } cases[] = {
        {"clubs\tclubkey\tWWW.A.LOCAL\tART.DIR\t\twww.test.local", "OK"},
        {"\t\t\tX\t\twww.a.local", "OK"},
        {"TOOLONGNAME\tK\twww.a.local", "row 1: 'TOOLONGNAME' is not a DOS directory name"},
        {"CON\tK\twww.a.local", "row 1: 'CON' is not a DOS directory name"},
        {"CLUBS\tA KEY\twww.a.local", "row 1: the list key 'A KEY' has blanks"},
        {"CLUBS\tABCDEFGHIJKLMNOPQ\twww.a.local", "row 1: the list key"},
        {"CLUBS\tK\twww.nowhere.local", "row 1: www.nowhere.local is neither the default site nor a multi-homing host"},
        {"CLUBS\tK\t", "row 1: no web site for CLUBS"},
        {"\tK\twww.a.local", "row 1: no directory name"},
        {"CLUBS\tK\twww.a.local\tclubs\tJ\twww.a.local", "row 2: CLUBS on www.a.local is listed twice"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(write("SYSOP", request::UserDirs, c.sent).starts_with(c.reply)) << c.sent;
    // The second accepted list replaced the first one whole, and the refused ones after it changed
    // nothing. Its empty row is gone, and X is kept although its key is empty.
    EXPECT_EQ(read("SYSOP", request::UserDirs), "X\t\twww.a.local");
}

TEST_F(SiteTables, AUserDirectoryIsKeptForTheHoldersOfItsListKey)
{
    ASSERT_EQ(write("SYSOP", request::UserDirs, "CLUBS\tCLUBKEY\twww.test.local"), "OK");
    EXPECT_EQ(createSite("BOB", "CLUBS"), "DIR IN USE");

    // The sysop cannot give it to BOB either, until BOB holds the key.
    UserSite bob;
    ASSERT_TRUE(bob.assign(read("SYSOP", request::SysUserRequest("BOB"))));
    bob.set(UserSite::SiteDir, "CLUBS");
    // The same rule holds on the sysop's way of setting a site; here the refusal is an empty reply
    // instead of DIR IN USE.
    EXPECT_EQ(write("SYSOP", request::SysUser, bob.toString()), "");
    setKeys("BOB", {"CLUBKEY"});
    EXPECT_EQ(createSite("BOB", "CLUBS"), "NEW CREATED");

    // While user directories are off, the name is free.
    addUser("ANN");
    ASSERT_EQ(write("SYSOP", request::UserDirs, "ANNS\tCLUBKEY\twww.test.local"), "OK");
    // The row for ANNS stays in the table and ANN was given no key, so the flag alone frees the
    // name.
    editConfig([](WebConfig& c) { c.setFlag(WebConfig::UserDirsEnabled, false); });
    EXPECT_EQ(createSite("ANN", "ANNS"), "NEW CREATED");
}

TEST_F(SiteTables, SitesGoToTheDefaultSiteOrAHostsDomain)
{
    UserSite bob;
    ASSERT_TRUE(bob.assign(read("SYSOP", request::SysUserRequest("BOB"))));
    bob.set(UserSite::SiteDir, "BOBS");
    bob.set(UserSite::SiteDomain, "www.elsewhere.local");
    // No host names this domain yet, so the record is refused, and no folder may be left behind by
    // the attempt.
    EXPECT_EQ(write("SYSOP", request::SysUser, bob.toString()), "");
    EXPECT_FALSE(fs::exists(web() / "www.elsewhere.local"));

    ASSERT_EQ(write("SYSOP", request::Hosts, "10.1.1.1\twww.elsewhere.local"), "OK");
    // The very same record is accepted once the host is stored, and the site's folder is made
    // under that domain.
    ASSERT_EQ(write("SYSOP", request::SysUser, bob.toString()), "OK");
    EXPECT_TRUE(fs::is_directory(web() / "www.elsewhere.local" / "BOBS"));

    // Removing the host later does not strand the site: it keeps working where it is.
    ASSERT_EQ(write("SYSOP", request::Hosts, ""), "OK");
    // The record still names the domain that is no longer listed; it is accepted because the site
    // is already there.
    bob.set(UserSite::Title, "Still here");
    EXPECT_EQ(write("SYSOP", request::SysUser, bob.toString()), "OK");
    EXPECT_EQ(ownSite("BOB").get(UserSite::Title), "Still here");
}

// SPDX-License-Identifier: MIT
#include "adminfixture.h"

#include "protocol/requests.h"
#include "protocol/usersite.h"

namespace {

using protocol::UserSite;
namespace fs = std::filesystem;

// These tests drive the site and host commands, compare exit codes and messages, and then read the
// outcome back through the server's own requests, so the command line and the server must agree.
// SetUp gives each test the users SYSOP and BOB, a default site and a default space. Most checks
// are tables whose rows run in order against one server, so a row can depend on what earlier rows
// left behind.
class AdminSites : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        addUser("SYSOP", true);
        addUser("BOB");
        changeConfig([](WebConfig& c) {
            c.set(WebConfig::DefaultSite, "www.test.local");
            // Comes back as "space = 5000" when a site is added without --space.
            c.set(WebConfig::DefaultSpace, 5000);
        });
    }

    // Asks as SYSOP through a server request instead of a command, so it checks what was stored
    // and not what a command printed. An answer that cannot be parsed fails the test but still
    // returns the object.
    UserSite bobsSite()
    {
        UserSite s;
        EXPECT_TRUE(s.assign(app().read("SYSOP", protocol::request::SysUserRequest("BOB"))));
        return s;
    }
};

TEST_F(AdminSites, SiteAddShowSetRemoveDoWhatTheUserEditorDoes)
{
    // The User-ID and the directory are in lower case on purpose: the user was created as BOB, and
    // the folder must come out as BOBS.
    const Result added = admin({"site", "add", "bob", "--dir", "bobs"});
    ASSERT_EQ(added.code, 0) << added.err;
    EXPECT_NE(added.out.find("dir = BOBS\n"), std::string::npos) << added.out;
    EXPECT_NE(added.out.find("space = 5000\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(m_dir / "web" / "www.test.local" / "BOBS"));

    // Each row gives a field with its new value and the line the command must print. The printed
    // form may differ from the input: the mail address is lowered, the directory is raised, and
    // off reads as no.
    const struct {
        std::vector<std::string> args;
        std::string shown;
    } sets[] = {
        {{"title", "Bob's page"}, "title = Bob's page\n"},
        {{"email", "BOB@EXAMPLE.COM"}, "email = bob@example.com\n"},
        {{"space", "0"}, "space = 0\n"},
        {{"active", "off"}, "active = no\n"},
        {{"dir", "newbob"}, "dir = NEWBOB\n"},
    };
    for (const auto& s : sets) {
        std::vector<std::string> args = {"site", "set", "BOB"};
        args.insert(args.end(), s.args.begin(), s.args.end());
        const Result r = admin(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(s.shown), std::string::npos) << r.out;
    }
    // Setting dir has to act on the disk as well as on the record.
    EXPECT_TRUE(fs::is_directory(m_dir / "web" / "www.test.local" / "NEWBOB"));
    EXPECT_EQ(bobsSite().get(UserSite::Title), "Bob's page");
    // Compares two runs with each other, not with fixed text, to show that the case of the User-ID
    // makes no difference.
    EXPECT_EQ(admin({"site", "show", "BOB"}).out, [&] {
        return admin({"site", "show", "bob"}).out;
    }());

    const Result removed = admin({"site", "remove", "BOB"});
    EXPECT_EQ(removed.code, 0);
    // The folder goes by the name the dir row gave it, and removal must take it away along with
    // the record.
    EXPECT_FALSE(fs::exists(m_dir / "web" / "www.test.local" / "NEWBOB"));
    EXPECT_EQ(bobsSite().get(UserSite::SiteExists), 0);
}

TEST_F(AdminSites, RefusalsSayWhyAndChangeNothing)
{
    // BOB gets a site so that rows can collide with it, while ANN has none and serves the rows
    // that need a user without one.
    ASSERT_EQ(admin({"site", "add", "BOB", "--dir", "BOBS"}).code, 0);
    addUser("ANN");
    // Some rows sit right at a limit: AB has two characters where three are needed, and the title
    // has 51 where 50 are allowed.
    const struct {
        std::vector<std::string> args;
        // In these rows 2 goes with a badly formed command, such as a missing argument, an unknown
        // field or a value the field cannot take. 1 goes with a well-formed one that the naming
        // rules or the stored data turn down.
        int code;
        // A fragment looked for anywhere in the error output, not the whole text.
        std::string message;
    } cases[] = {
        {{"site", "add", "ANN", "--dir", "BOBS"}, 1, "BOBS is in use on www.test.local"},
        {{"site", "add", "ANN", "--dir", "AB"}, 1, "directory names need at least 3 characters"},
        {{"site", "add", "ANN", "--dir", "ANNS", "--domain", "www.nowhere.local"}, 1,
         "www.nowhere.local is neither the default site nor a multi-homing host"},
        {{"site", "add", "ANN", "--dir", "ANNS", "--space", "-5"}, 2, "--space takes a number of bytes"},
        {{"site", "add", "ANN"}, 2, "site add needs --dir DIR"},
        {{"site", "add", "BOB", "--dir", "OTHER"}, 1, "BOB has a site already"},
        {{"site", "add", "NOBODY", "--dir", "NOBS"}, 1, "no user NOBODY"},
        {{"site", "set", "ANN", "title", "x"}, 1, "ANN has no site"},
        {{"site", "set", "BOB", "colour", "red"}, 2, "no site field 'colour'"},
        {{"site", "set", "BOB", "active", "maybe"}, 2, "active takes 'on' or 'off'"},
        {{"site", "set", "BOB", "dir", "CON"}, 1, "'CON' is not a DOS directory name"},
        // The mail icon's folder, whether or not it exists yet, on both ways of placing a site.
        {{"site", "set", "BOB", "dir", "TEMPLATE"}, 1, "TEMPLATE is in use on www.test.local"},
        {{"site", "add", "ANN", "--dir", "template"}, 1, "TEMPLATE is in use on www.test.local"},
        {{"site", "set", "BOB", "title", std::string(51, 'x')}, 2, "title takes at most 50 characters"},
        {{"site", "remove", "ANN"}, 1, "ANN has no site"},
        {{"site", "frobnicate", "BOB"}, 2, "unknown subcommand 'site frobnicate'"},
        {{"site", "show"}, 2, "site show needs a User-ID"},
        {{"host", "add", "300.1.1.1", "www.x.local"}, 1, "'300.1.1.1' is not an IPv4 or IPv6 number"},
        {{"host", "add", "1.2.3.4", "bad/domain"}, 1, "is not a domain name"},
        {{"host", "remove", "9.9.9.9"}, 1, "no host 9.9.9.9"},
        {{"host", "list", "extra"}, 2, "host list takes no arguments"},
    };
    for (const auto& c : cases) {
        const Result r = admin(c.args);
        // The subcommand and the last argument identify a failing row, so each row needs at least
        // two words.
        EXPECT_EQ(r.code, c.code) << c.args[1] << " " << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Checked once after all rows: the refused dir changes to CON and TEMPLATE must not have moved
    // BOB's site, and the refused hosts must not have entered the table.
    EXPECT_EQ(bobsSite().get(UserSite::SiteDir), "BOBS");
    EXPECT_EQ(app().read("SYSOP", protocol::request::Hosts), "");
}

TEST_F(AdminSites, EverySiteAndHostSubcommandHasItsHelp)
{
    // The second member is the start of the expected text. In the "site set" row --help follows
    // ordinary arguments and must still win over them, so no title is set.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"site", "--help"}, "Usage: loomsite-admin site add|show|set|remove"},
        {{"site", "add", "--help"}, "Usage: loomsite-admin site add USER --dir DIR"},
        {{"site", "set", "BOB", "title", "--help"}, "Usage: loomsite-admin site set USER FIELD VALUE"},
        {{"site", "remove", "-h"}, "Usage: loomsite-admin site remove USER"},
        {{"host", "--help"}, "Usage: loomsite-admin host add IP DOMAIN"},
        {{"host", "remove", "--help"}, "Usage: loomsite-admin host remove IP"},
        {{"--help"}, "Usage: loomsite-admin [--data DIR] COMMAND"},
    };
    for (const auto& [args, start] : cases) {
        const Result r = admin(args);
        EXPECT_EQ(r.code, 0) << args.back();
        EXPECT_TRUE(r.out.starts_with(start)) << r.out;
    }
    // The general help must list the host commands too, not just its own usage line.
    EXPECT_NE(admin({"--help"}).out.find("  host add IP DOMAIN "), std::string::npos);
    EXPECT_EQ(bobsSite().get(UserSite::SiteExists), 0) << "help changes nothing";
}

TEST_F(AdminSites, HostsAreAddedListedAndRemovedAndTakeSites)
{
    // Domains are stored in lower case and IPv6 numbers in upper case, as the listings below show.
    EXPECT_EQ(admin({"host", "add", "10.0.0.1", "WWW.One.local"}).code, 0);
    EXPECT_EQ(admin({"host", "add", "fe80::1", "v6.local"}).code, 0);
    // Two hosts are stored by now, so the rejected one is counted as row 3.
    EXPECT_EQ(admin({"host", "add", "10.0.0.1", "again.local"}).err,
              "loomsite-admin: row 3: IP number 10.0.0.1 is listed twice\n");
    EXPECT_EQ(admin({"host", "list"}).out, "10.0.0.1\twww.one.local\nFE80::1\tv6.local\n");
    // The request joins all fields with tabs, where the command prints one host a line: two hosts
    // make four fields in a row.
    EXPECT_EQ(app().read("SYSOP", protocol::request::Hosts), "10.0.0.1\twww.one.local\tFE80::1\tv6.local");

    // The domain is accepted because it is in the host table; the refusals test shows an unlisted
    // one being turned down.
    ASSERT_EQ(admin({"site", "add", "BOB", "--dir", "BOBS", "--domain", "www.one.local"}).code, 0);
    EXPECT_TRUE(fs::is_directory(m_dir / "web" / "www.one.local" / "BOBS"));

    EXPECT_EQ(admin({"host", "remove", "FE80::1"}).out, "removed host FE80::1\n");
    EXPECT_EQ(admin({"host", "list"}).out, "10.0.0.1\twww.one.local\n");
}

TEST_F(AdminSites, ADomainsWebAddressIsSetCheckedAndAnnouncedToEveryCaller)
{
    ASSERT_EQ(admin({"host", "add", "10.0.0.1", "www.one.local"}).code, 0);
    // out and err are compared in full, so an accepted row also proves that nothing went to the
    // error stream.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
        std::string announced; ///< SITEURLS to BOB afterwards
    };
    // announced carries state from row to row. Without a URL the first row just prints the default
    // and announces nothing. The second is announced without its trailing slash, though the
    // command prints it. The third adds a second domain, and the three refused rows repeat its
    // value unchanged. The empty URL at the end drops the first domain's entry and keeps the
    // other.
    const Case cases[] = {
        {{"host", "url", "www.test.local"}, 0, "www.test.local\thttp://www.test.local\n", "", ""},
        {{"host", "url", "WWW.Test.local", "http://www.test.local:8080/"}, 0, "www.test.local\thttp://www.test.local:8080/\n", "",
         "www.test.local\thttp://www.test.local:8080"},
        {{"host", "url", "www.one.local", "https://one.example.org/sites"}, 0, "www.one.local\thttps://one.example.org/sites\n",
         "", "www.test.local\thttp://www.test.local:8080\twww.one.local\thttps://one.example.org/sites"},
        {{"host", "url", "www.one.local", "ftp://one.example.org"}, 1, "",
         "loomsite-admin: 'ftp://one.example.org' is not a web address (http://NAME[:PORT][/PATH], up to 200 characters)\n",
         "www.test.local\thttp://www.test.local:8080\twww.one.local\thttps://one.example.org/sites"},
        {{"host", "url", "www.one.local", "http://a b"}, 1, "",
         "loomsite-admin: 'http://a b' is not a web address (http://NAME[:PORT][/PATH], up to 200 characters)\n",
         "www.test.local\thttp://www.test.local:8080\twww.one.local\thttps://one.example.org/sites"},
        {{"host", "url", "nowhere.local", "http://nowhere.local"}, 1, "",
         "loomsite-admin: 'nowhere.local' is neither the default site nor a host's domain\n",
         "www.test.local\thttp://www.test.local:8080\twww.one.local\thttps://one.example.org/sites"},
        {{"host", "url", "www.test.local", ""}, 0, "www.test.local\thttp://www.test.local\n", "",
         "www.one.local\thttps://one.example.org/sites"},
    };
    for (const Case& c : cases) {
        // A row without a URL has no args[3], so the size is tested first and the domain labels it
        // instead.
        SCOPED_TRACE(c.args.size() > 3 ? c.args[3] : c.args[2]);
        const Result r = admin(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // Read as BOB, not SYSOP, and after refusals too, so a rejected address that was stored
        // anyway would show up.
        EXPECT_EQ(app().read("BOB", protocol::request::SiteUrls), c.announced);
    }
}

} // namespace

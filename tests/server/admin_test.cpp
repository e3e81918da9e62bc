// SPDX-License-Identifier: MIT
#include "adminfixture.h"

#include "server/admin/admincommand.h"
#include "server/daemon/daemon.h"
#include "server/stats/statistics.h"
#include "server/store/datadir.h"
#include "server/store/passwordhash.h"
#include "server/store/tlscertificate.h"

#include <sys/stat.h>

#include "protocol/passwordrecord.h"
#include "protocol/requests.h"
#include "protocol/statrecord.h"
#include "protocol/usersite.h"

#include <fstream>
#include <sstream>

namespace {

using protocol::WebConfig;

TEST_F(AdminTest, HelpOnTheCommandAndEverySubcommand)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help"}, "Usage: loomsite-admin [--data DIR] COMMAND"},
        {{"-h"}, "Usage: loomsite-admin [--data DIR] COMMAND"},
        {{"--version"}, "loomsite-admin (Larkloom) "},
        {{"user", "--help"}, "Usage: loomsite-admin user add|list"},
        {{"user", "add", "--help"}, "Usage: loomsite-admin user add ID"},
        {{"user", "list", "--help"}, "Usage: loomsite-admin user list"},
        {{"user", "delete", "--help"}, "Usage: loomsite-admin user delete ID"},
        {{"user", "keys", "BOB", "--help"}, "Usage: loomsite-admin user keys ID"},
        {{"user", "sysop", "--help"}, "Usage: loomsite-admin user sysop ID"},
        {{"user", "password", "--help"}, "Usage: loomsite-admin user password ID"},
        {{"config", "--help"}, "Usage: loomsite-admin config show"},
        {{"config", "show", "--help"}, "Usage: loomsite-admin config show"},
        {{"config", "set", "--help"}, "Usage: loomsite-admin config set FIELD VALUE"},
        {{"import-log", "--help"}, "Usage: loomsite-admin import-log --domain DOMAIN FILE..."},
        {{"stats", "show", "--help"}, "Usage: loomsite-admin stats show --site USER|--domain DOMAIN|--system"},
        {{"template", "--help"}, "Usage: loomsite-admin template add|list|remove"},
        {{"template", "add", "--help"}, "Usage: loomsite-admin template add NAME FILE"},
        {{"template", "list", "--help"}, "Usage: loomsite-admin template list"},
        {{"template", "remove", "--help"}, "Usage: loomsite-admin template remove NAME"},
    };
    for (const auto& [args, start] : cases) {
        const Result r = admin(args);
        EXPECT_EQ(r.code, 0) << args.back();
        EXPECT_TRUE(r.out.starts_with(start)) << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(account("--HELP"));
}

TEST_F(AdminTest, BadCommandLinesFailWithAMessage)
{
    addUser("BOB");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{}, 2, "no command"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"--data"}, 2, "--data needs a directory"},
        {{"user"}, 2, "user needs a subcommand"},
        {{"user", "rename", "BOB"}, 2, "unknown subcommand"},
        {{"user", "add"}, 2, "needs a User-ID"},
        {{"user", "add", "A", "B"}, 2, "needs a User-ID"},
        {{"user", "add", "ANN", "--keys"}, 2, "--keys needs a value"},
        {{"user", "add", "ANN", "--admin"}, 2, "unknown option --admin"},
        {{"user", "add", "ANN", "--keys", "GOOD,HAS BLANK"}, 2, "bad key"},
        {{"user", "add", "ANN", "--keys", "SEVENTEENCHARSXYZ"}, 2, "bad key"},
        {{"user", "add", std::string(30, 'A')}, 2, "not a valid User-ID"},
        {{"user", "add", "bob"}, 1, "exists already"},
        {{"user", "list", "extra"}, 2, "takes no arguments"},
        {{"user", "delete", "NOBODY"}, 1, "no user NOBODY"},
        {{"user", "sysop", "BOB", "maybe"}, 2, "'on' or 'off'"},
        {{"user", "keys", "BOB"}, 2, "needs a User-ID and a value"},
        {{"config", "set", "NoSuchField", "1"}, 2, "no configuration field"},
        {{"config", "set", "FreeHits", "lots"}, 2, "takes a number"},
        {{"config", "set", "Flags", "256"}, 2, "0 to 255"},
        {{"config", "set", "Flags", "UsersChooseDir,Sparkles"}, 2, "unknown flag 'Sparkles'"},
        {{"config", "set", "Opaque149", "x"}, 2, "cannot be set"},
        {{"config", "set", "FreeHits"}, 2, "needs a FIELD and a VALUE"},
        {{"config", "reset"}, 2, "unknown subcommand"},
        {{"import-log", "x.log"}, 2, "needs --domain"},
        {{"import-log", "--domain", "a.test"}, 2, "at least one log FILE"},
        {{"import-log", "--domain", "a b", "x.log"}, 2, "not a domain name"},
        {{"import-log", "--domain", "a.test", "/nonexistent/x.log"}, 1, "cannot read /nonexistent/x.log"},
        {{"stats", "list"}, 2, "needs the subcommand show"},
        {{"stats", "show"}, 2, "needs one of --site USER, --domain DOMAIN or --system"},
        {{"stats", "show", "--system", "--domain", "a.test"}, 2, "needs one of"},
        {{"stats", "show", "--system", "--from", "2026-02-30"}, 2, "takes a day as YYYY-MM-DD"},
        {{"stats", "show", "--system", "--from", "2026-03-02", "--to", "2026-03-01"}, 2, "comes after --to"},
        {{"stats", "show", "--system", "--csv", "--json"}, 2, "do not go together"},
        {{"stats", "show", "--site", "NOBODY"}, 1, "NOBODY has no site"},
    };
    const WebConfig before = config();
    for (const Case& c : cases) {
        const Result r = admin(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(config(), before);
    EXPECT_FALSE(account("ANN"));
    EXPECT_FALSE(account("BOB")->sysop);
}

TEST_F(AdminTest, StatsShowPrintsTheStoredDaysAsTextCsvAndJson)
{
    addSite("JOHN", "www.a.test", "JOHN");
    addSite("MARY", "b.test", "MARY");
    const auto logFile = m_dir / "access.log";
    std::ofstream(logFile) << R"(192.0.2.1 - - [10/Oct/2026:13:55:36 +0000] "GET /JOHN/ HTTP/1.1" 200 2326)" "\n"
                           << R"(192.0.2.2 - - [12/Oct/2026:08:00:00 +0000] "GET /JOHN/a.htm HTTP/1.1" 200 74)" "\n";
    ASSERT_EQ(admin({"import-log", "--domain", "www.a.test", logFile.string()}).code, 0);
    std::ofstream(m_dir / "b.log") << R"(192.0.2.1 - - [10/Oct/2026:13:55:36 +0000] "GET /MARY/ HTTP/1.1" 200 5)" "\n";
    ASSERT_EQ(admin({"import-log", "--domain", "b.test", (m_dir / "b.log").string()}).code, 0);

    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"stats", "show", "--site", "john", "--csv"}, "day,hits,bytes,credits\n2026-10-10,1,2326,0\n2026-10-12,1,74,0\n"},
        {{"stats", "show", "--domain", "WWW.A.TEST", "--from", "2026-10-11", "--csv"}, "day,hits,bytes,credits\n2026-10-12,1,74,0\n"},
        {{"stats", "show", "--system", "--to", "2026-10-10", "--json"},
         R"({"scope":"system","days":[{"day":"2026-10-10","hits":2,"bytes":2331,"credits":0}],"total":{"hits":2,"bytes":2331,"credits":0}})"
         "\n"},
        {{"stats", "show", "--site", "MARY"},
         "DAY                HITS            BYTES      CREDITS\n"
         "2026-10-10            1                5            0\n"
         "total                 1                5            0\n"},
    };
    for (const auto& c : cases) {
        const Result r = admin(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[2];
    }
}

TEST_F(AdminTest, UsersAreAddedListedChangedAndDeleted)
{
    // The key list is cleaned up on the way in: blanks around keys and empty entries are dropped,
    // and letters become capitals. The account keeps a set, so "web, extra,," is listed as
    // EXTRA,WEB.
    EXPECT_EQ(admin({"user", "add", "bob", "--keys", "web, extra,,"}).code, 0);
    EXPECT_EQ(admin({"--data", m_dir.string(), "user", "add", "--sysop", "Sys"}).code, 0);
    // Fields are separated by TABs, and a user without keys shows "-" in place of the list.
    EXPECT_EQ(admin({"user", "list"}).out, "BOB\tuser\tEXTRA,WEB\nSYS\tsysop\t-\n");

    EXPECT_EQ(admin({"user", "keys", "BOB", "gold"}).code, 0);
    // "user keys" replaces the whole set: EXTRA and WEB are gone, not joined by GOLD. The empty
    // value in the next step therefore takes all keys away.
    EXPECT_EQ(account("BOB")->keys, (std::set<std::string, std::less<>>{"GOLD"}));
    EXPECT_EQ(admin({"user", "keys", "BOB", ""}).code, 0);
    EXPECT_TRUE(account("BOB")->keys.empty());

    EXPECT_EQ(admin({"user", "sysop", "bob", "ON"}).code, 0);
    EXPECT_TRUE(account("BOB")->sysop);
    EXPECT_EQ(admin({"user", "sysop", "SYS", "off"}).code, 0);
    EXPECT_FALSE(account("SYS")->sysop);

    EXPECT_EQ(admin({"user", "delete", "sys"}).code, 0);
    EXPECT_FALSE(account("SYS"));
    // The final list confirms that BOB kept the sysop state given above and that deleting SYS
    // touched nobody else.
    EXPECT_EQ(admin({"user", "list"}).out, "BOB\tsysop\t-\n");
}

TEST_F(AdminTest, WithoutDataTheDaemonsConfigurationFileNamesTheDataDirectory)
{
    if (!m_database.empty())
        GTEST_SKIP() << "the store follows the data directory on SQLite only";
    const auto elsewhere = m_dir.parent_path() / (m_dir.filename().string() + "-home");
    const auto file = m_dir.parent_path() / (m_dir.filename().string() + ".conf");
    std::ofstream(file) << "data = " << m_dir.string() << "  # the daemon's\nlisten = 0.0.0.0:5170\nweb = :8080\n";
    const auto run = [&](std::vector<std::string> args, const std::filesystem::path& configFile) {
        std::istringstream in;
        std::ostringstream out, err;
        server::admin::AdminIo io{in, out, err, false, elsewhere, [this] { return m_now; }, configFile};
        const int code = server::admin::AdminCommand(io).run(std::move(args));
        return Result{code, out.str(), err.str()};
    };
    EXPECT_EQ(run({"user", "add", "ann"}, file).code, 0);
    EXPECT_EQ(run({"--config", file.string(), "user", "add", "bob"}, "").code, 0);
    EXPECT_TRUE(account("ANN"));
    EXPECT_TRUE(account("BOB"));
    // --data wins over the file.
    EXPECT_EQ(run({"--data", elsewhere.string(), "--create", "user", "add", "cy"}, file).code, 0);
    EXPECT_FALSE(account("CY"));
    const Result missing = run({"--config", (m_dir / "none.conf").string(), "user", "list"}, "");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no configuration file"), std::string::npos) << missing.err;
    std::filesystem::remove_all(elsewhere);
    std::filesystem::remove(file);
}

TEST_F(AdminTest, PasswordIsStoredAsASaltedHashThatVerifies)
{
    addUser("BOB");
    // The second argument of admin() serves as standard input. The line end is not part of the
    // password, while the blank inside it is, as the verification below shows.
    EXPECT_EQ(admin({"user", "password", "BOB"}, "s3cret pass\n").code, 0);
    const std::string stored
        = app().withDatabase([](server::Database& db) { return server::AccountStore(db).passwordHash("BOB"); });
    // The stored text names the method and the iteration count before the salt and hash, so
    // verifyPassword can take both from the stored value.
    EXPECT_TRUE(stored.starts_with("pbkdf2-sha256$600000$")) << stored;
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_TRUE(server::verifyPassword(stored, "s3cret pass"));
    EXPECT_FALSE(server::verifyPassword(stored, "s3cret pas"));
    EXPECT_FALSE(server::verifyPassword(stored, ""));

    // An empty line and no input at all both count as a missing password, and both end with status
    // 1 and leave the stored hash as it was.
    const Result empty = admin({"user", "password", "BOB"}, "\n");
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(admin({"user", "password", "BOB"}, "").code, 1);
    EXPECT_EQ(admin({"user", "password", "NOBODY"}, "x\n").code, 1);
    // Each hash gets its own salt, so equal text here means that the hash was not written again at
    // all.
    EXPECT_EQ(app().withDatabase([](server::Database& db) { return server::AccountStore(db).passwordHash("BOB"); }),
              stored);
}

TEST(PasswordHash, SaltDiffersAndDamagedHashesMatchNothing)
{
    const std::string a = server::hashPassword("pw", 1000);
    const std::string b = server::hashPassword("pw", 1000);
    // The same password and count give different texts because the salt differs, yet both must
    // verify.
    EXPECT_NE(a, b);
    EXPECT_TRUE(server::verifyPassword(a, "pw"));
    EXPECT_TRUE(server::verifyPassword(b, "pw"));
    // "pbkdf2-sha256$1000$" is 19 characters long. The salt fills positions 19 to 50, a "$" stands
    // at 51, and the hash starts at 52. These offsets hold only for a four-digit iteration count.
    const std::string salt = a.substr(19, 32);
    const std::string hash = a.substr(52);
    // Each value must give false rather than an exception or a match. The rows cover empty text,
    // text without fields, another method name, changed, zero and oversized counts, an extra
    // field, a hash one character short, an empty salt, and a hash of the right length with
    // characters that are not hex digits.
    for (const std::string& damaged : {
             std::string(),
             std::string("pw"),
             "pbkdf2-sha1$1000$" + salt + "$" + hash,
             "pbkdf2-sha256$999$" + salt + "$" + hash,
             "pbkdf2-sha256$0$" + salt + "$" + hash,
             "pbkdf2-sha256$99999999999$" + salt + "$" + hash,
             "pbkdf2-sha256$1000$" + salt + "$" + hash + "$",
             "pbkdf2-sha256$1000$" + salt + "$" + hash.substr(1),
             "pbkdf2-sha256$1000$$" + hash,
             "pbkdf2-sha256$1000$" + salt + "$zz" + hash.substr(2),
         })
        EXPECT_FALSE(server::verifyPassword(damaged, "pw")) << damaged;
}

TEST_F(AdminTest, ConfigSetFollowsTheFieldsRulesAndShowNamesEveryField)
{
    struct Case {
        std::string field, value, shown;
    } cases[] = {
        {"KeyWebmaster", "sysop key that i", "\"SYSOP KEY THAT I\""},
        {"defaultsite", "WWW.Example.TEST", "\"www.example.test\""},
        {"FreeHits", "12abc", "12"},
        {"FreeHits", "99999", "32767"},
        {"MultiHoming", "-1", "-1"},
        {"UserlistFile", "users.htm", "\"USERS.HTM\""},
        {"UserlistFile", "", "\"\""},
        {"FreeBytes", " 2.6", "3"},
        {"FreeBytes", "9999999999", "2147483647"},
        {"Flags", "userschoosedir, Top10Enabled", "66 (UsersChooseDir,Top10Enabled)"},
        {"Flags", "0x81", "129 (DeleteEmptyDirs,CountReloads)"},
        {"Flags", "0", "0 ()"},
    };
    for (const Case& c : cases) {
        const Result r = admin({"config", "set", c.field, c.value});
        EXPECT_EQ(r.code, 0) << r.err;
        // Checking the end of the output leaves out the field name, which is printed in its proper
        // spelling and not as typed in the row.
        EXPECT_TRUE(r.out.ends_with(" = " + c.shown + "\n")) << r.out;
    }
    // Read back from the store, this holds the last value set for each field. The order of the
    // rows matters here: FreeBytes ends at its limit and Flags at 0.
    const WebConfig stored = config();
    EXPECT_EQ(stored.get(WebConfig::KeyWebmaster), "SYSOP KEY THAT I");
    EXPECT_EQ(stored.get(WebConfig::FreeBytes), 2147483647);
    EXPECT_EQ(stored.get(WebConfig::Flags), 0);

    // A negative value after "--" is a value, not an option.
    EXPECT_EQ(admin({"config", "set", "--", "MultiHoming", "-5"}).code, 0);
    EXPECT_EQ(config().get(WebConfig::MultiHoming), -5);

    const std::string shown = admin({"config", "show"}).out;
    std::size_t lines = 0;
    for (char ch : shown)
        lines += ch == '\n';
    EXPECT_EQ(lines, 35u + 3u) << "the record's fields and the settings of protected files";
    // Opaque149 is shown although "config set" refuses to change it. The line end is part of each
    // text searched for, so a longer value would not match.
    for (const char* expected : {"KeyWebmaster = \"SYSOP KEY THAT I\"\n", "FreeHits = 32767\n", "AuditMode = 0\n",
                                 "Opaque149 = \"\"\n", "MultiHoming = -5\n"})
        EXPECT_NE(shown.find(expected), std::string::npos) << expected;
}

// A value that makes no sense for its field is refused with a message and exit status 2, and the
// stored record stays as it was.
TEST_F(AdminTest, ConfigSetRefusesValuesThatDoNotFitTheFieldsMeaning)
{
    const struct {
        const char* field;
        const char* value;
        const char* message;
    } cases[] = {
        {"DefaultSpace", "-5", "DefaultSpace cannot be negative"},
        {"SpaceGrant2", "-1", "cannot be negative"},
        {"GraceDays", "-3", "cannot be negative"},
        {"FreeHits", "-99999", "cannot be negative"},
        {"BytesPerPacket", "-512", "BytesPerPacket takes a number of 1 or more"},
        {"BytesPerPacket", "0", "BytesPerPacket takes a number of 1 or more"},
        {"SameIpMinutes", "-5", "cannot be negative"},
        {"MinDirChars", "9", "from 0 to 8"},
        {"LogonNoticeMode", "4", "from 0 to 3"},
        {"AuditMode", "-1", "from 0 to 2"},
        {"DefaultSite", "../../etc", "takes a domain name"},
        {"DefaultSite", "a..b", "takes a domain name"},
        {"DefaultSite", "www.example.test/sub", "takes a domain name"},
        {"DefaultSite", "a-very-long-domain-name.example.test", "at most 31 characters"},
        {"UserlistFile", "../x.htm", "8.3 file name"},
        {"Top10File", "toolongnm.htm", "8.3 file name"},
        {"YellowFile", "con.htm", "8.3 file name"},
        {"CounterDir", "a/b", "directory name"},
        {"KeyWebmaster", "a key longer than sixteen", "at most 16 characters"},
        {"KeyNot", "tab\there", "printable ASCII"},
    };
    const std::string before = config().toString();
    for (const auto& c : cases) {
        const Result r = admin({"config", "set", "--", c.field, c.value});
        EXPECT_EQ(r.code, 2) << c.field << " " << c.value;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.field << " " << c.value << ": " << r.err;
    }
    EXPECT_EQ(config().toString(), before);
}

TEST_F(AdminTest, APasswordIsBoundedAndHoldsNoNul)
{
    addUser("BOB");
    // Exactly the maximum, which must still be accepted; one byte more is refused below.
    const std::string longest(1024, 'p');
    EXPECT_EQ(admin({"user", "password", "BOB"}, longest + "\n").code, 0);
    // Reads the hash again on each call, so the last line compares the state after all refused
    // attempts with the one before them.
    const auto stored = [&] {
        return app().withDatabase([](server::Database& db) { return server::AccountStore(db).passwordHash("BOB"); });
    };
    const std::string hash = stored();
    EXPECT_TRUE(server::verifyPassword(hash, longest));

    const Result tooLong = admin({"user", "password", "BOB"}, std::string(1025, 'p') + "\n");
    EXPECT_EQ(tooLong.code, 2);
    EXPECT_NE(tooLong.err.find("at most 1024 bytes"), std::string::npos) << tooLong.err;
    // Eight MiB without any line end: the limit must also hold when no line end ever comes.
    const Result huge = admin({"user", "password", "BOB"}, std::string(8 << 20, 'p'));
    EXPECT_EQ(huge.code, 2);
    // The explicit length of 10 carries the NUL and what follows it into the input. Cut at the
    // NUL, the password would be just "pass".
    const Result nul = admin({"user", "password", "BOB"}, std::string("pass\0word\n", 10));
    EXPECT_EQ(nul.code, 2);
    EXPECT_NE(nul.err.find("NUL"), std::string::npos) << nul.err;
    EXPECT_EQ(stored(), hash);
}

TEST_F(AdminTest, ImportLogPrintsItsCountsAndReadsStandardInput)
{
    addSite("JOHN", "www.a.test", "JOHN");
    m_now = servertest::localNoon(2026, 10, 12);
    const auto logFile = m_dir / "access.log";
    std::ofstream(logFile) << R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET /JOHN/ HTTP/1.1" 200 2326)" "\n"
                           << "broken\n";
    const Result first = admin({"import-log", "--domain", "WWW.A.TEST", logFile.string()});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find("lines read:        2\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("hits added:        1\n"), std::string::npos);
    EXPECT_NE(first.out.find("malformed:         1\n"), std::string::npos);
    EXPECT_NE(first.err.find("access.log:2: not a Common or Combined Log Format line"), std::string::npos) << first.err;

    // The same log on standard input is known by its start.
    const Result again = admin({"import-log", "--domain=www.a.test", "-"},
                               R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET /JOHN/ HTTP/1.1" 200 2326)" "\n"
                               "broken\n");
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.out.find("already imported:  1\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("hits added:        0\n"), std::string::npos);

    protocol::StatRecord r;
    ASSERT_TRUE(r.assign(app().read("JOHN", protocol::request::StatOwn)));
    EXPECT_EQ(r.value(protocol::StatRecord::Series::Hits, 10, 10), 1);

    const Result nowhere = admin({"import-log", "--domain", "empty.test", logFile.string()});
    EXPECT_EQ(nowhere.code, 0);
    EXPECT_NE(nowhere.err.find("no site is hosted on empty.test"), std::string::npos);
}

TEST(DefaultDataDir, FollowsTheXdgDataHomeElseTheHomeDirectory)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* dir;
    } cases[] = {
        {"/data", "/home/ann", "/data/larkloom/server"},
        {"", "/home/ann", "/home/ann/.local/share/larkloom/server"},
        {"relative/dir", "/home/ann", "/home/ann/.local/share/larkloom/server"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::defaultDataDir(c.xdg, c.home), std::filesystem::path(c.dir)) << c.xdg << "|" << c.home;
}

} // namespace

TEST_F(AdminTest, TemplatesAreAddedReplacedListedAndRemoved)
{
    const auto file = m_dir / "club.tpl";
    // The file uses CR LF line ends, while the replacement further down uses LF alone; both must
    // parse. The empty line ends the questions.
    std::ofstream(file) << "[questions]\r\nCLUB=Your club's name?\r\nMEET=When do you meet?\r\nWHERE=Where?\r\n\r\n"
                           "[html]\r\n<h1>_CLUB_</h1>\r\n";
    const Result added = admin({"template", "add", "club", file.string(), "--title", "Club page", "--pictures", "1",
                                "--page", "home.htm"});
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(added.out, "added template CLUB (3 questions)\n");
    const std::string list = admin({"template", "list"}).out;
    EXPECT_NE(list.find("PERSONAL\t"), std::string::npos) << "the built-in templates stay";
    EXPECT_NE(list.find("CLUB\t3 questions\t1 pictures\tadded\tClub page\n"), std::string::npos) << list;
    EXPECT_TRUE(list.ends_with("page file name: HOME.HTM\n")) << list;

    // This time no title or picture count is given. A replacement keeps the stored ones, so the
    // list must still show "Club page" and 1 picture while the number of questions falls from 3 to
    // 1.
    std::ofstream(file) << "[questions]\nCLUB=Name?\n[html]\n_CLUB_\n";
    EXPECT_EQ(admin({"template", "add", "CLUB", file.string()}).out, "replaced template CLUB (1 questions)\n");
    const std::string replaced = admin({"template", "list"}).out;
    EXPECT_NE(replaced.find("CLUB\t1 questions\t1 pictures\tadded\tClub page\n"), std::string::npos) << replaced;
    // Equal offsets mean that the text before the entry has not changed, so the template was
    // neither moved nor added at the end.
    EXPECT_EQ(replaced.find("CLUB"), list.find("CLUB")) << "a replaced template keeps its place";

    EXPECT_EQ(admin({"template", "remove", "personal"}).out, "removed template PERSONAL\n");
    EXPECT_EQ(admin({"template", "list"}).out.find("PERSONAL"), std::string::npos)
        << "a removed built-in template is not seeded again";
    // The name is free after the first removal, so a second one fails with status 1, like any
    // unknown template.
    EXPECT_EQ(admin({"template", "remove", "PERSONAL"}).code, 1);
}

TEST_F(AdminTest, BadTemplatesAreRefusedAndChangeNothing)
{
    const auto good = m_dir / "good.tpl";
    const auto bad = m_dir / "bad.tpl";
    std::ofstream(good) << "[questions]\nA=a?\n[html]\n_A_\n";
    std::ofstream(bad) << "[questions]\nA=a?\n\nB=b?\n[html]\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"template"}, 2, "template needs a subcommand"},
        {{"template", "edit"}, 2, "unknown subcommand"},
        {{"template", "add", "NEW", good.string()}, 2, "needs --title"},
        {{"template", "add", "TWELVECHARSX", good.string(), "--title", "t"}, 2, "1 to 11 letters"},
        {{"template", "add", "A;B", good.string(), "--title", "t"}, 2, "1 to 11 letters"},
        {{"template", "add", "NEW", good.string(), "--title", "tab\there"}, 2, "printable characters"},
        {{"template", "add", "NEW", good.string(), "--title", "t", "--pictures", "-1"}, 2, "0 to 32767"},
        {{"template", "add", "NEW", good.string(), "--title", "t", "--page", "..\\X.HTM"}, 2, "8.3 file name"},
        {{"template", "add", "NEW", bad.string(), "--title", "t"}, 1, "line 4: a question after an empty line"},
        {{"template", "add", "NEW", (m_dir / "none.tpl").string(), "--title", "t"}, 1, "cannot read"},
        {{"template", "remove", "NOSUCH"}, 1, "no template NOSUCH"},
    };
    const std::string before = admin({"template", "list"}).out;
    for (const Case& c : cases) {
        const Result r = admin(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(admin({"template", "list"}).out, before);

    // Each round adds a name that is not in the list yet, so the condition stays true and the loop
    // ends through the break when an addition is refused.
    for (int i = 0; admin({"template", "list"}).out.find("EXTRA" + std::to_string(i)) == std::string::npos; ++i) {
        const Result r = admin({"template", "add", "EXTRA" + std::to_string(i), good.string(), "--title", "x"});
        if (r.code != 0) {
            EXPECT_NE(r.err.find("at most 25 templates"), std::string::npos) << r.err;
            // EXTRA0 to EXTRA20 are 21 templates; with the built-in four that makes 25, so the
            // addition with i = 21 is the first to fail.
            EXPECT_EQ(i, 25 - 4) << "the built-in four and 21 more";
            break;
        }
    }
}

TEST_F(AdminTest, ProtectedFileSettingsReachTheSiteRecord)
{
    addUser("BOB");
    // The site is written straight to the store, with only the fields set that this test needs;
    // the others keep their defaults.
    app().withDatabase([](server::Database& db) {
        server::SiteRow row;
        row.userId = "BOB";
        row.siteDir = "BOB";
        row.domain = "www.example.com";
        server::SiteStore(db).put(row);
    });
    // Fetches and parses BOB's site record anew on each call, through the same request a client
    // sends. The checks below therefore see what a changed setting does to the served record, not
    // just the stored setting.
    const auto site = [&] {
        protocol::UserSite s;
        EXPECT_TRUE(s.assign(app().read("BOB", protocol::request::WebAccess)));
        return s;
    };
    using protocol::UserSite;
    EXPECT_NE(site().get(UserSite::PasswordsAllowed), 0) << "allowed until the sysop says otherwise";
    EXPECT_EQ(site().get(UserSite::ProtectedHitCredits), 0);
    const std::string shown = admin({"config", "show"}).out;
    // Searching for the three lines as one text also fixes their order and that nothing stands
    // between them.
    EXPECT_NE(shown.find("PasswordsAllowed = 1\nProtectedHitCredits = 0\nProtectedByteCredits = 0\n"), std::string::npos)
        << shown;

    EXPECT_EQ(admin({"config", "set", "protectedhitcredits", "5"}).out, "ProtectedHitCredits = 5\n");
    EXPECT_EQ(admin({"config", "set", "ProtectedByteCredits", "2"}).code, 0);
    EXPECT_EQ(site().get(UserSite::ProtectedHitCredits), 5);
    EXPECT_EQ(site().get(UserSite::ProtectedByteCredits), 2);

    EXPECT_EQ(admin({"config", "set", "PasswordsAllowed", "0"}).code, 0);
    EXPECT_EQ(site().get(UserSite::PasswordsAllowed), 0);
    // With passwords switched off, both reading and writing the list get the empty text as their
    // answer.
    EXPECT_EQ(app().read("BOB", protocol::request::Password), "") << "the list is not served either";
    EXPECT_EQ(app().write("BOB", protocol::request::Password, protocol::PasswordRecord::blank().toString()), "");

    // This setting takes 0 or 1 exactly and does not use the lenient number reading of the
    // record's fields, under which "1.5" would be rounded and "yes" would count as 0.
    for (const char* bad : {"2", "-1", "yes", "1.5", ""}) {
        const Result r = admin({"config", "set", "PasswordsAllowed", bad});
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.err.find("takes a whole number from 0 to 1"), std::string::npos) << r.err;
    }
    EXPECT_EQ(admin({"config", "set", "ProtectedHitCredits", "-3"}).code, 2);
    // Still the 5 set earlier: the refused -3 was neither stored nor turned into 0.
    EXPECT_EQ(site().get(UserSite::ProtectedHitCredits), 5);
}

namespace {

TEST_F(AdminTest, TlsInitWritesAPrivateKeyAndACertificateTheDaemonLoads)
{
    const Result made = admin({"tls", "init", "--host", "bbs.example.org", "--days", "30"});
    // Everything below needs the files this command writes, so the test stops here if it failed.
    ASSERT_EQ(made.code, 0) << made.err;
    const auto& paths = app().paths();
    struct stat st {};
    ASSERT_EQ(::stat(paths.tlsKey().c_str(), &st), 0);
    // Only the nine permission bits are compared. 0600 lets the owner read and write the key and
    // gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string fingerprint = server::certificateFingerprint(paths.tlsCertificate());
    // A SHA-256 value has 32 bytes. Each takes two hex digits and a separator, except that the
    // last has no separator, which makes 95 characters.
    EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
    EXPECT_NE(made.out.find("SHA-256:     " + fingerprint), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("bbs.example.org, 30 days"), std::string::npos) << made.out;

    server::daemon::DaemonOptions options;
    options.dataDir = m_dir;
    options.listenHost = "127.0.0.1";
    // Port 0 lets the system pick a free port, so the test cannot collide with a running server.
    options.port = 0;
    // Constructing the daemon is the whole check: it must accept the new key and certificate
    // without throwing. The temporary is destroyed at the end of the statement, and its log lines
    // are dropped by the empty callback.
    EXPECT_NO_THROW(server::daemon::Daemon(options, [](std::string_view) {}));

    // Without --force an existing certificate is kept. The unchanged fingerprint matters because
    // clients that have noted it would no longer recognize the server after a silent replacement.
    const Result again = admin({"tls", "init"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(server::certificateFingerprint(paths.tlsCertificate()), fingerprint);
    ASSERT_EQ(admin({"tls", "init", "--force"}).code, 0);
    // A different fingerprint proves that --force really made a new certificate instead of just
    // skipping the error.
    EXPECT_NE(server::certificateFingerprint(paths.tlsCertificate()), fingerprint);

    // A lifetime of zero days is a usage error, and so is "tls" without a subcommand.
    EXPECT_EQ(admin({"tls", "init", "--days", "0"}).code, 2);
    EXPECT_EQ(admin({"tls"}).code, 2);
    EXPECT_NE(admin({"tls", "--help"}).out.find("Usage: loomsite-admin tls init"), std::string::npos);
}

} // namespace

// SPDX-License-Identifier: MIT
#include "server/daemon/daemoncommand.h"
#include "server/daemon/logonthrottle.h"
#include "server/requests/application.h"
#include "server/store/configfile.h"

#include "teststore.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using server::daemon::LogOnThrottle;
namespace fs = std::filesystem;

/// A configuration file with the given text, in a folder of its own.
class ConfigFileTest : public ::testing::Test {
protected:
    // Makes a folder that no other test shares, so tests can run side by side without meeting each
    // other's files.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "llconf-XXXXXX").string();
        // mkdtemp replaces the six X's in the string itself, which is why it gets the writable
        // buffer and why pattern holds the real name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Each call replaces the same file, so a path obtained earlier leads to the newest text. The
    // temporary stream is closed before the path is returned, and a reader finds the text
    // complete.
    fs::path write(const std::string& text)
    {
        std::ofstream(m_dir / "loomsited.conf") << text;
        return m_dir / "loomsited.conf";
    }
    fs::path m_dir;
};

// The rules allow four failures before the first wait of 2 seconds, which then doubles up to 60
// seconds. The fourth failure earns 2000 ms and the fifth 4000 ms; ten more reach the cap.
TEST(LogOnThrottle, FailuresInARowWaitLongerEachTimeUntilASuccess)
{
    LogOnThrottle throttle(LogOnThrottle::Rules{4, 2000ms, 60000ms, 100});
    // Times are passed in rather than read from a clock, so the test covers minutes without
    // sleeping. The hour keeps them clear of the clock's zero.
    const auto t0 = LogOnThrottle::Clock::time_point{} + 1h;
    for (int i = 1; i <= 3; ++i) {
        // The wait is asked for before each failure is reported, so these rounds show that the
        // first three cost nothing and that failed returns the count so far.
        EXPECT_EQ(throttle.waitFor("10.0.0.1", t0), 0ms);
        EXPECT_EQ(throttle.failed("10.0.0.1", t0), i);
    }
    EXPECT_EQ(throttle.waitFor("10.0.0.1", t0), 0ms);
    throttle.failed("10.0.0.1", t0); // the fourth
    EXPECT_EQ(throttle.waitFor("10.0.0.1", t0), 2000ms);
    EXPECT_EQ(throttle.waitFor("10.0.0.2", t0), 0ms); // per address
    // The wait is over at exactly its last millisecond, not one later.
    EXPECT_EQ(throttle.waitFor("10.0.0.1", t0 + 2000ms), 0ms);
    throttle.failed("10.0.0.1", t0 + 2000ms);
    EXPECT_EQ(throttle.waitFor("10.0.0.1", t0 + 2000ms), 4000ms);
    for (int i = 0; i < 10; ++i)
        throttle.failed("10.0.0.1", t0 + 2000ms);
    EXPECT_EQ(throttle.waitFor("10.0.0.1", t0 + 2000ms), 60000ms); // capped
    // One success clears the whole row of failures, even from the longest wait.
    throttle.succeeded("10.0.0.1");
    EXPECT_EQ(throttle.waitFor("10.0.0.1", t0 + 2000ms), 0ms);
}

// begin answers whether a try may be checked now, must queue behind others from its address, or
// has to wait. Here two failures earn a wait and, by the last number of the rules, two checks may
// run at once.
TEST(LogOnThrottle, TriesInProgressAreCheckedAFewAtATimeAndMeetTheWaitTheirFailuresEarn)
{
    LogOnThrottle throttle(LogOnThrottle::Rules{2, 2000ms, 60000ms, 100, 2});
    const auto t0 = LogOnThrottle::Clock::time_point{} + 1h;
    using Turn = LogOnThrottle::Turn;
    EXPECT_EQ(throttle.begin("10.0.0.1", t0), Turn::Check);
    EXPECT_EQ(throttle.begin("10.0.0.1", t0), Turn::Check);
    // Both places of this address are taken, so the third try is queued although no failure has
    // been counted yet.
    EXPECT_EQ(throttle.begin("10.0.0.1", t0), Turn::Queued);
    EXPECT_EQ(throttle.begin("10.0.0.2", t0), Turn::Check); // per address
    // Each failure ends one running check and adds to the count. The second reaches the limit, so
    // both places are free again but a wait of 2000 ms begins.
    throttle.failed("10.0.0.1", t0);
    throttle.failed("10.0.0.1", t0);
    // The queued guess now meets the wait.
    EXPECT_EQ(throttle.begin("10.0.0.1", t0), Turn::Wait);
    EXPECT_EQ(throttle.begin("10.0.0.1", t0 + 2000ms), Turn::Check);
    // A success while another check runs keeps that check's place.
    EXPECT_EQ(throttle.begin("10.0.0.1", t0 + 2000ms), Turn::Check);
    // Two checks were running and this ends one. The other still holds its place, so just one more
    // try is checked and the next is queued.
    throttle.succeeded("10.0.0.1");
    EXPECT_EQ(throttle.begin("10.0.0.1", t0 + 2000ms), Turn::Check);
    EXPECT_EQ(throttle.begin("10.0.0.1", t0 + 2000ms), Turn::Queued);
}

// A single failure already earns a wait under these rules, so a wait above zero tells that an
// address is still remembered. Ten addresses fail one millisecond apart, which makes their age
// clear, while there is room for three.
TEST(LogOnThrottle, RemembersABoundedNumberOfAddresses)
{
    LogOnThrottle throttle(LogOnThrottle::Rules{1, 1000ms, 1000ms, 3});
    const auto t0 = LogOnThrottle::Clock::time_point{} + 1h;
    for (int i = 0; i < 10; ++i)
        throttle.failed("10.0.0." + std::to_string(i), t0 + std::chrono::milliseconds(i));
    // The newest are kept; the oldest went first.
    EXPECT_GT(throttle.waitFor("10.0.0.9", t0 + 10ms), 0ms);
    // Had it been kept, this address would still have 990 ms to wait; zero means it was dropped.
    EXPECT_EQ(throttle.waitFor("10.0.0.0", t0 + 10ms), 0ms);
}

TEST_F(ConfigFileTest, LogOnFailuresSharedThroughTheStoreAddUpOverNodesAndWaitLongerEachTime)
{
    using server::daemon::SharedLogOnFailures;
    // Empty means the SQLite file in the data directory, and otherwise it is the address of a
    // PostgreSQL store. Either way both servers below get the same value and so share one store.
    const std::string database = servertest::testDatabase();
    // Two nodes: two servers on one store.
    server::Application one(m_dir / "data", database);
    server::Application two(m_dir / "data", database);
    const SharedLogOnFailures rules(LogOnThrottle::Rules{4, 2000ms, 60000ms, 100});
    // The failures are read by another node than the one that wrote them, so the times come from a
    // wall clock. Fifty years past its start gives a value of ordinary size.
    const auto t0 = SharedLogOnFailures::WallClock::time_point{} + std::chrono::hours(24 * 365 * 50);
    // Reports a failure at an offset from t0 through the chosen server and returns the count that
    // the store now holds, whichever node added the earlier ones.
    auto failOn = [&](server::Application& app, std::chrono::milliseconds at) {
        return app.withDatabase([&](server::Database& db) { return rules.failed(db, "192.0.2.7", t0 + at); });
    };
    auto waitOn = [&](server::Application& app, std::chrono::milliseconds at) {
        return app.withDatabase([&](server::Database& db) { return rules.waitFor(db, "192.0.2.7", t0 + at); });
    };
    // The nodes take turns, and the count still rises by one each time because it is kept in the
    // store and not in either server.
    EXPECT_EQ(failOn(one, 0ms), 1);
    EXPECT_EQ(failOn(two, 0ms), 2);
    EXPECT_EQ(failOn(one, 0ms), 3);
    EXPECT_EQ(waitOn(two, 0ms), 0ms);
    EXPECT_EQ(failOn(two, 0ms), 4);
    EXPECT_EQ(waitOn(one, 0ms), 2000ms);
    // What comes back is the time still to wait: 2000 ms earned less 1500 ms gone by leaves 500
    // ms.
    EXPECT_EQ(waitOn(one, 1500ms), 500ms);
    EXPECT_EQ(waitOn(two, 2000ms), 0ms);
    EXPECT_EQ(failOn(one, 2000ms), 5);
    EXPECT_EQ(waitOn(two, 2000ms), 4000ms);
    // Another address is not held back by this one's failures.
    EXPECT_EQ(two.withDatabase([&](server::Database& db) { return rules.waitFor(db, "192.0.2.8", t0); }), 0ms);
    // A success on either node forgets them.
    one.withDatabase([&](server::Database& db) { rules.succeeded(db, "192.0.2.7"); });
    EXPECT_EQ(waitOn(two, 2000ms), 0ms);
    // The count starts again at 1, so the success did more than end the wait.
    EXPECT_EQ(failOn(two, 3000ms), 1);
    // So does a quiet longest wait once the address's own is over.
    for (int i = 0; i < 3; ++i)
        failOn(one, 3000ms);
    EXPECT_EQ(waitOn(two, 3000ms), 2000ms);
    // The four failures at 3000 ms earn a wait that ends at 5000 ms. Another 60001 ms is one more
    // than the longest wait, so the old failures are forgotten and this one counts as the first.
    EXPECT_EQ(failOn(two, 3000ms + 2000ms + 60001ms), 1);
}

// Runs a table of command lines through the parser, then looks at single fields of the options it
// returns. The table shows what is accepted and which message a mistake gets; the second half
// shows where the values end up.
TEST(DaemonCommandLine, OptionsAndMistakes)
{
    struct Case {
        std::vector<std::string> args;
        int status; ///< -1: serves
        const char* message;
    };
    // Options appear both as two words and joined by an equals sign, since the parser takes either
    // form. An empty message means that nothing particular is looked for in the output.
    const Case cases[] = {
        {{}, -1, ""},
        {{"--help"}, 0, "Usage: loomsited"},
        {{"--listen", "[::]:6000", "--data=/srv/x"}, -1, ""},
        {{"--listen", "::1"}, 2, "--listen takes HOST:PORT"},
        {{"--cert", "c.pem"}, 2, "--cert and --key go together"},
        {{"--data"}, 2, "--data needs a value"},
        {{"--idle-timeout", "0"}, 2, "--idle-timeout takes a number"},
        {{"--port", "80"}, 2, "unknown option --port"},
        {{"--web", "127.0.0.1:8080", "--web-threads", "2", "--trusted-proxy", "10.0.0.1"}, -1, ""},
        {{"--web", "127.0.0.1"}, 2, "--web takes ADDRESS:PORT"},
        {{"--web", "[::1]"}, 2, "--web takes ADDRESS:PORT"},
        {{"--web", "127.0.0.1:8080", "--web-threads", "0"}, 2, "--web-threads takes a number"},
        {{"--trusted-proxy", "10.0.0.1"}, 2, "go with --web"},
        {{"--database", "postgresql://larkloom@db.example/loomsite"}, -1, ""},
        {{"--database=postgresql:///?service=loomsite"}, -1, ""},
        {{"--database", "/srv/loomsite.db"}, 2, "--database takes a PostgreSQL address"},
        {{"--access-log-size", "1000", "--access-log-keep", "3", "--log", "/var/log/x"}, -1, ""},
        {{"--access-log-size", "-1"}, 2, "--access-log-size takes a number"},
        {{"--access-log-keep", "0"}, 2, "--access-log-keep takes a number from 1"},
        {{"--max-pending", "64", "--pending-per-address=4", "--sessions-per-member", "2", "--logon-timeout", "5"}, -1, ""},
        {{"--max-sessions", "0"}, 2, "--max-sessions takes a number from 1"},
        {{"--transfers-per-member", "many"}, 2, "--transfers-per-member takes a number"},
        {{"--logon-timeout", "0"}, 2, "--logon-timeout takes a number of seconds"},
        {{"--proxy-from", "10.0.0.0/24", "--proxy-from=::1"}, -1, ""},
        {{"--proxy-from", "balancer.example"}, 2, "--proxy-from: 'balancer.example' is not an address"},
        {{"--proxy-from", "10.0.0.0/40"}, 2, "ADDRESS/PREFIX"},
        {{"--drain-grace", "0"}, -1, ""},
        {{"--drain-grace", "soon"}, 2, "--drain-grace takes a number of seconds from 0"},
        {{"--drain-grace", "3601"}, 2, "--drain-grace takes a number of seconds from 0"},
        // A node's name becomes a folder of the shared data directory.
        {{"--node", "web-2.example_b"}, -1, ""},
        {{"--node", "../other"}, 2, "--node takes a name of letters"},
        {{"--node", "a/b"}, 2, "--node takes a name of letters"},
        {{"--node", ".hidden"}, 2, "--node takes a name of letters"},
        {{"--node", std::string(64, 'n')}, 2, "--node takes a name of letters"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // No case expects -7, so a parser that refuses without setting the status is noticed.
        int status = -7;
        const auto options = server::daemon::parseCommandLine(c.args, "/var/lib/loomsite", out, err, status);
        // No options come back whenever the daemon is not to serve, which covers --help with
        // status 0 as well as mistakes with status 2.
        EXPECT_EQ(options.has_value(), c.status == -1) << err.str();
        if (!options) {
            EXPECT_EQ(status, c.status);
        }
        // Both streams are joined because the help text and the error messages need not go to the
        // same one. An empty message is found in any text, so it passes.
        EXPECT_NE((out.str() + err.str()).find(c.message), std::string::npos) << out.str() << err.str();
    }
    int status = 0;
    std::ostringstream sink;
    // The brackets only keep the colons of the address apart from the port: [::]:6000 gives the
    // host :: and the port 6000.
    const auto v6 = server::daemon::parseCommandLine({"--listen", "[::]:6000", "--data=/srv/x"}, "/d", sink, sink, status);
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->listenHost, "::");
    EXPECT_EQ(v6->port, 6000);
    EXPECT_EQ(v6->dataDir, "/srv/x");
    EXPECT_TRUE(v6->database.empty()) << "the data directory's SQLite file unless --database says";
    const auto pg = server::daemon::parseCommandLine({"--database", "postgresql://larkloom@db.example/loomsite"}, "/d",
                                                     sink, sink, status);
    ASSERT_TRUE(pg);
    EXPECT_EQ(pg->database, "postgresql://larkloom@db.example/loomsite");
    EXPECT_FALSE(pg->node.empty()) << "the host name, unless --node says";
    // The five limits get five different numbers, so a value that lands in the wrong field shows
    // up.
    const auto limited = server::daemon::parseCommandLine(
        {"--max-pending", "64", "--pending-per-address=4", "--sessions-per-member", "2", "--transfers-per-member", "5",
         "--max-sessions", "100", "--logon-timeout", "5"},
        "/d", sink, sink, status);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->limits.maxPending, 64u);
    EXPECT_EQ(limited->limits.pendingPerAddress, 4u);
    EXPECT_EQ(limited->limits.sessionsPerMember, 2u);
    EXPECT_EQ(limited->limits.transfersPerMember, 5u);
    EXPECT_EQ(limited->limits.maxSessions, 100u);
    EXPECT_EQ(limited->logOnTimeout, std::chrono::seconds(5));
    // Zero is a valid grace, unlike for --idle-timeout or --logon-timeout, where the table expects
    // it to be refused.
    const auto graceless = server::daemon::parseCommandLine({"--drain-grace", "0"}, "/d", sink, sink, status);
    ASSERT_TRUE(graceless);
    EXPECT_EQ(graceless->drainGrace, std::chrono::milliseconds::zero());
    const auto plain = server::daemon::parseCommandLine({}, "/d", sink, sink, status);
    EXPECT_EQ(plain->listenHost, "0.0.0.0");
    EXPECT_EQ(plain->port, 5170);
    EXPECT_TRUE(plain->web.empty());
    EXPECT_FALSE(plain->programsOptional);
    // The sites alone may do without a certificate; with --listen the programs are wanted too.
    const auto sitesOnly = server::daemon::parseCommandLine({"--web", "[::1]:8080"}, "/d", sink, sink, status);
    ASSERT_TRUE(sitesOnly);
    EXPECT_EQ(sitesOnly->web, "[::1]:8080");
    EXPECT_TRUE(sitesOnly->programsOptional);
    // The address given here is the same as the default. What makes the programs required is that
    // --listen was given at all, not its value.
    const auto both = server::daemon::parseCommandLine({"--web", "127.0.0.1:8080", "--listen", "0.0.0.0:5170"}, "/d",
                                                       sink, sink, status);
    ASSERT_TRUE(both);
    EXPECT_FALSE(both->programsOptional);
}

TEST_F(ConfigFileTest, EachLineIsTheOptionOfItsKeyWithCommentsAndQuotes)
{
    struct Case {
        const char* text;
        std::vector<std::string> options;
        const char* error;
    };
    // A # starts a comment only after a blank, so /etc/a#b.pem stays whole, and inside quotes it
    // is an ordinary character. An underscore in a key becomes a dash. Within quotes a backslash
    // lets a quote or another backslash through. Keys in capitals are refused, and the line number
    // in an error counts empty lines too.
    const Case cases[] = {
        {"# the daemon\n\ndata = /var/lib/loomsite\n", {"--data=/var/lib/loomsite"}, ""},
        {"listen=0.0.0.0:5170   # every address\n", {"--listen=0.0.0.0:5170"}, ""},
        {"trusted_proxy = 10.0.0.1\ntrusted-proxy = 10.0.0.2\n", {"--trusted-proxy=10.0.0.1", "--trusted-proxy=10.0.0.2"}, ""},
        {"cert = /etc/a#b.pem\n", {"--cert=/etc/a#b.pem"}, ""},
        {"cert = \"/etc/my certs/#1.pem\"  # quoted\n", {"--cert=/etc/my certs/#1.pem"}, ""},
        {"cert = \"a\\\"b\\\\c\"\n", {"--cert=a\"b\\c"}, ""},
        {"\tweb = 127.0.0.1:8080\r\n", {"--web=127.0.0.1:8080"}, ""},
        {"data /var/lib/loomsite\n", {}, ":1: expected key = value"},
        {"Listen = x\n", {}, ":1: expected key = value"},
        {"\n\ncert = \"open\n", {}, ":3: the value of cert is badly quoted"},
        {"data =   # nothing\n", {}, ":1: data has no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto config = server::readConfigFile(write(c.text));
        // Found means only that the file was there; it stays true when a line in it is wrong.
        EXPECT_TRUE(config.found);
        EXPECT_EQ(config.options, c.options);
        EXPECT_NE(config.error.find(c.error), std::string::npos) << config.error;
        // An empty expected text would be found in any error, so this line is the one that proves
        // the good cases report none.
        EXPECT_EQ(config.error.empty(), std::string(c.error).empty()) << config.error;
    }
    // A missing file is told apart from an empty one here, and the caller decides whether that is
    // a mistake.
    EXPECT_FALSE(server::readConfigFile(m_dir / "none.conf").found);
}

// loadOptions puts the file's options together with the command line's and parses the result. Its
// second argument is the default data directory and its third the configuration file to read when
// --config names none.
TEST_F(ConfigFileTest, TheDaemonTakesItsOptionsFromTheFileAndTheCommandLineOverridesThem)
{
    const fs::path file = write("data = /srv/loomsite\n"
                                "listen = 127.0.0.1:6000\n"
                                "web = 127.0.0.1:8080\n"
                                "trusted-proxy = 10.0.0.1\n"
                                "trusted-proxy = 10.0.0.2\n"
                                "access-log-size = 1000\n");
    std::ostringstream out, err;
    int status = -1;
    // The default file is empty here, so everything below can only come from the file named by
    // --config.
    const auto fromFile = server::daemon::loadOptions({"--config", file.string()}, "/d", "", out, err, status);
    ASSERT_TRUE(fromFile) << err.str();
    EXPECT_EQ(fromFile->dataDir, "/srv/loomsite");
    EXPECT_EQ(fromFile->port, 6000);
    EXPECT_EQ(fromFile->web, "127.0.0.1:8080");
    EXPECT_EQ(fromFile->trustedProxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(fromFile->accessLogBytes, 1000);
    // The listen line in the file counts like --listen on the command line, so the programs are
    // wanted although web is set as well.
    EXPECT_FALSE(fromFile->programsOptional);

    // The default file is read when it is there; the command line wins, a repeatable option as a whole.
    const auto overridden = server::daemon::loadOptions({"--listen=127.0.0.1:7000", "--trusted-proxy", "10.9.9.9"}, "/d",
                                                        file.string(), out, err, status);
    ASSERT_TRUE(overridden) << err.str();
    // Only the options repeated on the command line are overridden; the data directory still comes
    // from the file.
    EXPECT_EQ(overridden->dataDir, "/srv/loomsite");
    EXPECT_EQ(overridden->port, 7000);
    // The file's two proxies are gone rather than joined by a third. Otherwise nobody could take a
    // proxy off the list from the command line.
    EXPECT_EQ(overridden->trustedProxies, std::vector<std::string>{"10.9.9.9"});

    // A default file that is missing is no mistake; a named one is.
    const auto none = server::daemon::loadOptions({}, "/d", (m_dir / "none.conf").string(), out, err, status);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->dataDir, "/d");
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::string message;
    };
    // A mistake in the file is reported with the file's name and line, as in :2: for the unknown
    // port key. The first case names a missing file while the default one exists, which shows that
    // a named file is not quietly replaced by the default.
    const Case cases[] = {
        {"data = /srv\n", {"--config", (m_dir / "none.conf").string()}, "no configuration file " + (m_dir / "none.conf").string()},
        {"data = /srv\nport = 80\n", {}, file.string() + ":2: unknown option --port=80"},
        {"idle-timeout = soon\n", {}, file.string() + ":1: --idle-timeout takes a number"},
        {"cert = /c.pem\nkey = /k.pem\n", {"--config"}, "--config needs a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // This writes over the very path that is passed as the default file below, so each case is
        // read with its own text.
        write(c.text);
        std::ostringstream sink, why;
        // Set back each time, or the 2 left by the case before would hide a refusal that sets no
        // status.
        status = -1;
        EXPECT_FALSE(server::daemon::loadOptions(c.args, "/d", file.string(), sink, why, status));
        EXPECT_EQ(status, 2);
        EXPECT_NE(why.str().find(c.message), std::string::npos) << why.str();
    }
    // Keys that only make sense together may stand on lines of their own.
    write("cert = /c.pem\nkey = /k.pem\n");
    // The command line refuses --cert without --key, so the file's lines must be put together
    // before that rule is applied and not parsed one by one.
    const auto paired = server::daemon::loadOptions({}, "/d", file.string(), out, err, status);
    ASSERT_TRUE(paired) << err.str();
    EXPECT_EQ(paired->keyFile, "/k.pem");
}

} // namespace

// SPDX-License-Identifier: MIT
// The web listener's access log is its journal: a kill -9 loses nothing of what was logged.
#include "support/daemonprocess.h"

#include "server/requests/application.h"
#include "server/stats/statistics.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using larkloom::testing::DaemonProcess;

// Runs a real daemon on a temporary data directory, kills it under load and checks that the
// statistics stored after a restart agree with the access log. SetUp puts the account, site and
// page in place before a daemon starts; replayCutByKillNine sends the requests and kills, and
// restart brings up a second daemon on the same data. The log is counted by loggedSuccesses,
// independently of the server's own code. The tests stop the second daemon before storedTotals
// opens its database.
class WebLogJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lljournal-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // finished path is then read back from it.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // Local to SetUp, so this Application is gone before a test starts a daemon on the same
        // directory.
        server::Application app(data());
        app.withDatabase([](server::Database& db) {
            server::AccountStore(db).create("JOHN", false, 0);
            server::SiteRow row;
            row.userId = "JOHN";
            row.siteDir = "JOHN";
            row.domain = "www.larkloom.local";
            server::SiteStore(db).put(row);
            auto c = server::loadConfig(db);
            c.set(protocol::WebConfig::SameIpMinutes, 0);
            server::storeConfig(db, c);
            return 0;
        });
        fs::create_directories(app.paths().webRoot() / "www.larkloom.local" / "JOHN");
        // The temporary stream closes at the end of the statement, so the page is complete before
        // a daemon serves it. The replay compares bodies with this exact text.
        std::ofstream(app.paths().webRoot() / "www.larkloom.local" / "JOHN" / "INDEX.HTM") << "john's home page";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path data() const { return m_dir / "data"; }

    /// The web listener's port, once the daemon has noted it.
    std::uint16_t webPort() const
    {
        // Tries 500 times with 10 ms between, about five seconds in all, and gives 0 when no port
        // turns up; callers must check for that.
        for (int i = 0; i < 500; ++i) {
            std::string address;
            std::getline(std::ifstream(data() / "web-listener"), address);
            if (const auto colon = address.rfind(':'); colon != std::string::npos && address.size() > colon + 1)
                return static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1)));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    /// The status of one request for JOHN's home page.
    static int get(std::uint16_t port)
    {
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        http::request<http::empty_body> req(http::verb::get, "/john/", 11);
        req.set(http::field::host, "www.larkloom.local");
        if (!ec)
            http::write(socket, req, ec);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> res;
        if (!ec)
            http::read(socket, buffer, res, ec);
        // Any connect, write or read error skips the remaining steps and ends as 0, which is no
        // HTTP status.
        return ec ? 0 : static_cast<int>(res.result_int());
    }

    /// The successes in the access log and their bytes, read with a pattern of the test's own.
    std::pair<std::int64_t, std::int64_t> loggedSuccesses() const
    {
        // Group 1 is the status and group 2 the byte count or "-". A line ending in "GET /john/
        // HTTP/1.1" 200 16 gives 200 and 16. Quotes inside the request part must be escaped, and a
        // line cut short does not match and fails the test.
        const std::regex line(R"(^\S+ \S+ \S+ \[[^\]]+\] "(?:[^"\\]|\\.)*" (\d{3}) (\d+|-)( .*)?$)");
        std::int64_t hits = 0, bytes = 0;
        std::ifstream in(data() / "logs" / "www.larkloom.local" / "access.log");
        std::string text;
        while (std::getline(in, text)) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(text, m, line)) << text;
            const int status = std::stoi(m[1]);
            // The 404 answers of the replay stay out of the count; a 304 is a hit, and a "-" in
            // its size field adds no bytes.
            if ((status >= 200 && status < 300) || status == 304) {
                ++hits;
                bytes += m[2] == "-" ? 0 : std::stoll(m[2]);
            }
        }
        return {hits, bytes};
    }

    struct Replay {
        int answered = 0;
        /// The successes a visitor received whole and then sent another request after: the last
        /// answer of each connection may still have been on its way to the log at the kill.
        std::int64_t followedSuccesses = 0;
    };

    /// A replay on a few connections, many requests a second, cut off by kill -9 in its middle.
    static Replay replayCutByKillNine(DaemonProcess& daemon, std::uint16_t port)
    {
        // Shared by the three client threads and this one, hence atomic.
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::atomic<std::int64_t> followed{0};
        std::vector<std::thread> clients;
        for (int n = 0; n < 3; ++n)
            clients.emplace_back([&] {
                asio::io_context io;
                asio::ip::tcp::socket socket(io);
                boost::system::error_code ec;
                socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
                boost::beast::flat_buffer buffer;
                bool lastWasSuccess = false;
                for (int i = 0; !ec && !stop; ++i) {
                    // Every fifth request, at i = 4, 9, 14 and so on, asks for a page that does
                    // not exist, so the log also holds lines that must not be counted.
                    http::request<http::empty_body> req(http::verb::get, i % 5 == 4 ? "/john/missing.htm" : "/john/", 11);
                    req.set(http::field::host, "www.larkloom.local");
                    http::write(socket, req, ec);
                    http::response<http::string_body> res;
                    if (!ec)
                        http::read(socket, buffer, res, ec);
                    // The kill makes the next write or read fail, and this is how a client
                    // normally ends.
                    if (ec)
                        break;
                    ++answered;
                    // Looks at the previous answer, so it must come before the flag is updated.
                    // With i = 0 to 3 successful and 4 missing, the answers to 1, 2, 3 and 4 each
                    // add one, and the answer to 5 adds none.
                    if (lastWasSuccess)
                        ++followed;
                    lastWasSuccess = res.result_int() == 200 && res.body() == "john's home page";
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(1700));
        // The kill comes before stop is set, so the clients are still sending when it strikes. The
        // expected value is 128 + 9 = 137.
        EXPECT_EQ(daemon.stop(SIGKILL), 128 + SIGKILL);
        stop = true;
        // The threads use locals of this function by reference, so they have to end before it
        // returns and before the counters are read.
        for (auto& t : clients)
            t.join();
        return {answered.load(), followed.load()};
    }

    /// The daemon started again on the same data directory, and its web port.
    std::unique_ptr<DaemonProcess> restart(std::uint16_t& port) const
    {
        fs::remove(data() / "web-listener"); // the killed one's
        // Port 0 lets the system choose a free port, so the new one must be read from the file
        // again. The old file is removed first, or webPort could return the dead daemon's port.
        auto daemon = std::make_unique<DaemonProcess>(data(), std::vector<std::string>{"--web", "127.0.0.1:0"});
        EXPECT_TRUE(daemon->running()) << daemon->error();
        port = webPort();
        return daemon;
    }

    server::StatTotals storedTotals() const
    {
        server::Application app(data());
        return app.withDatabase(
            [](server::Database& db) { return server::Statistics(db).total(server::StatScope::ofSite({"www.larkloom.local", "JOHN"})); });
    }

    fs::path m_dir;
};

TEST_F(WebLogJournalTest, AfterKillNineAndARestartTheStatisticsAreTheSuccessesOfTheLog)
{
    auto daemon = std::make_unique<DaemonProcess>(data(), std::vector<std::string>{"--web", "127.0.0.1:0"});
    ASSERT_TRUE(daemon->running()) << daemon->error();
    const std::uint16_t port = webPort();
    ASSERT_NE(port, 0);

    ASSERT_GT(replayCutByKillNine(*daemon, port).answered, 1000) << "too few requests to cross a batch";

    std::uint16_t again = 0;
    // The new daemon is started before the old DaemonProcess object is destroyed; the old process
    // itself has already been killed.
    daemon = restart(again);
    ASSERT_NE(again, 0);
    EXPECT_EQ(get(again), 200); // it runs, and has its signals
    EXPECT_EQ(daemon->stop(SIGTERM), 0);

    const auto [hits, bytes] = loggedSuccesses();
    const auto stored = storedTotals();
    EXPECT_GT(hits, 0);
    // Equality catches both errors a replay of the log could make: a batch lost at the kill leaves
    // the total too low, and one counted twice makes it too high. The single request after the
    // restart is in both figures.
    EXPECT_EQ(stored.hits, hits);
    EXPECT_EQ(stored.bytes, bytes);
}

TEST_F(WebLogJournalTest, AnswersAVisitorReceivedBeforeAKillNineAreInTheLogAndTheStatistics)
{
    auto daemon = std::make_unique<DaemonProcess>(data(), std::vector<std::string>{"--web", "127.0.0.1:0"});
    ASSERT_TRUE(daemon->running()) << daemon->error();
    const std::uint16_t port = webPort();
    ASSERT_NE(port, 0);

    const Replay replay = replayCutByKillNine(*daemon, port);
    ASSERT_GT(replay.followedSuccesses, 500);
    // Read before the restart, so this is the log as the kill left it. It may hold more than the
    // followed successes, since the last success of each connection is not counted among them.
    EXPECT_GE(loggedSuccesses().first, replay.followedSuccesses) << "answered hits missing from the log";

    std::uint16_t again = 0;
    daemon = restart(again);
    ASSERT_NE(again, 0);
    EXPECT_EQ(daemon->stop(SIGTERM), 0);
    EXPECT_GE(storedTotals().hits, replay.followedSuccesses) << "answered hits missing from the statistics";
}

} // namespace

// SPDX-License-Identifier: MIT
// Two daemons that share nothing but one PostgreSQL store and one site tree, as the nodes behind a
// balancer: what one is told, the other knows.
#include "localhostfixture.h"

#include "server/teststore.h"
#include "support/daemonprocess.h"
#include "support/hostkinds.h"
#include "support/testdaemon.h"

#include "host/callbackcontrol.h"
#include "host/nethost.h"
#include "protocol/events.h"
#include "protocol/requests.h"
#include "server/daemon/daemon.h"
#include "server/daemon/weblistener.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/config.h"
#include "server/store/sites.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using larkloom::testing::ScriptedNetHostUi;
using larkloom::testing::TcpRelay;
using larkloom::testing::TestDaemon;
using larkloom::testing::readFile;

constexpr int waitMs = 10000;

/// One node: a daemon of its own, with the programs' port and the web listener, on an application
/// of its own over the shared store and data directory.
class Node {
public:
    Node(const fs::path& data, const std::string& database, const std::string& name,
         server::daemon::LogOnThrottle::Rules throttle = {}, std::chrono::milliseconds pagePasswordWait = {})
        : app(std::make_shared<server::Application>(data, database))
    {
        server::daemon::DaemonOptions options;
        options.listenHost = "127.0.0.1";
        options.port = 0;
        options.certFile = TestDaemon::certificate();
        options.keyFile = TestDaemon::key();
        options.web = "127.0.0.1:0";
        options.ioThreads = 2;
        options.workers = 4;
        options.node = name;
        options.throttle = throttle;
        options.pagePasswordWait = pagePasswordWait;
        options.pagePasswordLongestWait = pagePasswordWait;
        m_daemon = std::make_unique<server::daemon::Daemon>(
            options,
            [this](std::string_view line) {
                std::lock_guard lock(m_mutex);
                m_log.emplace_back(line);
                m_logged.notify_all();
            },
            app);
        m_daemon->addListener(server::daemon::makeWebListener(*m_daemon));
        // Each node notes its web address in the shared data directory as it starts.
        std::string address;
        std::getline(std::ifstream(app->paths().webListener()), address);
        webPort = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
        m_thread = std::thread([this] { m_daemon->run(false); });
    }
    ~Node() { stop(); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::uint16_t port() const { return m_daemon->port(); }
    std::string server() const { return "127.0.0.1:" + std::to_string(port()); }
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_daemon->stop();
        m_thread.join();
    }
    bool waitForLog(const std::string& text)
    {
        std::unique_lock lock(m_mutex);
        return m_logged.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::any_of(m_log.begin(), m_log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
        });
    }

    std::shared_ptr<server::Application> app;
    std::uint16_t webPort = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_logged;
    std::vector<std::string> m_log;
    std::unique_ptr<server::daemon::Daemon> m_daemon;
    std::thread m_thread;
};

class ClusterTest : public host::testing::LocalHostTest {
protected:
    void SetUp() override
    {
        if (!servertest::onPostgres())
            GTEST_SKIP() << "nodes share a PostgreSQL store: run as Postgres.ClusterTest.*";
        m_database = servertest::testDatabase();
        server::Application app(data(), m_database);
        server::setUpOwner(app, "ALICE");
        TestDaemon::setPassword(app, "ALICE", "secret");
        app.withDatabase([&](server::Database& db) {
            server::SiteRow site;
            site.userId = "ALICE";
            site.siteDir = "ALICE";
            site.domain = "www.larkloom.local";
            server::SiteStore(db).put(site);
            m_site = server::siteRoot(app.paths(), site);
            // Every success a hit, so that hits served and stored compare one to one.
            auto config = server::loadConfig(db);
            config.set(protocol::WebConfig::SameIpMinutes, 0);
            server::storeConfig(db, config);
        });
        fs::create_directories(m_site);
        std::ofstream(m_site / "PAGE.HTM", std::ios::binary) << "the old page";
    }

    fs::path data() const { return root() / "server"; }

    std::unique_ptr<Node> node(const std::string& name, server::daemon::LogOnThrottle::Rules throttle = {},
                               std::chrono::milliseconds pagePasswordWait = {})
    {
        return std::make_unique<Node>(data(), m_database, name, throttle, pagePasswordWait);
    }

    /// A network host for ALICE at server, with the log-on dialog's answers; registered as the
    /// site client on control.
    host::NetHost& netHost(const std::string& server, std::vector<host::LogOnEntry> entries,
                           std::shared_ptr<ScriptedNetHostUi::Record> record = nullptr)
    {
        auto s = settings();
        s.server = server;
        s.knownServersFile = root() / "known_servers";
        if (!record)
            record = std::make_shared<ScriptedNetHostUi::Record>();
        m_hosts.push_back(std::make_unique<host::NetHost>(s, std::make_unique<ScriptedNetHostUi>(std::move(entries), true, record)));
        m_controls.push_back(std::make_unique<host::CallbackControl>("CallBack1"));
        EXPECT_NE(m_hosts.back()->regapp("LOOMSITE", m_controls.back().get()), 0);
        return *m_hosts.back();
    }
    static host::LogOnEntry as(const std::string& password) { return {"", 0, "alice", password}; }

    /// Uploads a local file with these bytes to the site's name; the end event's text.
    std::string upload(host::NetHost& h, const std::string& name, const std::string& bytes)
    {
        const fs::path local = root() / ("local-" + std::to_string(m_uploads++));
        std::ofstream(local, std::ios::binary) << bytes;
        host::CallbackControl transfer("CallBack2");
        QSignalSpy events(&transfer, &host::CallbackControl::notified);
        h.wrtdpk(protocol::request::UploadRequest("\\" + name), -1, local.string(), &transfer);
        if (!events.wait(waitMs))
            return "no end";
        return events.takeFirst().at(0).toString().toStdString();
    }

    /// The answer to a GET of a page of ALICE's site from a web listener, with these header
    /// fields; status 0 when none came (within the time given, when one is).
    static http::response<http::string_body> get(std::uint16_t port, const std::string& page = "PAGE.HTM",
                                                 const std::string& fields = "",
                                                 std::chrono::milliseconds within = std::chrono::milliseconds::zero())
    {
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        const std::string request = "GET /alice/" + page + " HTTP/1.1\r\nHost: www.larkloom.local\r\n" + fields + "\r\n";
        if (!ec && ::send(socket.native_handle(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            ec = asio::error::broken_pipe;
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> res;
        if (!ec && within.count() > 0) {
            pollfd ready{socket.native_handle(), POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(within.count())) != 1)
                ec = asio::error::timed_out;
        }
        if (!ec)
            http::read(socket, buffer, res, ec);
        if (ec)
            res.result(0);
        return res;
    }

    /// The hits the store holds over all days and sites.
    std::int64_t storedHits()
    {
        server::Application app(data(), m_database);
        return app.withDatabase([](server::Database& db) {
            auto st = db.prepare("SELECT COALESCE(SUM(hits), 0) FROM stats_daily");
            return st.step() ? st.integer(0) : -1;
        });
    }

    /// The bytes the store holds over all days and sites.
    std::int64_t storedBytes()
    {
        server::Application app(data(), m_database);
        return app.withDatabase([](server::Database& db) {
            auto st = db.prepare("SELECT COALESCE(SUM(bytes), 0) FROM stats_daily");
            return st.step() ? st.integer(0) : -1;
        });
    }

    std::string m_database;
    fs::path m_site;
    int m_uploads = 0;
    std::vector<std::unique_ptr<host::CallbackControl>> m_controls;
    std::vector<std::unique_ptr<host::NetHost>> m_hosts;
};

TEST_F(ClusterTest, AFileUploadedThroughOneNodeIsListedAndServedThroughTheOther)
{
    auto a = node("a");
    auto b = node("b");
    auto& first = netHost(a->server(), {as("secret")});
    auto& second = netHost(b->server(), {as("secret")});
    ASSERT_TRUE(first.connect("default"));
    ASSERT_TRUE(second.connect("default"));
    // The other node has read the folder before the change.
    ASSERT_EQ(second.sreadpkv(protocol::request::FilRequest("\\")).find("NEW.HTM"), std::string::npos);

    ASSERT_EQ(upload(first, "NEW.HTM", "a new page"), protocol::event::WriteOk);
    EXPECT_NE(second.sreadpkv(protocol::request::FilRequest("\\")).find("NEW.HTM"), std::string::npos);
    // The other node's web listener serves it too: its map of the sites is read again each second.
    http::response<http::string_body> page;
    page.result(0);
    for (int i = 0; i < 100 && page.result_int() != 200; ++i) {
        page = get(b->webPort, "NEW.HTM");
        if (page.result_int() != 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(page.result_int(), 200u);
    EXPECT_EQ(page.body(), "a new page");
}

TEST_F(ClusterTest, GuessesSpreadOverTwoNodesAreThrottledTogether)
{
    server::daemon::LogOnThrottle::Rules rules;
    rules.firstWait = std::chrono::hours(1);
    auto a = node("a", rules);
    auto b = node("b", rules);
    auto onA = std::make_shared<ScriptedNetHostUi::Record>();
    EXPECT_FALSE(netHost(a->server(), {as("wrong1"), as("wrong2")}, onA).connect("default"));
    ASSERT_EQ(onA->prompts.size(), 3u); // two tries, then Cancel

    // Two more on the other node make four in a row: the right password after them waits.
    auto onB = std::make_shared<ScriptedNetHostUi::Record>();
    auto& h = netHost(b->server(), {as("wrong3"), as("wrong4"), as("secret")}, onB);
    EXPECT_FALSE(h.connect("default"));
    ASSERT_EQ(onB->prompts.size(), 4u);
    EXPECT_EQ(onB->prompts[2].error, "The User-ID or the password is wrong.");
    EXPECT_NE(onB->prompts[3].error.find("Too many failed log-ons from your address. Wait "), std::string::npos)
        << onB->prompts[3].error;
    EXPECT_TRUE(b->waitForLog("failed log-on as \"alice\" (4 in a row)"));
    // The first node refuses the address now too, without checking.
    auto again = std::make_shared<ScriptedNetHostUi::Record>();
    EXPECT_FALSE(netHost(a->server(), {as("secret")}, again).connect("default"));
    ASSERT_EQ(again->prompts.size(), 2u);
    EXPECT_NE(again->prompts[1].error.find("Too many failed log-ons"), std::string::npos) << again->prompts[1].error;
}

TEST_F(ClusterTest, HitsServedByBothNodesAreStoredOnceThoughNodesStopAndStartAgain)
{
    int served = 0;
    // Each node's batch is in the store before the other serves again, so their journals grow by
    // turns, as under a balancer.
    auto serve = [&](Node& n, int requests) {
        for (int i = 0; i < requests; ++i)
            served += get(n.webPort).result_int() == 200;
        for (int i = 0; i < 200 && storedHits() != served; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(storedHits(), served);
    };
    {
        auto a = node("a");
        auto b = node("b");
        serve(*b, 2);
        serve(*a, 3);
        serve(*b, 2);
        serve(*a, 1);
        a->stop();
        serve(*b, 2);
        // A node that comes back reads its own journal, not the other's.
        auto again = node("a");
        serve(*again, 3);
    }
    EXPECT_EQ(served, 13);
    EXPECT_EQ(storedHits(), served);
    // Each started again on what the logs hold counts nothing twice.
    node("a").reset();
    node("b").reset();
    EXPECT_EQ(storedHits(), served);
}

TEST_F(ClusterTest, OneVisitorsHitsOnBothNodesWithinTheWindowCountOnce)
{
    {
        server::Application app(data(), m_database);
        app.withDatabase([](server::Database& db) {
            auto config = server::loadConfig(db);
            config.set(protocol::WebConfig::SameIpMinutes, 30);
            server::storeConfig(db, config);
        });
    }
    const std::int64_t page = static_cast<std::int64_t>(std::string("the old page").size());
    auto a = node("a");
    auto b = node("b");
    // Each node's batch is in the store before the next request, as under a balancer that sends
    // the visitor's requests by turns; the bytes show that a batch came.
    int served = 0;
    auto serve = [&](Node& n) {
        served += get(n.webPort).result_int() == 200;
        for (int i = 0; i < 200 && storedBytes() != served * page; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(storedBytes(), served * page);
    };
    serve(*a);
    serve(*b);
    serve(*b);
    serve(*a);
    EXPECT_EQ(served, 4);
    EXPECT_EQ(storedHits(), 1);
}

TEST_F(ClusterTest, ProtectedPageGuessesSpreadOverTwoNodesAreThrottledTogether)
{
    fs::create_directories(m_site / "PROTECT");
    std::ofstream(m_site / "PROTECT" / "SECRET.HTM", std::ios::binary) << "the protected page";
    {
        server::Application app(data(), m_database);
        app.withDatabase([](server::Database& db) {
            db.exec("INSERT INTO passwords(user_id, position, name, password) VALUES ('ALICE', 1, 'SECRET.HTM', 'OPEN')");
        });
    }
    // After one wrong password the address waits an hour.
    auto a = node("a", {}, std::chrono::hours(1));
    auto b = node("b", {}, std::chrono::hours(1));
    const std::string wrong = "Authorization: Basic U0VDUkVULkhUTTp3cm9uZw==\r\n"; // SECRET.HTM:wrong
    const std::string right = "Authorization: Basic U0VDUkVULkhUTTpPUEVO\r\n";     // SECRET.HTM:OPEN
    ASSERT_EQ(get(a->webPort, "PROTECT/SECRET.HTM", right).result_int(), 200u);
    ASSERT_EQ(get(a->webPort, "PROTECT/SECRET.HTM", wrong).result_int(), 401u);
    // The other node holds the next try, even the right one, for the address's turn.
    EXPECT_EQ(get(b->webPort, "PROTECT/SECRET.HTM", right, std::chrono::seconds(2)).result_int(), 0u);
    // A page without a password is not held.
    EXPECT_EQ(get(b->webPort).result_int(), 200u);
}

TEST_F(ClusterTest, TwoNodesWritingOneFileNameLeaveOneOfTheTwoWhole)
{
    auto a = node("a");
    auto b = node("b");
    auto& first = netHost(a->server(), {as("secret")});
    auto& second = netHost(b->server(), {as("secret")});
    ASSERT_TRUE(first.connect("default"));
    ASSERT_TRUE(second.connect("default"));
    const std::string mine(3 << 20, 'a');
    const std::string theirs(2 << 20, 'b');
    for (int round = 0; round < 3; ++round) {
        const fs::path one = root() / "one", two = root() / "two";
        std::ofstream(one, std::ios::binary) << mine;
        std::ofstream(two, std::ios::binary) << theirs;
        host::CallbackControl firstEnd("CallBack2"), secondEnd("CallBack3");
        QSignalSpy firstEvents(&firstEnd, &host::CallbackControl::notified);
        QSignalSpy secondEvents(&secondEnd, &host::CallbackControl::notified);
        first.wrtdpk(protocol::request::UploadRequest("\\SAME.HTM"), -1, one.string(), &firstEnd);
        second.wrtdpk(protocol::request::UploadRequest("\\SAME.HTM"), -1, two.string(), &secondEnd);
        ASSERT_TRUE(firstEvents.count() > 0 || firstEvents.wait(waitMs));
        ASSERT_TRUE(secondEvents.count() > 0 || secondEvents.wait(waitMs));
        EXPECT_EQ(firstEvents.takeFirst().at(0).toString().toStdString(), protocol::event::WriteOk);
        EXPECT_EQ(secondEvents.takeFirst().at(0).toString().toStdString(), protocol::event::WriteOk);
        const std::string stored = readFile(m_site / "SAME.HTM");
        EXPECT_TRUE(stored == mine || stored == theirs) << "a file of " << stored.size() << " bytes";
    }
    // Nothing of either is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_site))
        ++entries;
    EXPECT_EQ(entries, 2); // PAGE.HTM and SAME.HTM
}

TEST_F(ClusterTest, AStoppedNodesSessionMovesToTheOtherBehindTheSameAddressAndFinishesItsListing)
{
    for (int i = 0; i < 3000; ++i)
        std::ofstream(m_site / ("A_RATHER_LONG_FILE_NAME_" + std::to_string(i) + ".HTM")) << i;
    auto a = node("a");
    auto b = node("b");
    TcpRelay relay(a->port());
    auto& h = netHost(relay.server(), {as("secret")});
    QSignalSpy events(m_controls.back().get(), &host::CallbackControl::notified);
    ASSERT_TRUE(h.connect("default"));
    const std::string listing = h.sreadpkv(protocol::request::FilRequest("\\"));
    ASSERT_GT(listing.size(), 8000u);

    relay.redirect(b->port());
    a->stop();
    ASSERT_TRUE(events.wait(waitMs));
    EXPECT_EQ(h.sreadpkv(protocol::request::FilRequest("\\")), listing);
    QCoreApplication::processEvents();
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0).at(0).toString().toStdString(), host::NetHost::reconnectedNotice(relay.server()));
    EXPECT_TRUE(b->waitForLog("(ALICE): logged on"));
}

} // namespace

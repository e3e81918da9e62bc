// SPDX-License-Identifier: MIT
#include "adminfixture.h"

#include "server/daemon/adminlistener.h"
#include "server/daemon/daemon.h"
#include "server/daemon/weblistener.h"

#include "larkloom/suite.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <charconv>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

/// Prometheus's text format, read strictly: every family has one HELP and one TYPE line before
/// its samples, which follow together; names and label names as the format allows them, label
/// values quoted with only \\, \" and \n escaped, values numbers, no series twice. Returns what
/// is wrong ("" for nothing) and fills the samples by "name{labels}".
std::string parseStrictly(const std::string& text, std::map<std::string, double>& samples)
{
    // These patterns need no anchors, as regex_match accepts only a match of the whole text.
    static const std::regex name("[a-zA-Z_:][a-zA-Z0-9_:]*");
    static const std::regex labelName("[a-zA-Z_][a-zA-Z0-9_]*");
    static const std::set<std::string> types = {"counter", "gauge", "histogram", "summary", "untyped"};
    std::map<std::string, std::string> typeOf;
    // The first holds families whose HELP was seen, the second those that another family has
    // followed and that may not come back.
    std::set<std::string> helped, done;
    std::string current;
    if (text.empty() || text.back() != '\n')
        return "the text does not end with a newline";
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        const std::string at = "line " + std::to_string(++n) + ": ";
        if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
            // Both prefixes are seven characters long, and their third character, H or T, tells
            // them apart below.
            const std::string rest = line.substr(7);
            const auto gap = rest.find(' ');
            const std::string family = rest.substr(0, gap);
            if (gap == std::string::npos || !std::regex_match(family, name))
                return at + "bad family name";
            if (done.contains(family))
                return at + family + " comes back after other families";
            if (line[2] == 'H' && !helped.insert(family).second)
                return at + "a second HELP for " + family;
            if (line[2] == 'T') {
                if (!types.contains(rest.substr(gap + 1)) || typeOf.contains(family))
                    return at + "bad or second TYPE for " + family;
                typeOf[family] = rest.substr(gap + 1);
            }
            // The HELP and TYPE lines of one family leave it current; the first such line of
            // another family closes it.
            if (family != current && !current.empty())
                done.insert(current);
            current = family;
            continue;
        }
        if (line.starts_with("#"))
            continue;
        std::size_t i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ')
            ++i;
        const std::string metric = line.substr(0, i);
        if (!std::regex_match(metric, name))
            return at + "bad metric name";
        // A sample must bear exactly the name of the current family, so names with a suffix, such
        // as the _bucket of a histogram, are refused.
        if (metric != current || !typeOf.contains(metric) || !helped.contains(metric))
            return at + metric + " without its HELP and TYPE right before";
        std::string series = metric;
        if (i < line.size() && line[i] == '{') {
            series += '{';
            ++i;
            while (i < line.size() && line[i] != '}') {
                const auto eq = line.find('=', i);
                if (eq == std::string::npos || !std::regex_match(line.substr(i, eq - i), labelName))
                    return at + "bad label name";
                // The key takes the name and the equals sign but not the quotes, so status="404"
                // becomes status=404, the form in which the tests look series up.
                series += line.substr(i, eq - i + 1);
                i = eq + 1;
                if (i >= line.size() || line[i] != '"')
                    return at + "label value not quoted";
                for (++i; i < line.size() && line[i] != '"'; ++i) {
                    // Steps onto the escaped character, so that an escaped quote does not end the
                    // value. The key gets that character without its backslash.
                    if (line[i] == '\\') {
                        if (++i >= line.size() || (line[i] != '\\' && line[i] != '"' && line[i] != 'n'))
                            return at + "bad escape in a label value";
                    }
                    series += line[i];
                }
                if (i >= line.size())
                    return at + "label value not closed";
                ++i;
                if (i < line.size() && line[i] == ',') {
                    series += ',';
                    ++i;
                }
            }
            if (i >= line.size())
                return at + "labels not closed";
            series += '}';
            ++i;
        }
        if (i >= line.size() || line[i] != ' ')
            return at + "no value";
        const std::string value = line.substr(i + 1);
        double v = 0;
        // The number must reach to the end of the line, so a timestamp after the value, which the
        // format would allow, is refused.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || end != value.data() + value.size())
            return at + "value '" + value + "' is no number";
        if (typeOf[metric] == "counter" && !metric.ends_with("_total"))
            return at + "a counter's name ends in _total";
        // A key already in the map counts as a repeated series, so the caller must pass an empty
        // map for each text.
        if (!samples.emplace(series, v).second)
            return at + series + " twice";
    }
    return {};
}

// Makes one GET request on a connection of its own and returns status and body. A failed connect,
// write or read throws and so fails the test.
std::pair<int, std::string> get(std::uint16_t port, const std::string& target)
{
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(5));
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // 11 stands for HTTP/1.1, which requires the Host header set next.
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return {res.result_int(), res.body()};
}

// Runs a whole daemon in a thread of the test, with listeners for programs, administration and web
// pages on loopback, and talks to it over real sockets.
class MetricsTest : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        ASSERT_EQ(admin({"tls", "init", "--host", "localhost"}).code, 0);
        server::daemon::DaemonOptions options;
        options.dataDir = m_dir;
        options.database = m_database;
        options.listenHost = "127.0.0.1";
        // Port 0 lets the system choose a free port, so that runs side by side do not collide. The
        // same goes for the two addresses below, whose real ports are looked up afterwards.
        options.port = 0;
        options.adminListen = "127.0.0.1:0";
        options.web = "127.0.0.1:0";
        options.drainGrace = m_drainGrace;
        m_daemon = std::make_unique<server::daemon::Daemon>(options, [](std::string_view) {});
        m_daemon->metrics().listener("programs", "127.0.0.1:" + std::to_string(m_daemon->port()));
        m_daemon->addListener(server::daemon::makeAdminListener(*m_daemon));
        m_daemon->addListener(server::daemon::makeWebListener(*m_daemon));
        // The ports the system chose for the two listeners are read from the address labels of the
        // daemon's own metrics.
        const std::string text = m_daemon->metrics().text("x");
        const auto portOf = [&](const std::string& name) {
            std::smatch m;
            // No match gives 0, which the assertions below refuse before the thread is started.
            if (!std::regex_search(text, m, std::regex("name=\"" + name + "\",address=\"http://127.0.0.1:([0-9]+)\"")))
                return std::uint16_t{0};
            return static_cast<std::uint16_t>(std::stoi(m[1]));
        };
        m_adminPort = portOf("admin");
        m_webPort = portOf("web");
        ASSERT_NE(m_adminPort, 0) << text;
        ASSERT_NE(m_webPort, 0) << text;
        // Started last, when all listeners are added and their ports known.
        m_thread = std::thread([this] { m_daemon->run(false); });
    }
    void TearDown() override
    {
        // The order matters: the thread runs inside the daemon, so it must have ended before the
        // daemon is destroyed. A test may have stopped and joined already, so stop must bear a
        // second call and the join is conditional.
        m_daemon->stop();
        if (m_thread.joinable())
            m_thread.join();
        m_daemon.reset();
        AdminTest::TearDown();
    }

    /// Counts the programs' connections the daemon holds, waiting up to ten seconds for `wanted`.
    double sessionsSeen(double wanted)
    {
        // No real count is -1, so a result of -1 means that no readable answer came at all.
        double sessions = -1;
        for (int tries = 0; tries < 1000 && sessions != wanted; ++tries) {
            std::map<std::string, double> samples;
            const auto [status, body] = get(m_adminPort, "/metrics");
            if (status == 200 && parseStrictly(body, samples).empty())
                sessions = samples["loomsite_sessions"];
            if (sessions != wanted)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return sessions;
    }

    /// Long enough that no test meets its end by chance.
    std::chrono::milliseconds m_drainGrace = std::chrono::minutes(10);

    std::unique_ptr<server::daemon::Daemon> m_daemon;
    std::thread m_thread;
    std::uint16_t m_adminPort = 0;
    std::uint16_t m_webPort = 0;
};

TEST_F(MetricsTest, TheAdministrativeAddressServesMetricsInTheStrictTextFormat)
{
    // Gives the web listener one request with status 404, which is looked for in the metrics
    // below.
    EXPECT_EQ(get(m_webPort, "/NOWHERE.HTM").first, 404);
    // A store that fails under a request.
    addUser("SYSOP", true);
    // Without its table the HOSTS request fails in the database. The caller gets an empty answer
    // and no exception, and the failure shows as one store error.
    app().withDatabase([](server::Database& db) { db.exec("DROP TABLE hosts"); });
    EXPECT_EQ(m_daemon->application().read("SYSOP", "sa=LOOMSITE;u:HOSTS;"), "");
    // A connection that has not logged on yet is a session already.
    asio::io_context io;
    // Stays open to the end of the test, or the session would no longer be counted.
    asio::ip::tcp::socket program(io);
    program.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_daemon->port()));
    std::map<std::string, double> samples;
    // The daemon takes the connection in its own thread, so the figures may come late; this waits
    // about two seconds at most. Looking up a missing series with [] adds it as 0, which is one
    // more reason to clear the map before each parse.
    for (int tries = 0; tries < 200 && (samples["loomsite_sessions"] != 1 || !samples.contains("loomsite_web_requests_total{status=404}")); ++tries) {
        samples.clear();
        const auto [status, body] = get(m_adminPort, "/metrics");
        ASSERT_EQ(status, 200);
        ASSERT_EQ(parseStrictly(body, samples), "") << body;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(samples["loomsite_sessions"], 1);
    EXPECT_EQ(samples["loomsite_web_requests_total{status=404}"], 1);
    EXPECT_EQ(samples["loomsite_store_errors_total"], 1);
    // No logon or upload has happened, yet these series must be there. Only their presence is
    // checked, as some values change with time.
    for (const std::string series :
         {"loomsite_logons_total{result=ok}", "loomsite_logons_total{result=failed}",
          "loomsite_requests_total{kind=read,result=ok}", "loomsite_requests_total{kind=upload,result=refused}",
          "loomsite_transfer_bytes_total{direction=up}", "loomsite_transfer_bytes_total{direction=down}",
          "loomsite_uptime_seconds", "loomsite_statistics_lag_seconds"})
        EXPECT_TRUE(samples.contains(series)) << series;

    EXPECT_EQ(get(m_adminPort, "/").first, 404);
    // The client sends the path as written and does not resolve the dots.
    EXPECT_EQ(get(m_adminPort, "/metrics/../x").first, 404);
}

TEST_F(MetricsTest, HealthzIsNotReadyWhileTheDatabaseCannotBeReadAndFromTheMomentTheDaemonDrains)
{
    if (servertest::onPostgres())
        GTEST_SKIP() << "takes the SQLite file away; a PostgreSQL store has none";
    // The first answer shows that the daemon was ready before its file goes away.
    EXPECT_EQ(get(m_adminPort, "/healthz"), std::make_pair(200, std::string("ready\n")));
    // A store whose file is gone from under the daemon (a lost mount), then back.
    const auto file = m_daemon->application().paths().database();
    const auto away = file.string() + ".away";
    std::filesystem::rename(file, away);
    const auto [status, body] = get(m_adminPort, "/healthz");
    EXPECT_EQ(status, 503);
    EXPECT_TRUE(body.starts_with("not ready: the database cannot be read")) << body;
    std::filesystem::rename(away, file);
    // The state is found anew for each request: the daemon is ready as soon as the file is back,
    // without a restart.
    EXPECT_EQ(get(m_adminPort, "/healthz").first, 200);
    // SIGTERM's stop: not ready at once, before the listeners close.
    m_daemon->stop();
    // Asked directly and not over HTTP, as the administrative listener may be closed by now.
    EXPECT_EQ(m_daemon->notReady(), std::optional<std::string>("draining"));
}

TEST_F(MetricsTest, ADrainedDaemonFailsItsHealthCheckAtOnceButTakesNewSessionsUntilTheGraceEnds)
{
    // The grace is ten minutes here, so everything up to stop happens while the daemon is
    // draining.
    m_daemon->drain();
    const auto [status, body] = get(m_adminPort, "/healthz");
    EXPECT_EQ(status, 503);
    EXPECT_TRUE(body.starts_with("not ready: draining")) << body;
    // A connection made before the balancer's check has seen it still gets in, on both ports.
    asio::io_context io;
    asio::ip::tcp::socket program(io);
    boost::system::error_code ec;
    program.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_daemon->port()), ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(sessionsSeen(1), 1) << "the programs' listener closed before the grace ended";
    EXPECT_EQ(get(m_webPort, "/NOWHERE.HTM").first, 404);
    // stop() (SIGINT, a second SIGTERM) does not wait for the grace.
    m_daemon->stop();
    // Would hang for up to ten minutes if stop waited for the grace.
    m_thread.join();
}

// The same daemon with a grace short enough for a test to wait for its end.
class ShortDrainTest : public MetricsTest {
protected:
    // Set in the constructor because SetUp copies the value into the daemon's options; in the test
    // body it would be too late.
    ShortDrainTest() { m_drainGrace = std::chrono::milliseconds(200); }
};

TEST_F(ShortDrainTest, TheDrainGraceEndsByItselfAndThenTheDaemonStops)
{
    m_daemon->drain();
    // A thread cannot be joined with a time limit, so the join runs in a task whose future can be
    // waited on for 60 seconds.
    auto ended = std::async(std::launch::async, [this] { m_thread.join(); });
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "still serving after the grace";
    asio::io_context io;
    asio::ip::tcp::socket program(io);
    boost::system::error_code ec;
    // The daemon object lives until TearDown, so its port can still be asked for after run has
    // returned.
    program.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_daemon->port()), ec);
    EXPECT_TRUE(ec) << "the programs' listener still takes connections";
}

TEST_F(MetricsTest, HealthzOfAPostgresStoreAsksItsServerAndNotTheDataDirectorysFile)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    const auto file = m_daemon->application().paths().database();
    // With PostgreSQL this file is not the store, so the health check must stay ready without it.
    std::filesystem::remove(file);
    EXPECT_EQ(get(m_adminPort, "/healthz"), std::make_pair(200, std::string("ready\n")));
    // A value means that the store cannot be read. It is the address that decides here, a port
    // where no server is expected.
    const auto down = server::Database::unreadable("postgresql://nobody@127.0.0.1:1/none", file);
    EXPECT_TRUE(down.has_value());
}

TEST_F(MetricsTest, StatusPrintsTheDaemonsStateAndSaysWhatToDoWhenNoneAnswers)
{
    const Result r = admin({"status", "--admin", "127.0.0.1:" + std::to_string(m_adminPort)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("version:   " + std::string(larkloom::version)), std::string::npos) << r.out;
    // Neither the command's own request nor the administrative connection counts as a session.
    EXPECT_NE(r.out.find("sessions:  0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("listeners: programs 127.0.0.1:" + std::to_string(m_daemon->port())), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("admin http://127.0.0.1:" + std::to_string(m_adminPort)), std::string::npos) << r.out;

    // A port nothing listens on: the one just freed.
    asio::io_context io;
    // Binding to port 0 finds a free port. Its number has to be read before the close, after which
    // the acceptor has no local address.
    asio::ip::tcp::acceptor probe(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto freePort = probe.local_endpoint().port();
    probe.close();
    const Result none = admin({"status", "--admin", "127.0.0.1:" + std::to_string(freePort)});
    EXPECT_EQ(none.code, 1);
    // The error has to name the daemon option that opens the administrative address, so that the
    // user knows what to turn on.
    EXPECT_NE(none.err.find("--admin-listen"), std::string::npos) << none.err;
}

} // namespace

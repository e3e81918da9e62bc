// SPDX-License-Identifier: MIT
#include "webfixture.h"

#include "server/web/accesslog.h"
#include "server/web/failurethrottle.h"
#include "server/web/requesthead.h"

#include "server/stats/logimport.h"
#include "server/stats/logline.h"
#include "server/stats/logreads.h"
#include "server/stats/statistics.h"
#include "server/store/settings.h"

#include "protocol/requests.h"
#include "protocol/trafficrecord.h"

#include <chrono>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace webtest;
using protocol::WebConfig;

/// The sites of the fixture with pages, a proxy in front (so that X-Forwarded-For names the
/// visitors) and charges that make both allowances run out.
class TrafficTest : public WebFixture {
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        put(john() / "INDEX.HTM", std::string(120, 'j'));
        put(john() / "PIC.GIF", std::string(70, 'g'));
        put(john() / "SUB" / "INDEX.HTM", std::string(33, 's'));
        put(john() / "BIG.BIN", std::string(100 * 1024, 'b'));
        put(siteRoot("www.a.test", "") / "INDEX.HTM", std::string(45, 'r'));
        options.trustedProxies = {"127.0.0.1"};
    }

    void configure(int sameIpMinutes, int defaultPagesOnly)
    {
        app->withDatabase([&](server::Database& db) {
            auto c = server::loadConfig(db);
            c.set(WebConfig::SameIpMinutes, static_cast<std::int16_t>(sameIpMinutes));
            c.set(WebConfig::DefaultPagesOnly, static_cast<std::int16_t>(defaultPagesOnly));
            c.set(WebConfig::CreditsPerHit, 3);
            c.set(WebConfig::FreeHits, 2);
            c.set(WebConfig::BytesPerPacket, 100);
            c.set(WebConfig::CreditsPerPacket, 1);
            c.set(WebConfig::FreeBytes, 150);
            server::storeConfig(db, c);
            return 0;
        });
    }

    /// A fixed mix of visitors and answers: pages and pictures, a repeated visit, 304, 206, HEAD,
    /// a redirect and a missing page.
    int requestMix()
    {
        struct R {
            std::string visitor, target;
            Headers headers;
            std::string method = "GET";
        };
        const std::string tag = get("/john/index.htm", "www.a.test", {{"X-Forwarded-For", "203.0.113.9"}}).field("etag");
        const R mix[] = {
            {"198.51.100.1", "/john/", {}},
            {"198.51.100.1", "/john/pic.gif", {}},
            {"198.51.100.1", "/JOHN/index.htm", {}},
            {"198.51.100.2", "/john/index.htm", {{"If-None-Match", tag}}},
            {"198.51.100.2", "/john/big.bin", {{"Range", "bytes=0-999"}}},
            {"198.51.100.3", "/john/big.bin", {}},
            {"198.51.100.3", "/john/sub/", {}},
            {"198.51.100.4", "/john/sub/", {}, "HEAD"},
            {"198.51.100.4", "/john/sub", {}},
            {"198.51.100.4", "/john/missing.htm", {}},
            {"198.51.100.5", "/", {}},
            {"198.51.100.5", "/index.htm", {}},
            {"198.51.100.1", "/", {}},
            {"198.51.100.6", "/TEMPLATE/EMAIL.GIF", {}}, // the server's, not the root site's
        };
        for (const R& r : mix) {
            Headers h = r.headers;
            h.emplace_back("X-Forwarded-For", "10.9.9.9, " + r.visitor);
            h.emplace_back("User-Agent", "test \"agent\" \\ 1.0");
            h.emplace_back("Referer", "http://ref.example/a b");
            get(r.target, "www.a.test", h, r.method);
        }
        return 1 + static_cast<int>(std::size(mix));
    }

    server::StatTotals totals(server::Application& a, const std::string& dir)
    {
        return a.withDatabase([&](server::Database& db) {
            return server::Statistics(db).total(server::StatScope::ofSite({"www.a.test", dir}));
        });
    }

    /// The same sites and configuration on a second data directory, with the access log imported.
    std::unique_ptr<server::Application> importedElsewhere()
    {
        auto other = std::make_unique<server::Application>(m_dir / "other");
        const auto config = app->withDatabase([](server::Database& db) { return server::loadConfig(db); });
        const auto charges = app->withDatabase([](server::Database& db) { return server::ProtectedFiles::load(db); });
        other->withDatabase([&](server::Database& db) {
            server::storeConfig(db, config);
            server::SettingsStore settings(db);
            settings.set(server::setting::ProtectedHitCredits, charges.hitCredits);
            settings.set(server::setting::ProtectedByteCredits, charges.byteCredits);
            for (const auto& [user, dir] : {std::pair{"JOHN", "JOHN"}, std::pair{"ROOTY", ""}}) {
                server::AccountStore(db).create(user, false, 0);
                server::SiteRow row;
                row.userId = user;
                row.siteDir = dir;
                row.domain = "www.a.test";
                server::SiteStore(db).put(row);
            }
            server::LogImport import(db, "www.a.test");
            std::ifstream in(logFile());
            EXPECT_TRUE(in);
            import.read(in);
            const auto counts = import.finish();
            EXPECT_EQ(counts.malformed, 0);
            return 0;
        });
        return other;
    }

    fs::path logFile() const { return m_dir / "data" / "logs" / "www.a.test" / "access.log"; }

    void expectSameCounts()
    {
        service->server().flush();
        const auto live = std::pair{totals(*app, "JOHN"), totals(*app, "")};
        EXPECT_GT(live.first.hits, 0);
        EXPECT_GT(live.first.credits, 0);
        EXPECT_GT(live.second.hits, 0);
        const auto other = importedElsewhere();
        EXPECT_EQ(totals(*other, "JOHN"), live.first);
        EXPECT_EQ(totals(*other, ""), live.second);
    }
};

TEST_F(TrafficTest, LiveHitsBytesAndCreditsEqualTheImportOfTheSameRequestsAsALog)
{
    configure(30, 0);
    startServer();
    requestMix();
    expectSameCounts();
    // Visitors 1, 2, 3, 4 and the one of the ETag on JOHN's site; 5 and 1 on the root site.
    EXPECT_EQ(totals(*app, "JOHN").hits, 5);
    EXPECT_EQ(totals(*app, "JOHN").bytes, 120 + 120 + 70 + 120 + 0 + 1000 + 100 * 1024 + 33);
    EXPECT_EQ(totals(*app, "").hits, 2);
}

TEST_F(TrafficTest, AFastReplayImportedElsewhereGivesTheLiveFiguresOfEachSiteAndDay)
{
    // Many requests of one visitor for one URL in one second log identically; each counts.
    configure(0, 0);
    startServer();
    Connection c(endpoint);
    const char* paths[] = {"/john/", "/", "/john/", "/john/pic.gif", "/john/", "/john/missing.htm"};
    for (int i = 0; i < 300; ++i)
        c.send("GET", paths[i % std::size(paths)], "www.a.test", {{"X-Forwarded-For", "198.51.100." + std::to_string(i % 3)}});
    service->server().flush();
    const auto other = importedElsewhere();
    const auto week = [](server::Application& a, const std::string& dir) {
        const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
        return a.withDatabase([&](server::Database& db) {
            return server::Statistics(db).days(server::StatScope::ofSite({"www.a.test", dir}),
                                               std::chrono::year_month_day{today - std::chrono::days{2}},
                                               std::chrono::year_month_day{today + std::chrono::days{2}});
        });
    };
    for (const std::string dir : {"JOHN", ""}) {
        const auto live = week(*app, dir);
        ASSERT_FALSE(live.empty()) << dir;
        EXPECT_EQ(week(*other, dir), live) << dir;
    }
    EXPECT_EQ(totals(*app, "JOHN").hits, 200);

    // Imported where it is counted live, it adds nothing.
    const auto own = app->withDatabase([&](server::Database& db) {
        server::LogImport import(db, "www.a.test");
        std::ifstream in(logFile());
        import.read(in);
        return import.finish();
    });
    EXPECT_EQ(own.countedLive, 1);
    EXPECT_EQ(own.hits, 0);
    EXPECT_EQ(totals(*app, "JOHN").hits, 200);
}

TEST_F(TrafficTest, AtStartTheListenerCountsWhatItsLogHoldsPastTheStatistics)
{
    configure(0, 0);
    const std::string line = R"(198.51.100.1 - - [10/Oct/2026:10:00:00 +0000] "GET /john/ HTTP/1.1" 200 120 "-" "-")";
    const std::string log = line + "\n" + line + "\n" + line + "\n";
    const struct {
        const char* what;
        bool upgraded;         // the logs were written before the marks
        std::int64_t markedTo; // bytes counted before, -1 for no mark
        std::int64_t hits;
    } cases[] = {
        {"never counted", false, -1, 3},
        {"one line counted", false, static_cast<std::int64_t>(line.size() + 1), 2},
        {"all counted", false, static_cast<std::int64_t>(log.size()), 0},
        {"written before the marks", true, -1, 0},
    };
    for (const auto& c : cases) {
        service.reset();
        app.reset();
        fs::remove_all(m_dir);
        SetUp(); // a fresh data directory for each case
        configure(0, 0);
        fs::create_directories(logFile().parent_path());
        put(logFile(), log);
        app->withDatabase([&](server::Database& db) {
            if (!c.upgraded)
                db.exec("DELETE FROM settings WHERE name = 'LogsCountedBefore'");
            if (c.markedTo >= 0)
                server::LogReads(db).record("www.a.test", log, c.markedTo, server::LogReads::listener);
            return 0;
        });
        startServer();
        EXPECT_EQ(totals(*app, "JOHN").hits, c.hits) << c.what;
        get("/john/");
        service->server().flush();
        EXPECT_EQ(totals(*app, "JOHN").hits, c.hits + 1) << c.what;
    }
}

TEST_F(TrafficTest, HitsLoggedAfterARestartAreNotCountedAgainAtTheNextStart)
{
    configure(0, 0);
    startServer();
    get("/john/");
    get("/john/");
    service.reset();
    // The listener goes on in the log it finds, and the next start counts nothing of it twice.
    startServer();
    get("/john/");
    get("/john/");
    get("/john/");
    service.reset();
    startServer();
    service->server().flush();
    EXPECT_EQ(totals(*app, "JOHN").hits, 5);
}

TEST_F(TrafficTest, ANodesJournalImportedByHandAddsNothingToWhatItsListenerCounted)
{
    configure(0, 0);
    options.node = "web-1";
    startServer();
    get("/john/");
    get("/john/");
    service->server().flush();
    const fs::path journal = m_dir / "data" / "logs" / "nodes" / "web-1" / "www.a.test" / "access.log";
    ASSERT_TRUE(fs::exists(journal));
    const auto counts = app->withDatabase([&](server::Database& db) {
        server::LogImport import(db, "www.a.test");
        std::ifstream in(journal);
        import.read(in);
        return import.finish();
    });
    EXPECT_EQ(counts.countedLive, 1);
    EXPECT_EQ(totals(*app, "JOHN").hits, 2);
}

TEST_F(TrafficTest, WithDefaultPagesOnlyAndNoVisitWindowBothCountTheSame)
{
    configure(0, -1);
    startServer();
    requestMix();
    expectSameCounts();
    // Each answered request for a folder or an index page (HEAD and 304 too), nothing else.
    EXPECT_EQ(totals(*app, "JOHN").hits, 6);
    EXPECT_EQ(totals(*app, "").hits, 3);
}

TEST_F(TrafficTest, ProtectedFilesCostTheirExtraChargesLiveAndImportedAlike)
{
    configure(30, 0);
    put(john() / "PROTECT" / "SECRET.HTM", std::string(18, 'p'));
    app->withDatabase([](server::Database& db) {
        db.exec("INSERT INTO passwords(user_id, position, name, password) VALUES ('JOHN', 1, 'SECRET.HTM', 'OPEN')");
        server::SettingsStore settings(db);
        settings.set(server::setting::ProtectedHitCredits, 5);
        settings.set(server::setting::ProtectedByteCredits, 2);
        return 0;
    });
    startServer();
    const Headers right{{"Authorization", "Basic U0VDUkVULkhUTTpvcGVu"}}; // SECRET.HTM:open
    const Headers wrong{{"Authorization", "Basic U0VDUkVULkhUTTpzaHV0"}}; // SECRET.HTM:shut
    const std::string visitor = "10.9.9.9, 198.51.100.7";
    auto protectedPage = [&](Headers h) {
        h.emplace_back("X-Forwarded-For", visitor);
        return get("/john/protect/secret.htm", "www.a.test", h).status;
    };
    EXPECT_EQ(protectedPage(right), 200);
    EXPECT_EQ(protectedPage(right), 200); // the same visit: bytes, no hit
    EXPECT_EQ(protectedPage(wrong), 401); // not served, not charged
    EXPECT_EQ(get("/john/", "www.a.test", {{"X-Forwarded-For", visitor}}).status, 200);
    EXPECT_EQ(get("/", "www.a.test", {{"X-Forwarded-For", visitor}}).status, 200);
    expectSameCounts();
    std::int64_t charged = 0;
    app->withDatabase([&](server::Database& db) {
        auto st = db.prepare("SELECT total(extra_credits) FROM stats_daily");
        st.step();
        charged = st.integer(0);
        return 0;
    });
    // One protected hit (5) and two deliveries of 18 bytes at 2 credits a byte.
    EXPECT_EQ(charged, 5 + 2 * 18 * 2);
}

TEST_F(TrafficTest, AHitReachesTheSiteOwnersTrafficWithoutBeingAskedTo)
{
    configure(30, 0);
    startServer();
    get("/john/");
    protocol::TrafficRecord t;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        ASSERT_TRUE(t.assign(app->read("JOHN", protocol::request::Traffic)));
        if (t.get(protocol::TrafficRecord::TotHits) == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(t.get(protocol::TrafficRecord::TotHits), 1);
    EXPECT_EQ(t.get(protocol::TrafficRecord::TotBytes), 120);
}

TEST_F(TrafficTest, GoaccessReadsTheAccessLogAndItsTotalsMatch)
{
#ifndef LARKLOOM_GOACCESS
    GTEST_SKIP() << "goaccess is not installed (scripts/install-deps.sh installs it)";
#else
    configure(30, 0);
    startServer();
    const int requests = requestMix();
    service->server().flush();
    std::int64_t bytes = 0;
    int lines = 0;
    {
        std::ifstream in(logFile());
        std::string line;
        while (std::getline(in, line)) {
            const auto parsed = server::LogLine::parse(line);
            ASSERT_TRUE(parsed) << line;
            bytes += parsed->bytes;
            ++lines;
        }
    }
    EXPECT_EQ(lines, requests);
    const fs::path report = m_dir / "report.json";
    const std::string command = std::string(LARKLOOM_GOACCESS) + " --no-global-config --log-format=COMBINED -o "
                                + report.string() + " " + logFile().string() + " > " + (m_dir / "goaccess.out").string()
                                + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    auto number = [&](const std::string& key) -> std::int64_t {
        std::smatch m;
        if (!std::regex_search(json, m, std::regex("\"" + key + "\"\\s*:\\s*([0-9]+)")))
            return -1;
        return std::stoll(m[1]);
    };
    EXPECT_EQ(number("total_requests"), requests);
    EXPECT_EQ(number("valid_requests"), requests);
    EXPECT_EQ(number("failed_requests"), 0);
    EXPECT_EQ(number("bandwidth"), bytes);
#endif
}

TEST_F(TrafficTest, XForwardedForIsBelievedOnlyFromATrustedProxy)
{
    options.trustedProxies = {"192.0.2.200"};
    startServer();
    get("/john/", "www.a.test", {{"X-Forwarded-For", "198.51.100.77"}});
    service->server().flush();
    std::ifstream in(logFile());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_TRUE(line.starts_with("127.0.0.1 - - [")) << line;
}

TEST(AccessLog, QuotedFieldsAreEscapedSoTheLineReadsBack)
{
    const std::string line = web::combinedLine(
        {"192.0.2.1", 1'700'000'000, "GET /a\"b\\c\x01\xC3\xA9 HTTP/1.1", 200, 12, "", "agent \"x\" \\ y"});
    EXPECT_NE(line.find("\\\"b\\\\c\\x01\\xC3\\xA9"), std::string::npos) << line;
    EXPECT_NE(line.find(" 200 12 \"-\" \"agent \\\"x\\\" \\\\ y\""), std::string::npos) << line;
    const auto parsed = server::LogLine::parse(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->host, "192.0.2.1");
    EXPECT_EQ(parsed->instant, 1'700'000'000);
    EXPECT_EQ(parsed->status, 200);
    EXPECT_EQ(parsed->bytes, 12);
}

TEST(AccessLog, ALogPastItsSizeIsRotatedAndTheOldestGoes)
{
    std::string pattern = (fs::temp_directory_path() / "lllog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    {
        web::AccessLogs logs(dir, 100, 2);
        for (int i = 0; i < 10; ++i) {
            logs.add("www.a.test", std::string(60, static_cast<char>('a' + i)));
            logs.flush();
        }
        logs.add("../escape", "never written");
        logs.add("www.a.test", "last");
    }
    const fs::path base = dir / "www.a.test" / "access.log";
    EXPECT_TRUE(fs::exists(base.string() + ".1"));
    EXPECT_TRUE(fs::exists(base.string() + ".2"));
    EXPECT_FALSE(fs::exists(base.string() + ".3"));
    std::ifstream in(base);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "last");
    EXPECT_FALSE(fs::exists(dir / "escape"));
    fs::remove_all(dir);
}

TEST(AccessLog, TheWrittenPlacesNameEveryFileWrittenInThoughItWasRotatedOrReopened)
{
    std::string pattern = (fs::temp_directory_path() / "lllog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::string a(60, 'a'), b(60, 'b');
    std::set<std::pair<std::string, std::int64_t>> places;
    {
        web::AccessLogs logs(dir, 100, 2);
        logs.add("www.a.test", a);
        logs.add("www.a.test", b); // passes 100 bytes: rotated
        logs.add("www.a.test", "c");
        logs.add("www.a.test", "d");
        logs.reopen();
        logs.add("www.a.test", "e");
        for (const web::LogPlace& p : logs.takePlaces()) {
            EXPECT_EQ(p.domain, "www.a.test");
            places.insert({p.head, p.size});
        }
        EXPECT_TRUE(logs.takePlaces().empty());
    }
    const std::set<std::pair<std::string, std::int64_t>> expected{
        {a + "\n" + b + "\n", 122}, {"c\nd\n", 4}, {"c\nd\ne\n", 6}};
    EXPECT_EQ(places, expected);
    fs::remove_all(dir);
}

TEST(AccessLog, ALogMovedAwayIsWrittenAnewAfterReopen)
{
    std::string pattern = (fs::temp_directory_path() / "lllog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path base = dir / "www.a.test" / "access.log";
    {
        web::AccessLogs logs(dir, 0, 2);
        logs.add("www.a.test", "before");
        logs.flush();
        fs::rename(base, base.string() + "-moved"); // as logrotate does
        logs.add("www.a.test", "pending");
        logs.reopen();
        logs.add("www.a.test", "after");
    }
    const auto lines = [](const fs::path& file) {
        std::ifstream in(file);
        std::string all, line;
        while (std::getline(in, line))
            all += line + "|";
        return all;
    };
    EXPECT_EQ(lines(base.string() + "-moved"), "before|pending|");
    EXPECT_EQ(lines(base), "after|");
    fs::remove_all(dir);
}

TEST(FailureThrottle, EachFailureDoublesTheWaitOfItsAddressOnly)
{
    using namespace std::chrono;
    web::FailureThrottle t({milliseconds{500}, milliseconds{2000}, minutes{15}});
    const auto t0 = web::FailureThrottle::Clock::time_point{} + hours{1};
    EXPECT_EQ(t.reserve("a", t0), t0);
    t.failed("a", t0);
    EXPECT_EQ(t.reserve("a", t0), t0 + milliseconds{500});
    // A second try at once waits for the first one's turn to pass.
    EXPECT_EQ(t.reserve("a", t0), t0 + milliseconds{1000});
    t.failed("a", t0 + milliseconds{500});
    t.failed("a", t0 + milliseconds{1000});
    const auto later = t0 + seconds{10};
    EXPECT_EQ(t.reserve("a", later), later);
    EXPECT_EQ(t.reserve("a", later), later + milliseconds{2000}); // the ceiling
    EXPECT_EQ(t.reserve("b", t0), t0);
    t.succeeded("a");
    EXPECT_EQ(t.reserve("a", later), later);
    t.failed("c", t0);
    EXPECT_EQ(t.reserve("c", t0 + minutes{16}), t0 + minutes{16}); // forgotten after a quiet spell
}

// A trusted proxy adds its own X-Forwarded-For line below what the visitor wrote: the lines are
// one list, and the right-most address that no trusted proxy added is the visitor.
TEST_F(TrafficTest, XForwardedForInSeveralLinesNamesTheVisitorTheProxySaw)
{
    configure(60, 0);
    startServer();
    for (int i = 1; i <= 5; ++i) {
        const std::string raw = exchange("GET /john/ HTTP/1.1\r\nHost: www.a.test\r\nX-Forwarded-For: 198.51.100." + std::to_string(i)
                                         + "\r\nX-Forwarded-For: 203.0.113.50\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 ")) << raw;
    }
    const auto lines = logLines("www.a.test");
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines)
        EXPECT_TRUE(line.starts_with("203.0.113.50 - - [")) << line;
    EXPECT_EQ(totals(*app, "JOHN").hits, 1); // one visit within the window
}

TEST(Visitor, IsTheRightMostForwardedAddressThatIsNoTrustedProxy)
{
    const std::set<std::string> trusted{"127.0.0.1", "10.0.0.2"};
    struct Case {
        std::string peer, forwarded, visitor;
    };
    const Case cases[] = {
        {"127.0.0.1", "198.51.100.1, 203.0.113.50", "203.0.113.50"},
        {"127.0.0.1", "198.51.100.1, 203.0.113.50, 10.0.0.2", "203.0.113.50"},
        {"127.0.0.1", "10.0.0.2", "10.0.0.2"},
        {"127.0.0.1", "198.51.100.1, garbage", "127.0.0.1"},
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", " ::ffff:192.0.2.7 ", "192.0.2.7"},
        {"192.0.2.99", "198.51.100.1", "192.0.2.99"}, // not a proxy of ours
    };
    for (const Case& c : cases)
        EXPECT_EQ(web::visitorOf(c.peer, c.forwarded, trusted), c.visitor) << c.forwarded;
}

// The charges of protected files follow the same folders the listener protects: any named PROTECT.
TEST(ProtectedPath, IsAnythingInAFolderNamedProtectAtAnyDepth)
{
    const std::pair<const char*, bool> cases[] = {
        {"/PROTECT/SECRET.HTM", true}, {"/protect/docs/a.htm", true}, {"/SUB/PROTECT/SECRET.HTM", true},
        {"//sub//Protect//x.htm", true}, {"/PROTECT/", false}, {"/PROTECT", false},
        {"/SUB/PROTECT", false}, {"/PROTECTED/X.HTM", false}, {"/SUB/X.HTM", false}, {"", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(server::isProtectedPath(path), expected) << path;
}

} // namespace

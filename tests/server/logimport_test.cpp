// SPDX-License-Identifier: MIT
#include "statsfixture.h"

#include "server/stats/logimport.h"
#include "server/stats/logline.h"

#include "protocol/dosdatetime.h"
#include "protocol/requests.h"
#include "protocol/statrecord.h"
#include "protocol/trafficrecord.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono;
using protocol::StatRecord;
using protocol::TrafficRecord;
using protocol::WebConfig;
using servertest::localNoon;
namespace request = protocol::request;

// Feeds access log text to the server's log reader and importer and checks both the returned
// counts and the statistics stored for each site. The LogLine tests parse single lines; the others
// push text or files through a LogImport, whose finish gives the counts, and then read the sites'
// records back through the application. Each import makes a new LogImport on the same database, so
// what an earlier run has counted is known only from what was stored. Several tests set the
// same-IP window to 0 first, because a window would merge the repeated requests they want to
// count.
TEST(LogLine, ReadsCommonAndCombinedLines)
{
    const auto clf = server::LogLine::parse(
        R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET /JOHN/INDEX.HTM HTTP/1.1" 200 2326)");
    ASSERT_TRUE(clf);
    EXPECT_EQ(clf->host, "192.0.2.1");
    EXPECT_EQ(clf->day, 2026y / October / 10);
    // The instant is in UTC: 13:55:36 at -0700 is 20:55:36, hence the 7 hours added. The day above
    // stays the one written in the line.
    EXPECT_EQ(clf->instant, sys_days{2026y / October / 10}.time_since_epoch().count() * 86400LL + 13 * 3600 + 55 * 60
                                + 36 + 7 * 3600);
    EXPECT_EQ(clf->method, "GET");
    EXPECT_EQ(clf->target, "/JOHN/INDEX.HTM");
    EXPECT_EQ(clf->status, 200);
    EXPECT_EQ(clf->bytes, 2326);

    const auto combined = server::LogLine::parse(
        R"(host.example frank user [01/Feb/2026:00:00:00 +0100] "HEAD /a%20b.htm?x=1 HTTP/1.0" 304 - )"
        R"L("http://ref.example/" "Mozilla/5.0 (X11; \"quoted\")")L");
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->target, "/a%20b.htm?x=1");
    EXPECT_EQ(combined->status, 304);
    EXPECT_EQ(combined->bytes, 0);

    // A request logged as "-" is still a readable line, with an empty target. The importer can
    // then count it by its status as failed and not as malformed.
    const auto unreadable = server::LogLine::parse(R"(192.0.2.1 - - [10/Oct/2026:13:55:36 +0000] "-" 400 0)");
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->target, "");
}

TEST(LogLine, RefusesLinesInNeitherFormat)
{
    // Each entry spoils one part of a line that would otherwise be read; the last one lacks the
    // two fields between host and date.
    for (const char* line : {
             "garbage",
             R"(192.0.2.1 - - 10/Oct/2026:13:55:36 -0700 "GET / HTTP/1.1" 200 1)",  // no brackets
             R"(192.0.2.1 - - [10/Okt/2026:13:55:36 -0700] "GET / HTTP/1.1" 200 1)", // no such month
             R"(192.0.2.1 - - [31/Apr/2026:13:55:36 -0700] "GET / HTTP/1.1" 200 1)", // no such day
             R"(192.0.2.1 - - [10/Oct/2026:25:55:36 -0700] "GET / HTTP/1.1" 200 1)", // no such hour
             R"(192.0.2.1 - - [10/Oct/2026:13:55:36] "GET / HTTP/1.1" 200 1)",       // no offset
             R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET / HTTP/1.1 200 1)",  // quote not closed
             R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET / HTTP/1.1" OK 1)",
             R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET / HTTP/1.1" 200 12k)",
             R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET / HTTP/1.1" 200 -5)",
             R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET / HTTP/1.1" 200)",
             R"(192.0.2.1 [10/Oct/2026:13:55:36 -0700] "GET / HTTP/1.1" 200 1)",
         })
        EXPECT_FALSE(server::LogLine::parse(line)) << line;
}

class LogImportTest : public servertest::StatsFixture {
protected:
    void SetUp() override
    {
        StatsFixture::SetUp();
        m_now = localNoon(2026, 10, 12);
        addSite("JOHN", "www.a.test", "JOHN");
        addSite("ROOT", "www.a.test", "");
        addSite("MARY", "b.test", "MARY");
    }

    // Runs one whole import over a text. The LogImport lives only inside this call, so a second
    // call with the same text can find duplicates only through the database.
    server::ImportCounts import(const std::string& domain, const std::string& log)
    {
        return app().withDatabase([&](server::Database& db) {
            server::LogImport imp(db, domain);
            std::istringstream in(log);
            imp.read(in);
            return imp.finish();
        });
    }

    // Reads one day's hits from a packed statistics record; a record that cannot be unpacked fails
    // the test here, but does not end it.
    static std::int32_t hits(const std::string& r, int m, int d)
    {
        StatRecord s;
        EXPECT_TRUE(s.assign(r));
        return s.value(StatRecord::Series::Hits, m, d);
    }
    static std::int32_t bytes(const std::string& r, int m, int d)
    {
        StatRecord s;
        EXPECT_TRUE(s.assign(r));
        return s.value(StatRecord::Series::Bytes, m, d);
    }
};

// Eight lines that count and one empty line that does not: four good requests, two failed ones
// (404 and 400) and two that cannot be read. They mix both formats, both line ends, upper and
// lower case paths and a last line without an end. The 304 line is good too, and adds a hit with
// no bytes.
const std::string sampleLog
    = R"(192.0.2.1 - - [10/Oct/2026:13:55:36 -0700] "GET /JOHN/INDEX.HTM HTTP/1.1" 200 2326)"
      "\n"
      R"L(192.0.2.2 - frank [10/Oct/2026:23:59:59 +0200] "GET /john/pic.gif HTTP/1.1" 200 1000 "http://x.test/" "Mozilla/5.0 (\"x\")")L"
      "\r\n"
      R"(192.0.2.3 - - [11/Oct/2026:00:00:01 +0000] "GET /JOHN/ HTTP/1.1" 304 -)"
      "\n"
      R"(192.0.2.4 - - [11/Oct/2026:08:00:00 +0000] "GET /other.htm HTTP/1.0" 200 500)"
      "\n"
      R"(192.0.2.4 - - [11/Oct/2026:08:00:01 +0000] "GET /JOHN/missing.htm HTTP/1.0" 404 200)"
      "\n"
      "this is not a log line\n"
      R"(192.0.2.5 - - [11/Oct/2026:09:00:00 +0000] "-" 400 0)"
      "\n"
      "\n"
      R"(192.0.2.5 - - [32/Oct/2026:09:00:00 +0000] "GET / HTTP/1.0" 200 1)"; // and no line end

TEST_F(LogImportTest, ASmallLogShowsInTheStatisticsAndImportingItAgainChangesNothing)
{
    // The domain is given in capitals here and in small letters for the second import; both must
    // find the same sites and the same earlier lines.
    const auto first = import("WWW.A.TEST", sampleLog);
    EXPECT_EQ(first.lines, 8);
    EXPECT_EQ(first.hits, 4);
    EXPECT_EQ(first.bytes, 2326 + 1000 + 0 + 500);
    EXPECT_EQ(first.failed, 2);
    EXPECT_EQ(first.malformed, 2);
    EXPECT_EQ(first.noSite, 0);
    EXPECT_EQ(first.duplicates, 0);

    const std::string john = app().read("JOHN", request::StatOwn);
    EXPECT_EQ(hits(john, 10, 10), 2); // the date as the log writes it, whatever the offset
    EXPECT_EQ(bytes(john, 10, 10), 3326);
    EXPECT_EQ(hits(john, 10, 11), 1);
    EXPECT_EQ(bytes(john, 10, 11), 0);
    EXPECT_EQ(hits(john, 10, 9), 0);
    const std::string root = app().read("ROOT", request::StatOwn);
    EXPECT_EQ(hits(root, 10, 11), 1);
    EXPECT_EQ(bytes(root, 10, 11), 500);

    TrafficRecord t;
    ASSERT_TRUE(t.assign(app().read("JOHN", request::Traffic)));
    EXPECT_EQ(t.get(TrafficRecord::TotHits), 3);
    // Yesterday is 11 October, where JOHN has only the 304 line. The two hits of the 10th show in
    // the month alone.
    EXPECT_EQ(t.get(TrafficRecord::HitsYesterday), 1);
    EXPECT_EQ(t.get(TrafficRecord::HitsThisMonth), 3);
    EXPECT_EQ(t.get(TrafficRecord::BytesThisWeek), 0); // Monday 12 October started a new week
    EXPECT_EQ(t.get(TrafficRecord::BytesThisMonth), 3326);
    EXPECT_EQ(t.getWord(TrafficRecord::FirstHitDate), protocol::packDate({2026, 10, 10}));

    const std::string trafficBefore = app().read("JOHN", request::Traffic);
    const auto again = import("www.a.test", sampleLog);
    EXPECT_EQ(again.lines, 8);
    // The four hits and the two failed requests: failed lines are remembered as well. Malformed
    // lines are not, and are reported as malformed again.
    EXPECT_EQ(again.duplicates, 6);
    EXPECT_EQ(again.malformed, 2);
    EXPECT_EQ(again.hits, 0);
    EXPECT_EQ(again.bytes, 0);
    EXPECT_EQ(app().read("JOHN", request::StatOwn), john);
    EXPECT_EQ(app().read("ROOT", request::StatOwn), root);
    EXPECT_EQ(app().read("JOHN", request::Traffic), trafficBefore);
}

TEST_F(LogImportTest, PathsOfADomainWithoutRootSiteAndOfOtherDomainsAreSkipped)
{
    // b.test has no root site; the same lines count once per domain, not once in all.
    const auto counts = import("b.test", sampleLog);
    // The four good lines fit no site of b.test, and there is no root site to take what is left
    // over. The failed lines are not among them, as they are counted by their status.
    EXPECT_EQ(counts.noSite, 4);
    EXPECT_EQ(counts.duplicates, 0);
    EXPECT_EQ(counts.hits, 0);
    // Status 201 counts like 200, and /Mary finds the site MARY whatever the case.
    const auto mary = import("b.test", R"(192.0.2.9 - - [11/Oct/2026:10:00:00 +0000] "GET /Mary/x.htm HTTP/1.1" 201 7)");
    EXPECT_EQ(mary.hits, 1);
    EXPECT_EQ(hits(app().read("MARY", request::StatOwn), 10, 11), 1);
    EXPECT_EQ(hits(app().read("JOHN", request::StatOwn), 10, 11), 0);
}

TEST_F(LogImportTest, IdenticalLinesInARowAreSeparateHitsAndAGrownLogCountsOnlyItsNewLines)
{
    // With a window of 0 no request is merged into an earlier one of the same host, so any line
    // held back below is held back as a duplicate.
    changeConfig([](WebConfig& c) { c.set(WebConfig::SameIpMinutes, 0); });
    const std::string line = R"(192.0.2.1 - - [10/Oct/2026:13:55:36 +0000] "GET /JOHN/ HTTP/1.1" 200 10)";
    const std::string next = R"(192.0.2.1 - - [10/Oct/2026:13:55:37 +0000] "GET /JOHN/ HTTP/1.1" 200 10)";
    EXPECT_EQ(import("www.a.test", line + "\n" + line + "\n").hits, 2);
    const auto grown = import("www.a.test", line + "\n" + line + "\n" + line + "\n" + next + "\n");
    // Two copies of the line are already counted, so two of the three are duplicates. The third
    // copy and the line one second later are new: 2 + 2 = 4 hits in all.
    EXPECT_EQ(grown.duplicates, 2);
    EXPECT_EQ(grown.hits, 2);
    EXPECT_EQ(hits(app().read("JOHN", request::StatOwn), 10, 10), 4);
}

TEST_F(LogImportTest, HitsFollowTheSameIpWindowAndTheDefaultPagesRule)
{
    // With a window of 30, minutes 10 and 29 belong to the hit at minute 0, and minute 30 is a new
    // hit. The window thus runs from the counted hit, not from the latest request, and its end is
    // outside. With the default pages rule on (-1), only directories and index or default pages
    // are hits, so the two pictures drop out and 6 of 8 remain.
    struct Case {
        std::int16_t sameIpMinutes;
        std::int16_t defaultPagesOnly;
        std::vector<std::string> requests; // host, minute, path
        std::int64_t hits;
    } cases[] = {
        {0, 0, {"A 0 /JOHN/a.htm", "A 1 /JOHN/b.htm", "A 2 /JOHN/c.gif"}, 3},
        {30, 0, {"A 0 /JOHN/a.htm", "A 10 /JOHN/b.htm", "A 29 /JOHN/c.htm", "A 30 /JOHN/d.htm"}, 2},
        {30, 0, {"A 0 /JOHN/a.htm", "B 10 /JOHN/b.htm", "A 10 /x.htm"}, 3}, // another host, another site
        {30, 0, {"A 40 /JOHN/a.htm", "A 0 /JOHN/b.htm"}, 2},                // the log steps back
        {0, -1, {"A 0 /JOHN/", "A 1 /JOHN", "A 2 /JOHN/index.htm", "A 3 /JOHN/a.gif", "A 4 /JOHN/SUB/",
                 "A 5 /JOHN/SUB/DEFAULT.HTML", "A 6 /", "A 7 /pic.gif"},
         6},
    };
    int run = 0;
    for (const Case& c : cases) {
        changeConfig([&](WebConfig& w) {
            w.set(WebConfig::SameIpMinutes, c.sameIpMinutes);
            w.set(WebConfig::DefaultPagesOnly, c.defaultPagesOnly);
        });
        std::string log;
        for (const std::string& r : c.requests) {
            std::istringstream parts(r);
            std::string host, path;
            int minute = 0;
            parts >> host >> minute >> path;
            char stamp[64];
            // Each case has its own day of October. The cases share a database and some of their
            // lines, which on one day would be duplicates or fall into the window of an earlier
            // case.
            std::snprintf(stamp, sizeof stamp, "[%02d/Oct/2026:10:%02d:00 +0000]", run + 1, minute);
            log += host + " - - " + stamp + " \"GET " + path + " HTTP/1.1\" 200 100\n";
        }
        const auto counts = import("www.a.test", log);
        EXPECT_EQ(counts.hits, c.hits) << "case " << run;
        // Bytes are added for every request, also for those that are no hit: the second case has 2
        // hits but 400 bytes.
        EXPECT_EQ(counts.bytes, 100 * static_cast<std::int64_t>(c.requests.size())) << "case " << run;
        ++run;
    }
}

TEST_F(LogImportTest, ALateLineIsJudgedAgainstEveryHitOfTheWindowBeforeIt)
{
    // The late line comes 64 seconds after the first hit: the same visit, although the host's
    // newest hit is hours later.
    const std::string log = R"(192.0.2.7 - - [10/Oct/2026:03:29:13 +0000] "GET /JOHN/a.htm HTTP/1.1" 200 10)"
                            "\n"
                            R"(192.0.2.7 - - [10/Oct/2026:12:48:30 +0000] "GET /JOHN/b.htm HTTP/1.1" 200 10)"
                            "\n"
                            R"(192.0.2.7 - - [10/Oct/2026:03:30:17 +0000] "GET /JOHN/c.htm HTTP/1.1" 200 10)"
                            "\n";
    const auto counts = import("www.a.test", log);
    // Measured against the newest hit, at 12:48:30, the last line would be more than nine hours
    // away and make a third hit. It is merged into the one at 03:29:13, and its 10 bytes still
    // count.
    EXPECT_EQ(counts.hits, 2);
    EXPECT_EQ(counts.bytes, 30);
}

TEST_F(LogImportTest, ManyOtherVisitorsDoNotMakeALateLineOfOneHostANewHit)
{
    // More host and site pairs than are tracked before old ones are dropped come between two
    // lines of one host; the second, earlier one still belongs to the first one's visit.
    std::string log = R"(198.51.100.1 - - [10/Oct/2026:10:00:00 +0000] "GET /JOHN/ HTTP/1.1" 200 1)" "\n";
    const int others = 4100;
    for (int i = 0; i < others; ++i)
        log += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250)
               + R"( - - [10/Oct/2026:10:40:00 +0000] "GET /JOHN/ HTTP/1.1" 200 1)" "\n";
    log += R"(198.51.100.1 - - [10/Oct/2026:10:05:00 +0000] "GET /JOHN/ HTTP/1.1" 200 1)" "\n";
    const auto counts = import("www.a.test", log);
    // One hit for the first host and one for each other visitor. The line at 10:05 adds its byte
    // but no hit.
    EXPECT_EQ(counts.hits, 1 + others);
    EXPECT_EQ(counts.bytes, 2 + others);
}

TEST_F(LogImportTest, AnOverlongLineIsMalformedAndTheNextOneStillCounts)
{
    const std::string good = R"(192.0.2.1 - - [10/Oct/2026:13:55:36 +0000] "GET /JOHN/ HTTP/1.1" 200 10)";
    // Apart from its length this is a good request for JOHN, so only the limit can make it
    // malformed.
    const std::string huge = R"(192.0.2.1 - - [10/Oct/2026:13:55:36 +0000] "GET /JOHN/)"
                             + std::string(server::LogImport::maxLineLength + 10, 'x') + R"( HTTP/1.1" 200 10)";
    std::vector<std::int64_t> reported;
    const auto counts = app().withDatabase([&](server::Database& db) {
        server::LogImport imp(db, "www.a.test");
        std::istringstream in(huge + "\n" + good + "\n\n" + "nonsense\n");
        imp.read(in, [&](std::int64_t n) { reported.push_back(n); });
        return imp.finish();
    });
    // The empty line is not counted here, but it does count in the line numbers given to the
    // callback: the overlong line is 1, the good one 2, the empty one 3 and the nonsense 4.
    EXPECT_EQ(counts.lines, 3);
    EXPECT_EQ(counts.malformed, 2);
    EXPECT_EQ(counts.hits, 1);
    EXPECT_EQ(reported, (std::vector<std::int64_t>{1, 4}));
}

TEST_F(LogImportTest, AnImportLeftUnfinishedAddsNothing)
{
    app().withDatabase([&](server::Database& db) {
        server::LogImport imp(db, "www.a.test");
        // The import goes out of scope without finish, so neither the hit nor the memory of this
        // line may reach the database.
        imp.addLine(R"(192.0.2.1 - - [10/Oct/2026:13:55:36 +0000] "GET /JOHN/ HTTP/1.1" 200 10)");
    });
    // A hit, and not a duplicate, shows that the line was not remembered.
    EXPECT_EQ(import("www.a.test", R"(192.0.2.1 - - [10/Oct/2026:13:55:36 +0000] "GET /JOHN/ HTTP/1.1" 200 10)").hits, 1);
}

} // namespace

namespace {

/// A log file of the test's own, written line by line.
class LogFile {
public:
    explicit LogFile(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    // Opens the file anew for each call and creates it when it is missing. After a rename the next
    // append therefore starts a new log under the old name, which is how a rotation is played.
    void append(const std::vector<std::string>& lines) const
    {
        std::ofstream out(m_path, std::ios::app | std::ios::binary);
        for (const std::string& l : lines)
            out << l << '\n';
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A good line of 10 bytes on 10 October, the day johnHits looks at. The second must be from 0 to
// 59 to give a time that can be read.
std::string requestLine(const std::string& host, int second, const std::string& path)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[10/Oct/2026:10:00:%02d +0000]", second);
    return host + " - - " + stamp + " \"GET " + path + " HTTP/1.1\" 200 10";
}

} // namespace

// Imports real files, several in one run, for the cases where the same lines turn up in more than
// one log.
class LogFileImportTest : public LogImportTest {
protected:
    // All files go through one LogImport and a single finish, in the order given, so a file that
    // repeats an earlier one of the same run can be told from new requests.
    server::ImportCounts importFiles(const std::vector<std::filesystem::path>& files)
    {
        return app().withDatabase([&](server::Database& db) {
            server::LogImport imp(db, "www.a.test");
            for (const auto& f : files) {
                std::ifstream in(f, std::ios::binary);
                EXPECT_TRUE(in) << f;
                imp.read(in);
            }
            return imp.finish();
        });
    }
    std::int32_t johnHits() { return hits(app().read("JOHN", request::StatOwn), 10, 10); }
};

TEST_F(LogFileImportTest, IdenticalLinesApartAreSeparateRequests)
{
    // One visitor, one second: /JOHN/, the root site, /JOHN/ again. Live counts two hits on JOHN.
    changeConfig([](WebConfig& c) { c.set(WebConfig::SameIpMinutes, 0); });
    const std::string alice = requestLine("192.0.2.1", 5, "/JOHN/");
    const auto counts = import("www.a.test", alice + "\n" + requestLine("192.0.2.1", 5, "/x.htm") + "\n" + alice + "\n");
    // Two for JOHN and one for the root site. The identical lines are not next to each other, and
    // still both count.
    EXPECT_EQ(counts.hits, 3);
    EXPECT_EQ(counts.duplicates, 0);
    EXPECT_EQ(johnHits(), 2);
}

TEST_F(LogFileImportTest, ALogRotatedAndGrownBetweenTwoImportsCountsEachRequestOnce)
{
    changeConfig([](WebConfig& c) { c.set(WebConfig::SameIpMinutes, 0); });
    const auto dir = m_dir / "weblogs";
    std::filesystem::create_directories(dir);
    const LogFile current(dir / "access.log");
    const std::string same = requestLine("192.0.2.1", 1, "/JOHN/");
    // The log holds the same line twice and one of another visitor.
    current.append({same, same, requestLine("192.0.2.2", 2, "/JOHN/")});
    EXPECT_EQ(importFiles({current.path()}).hits, 3);

    // It grows, is rotated, and a new log starts; a copy of the old one is imported too.
    current.append({same, requestLine("192.0.2.3", 4, "/JOHN/")});
    // The old log now has five lines, three of them the same. The new one starts with that same
    // line twice, so its content alone looks like a part of the old log.
    std::filesystem::rename(current.path(), dir / "access.log.1");
    current.append({same, same});
    std::filesystem::copy_file(dir / "access.log.1", dir / "copy.log");
    const auto next = importFiles({dir / "access.log.1", current.path(), dir / "copy.log"});
    // Two new lines at the end of the rotated log and two in the current one.
    EXPECT_EQ(next.hits, 2 + 2);
    // The three lines imported before and all five of the copy.
    EXPECT_EQ(next.duplicates, 3 + 5);
    // 3 from the first run and 4 from the second; the repeated line was requested five times in
    // all.
    EXPECT_EQ(johnHits(), 7);

    const auto again = importFiles({dir / "access.log.1", current.path()});
    EXPECT_EQ(again.hits, 0);
    // Five lines of the rotated log and two of the current one, all known by now.
    EXPECT_EQ(again.duplicates, 7);
    EXPECT_EQ(johnHits(), 7);
}

TEST_F(LogFileImportTest, ALogOfADomainWithoutSitesCountsOnceASiteIsThere)
{
    const LogFile log(m_dir / "c.log");
    log.append({requestLine("192.0.2.1", 1, "/ANN/"), requestLine("192.0.2.2", 2, "/ANN/a.htm")});
    const auto none = app().withDatabase([&](server::Database& db) {
        server::LogImport imp(db, "c.test");
        std::ifstream in(log.path());
        imp.read(in);
        return imp.finish();
    });
    // Lines without a site must not be remembered as counted, or the import after the site is
    // added would take them for duplicates.
    EXPECT_EQ(none.noSite, 2);
    addSite("ANN", "c.test", "ANN");
    const auto counted = app().withDatabase([&](server::Database& db) {
        server::LogImport imp(db, "c.test");
        std::ifstream in(log.path());
        imp.read(in);
        return imp.finish();
    });
    EXPECT_EQ(counted.duplicates, 0);
    EXPECT_EQ(counted.hits, 2);
}

TEST_F(LogFileImportTest, EveryLineIsAccountedForInTheCounts)
{
    changeConfig([](WebConfig& c) { c.set(WebConfig::SameIpMinutes, 30); });
    // One line for each outcome: a hit, a request one second later that is merged, a path under
    // /TEMPLATE/ that counts for no site although the domain has a root site, a broken line and a
    // 404.
    const auto counts = import("www.a.test", requestLine("192.0.2.1", 1, "/JOHN/") + "\n" + requestLine("192.0.2.1", 2, "/JOHN/a.gif")
                                                 + "\n" + requestLine("192.0.2.1", 3, "/TEMPLATE/EMAIL.GIF") + "\nbroken\n"
                                                 + R"(192.0.2.1 - - [10/Oct/2026:10:00:04 +0000] "GET /JOHN/ HTTP/1.1" 404 10)");
    EXPECT_EQ(counts.hits, 1);
    EXPECT_EQ(counts.merged, 1);
    EXPECT_EQ(counts.noSite, 1);
    // Each line ends in exactly one of these counts: 1 + 1 + 0 + 0 + 1 + 1 + 1 = 5. A new outcome
    // in the importer needs its term here.
    EXPECT_EQ(counts.lines, counts.hits + counts.merged + counts.notPages + counts.duplicates + counts.failed + counts.noSite
                                + counts.malformed);
}

TEST_F(LogFileImportTest, ALateLineDoesNotCancelAHitCountedAfterIt)
{
    // A slow download logged after a page view of the same visitor: the rule judges each line
    // against the hits counted before it, so the order of the log decides.
    changeConfig([](WebConfig& c) { c.set(WebConfig::SameIpMinutes, 30); });
    // Each order has its own visitor, as both use the same times and the first import would
    // otherwise affect the second. With the page first, the download at second 0 lies before the
    // only counted hit and is a hit itself: 2. In order of time, the page 20 seconds later is
    // merged into the download: 1.
    for (const auto& [visitor, sorted, hits] : {std::tuple{"192.0.2.1", false, 2}, std::tuple{"192.0.2.2", true, 1}}) {
        const std::string download = requestLine(visitor, 0, "/JOHN/big.zip");
        const std::string page = requestLine(visitor, 20, "/JOHN/");
        EXPECT_EQ(import("www.a.test", sorted ? download + "\n" + page + "\n" : page + "\n" + download + "\n").hits, hits)
            << visitor;
    }
}

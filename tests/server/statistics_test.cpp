// SPDX-License-Identifier: MIT
#include "statsfixture.h"

#include "server/stats/statistics.h"
#include "server/stats/traffictally.h"

#include "protocol/dosdatetime.h"
#include "protocol/requests.h"
#include "protocol/statrecord.h"
#include "protocol/trafficrecord.h"

#include <chrono>

namespace {

using namespace std::chrono;
using protocol::StatRecord;
using protocol::TrafficRecord;
using protocol::WebConfig;
using servertest::localNoon;
namespace request = protocol::request;

// Covers traffic from the single hit to the yearly record: monthly charges, the reports for users
// and the sysop, and the window in which repeated hits count as one visit. Most tests set up
// sites, add counts through the fixture's traffic helper, set the clock with m_now and read a
// report through the application. Reports are checked as raw bytes, lowest byte first, at offsets
// computed here, so that a mistake in the record class cannot hide itself.
std::int32_t longAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(bytes.at(offset + static_cast<std::size_t>(i)));
    return static_cast<std::int32_t>(u);
}

// Offsets worked out by hand from the layout, not from the record's own helper.
std::int32_t hitsAt(const std::string& r, int m, int d) { return longAt(r, 79 + 4 * (12 * (d - 1) + (m - 1))); }
// Each block has 31 days of 12 months, 372 longs or 1488 bytes, so hits at 79 are followed by
// bytes at 1567 and credits at 3055, and the record ends at 4543. Months run fastest: 10 March is
// entry 12 * 9 + 2 = 110, so its bytes stand at 1567 + 440 = 2007.
std::int32_t bytesAt(const std::string& r, int m, int d) { return longAt(r, 1567 + 4 * (12 * (d - 1) + (m - 1))); }
std::int32_t creditsAt(const std::string& r, int m, int d) { return longAt(r, 3055 + 4 * (12 * (d - 1) + (m - 1))); }
// The casts to unsigned keep a byte of 0xFF from spreading its sign over the other one; two such
// bytes give -1.
std::int16_t flagOf(const std::string& r) { return static_cast<std::int16_t>(static_cast<unsigned char>(r[0]) | static_cast<unsigned char>(r[1]) << 8); }

class StatisticsTest : public servertest::StatsFixture {
protected:
    // Adds counts for one day directly to the statistics, past the visitor window, so a test has
    // exactly the numbers it names. The configuration is loaded on each call, so charges changed
    // earlier in the test take effect.
    void traffic(const server::StatSite& site, year_month_day day, std::int64_t hits, std::int64_t bytes)
    {
        app().withDatabase([&](server::Database& db) {
            const auto config = server::loadConfig(db);
            db.transaction([&] { server::Statistics(db).add(site, day, hits, bytes, config); });
        });
    }
};

TEST(MonthlyCharge, FreeAllowancesThenChargesPerHitAndPerStartedBlock)
{
    // Hits beyond the free ones cost perHit each, and each started block of bytes beyond the free
    // ones costs perBlock. With 5 hits and 3500 bytes against allowances of 2 and 1000, 3 hits
    // cost 3, and the 2500 bytes left start 3 blocks at 3 credits: 12 in all.
    struct Case {
        std::int16_t perHit;
        std::int32_t blockSize;
        std::int16_t perBlock;
        std::int16_t freeHits;
        std::int32_t freeBytes;
        std::int64_t hits;
        std::int64_t bytes;
        std::int64_t credits;
    } cases[] = {
        {0, 1024, 0, 0, 0, 500, 500000, 0},           // no charges: free
        {2, 1000, 0, 10, 0, 10, 0, 0},                // all hits within the allowance
        {2, 1000, 0, 10, 0, 11, 0, 2},                // one beyond
        {0, 1000, 3, 0, 5000, 0, 5000, 0},            // all bytes within the allowance
        {0, 1000, 3, 0, 5000, 0, 5001, 3},            // one byte starts a block
        {0, 1000, 3, 0, 5000, 0, 6000, 3},            // a whole block
        {0, 1000, 3, 0, 5000, 0, 6001, 6},            // and one more started
        {1, 1000, 3, 2, 1000, 5, 3500, 3 + 9},        // both together
        {0, 0, 3, 0, 0, 0, 9999, 0},                  // no block size: no byte charge, no division by zero
        {-4, -1, -3, 0, 0, 50, 50000, 0},             // negative charges charge nothing
        {1, 1000, 0, -5, 0, 3, 0, 3},                 // a negative allowance counts as none
    };
    for (const Case& c : cases) {
        // A fresh configuration for each case, so no charge or allowance carries over from the one
        // before.
        WebConfig config;
        config.set(WebConfig::CreditsPerHit, c.perHit);
        config.set(WebConfig::BytesPerPacket, c.blockSize);
        config.set(WebConfig::CreditsPerPacket, c.perBlock);
        config.set(WebConfig::FreeHits, c.freeHits);
        config.set(WebConfig::FreeBytes, c.freeBytes);
        EXPECT_EQ(server::monthlyCharge(c.hits, c.bytes, config), c.credits)
            << "hits " << c.hits << " bytes " << c.bytes << " per hit " << c.perHit;
    }
}

TEST_F(StatisticsTest, StatRecordHoldsThisYearsDaysWithMinusOneForDaysNotYetComeOrNoDate)
{
    addSite("BOB", "www.a.test", "BOB");
    traffic({"www.a.test", "BOB"}, 2026y / March / 10, 5, 3000);
    traffic({"www.a.test", "BOB"}, 2026y / January / 31, 2, 100);
    traffic({"www.a.test", "BOB"}, 2025y / March / 10, 40, 4000); // last year's: not in this record

    const std::string r = app().read("BOB", request::StatOwn);
    ASSERT_EQ(r.size(), 4543u);
    // Exactly 5: the 40 hits of the same day a year earlier must not be added in.
    EXPECT_EQ(hitsAt(r, 3, 10), 5);
    EXPECT_EQ(bytesAt(r, 3, 10), 3000);
    EXPECT_EQ(creditsAt(r, 3, 10), 0);
    EXPECT_EQ(hitsAt(r, 1, 31), 2);
    // The clock stands at 15 March 2026. A day up to then without traffic holds 0; a day still to
    // come, such as 16 March, and a place that is no date, such as 31 April, both hold -1 in all
    // three blocks.
    struct Day {
        int month, day;
        std::int32_t value;
    } days[] = {
        {3, 15, 0},  {3, 14, 0},  {3, 16, -1}, {4, 1, -1}, {4, 31, -1}, {12, 31, -1},
        {2, 28, 0},  {2, 29, -1}, {2, 30, -1}, {2, 31, -1}, {1, 1, 0},  {3, 31, -1},
    };
    for (const Day& d : days) {
        EXPECT_EQ(hitsAt(r, d.month, d.day), d.value) << d.month << "/" << d.day;
        EXPECT_EQ(bytesAt(r, d.month, d.day), d.value) << d.month << "/" << d.day;
        EXPECT_EQ(creditsAt(r, d.month, d.day), d.value) << d.month << "/" << d.day;
    }

    m_now = localNoon(2028, 3, 1); // a leap year has its 29 February
    const std::string leap = app().read("BOB", request::StatOwn);
    EXPECT_EQ(hitsAt(leap, 2, 29), 0);
    EXPECT_EQ(hitsAt(leap, 2, 30), -1);
    // On 1 March 2028 the 10th is still to come, so it holds -1 and not the 5 hits of 2026.
    EXPECT_EQ(hitsAt(leap, 3, 10), -1);
}

// On 2 January last December is no day of this year's record: it is asked for by its year.
TEST_F(StatisticsTest, LastYearsDaysComeWithTheYearOptionInEveryScope)
{
    // Only a sysop may ask for the domain, whole-system and user scopes below.
    addUser("SYSOP", true);
    addSite("BOB", "www.a.test", "BOB");
    traffic({"www.a.test", "BOB"}, 2026y / December / 20, 75, 7500);
    traffic({"www.a.test", "BOB"}, 2027y / January / 1, 3, 300);
    m_now = localNoon(2027, 1, 2);

    const std::string thisYear = app().read("BOB", request::StatOwn);
    ASSERT_EQ(thisYear.size(), 4543u);
    // In the record for 2027 this place means December 2027, which has not come yet.
    EXPECT_EQ(hitsAt(thisYear, 12, 20), -1);
    EXPECT_EQ(hitsAt(thisYear, 1, 1), 3);

    // The year goes in as an option before the colon; year 0 leaves the request as it was.
    EXPECT_EQ(request::StatForYear(request::StatOwn, 2026), "sa=LOOMSITE;u(c=n)(y=2026):WEB_STAT;");
    EXPECT_EQ(request::StatForYear(request::StatOwn, 0), request::StatOwn);
    // BOB's is the only site, so his own record, his domain's, the whole system's and the one the
    // sysop asks for him must all show the same figures.
    const struct {
        const char* who;
        std::string request;
    } scopes[] = {
        {"BOB", request::StatForYear(request::StatOwn, 2026)},
        {"SYSOP", request::StatForYear(request::StatDomainRequest("www.a.test"), 2026)},
        {"SYSOP", request::StatForYear(request::StatDomainRequest(request::WholeSystem), 2026)},
        {"SYSOP", request::StatForYear(request::StatUserRequest("BOB"), 2026)},
    };
    for (const auto& scope : scopes) {
        const std::string r = app().read(scope.who, scope.request);
        ASSERT_EQ(r.size(), 4543u) << scope.request;
        EXPECT_EQ(hitsAt(r, 12, 20), 75) << scope.request;
        EXPECT_EQ(bytesAt(r, 12, 20), 7500) << scope.request;
        EXPECT_EQ(hitsAt(r, 12, 31), 0) << scope.request << ": a day gone by";
        EXPECT_EQ(hitsAt(r, 1, 1), 0) << scope.request << ": this year's hit is not last year's";
        EXPECT_EQ(hitsAt(r, 2, 29), -1) << scope.request << ": no date in 2026";
    }
}

TEST_F(StatisticsTest, AYearToComeOrNoYearIsRefused)
{
    addSite("BOB", "www.a.test", "BOB");
    // Written out as text, since the request helper takes the year as a number and could not
    // produce the malformed ones. The clock stands in 2026, so 2027 is still to come; 1979 is
    // refused while 1980 is accepted further down.
    for (const char* option : {"(y=2027)", "(y=1979)", "(y=abc)", "(y=)", "(y=2026x)", "(y=-2026)"}) {
        const std::string r = app().read("BOB", std::string("sa=LOOMSITE;u(c=n)") + option + ":WEB_STAT;");
        EXPECT_EQ(r, "") << option;
    }
    EXPECT_EQ(app().read("BOB", request::StatForYear(request::StatOwn, 2026)).size(), 4543u) << "the current year by name";
    // A year without any traffic still gives a record of full size, not a refusal.
    EXPECT_EQ(app().read("BOB", request::StatForYear(request::StatOwn, 1980)).size(), 4543u);
}

TEST_F(StatisticsTest, PrivilegedFlagIsTheCallersSysopFlagAndASiteIsNotNeeded)
{
    addUser("SYSOP", true);
    addUser("ANN");
    // The flag is -1 for a sysop and 0 for anyone else. Neither user has a site, yet both get a
    // full record with 0 for days gone by and -1 for days to come.
    for (const auto& [who, flag] : {std::pair{"SYSOP", -1}, std::pair{"ANN", 0}}) {
        const std::string r = app().read(who, request::StatOwn);
        ASSERT_EQ(r.size(), 4543u) << who;
        EXPECT_EQ(flagOf(r), flag) << who;
        EXPECT_EQ(hitsAt(r, 3, 1), 0) << who;
        EXPECT_EQ(hitsAt(r, 3, 16), -1) << who;
    }
    // A user without an account is refused, unlike one who merely has no site.
    EXPECT_EQ(app().read("NOBODY", request::StatOwn), "");
}

TEST_F(StatisticsTest, OtherScopesAreTheSysopsOnlyAndSumTheirSites)
{
    addUser("SYSOP", true);
    addSite("BOB", "www.a.test", "BOB");
    addSite("CAROL", "www.a.test", "CAROL");
    // DAVE's site has an empty directory name, so it is found under its domain alone.
    addSite("DAVE", "b.test", "");
    addUser("ERIN");
    traffic({"www.a.test", "BOB"}, 2026y / March / 10, 5, 50);
    traffic({"www.a.test", "CAROL"}, 2026y / March / 10, 7, 70);
    traffic({"b.test", ""}, 2026y / March / 10, 11, 110);

    struct Case {
        const char* caller;
        std::string request;
        std::int32_t hits; // -2: refused with ""
    } cases[] = {
        {"BOB", request::StatDomainRequest(request::WholeSystem), -2},
        {"BOB", request::StatDomainRequest("www.a.test"), -2},
        {"BOB", request::StatUserRequest("CAROL"), -2},
        {"SYSOP", request::StatDomainRequest(request::WholeSystem), 23},
        {"SYSOP", request::StatDomainRequest("www.a.test"), 12},
        {"SYSOP", request::StatDomainRequest("WWW.A.TEST   "), 12},
        {"SYSOP", request::StatDomainRequest("b.test"), 11},
        {"SYSOP", request::StatDomainRequest("nowhere.test"), 0},
        {"SYSOP", request::StatUserRequest("CAROL"), 7},
        {"SYSOP", request::StatUserRequest("dave"), 11},
        {"SYSOP", request::StatUserRequest("ERIN"), -2},   // no site
        {"SYSOP", request::StatUserRequest("NOBODY"), -2}, // no account
        {"SYSOP", std::string(request::StatUser), -2},
    };
    for (const Case& c : cases) {
        const std::string r = app().read(c.caller, c.request);
        if (c.hits == -2) {
            EXPECT_EQ(r, "") << c.caller << " " << c.request;
            continue;
        }
        ASSERT_EQ(r.size(), 4543u) << c.request;
        EXPECT_EQ(hitsAt(r, 3, 10), c.hits) << c.request;
        EXPECT_EQ(bytesAt(r, 3, 10), c.hits * 10) << c.request;
        // The flag tells of the caller, so it is set even in the record of CAROL, who is no sysop.
        EXPECT_EQ(flagOf(r), -1) << c.request;
    }
}

TEST_F(StatisticsTest, TrafficRecordSumsEachPeriodWithWeeksFromMonday)
{
    addSite("BOB", "www.a.test", "BOB");
    addSite("CAROL", "www.a.test", "CAROL");
    const server::StatSite bob{"www.a.test", "BOB"};
    const year_month_day days[] = {2026y / March / 18, 2026y / March / 17, 2026y / March / 16, 2026y / March / 15,
                                   2026y / March / 1,  2026y / February / 28, 2026y / February / 1,
                                   2026y / January / 5, 2025y / December / 31, 2025y / June / 1};
    // The hits double from day to day, 1 for 18 March up to 512 for 1 June 2025, so each sum shows
    // exactly which days went into it: 7 can only be the 16th to the 18th.
    std::int64_t hits = 1;
    for (const auto& d : days) {
        traffic(bob, d, hits, hits * 10);
        hits *= 2;
    }
    traffic({"www.a.test", "CAROL"}, 2026y / March / 18, 1000, 1000); // another site's: not counted

    // Running periods end with today: on 16 March the week holds only that Monday's 4 hits,
    // although the two days after it have traffic stored. On Saturday 10 January the week goes
    // back to Monday the 5th and takes in its 128 hits.
    struct Case {
        std::time_t now;
        std::int32_t today, yesterday, week, month, lastMonth, year;
    } cases[] = {
        {localNoon(2026, 3, 18), 1, 2, 1 + 2 + 4, 1 + 2 + 4 + 8 + 16, 32 + 64, 255},   // a Wednesday
        {localNoon(2026, 3, 22), 0, 0, 1 + 2 + 4, 31, 96, 255},                         // the Sunday ends that week
        {localNoon(2026, 3, 16), 4, 8, 4, 4 + 8 + 16, 96, 4 + 8 + 16 + 32 + 64 + 128},  // a Monday starts one
        {localNoon(2026, 1, 10), 0, 0, 128, 128, 256, 128},                              // last month in last year
    };
    for (const Case& c : cases) {
        m_now = c.now;
        TrafficRecord r;
        ASSERT_TRUE(r.assign(app().read("BOB", request::Traffic)));
        // The total is 1023 whatever the clock says, since it sums all the days stored, even those
        // after now. The order here must match the two field lists below, which are read with the
        // same index.
        const std::int32_t expected[] = {1023, c.today, c.yesterday, c.week, c.month, c.lastMonth, c.year};
        const protocol::LongField hitFields[] = {TrafficRecord::TotHits,        TrafficRecord::HitsToday,
                                                 TrafficRecord::HitsYesterday,  TrafficRecord::HitsThisWeek,
                                                 TrafficRecord::HitsThisMonth,  TrafficRecord::HitsLastMonth,
                                                 TrafficRecord::HitsThisYear};
        const protocol::LongField byteFields[] = {TrafficRecord::TotBytes,        TrafficRecord::BytesToday,
                                                  TrafficRecord::BytesYesterday,  TrafficRecord::BytesThisWeek,
                                                  TrafficRecord::BytesThisMonth,  TrafficRecord::BytesLastMonth,
                                                  TrafficRecord::BytesThisYear};
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(r.get(hitFields[i]), expected[i]) << "field " << i << " now " << c.now;
            EXPECT_EQ(r.get(byteFields[i]), expected[i] * 10) << "field " << i << " now " << c.now;
        }
        // The oldest day with a hit, although it was added last; it does not move with the clock.
        EXPECT_EQ(r.getWord(TrafficRecord::FirstHitDate), protocol::packDate({2025, 6, 1}));
    }
}

TEST_F(StatisticsTest, TrafficRecordWithoutSiteOrHitsIsAllZero)
{
    addUser("ANN");
    addSite("BOB", "www.a.test", "BOB");
    traffic({"www.a.test", "BOB"}, 2026y / March / 1, 0, 500); // bytes but no hit: no first-hit date
    for (const char* who : {"ANN", "BOB"}) {
        TrafficRecord r;
        // ANN has no site, but still gets a record that can be read.
        ASSERT_TRUE(r.assign(app().read(who, request::Traffic))) << who;
        EXPECT_EQ(r.get(TrafficRecord::TotHits), 0) << who;
        EXPECT_EQ(r.getWord(TrafficRecord::FirstHitDate), 0) << who;
    }
}

TEST_F(StatisticsTest, CountsBeyondALongSaturateInsteadOfTurningNegative)
{
    addSite("BOB", "www.a.test", "BOB");
    traffic({"www.a.test", "BOB"}, 2026y / March / 2, 1, 3'000'000'000LL);
    traffic({"www.a.test", "BOB"}, 2026y / March / 3, 1, 4'294'967'295LL); // would wrap round to -1
    const std::string r = app().read("BOB", request::StatOwn);
    // A count that wrapped to -1 would also read as a day that has not come yet, so the largest
    // long is stored instead.
    EXPECT_EQ(bytesAt(r, 3, 2), 2147483647);
    EXPECT_EQ(bytesAt(r, 3, 3), 2147483647);
    TrafficRecord t;
    ASSERT_TRUE(t.assign(app().read("BOB", request::Traffic)));
    // The two days make 7'294'967'295 together, and the total is held at the same limit.
    EXPECT_EQ(t.get(TrafficRecord::TotBytes), 2147483647);
}

TEST_F(StatisticsTest, FreeAllowancesAreUsedByTheFirstDaysOfEachMonthWhateverTheOrderAdded)
{
    // Has to come before the traffic, as each call to add is handed the configuration as it stands
    // then.
    changeConfig([](WebConfig& c) {
        c.set(WebConfig::FreeHits, 10);
        c.set(WebConfig::CreditsPerHit, 1);
        c.set(WebConfig::FreeBytes, 1000);
        c.set(WebConfig::BytesPerPacket, 100);
        c.set(WebConfig::CreditsPerPacket, 5);
    });
    addSite("BOB", "www.a.test", "BOB");
    const server::StatSite bob{"www.a.test", "BOB"};
    traffic(bob, 2026y / March / 20, 8, 800); // added first, but comes later in the month
    traffic(bob, 2026y / March / 5, 8, 800);
    traffic(bob, 2026y / April / 1, 8, 800); // a new month, a new allowance
    m_now = localNoon(2026, 4, 15);

    const std::string r = app().read("BOB", request::StatOwn);
    // The 5th was added second but comes first in the month: its 8 hits and 800 bytes fit into the
    // allowances of 10 and 1000.
    EXPECT_EQ(creditsAt(r, 3, 5), 0);
    // 16 hits and 1600 bytes by the 20th: 6 hits and 6 blocks beyond the allowances.
    EXPECT_EQ(creditsAt(r, 3, 20), 6 + 6 * 5);
    // April begins with full allowances; had March's use carried over, these 8 hits would be
    // charged.
    EXPECT_EQ(creditsAt(r, 4, 1), 0);
    // A charge stands on the day whose traffic caused it and is not repeated on the days after.
    EXPECT_EQ(creditsAt(r, 3, 21), 0);
}

} // namespace

namespace {

// Servers sharing a store judge the same-visitor window against the last hit it holds: a visit
// within the window of it, on either side, is the same visit; a later hit becomes the last one.
TEST_F(StatisticsTest, AHitWithinTheWindowOfTheStoresLastHitEitherSideIsTheSameVisit)
{
    // A hit is a new visit when it lies at least a whole window from the stored one, on either
    // side. With a window of 1800 around 1'000'000, instants from 998'201 to 1'001'799 are the
    // same visit, while 998'200 and 1'001'800 count. The stored instant only moves forward: the
    // hit at 998'200 counts but leaves 1'000'000 in place.
    constexpr std::int64_t window = 1800;
    constexpr std::int64_t stored = 1'000'000;
    struct Case {
        const char* what;
        bool before;             ///< a hit is stored for the visitor at `stored`
        std::int64_t instant;
        bool hit;
        std::int64_t last;       ///< the stored last hit afterwards
    } cases[] = {
        {"the visitor's first hit", false, stored, true, stored},
        {"within the window after", true, stored + window - 1, false, stored},
        {"the window after", true, stored + window, true, stored + window},
        {"within the window before, written late", true, stored - window + 1, false, stored},
        {"the window before, written late", true, stored - window, true, stored},
    };
    for (const Case& c : cases) {
        app().withDatabase([&](server::Database& db) {
            // The cases share one database, so the row left by the case before has to go first.
            db.exec("DELETE FROM visitor_hits");
            if (c.before)
                db.prepare("INSERT INTO visitor_hits(domain, site_dir, visitor, last_hit) VALUES ('www.a.test', 'BOB', "
                           "'10.0.0.1', ?1)")
                    .bind(1, stored)
                    .run();
            const std::tuple<std::string, std::string, int> key{"www.a.test", "BOB", 20000};
            // The batch comes in with the hit already counted, as 1 hit, 500 bytes and 7 extra
            // credits; settle corrects it in place.
            server::TrafficTally::Batch batch{{key, {1, 500, 7}}};
            // Runs in a transaction, so that what settle changes in the store is kept or dropped
            // as a whole.
            const auto same = db.transaction([&] {
                return server::TrafficTally::settle(db, batch, {{key, "10.0.0.1", c.instant, window, 7}});
            });
            // The result lists the hits found to belong to an earlier visit, so it is empty when
            // the hit counts.
            EXPECT_EQ(same.empty(), c.hit) << c.what;
            EXPECT_EQ(batch[key].hits, c.hit ? 1 : 0) << c.what;
            EXPECT_EQ(batch[key].extraCredits, c.hit ? 7 : 0) << c.what;
            // Only the hit and its extra credits are taken back for a repeated visit; the bytes
            // count either way.
            EXPECT_EQ(batch[key].bytes, 500) << c.what;
            // A missing row reads as -1, which no case expects, so even the first hit must have
            // been stored.
            auto st = db.prepare("SELECT last_hit FROM visitor_hits");
            EXPECT_EQ(st.step() ? st.integer(0) : -1, c.last) << c.what;
        });
    }
}

} // namespace

// SPDX-License-Identifier: MIT
#include "server/store/database.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

// Opens the same path twice: the first time creates the tables, the second must find the version
// current and leave the rows alone.
TEST(Database, NewFileGetsTheCurrentSchemaAndReopensWithoutMigrating)
{
    // The process id keeps test runs going on at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("lldb-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes this connection, so the second open starts from the file alone.
        server::Database db(dir / "t.db");
        EXPECT_EQ(db.version(), server::Database::schemaVersion);
        db.exec("INSERT INTO accounts(user_id) VALUES ('BOB')");
    }
    server::Database again(dir / "t.db");
    // Stored as BOB and looked up as bob: the count of 1 shows both that the row survived and that
    // user names are compared without regard to case.
    auto st = again.prepare("SELECT count(*) FROM accounts WHERE user_id = 'bob'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 1);
    std::filesystem::remove_all(dir);
}

// Version 1 keyed the daily statistics by domain and directory; the current tables key them by the
// site's id. Opening the old file must carry each day over to the site at that place and drop days
// whose place has no site.
TEST(Database, StatisticsOfAVersionOneFileGoToTheSitesThatHoldTheirPlace)
{
    const auto dir = std::filesystem::temp_directory_path() / ("lldb1-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "v1.db";
    {
        // The tables of version 1 that the step to version 2 reads, as they were.
        sqlite3* raw = nullptr;
        // Written with plain SQLite, because server::Database would give a new file the current
        // schema.
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        const char* v1 = R"sql(
CREATE TABLE accounts (user_id TEXT PRIMARY KEY COLLATE NOCASE, password_hash TEXT NOT NULL DEFAULT '',
    sysop INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sites (user_id TEXT PRIMARY KEY COLLATE NOCASE REFERENCES accounts(user_id) ON DELETE CASCADE,
    site_dir TEXT NOT NULL, domain TEXT NOT NULL COLLATE NOCASE, title TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', space_limit INTEGER NOT NULL DEFAULT 0,
    created_date INTEGER NOT NULL DEFAULT 0, updated_date INTEGER NOT NULL DEFAULT 0,
    disabled_date INTEGER NOT NULL DEFAULT 0, page_active INTEGER NOT NULL DEFAULT -1,
    can_create_subdirs INTEGER NOT NULL DEFAULT 0, in_directory INTEGER NOT NULL DEFAULT 0,
    in_userlist INTEGER NOT NULL DEFAULT 0, allow_email INTEGER NOT NULL DEFAULT 0,
    lost_access INTEGER NOT NULL DEFAULT 0, days_to_expiry INTEGER NOT NULL DEFAULT 0,
    passwords_allowed INTEGER NOT NULL DEFAULT -1, field2 INTEGER NOT NULL DEFAULT 0,
    field279 INTEGER NOT NULL DEFAULT 0, field311 INTEGER NOT NULL DEFAULT 0, UNIQUE (domain, site_dir));
CREATE TABLE stats_daily (domain TEXT NOT NULL COLLATE NOCASE, site_dir TEXT NOT NULL COLLATE NOCASE,
    day TEXT NOT NULL, hits INTEGER NOT NULL DEFAULT 0, bytes INTEGER NOT NULL DEFAULT 0,
    credits INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (domain, site_dir, day));
INSERT INTO accounts(user_id) VALUES ('BOB'), ('ROOT');
INSERT INTO sites(user_id, site_dir, domain, title) VALUES ('BOB', 'BOBS', 'www.a.test', 'Bob''s'), ('ROOT', '', 'b.test', '');
INSERT INTO stats_daily VALUES ('WWW.A.TEST', 'bobs', '2026-03-01', 5, 50, 1), ('b.test', '', '2026-03-02', 7, 70, 0),
    ('www.a.test', 'GONE', '2026-03-01', 100, 1000, 9);
PRAGMA user_version = 1;
)sql";
        ASSERT_EQ(sqlite3_exec(raw, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        // Closed before the file is opened again below, so the migration has it to itself.
        sqlite3_close(raw);
    }
    // Opening is all it takes: the constructor brings the file up to the current version.
    server::Database db(file);
    EXPECT_EQ(db.version(), server::Database::schemaVersion);
    // Ordered by user, so BOB's day comes first and ROOT's second.
    auto st = db.prepare("SELECT s.user_id, s.title, d.day, d.hits, d.bytes, d.credits FROM stats_daily d "
                         "JOIN sites s ON s.id = d.site_id ORDER BY s.user_id");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "BOB");
    EXPECT_EQ(st.text(1), "Bob's");
    EXPECT_EQ(st.text(2), "2026-03-01");
    EXPECT_EQ(st.integer(3), 5);
    EXPECT_EQ(st.integer(4), 50);
    EXPECT_EQ(st.integer(5), 1);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "ROOT");
    EXPECT_EQ(st.integer(3), 7);
    EXPECT_FALSE(st.step()) << "the days of a place no site holds belonged to a site that is gone";
    st.reset();

    // The site's days go with it.
    db.exec("DELETE FROM accounts WHERE user_id = 'BOB'");
    // Counts without the join, so a day left behind without a site would show here even though the
    // query above would hide it. Of the two days carried over, BOB's 5 hits went with his account
    // and only ROOT's remains.
    auto left = db.prepare("SELECT count(*) FROM stats_daily");
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.integer(0), 1);
    std::filesystem::remove_all(dir);
}

// Rows kept between statements follow every change: this connection's at once, another's from
// the next beginWork(); before the first beginWork() nothing is kept.
TEST(Database, RememberedRowsFollowTheChangesOfEveryConnection)
{
    const auto dir = std::filesystem::temp_directory_path() / ("lldb2-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The 20ms is short so that the quiet time further down can be waited out quickly. The
        // second connection to the same file plays another process's part.
        server::Database db(dir / "t.db", 20ms);
        server::Database other(dir / "t.db");
        db.exec("INSERT INTO accounts(user_id) VALUES ('BOB')");
        int loads = 0;
        // Counts its own runs, so loads tells a value that was kept from one that was read again.
        const auto count = [&] {
            ++loads;
            auto st = db.prepare("SELECT count(*) FROM accounts");
            st.step();
            return st.integer(0);
        };
        EXPECT_EQ(db.remembered<std::int64_t>("n", count), 1);
        EXPECT_EQ(db.remembered<std::int64_t>("n", count), 1);
        // No beginWork() yet, so both calls ran the query.
        EXPECT_EQ(loads, 2);

        db.beginWork();
        EXPECT_EQ(db.remembered<std::int64_t>("n", count), 1);
        EXPECT_EQ(db.remembered<std::int64_t>("n", count), 1);
        // The first call after beginWork() loads and the second gets the kept value, so two calls
        // add only one load.
        EXPECT_EQ(loads, 3);

        // A write on this connection drops the kept value without another beginWork(): the next
        // call loads a fourth time and sees BOB and ANN.
        db.exec("INSERT INTO accounts(user_id) VALUES ('ANN')");
        EXPECT_EQ(db.remembered<std::int64_t>("n", count), 2);

        other.exec("INSERT INTO accounts(user_id) VALUES ('EVE')");
        // The other connection's write is picked up here. The call below loads for the fifth time
        // and counts three.
        db.beginWork();
        EXPECT_EQ(db.remembered<std::int64_t>("n", count), 3);
        EXPECT_EQ(loads, 5);

        // Long after the last write the store is no longer asked; a commit still shows at once.
        std::this_thread::sleep_for(60ms);
        // After 60 ms, three times the span given to db, two rounds pass with nothing changed. The
        // insert then comes from the other connection, and the very next beginWork() must notice
        // it.
        db.beginWork();
        db.beginWork();
        other.exec("INSERT INTO accounts(user_id) VALUES ('IVY')");
        db.beginWork();
        // BOB, ANN, EVE and IVY; a value still kept from before would give 3.
        EXPECT_EQ(db.remembered<std::int64_t>("n", count), 4);
    }
    // Both connections are closed by the end of the block above, before their files are removed.
    std::filesystem::remove_all(dir);
}

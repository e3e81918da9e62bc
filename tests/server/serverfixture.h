// SPDX-License-Identifier: MIT
#pragma once

#include "teststore.h"
#include "server/requests/application.h"
#include "server/store/accounts.h"
#include "server/store/config.h"

#include "protocol/dosdatetime.h"
#include "protocol/requests.h"
#include "protocol/usersite.h"
#include "protocol/webconfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

/// An application on a fresh data directory with the plain user BOB, the sysop SYSOP and a known
/// configuration, at a fixed moment.
class ServerFixture : public ::testing::Test {
protected:
    // The directory comes first, since the application is built on it, and the accounts and
    // configuration last, since they are stored through the application.
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the six X's, so pattern must be a writable string
        // and holds the real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "llsrv-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::tm tm{};
        // tm_year counts from 1900 and tm_mon from 0, so this is 15 March 2024, 12:00 local time;
        // tm_isdst -1 leaves daylight saving to mktime.
        tm.tm_year = 2024 - 1900;
        tm.tm_mon = 2;
        tm.tm_mday = 15;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        m_now = std::mktime(&tm);
        m_database = servertest::testDatabase();
        // The clock is a callback that reads m_now at the time of the call, so a test that changes
        // m_now moves the server's time too.
        app = std::make_unique<server::Application>(m_dir, m_database, [this] { return m_now; });
        addUser("BOB");
        addUser("SYSOP", {}, true);
        protocol::WebConfig c = server::defaultConfig();
        // siteDir() spells out this domain as a folder name; change both together.
        c.set(protocol::WebConfig::DefaultSite, "www.test.local");
        c.set(protocol::WebConfig::MinDirChars, 3);
        c.set(protocol::WebConfig::DefaultSpace, 1000);
        setConfig(c);
    }

    void TearDown() override
    {
        // The application goes before its directory, so that it is not still alive when the files
        // under it are removed.
        app.reset();
        std::filesystem::remove_all(m_dir);
    }

    // The ASSERT leaves the lambda alone: after a failed creation the keys are not set, but the
    // calling test runs on with the failure recorded.
    void addUser(const std::string& id, const std::vector<std::string>& keys = {}, bool sysop = false)
    {
        app->withDatabase([&](server::Database& db) {
            server::AccountStore accounts(db);
            ASSERT_TRUE(accounts.create(id, sysop, 0));
            accounts.setKeys(id, keys);
        });
    }

    // Replaces the whole key list; an empty list takes away the keys held before.
    void setKeys(const std::string& id, const std::vector<std::string>& keys)
    {
        app->withDatabase([&](server::Database& db) { server::AccountStore(db).setKeys(id, keys); });
    }

    protocol::WebConfig config()
    {
        return app->withDatabase([](server::Database& db) { return server::loadConfig(db); });
    }

    void setConfig(const protocol::WebConfig& c)
    {
        app->withDatabase([&](server::Database& db) { server::storeConfig(db, c); });
    }

    // Loads a copy, lets change alter it and stores it whole, so settings that change does not
    // touch keep their values.
    template <class F>
    void editConfig(F&& change)
    {
        auto c = config();
        change(c);
        setConfig(c);
    }

    std::string read(const std::string& user, std::string_view request) { return app->read(user, request); }
    std::string write(const std::string& user, std::string_view request, std::string_view payload)
    {
        return app->write(user, request, payload);
    }

    /// The caller's own site record; fails the test when it is not a whole record.
    protocol::UserSite ownSite(const std::string& user)
    {
        protocol::UserSite s;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; after a refusal the caller still gets a record.
        EXPECT_TRUE(s.assign(read(user, protocol::request::WebAccess))) << user << " was refused";
        return s;
    }

    /// A site client's first Save: the record read back with the directory and texts filled in.
    std::string createSite(const std::string& user, const std::string& dir)
    {
        // Starting from the server's own record keeps the other fields as they were sent. The
        // reply is returned unchecked, so tests can compare refusals as well as "NEW CREATED".
        auto s = ownSite(user);
        s.set(protocol::UserSite::SiteDir, dir);
        s.set(protocol::UserSite::Title, "Home of " + user);
        return write(user, protocol::request::WebAccess, s.toString());
    }

    std::filesystem::path web() const { return m_dir / "web"; }
    // dir is used as spelled; on a case-sensitive file system it must match the letter case on
    // disk.
    std::filesystem::path siteDir(const std::string& dir) const { return web() / "www.test.local" / dir; }

    static void writeFile(const std::filesystem::path& p, std::size_t bytes)
    {
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the full size is on disk
        // before the next request.
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    }

    std::uint16_t today() const { return protocol::toDosStamp(m_now).date; }

    std::unique_ptr<server::Application> app;
    std::filesystem::path m_dir;
    /// The store of app ("" for SQLite), for a second server on it.
    std::string m_database;
    std::time_t m_now = 0;
};

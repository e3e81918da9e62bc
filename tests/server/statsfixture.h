// SPDX-License-Identifier: MIT
#pragma once

#include "teststore.h"
#include "server/requests/application.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/sites.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace servertest {

/// Noon of a local calendar day, so that the day does not depend on the time zone.
inline std::time_t localNoon(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

/// An application on a fresh temporary data directory with a clock the test sets, and no accounts.
class StatsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_dir = std::filesystem::temp_directory_path() / ("llstats-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_dir);
        m_database = servertest::testDatabase();
        m_app = std::make_unique<server::Application>(m_dir, m_database, [this] { return m_now; });
    }
    void TearDown() override
    {
        m_app.reset();
        std::filesystem::remove_all(m_dir);
    }

    server::Application& app() { return *m_app; }

    void addUser(const std::string& id, bool sysop = false)
    {
        app().withDatabase([&](server::Database& db) { ASSERT_TRUE(server::AccountStore(db).create(id, sysop, m_now)); });
    }

    /// An account with a site at a directory of a domain (blank: the domain's root).
    void addSite(const std::string& id, const std::string& domain, const std::string& dir)
    {
        addUser(id);
        server::SiteRow row;
        row.userId = id;
        row.domain = domain;
        row.siteDir = dir;
        app().withDatabase([&](server::Database& db) { server::SiteStore(db).put(row); });
    }

    void changeConfig(const std::function<void(protocol::WebConfig&)>& change)
    {
        app().withDatabase([&](server::Database& db) {
            auto c = server::loadConfig(db);
            change(c);
            server::storeConfig(db, c);
        });
    }

    std::filesystem::path m_dir;
    std::time_t m_now = localNoon(2026, 3, 15);
    /// The store of m_app ("" for SQLite); the administration command opens it too.
    std::string m_database;
    std::unique_ptr<server::Application> m_app;
};

} // namespace servertest

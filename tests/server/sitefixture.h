// SPDX-License-Identifier: MIT
#pragma once

#include "teststore.h"
#include "server/requests/application.h"
#include "server/store/accounts.h"
#include "server/store/sites.h"

#include "protocol/requests.h"

#include "testfiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace servertest {

namespace fs = std::filesystem;

/// A data directory with an application, the user ALICE whose site is web/<domain>/ALICE, and
/// the sysop SYSOP; removed at the end.
class SiteFixture : public ::testing::Test {
protected:
    // Doubles as a directory name below the web root and as the domain in ALICE's row; the two
    // have to agree for requests to reach root.
    static constexpr std::string_view domain = "www.larkloom.local";

    SiteFixture()
        : m_dir(fs::temp_directory_path() / ("llfiles-" + std::to_string(::getpid()) + "-" + testName()))
    {
        fs::remove_all(m_dir);
        app = std::make_unique<server::Application>(m_dir / "data", servertest::testDatabase(),
                                                    [] { return std::time_t{1'700'000'000}; });
        app->withDatabase([&](server::Database& db) {
            server::AccountStore accounts(db);
            accounts.create("ALICE", false, 0);
            accounts.create("SYSOP", true, 0);
            accounts.create("NOSITE", false, 0);
            server::SiteRow row;
            row.userId = "ALICE";
            row.siteDir = "ALICE";
            row.domain = std::string(domain);
            server::SiteStore(db).put(row);
            return 0;
        });
        root = app->paths().webRoot() / std::string(domain) / "ALICE";
        fs::create_directories(root);
        outside = m_dir / "outside";
        fs::create_directories(outside);
    }
    ~SiteFixture() override
    {
        app.reset();
        fs::remove_all(m_dir);
    }

    std::string read(std::string_view request, std::string_view user = "ALICE") { return app->read(user, request); }
    std::string write(std::string_view request, std::string_view payload, std::string_view user = "ALICE")
    {
        return app->write(user, request, payload);
    }

    /// Changes ALICE's stored site.
    template <class F>
    void editSite(F&& change)
    {
        // The row must exist, since the result of find() is dereferenced unchecked.
        app->withDatabase([&](server::Database& db) {
            server::SiteStore store(db);
            auto row = *store.find("ALICE");
            change(row);
            store.put(row);
            return 0;
        });
    }

    static void put(const fs::path& file, std::string_view bytes, std::time_t modified = 0)
    {
        servertest::writeFile(file, bytes, modified);
    }
    static std::string contents(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /// Every path below the data directory with its contents, leaving out the site itself and the
    /// store, so that a test can see that nothing else changed.
    std::map<std::string, std::string> elsewhere() const
    {
        std::map<std::string, std::string> seen;
        for (const auto& e : fs::recursive_directory_iterator(m_dir)) {
            const std::string p = e.path().string();
            // The server's own store and log are no place outside the site.
            if (p.starts_with(root.string()) || p.find("loomsite.db") != std::string::npos || e.path() == app->paths().log())
                continue;
            seen[p] = e.is_regular_file() ? contents(e.path()) : std::string("<dir>");
        }
        return seen;
    }
    std::size_t spoolFiles() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(app->paths().spool()), fs::directory_iterator()));
    }

    std::unique_ptr<server::Application> app;
    fs::path root;
    fs::path outside;

private:
    static std::string testName()
    {
        // A parameterized test's name has a slash before its index, which would otherwise split
        // the directory name in two.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }
    fs::path m_dir;
};

/// Reads a download to its end in small pieces.
inline std::string drain(server::Download& d)
{
    std::string all;
    // Seven bytes make all but the shortest downloads take several reads; 20 bytes need at least
    // three, and a last read of 0 ends the loop.
    char buffer[7];
    while (const std::size_t n = d.read(buffer))
        all.append(buffer, n);
    return all;
}

} // namespace servertest

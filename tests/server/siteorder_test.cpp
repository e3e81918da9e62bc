// SPDX-License-Identifier: MIT
// Requests of different users side by side: what one user's write waits for holds up no other
// user's commit, and a site moved by the sysop while uploads commit keeps every stored file.
#include "sitefixture.h"

#include "server/sites/access.h"

#include "protocol/usersite.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <future>
#include <span>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using servertest::SiteFixture;
namespace fs = std::filesystem;

/// A transaction of another program that holds BOB's site row (PostgreSQL) or the store's write
/// lock (SQLite) until it is let go: a write that changes the row waits for it.
class StoreHolder {
public:
    StoreHolder(server::Application& app)
    {
        if (!app.databaseLocation().empty()) {
            m_pg = PQconnectdb(app.databaseLocation().c_str());
            run("BEGIN");
            run("SELECT * FROM sites WHERE user_id = 'BOB' FOR UPDATE");
            m_held = PQstatus(m_pg) == CONNECTION_OK;
        } else {
            m_held = sqlite3_open(app.paths().database().c_str(), &m_lite) == SQLITE_OK
                && sqlite3_exec(m_lite, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
    }
    ~StoreHolder()
    {
        release();
        if (m_pg)
            PQfinish(m_pg);
        if (m_lite)
            sqlite3_close(m_lite);
    }
    bool held() const { return m_held; }
    /// Waits (within a generous bound) until a write waits for this one; PostgreSQL tells, SQLite
    /// does not, so there the writer is only given a moment to start.
    bool awaitWaiter()
    {
        if (!m_pg) {
            std::this_thread::sleep_for(50ms);
            return true;
        }
        const std::string ask = "SELECT count(*) FROM pg_stat_activity WHERE " + std::to_string(PQbackendPID(m_pg))
            + " = ANY(pg_blocking_pids(pid))";
        for (int i = 0; i < 3000; ++i) {
            PGresult* r = PQexec(m_pg, ask.c_str());
            const bool waiting = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) != "0";
            PQclear(r);
            if (waiting)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        if (m_pg)
            run("ROLLBACK");
        else
            sqlite3_exec(m_lite, "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    void run(const char* sql) { PQclear(PQexec(m_pg, sql)); }

    PGconn* m_pg = nullptr;
    sqlite3* m_lite = nullptr;
    bool m_held = false;
};

class SiteOrder : public SiteFixture {
protected:
    SiteOrder()
    {
        app->withDatabase([&](server::Database& db) {
            server::AccountStore(db).create("BOB", false, 0);
            server::SiteRow row;
            row.userId = "BOB";
            row.siteDir = "BOB";
            row.domain = std::string(domain);
            server::SiteStore(db).put(row);
            return 0;
        });
        fs::create_directories(app->paths().webRoot() / std::string(domain) / "BOB");
        // ALICE's site was updated today already: her commits have nothing to write to the store.
        editSite([](server::SiteRow& row) { row.updatedDate = server::dosToday(1'700'000'000); });
    }

    server::UploadRefusal upload(const std::string& remote, const std::string& body)
    {
        auto up = app->upload("ALICE", protocol::request::UploadRequest(remote));
        if (!up || !up->prepare())
            return server::UploadRefusal::Io;
        up->write(std::span<const char>(body.data(), body.size()));
        return up->commit(protocol::DosStamp{});
    }
};

TEST_F(SiteOrder, AnUploadOfOneUserCommitsWhileAnotherUsersWriteWaitsForTheStore)
{
    const std::string bobsRecord = read(protocol::request::WebAccess, "BOB");
    ASSERT_EQ(bobsRecord.size(), protocol::UserSite::size);
    StoreHolder holder(*app);
    ASSERT_TRUE(holder.held());
    auto bob = std::async(std::launch::async, [&] { return write(protocol::request::WebAccess, bobsRecord, "BOB"); });
    ASSERT_TRUE(holder.awaitWaiter()) << "BOB's write never reached the store";
    auto alice = std::async(std::launch::async, [&] { return upload("\\PAGE.HTM", "Alice's page"); });
    const bool aliceDone = alice.wait_for(60s) == std::future_status::ready;
    const bool bobDone = bob.wait_for(0s) == std::future_status::ready;
    holder.release();
    EXPECT_TRUE(aliceDone) << "ALICE's upload waited for BOB's write";
    EXPECT_FALSE(bobDone) << "BOB's write ended while the store was held";
    EXPECT_EQ(alice.get(), server::UploadRefusal::None);
    EXPECT_EQ(bob.get(), "OK");
    EXPECT_EQ(contents(root / "PAGE.HTM"), "Alice's page");
}

TEST_F(SiteOrder, ASiteMovedByTheSysopWhileItsUploadsCommitKeepsEveryStoredFile)
{
    // One upload has its data when the site moves, and commits afterwards.
    auto early = app->upload("ALICE", protocol::request::UploadRequest("\\EARLY.HTM"));
    ASSERT_TRUE(early && early->prepare());
    const std::string earlyBody(3'000, 'e');
    early->write(std::span<const char>(earlyBody.data(), earlyBody.size()));

    std::vector<std::string> stored;
    std::thread uploads([&] {
        for (int i = 0; i < 40; ++i) {
            const std::string name = "F" + std::to_string(i) + ".HTM";
            if (upload("\\" + name, std::string(5'000 + i, 'x')) == server::UploadRefusal::None)
                stored.push_back(name);
        }
    });
    protocol::UserSite site;
    ASSERT_TRUE(site.assign(read(protocol::request::SysUserRequest("ALICE"), "SYSOP")));
    site.set(protocol::UserSite::SiteDir, "MOVED");
    const std::string moved = write(protocol::request::SysUser, site.toString(), "SYSOP");
    uploads.join();
    const auto earlyCommit = early->commit(protocol::DosStamp{});

    ASSERT_EQ(moved, "OK");
    const fs::path web = app->paths().webRoot() / std::string(domain);
    EXPECT_FALSE(stored.empty());
    for (const std::string& name : stored) {
        const auto file = web / "MOVED" / name;
        ASSERT_TRUE(fs::exists(file)) << name << " was stored and is lost";
        EXPECT_EQ(fs::file_size(file), 5'000u + std::stoul(name.substr(1)));
    }
    EXPECT_EQ(earlyCommit, server::UploadRefusal::None);
    EXPECT_EQ(contents(web / "MOVED" / "EARLY.HTM"), earlyBody);
    EXPECT_FALSE(fs::exists(web / "ALICE")) << "nothing is left at the old place";
}

TEST_F(SiteOrder, AnUploadOpenedWhileTheSysopMovesItsSiteWaitsAndLandsAtTheNewPlace)
{
    // The move's middle, held open: the folder is at its new place, the row still names the old.
    const fs::path web = app->paths().webRoot() / std::string(domain);
    std::optional<server::Application::SiteHold> moving = app->holdSite(root);
    fs::rename(web / "ALICE", web / "MOVED");
    auto upload = std::async(std::launch::async, [&] { return this->upload("\\PAGE.HTM", "during the move"); });
    std::this_thread::sleep_for(50ms); // lets the upload meet the middle; passing does not depend on it
    editSite([](server::SiteRow& row) { row.siteDir = "MOVED"; });
    moving.reset();

    EXPECT_EQ(upload.get(), server::UploadRefusal::None);
    EXPECT_EQ(contents(web / "MOVED" / "PAGE.HTM"), "during the move");
    EXPECT_FALSE(fs::exists(web / "ALICE"));
}

TEST_F(SiteOrder, HistoryAddedFromManySessionsOfOneUserAtOnceKeepsEveryLine)
{
    constexpr int sessions = 8;
    constexpr int lines = 15;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int s = 0; s < sessions; ++s)
        threads.emplace_back([&, s] {
            for (int i = 0; i < lines; ++i)
                if (write(protocol::request::HistoryAdd, "s" + std::to_string(s) + "-" + std::to_string(i)) != "OK")
                    ++refused;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(refused, 0);
    const std::string history = read(protocol::request::History);
    std::set<std::string> seen;
    std::stringstream in(history);
    for (std::string line; std::getline(in, line, '\t');)
        seen.insert(line);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(sessions * lines)) << history;
}

} // namespace

// SPDX-License-Identifier: MIT
#include "adminfixture.h"

#include "server/store/passwordhash.h"

#include "protocol/requests.h"

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace request = protocol::request;

// Exercises the admin command's backup and restore, and the opening of a store whose schema is
// older than the server's. The fixture fills a data directory with a member, a password, a site,
// two uploaded files and an imported log line. Backup tests copy that directory to m_backup,
// restore it into m_restored and compare the answers of both servers, or check that a refusal
// leaves nothing behind. Migration tests use m_restored as an ordinary data directory: they create
// a store there, set it back to schema 4 and open it again. Some tests run on only one of the two
// kinds of store and skip themselves on the other.
constexpr std::size_t bigSize = 256 * 1024;

// Reads in binary so that bytes come back unchanged. A file that cannot be opened gives an empty
// string rather than an error, so callers that index the result check its size first.
std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Backup : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        // Both folders stand beside the data directory, not in it, so a backup can never contain
        // itself.
        m_backup = m_dir.string() + "-backup";
        m_restored = m_dir.string() + "-restored";
        // Leftovers under these names would make the commands refuse a folder that is not empty
        // and would spoil the checks that nothing was created.
        fs::remove_all(m_backup);
        fs::remove_all(m_restored);
        ASSERT_EQ(admin({"config", "set", "DefaultSite", "www.a.test"}).code, 0);
        ASSERT_EQ(admin({"user", "add", "BOB"}).code, 0);
        // The password is read from the input up to the line's end; the log-on check after the
        // restore uses it without the newline.
        ASSERT_EQ(admin({"user", "password", "BOB"}, "secret\n").code, 0);
        ASSERT_EQ(admin({"site", "add", "BOB", "--dir", "BOBS"}).code, 0);
        upload("\\INDEX.HTM", "<html>home</html>");
        upload("\\BIG.HTM", std::string(bigSize, 'a'));
        const fs::path log = m_dir / "access.log";
        // One request for BOB's page gives the statistics something to compare. The stream is a
        // temporary, closed at the end of the statement, so the import finds the whole line on
        // disk.
        std::ofstream(log) << "1.2.3.4 - - [10/Mar/2026:10:00:00 +0000] \"GET /BOBS/INDEX.HTM HTTP/1.0\" 200 1234\n";
        ASSERT_EQ(admin({"import-log", "--domain", "www.a.test", log.string()}).code, 0);
        fs::remove(log);
    }
    void TearDown() override
    {
        AdminTest::TearDown();
        fs::remove_all(m_backup);
        fs::remove_all(m_restored);
    }

    // A failed ASSERT leaves only this helper, not its caller. When it fails during SetUp,
    // GoogleTest still records a fatal failure and does not run the test body.
    void upload(const std::string& path, const std::string& body)
    {
        auto up = app().upload("BOB", request::UploadRequest(path));
        ASSERT_NE(up, nullptr);
        ASSERT_TRUE(up->write(body));
        ASSERT_EQ(up->commit(protocol::toDosStamp(m_now)), server::UploadRefusal::None);
    }

    // Runs an admin command on a data directory other than the fixture's by putting --data DIR in
    // front of its words.
    Result on(const fs::path& dir, std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--data", dir.string()});
        return admin(std::move(args));
    }

    fs::path m_backup;
    fs::path m_restored;
};

TEST_F(Backup, WhileUploadsRunTheBackupHoldsWholeFilesAndRestoresTheSameSiteStatisticsAndLogOn)
{
    if (servertest::onPostgres())
        GTEST_SKIP() << "backup copies a data directory's SQLite store; a PostgreSQL one is pg_dump's";
    // Under way while the backup runs: never committed, so never in the backup.
    auto halfWritten = app().upload("BOB", request::UploadRequest("\\HALF.HTM"));
    ASSERT_NE(halfWritten, nullptr);
    ASSERT_TRUE(halfWritten->write(std::string(1000, 'h')));

    // The two threads share only these flags besides the application; they are atomic because one
    // thread writes while the other reads.
    std::atomic<bool> stop{false};
    std::atomic<int> versions{0};
    // Replaces BIG.HTM over and over, each version made of a single letter: version 1 is all b,
    // version 25 all z, version 26 all a. Writing it as 8 pieces of 32 KiB leaves time for the
    // backup to fall in the middle of an upload.
    std::thread uploads([&] {
        for (int v = 1; !stop; ++v) {
            auto up = app().upload("BOB", request::UploadRequest("\\BIG.HTM"));
            if (!up)
                return;
            const std::string chunk(bigSize / 8, static_cast<char>('a' + v % 26));
            for (int i = 0; i < 8; ++i)
                up->write(chunk);
            if (up->commit(protocol::toDosStamp(m_now)) == server::UploadRefusal::None)
                versions = v;
        }
    });
    // Two finished versions show that the file is really being replaced before the backup begins.
    while (versions < 2)
        std::this_thread::yield();
    // The result is checked only after the join. An ASSERT that returned earlier would destroy a
    // thread still joinable, which ends the whole program.
    const Result made = admin({"backup", m_backup.string()});
    stop = true;
    uploads.join();
    ASSERT_EQ(made.code, 0) << made.err;
    halfWritten.reset();

    const std::string big = contents(m_backup / "web/www.a.test/BOBS/BIG.HTM");
    ASSERT_EQ(big.size(), bigSize);
    // A whole version repeats its first letter to the end, so any other letter means that two
    // versions were mixed.
    EXPECT_EQ(big.find_first_not_of(big[0]), std::string::npos) << "a mix of two versions";
    EXPECT_FALSE(fs::exists(m_backup / "web/www.a.test/BOBS/HALF.HTM"));
    EXPECT_FALSE(fs::exists(m_backup / "spool"));
    EXPECT_TRUE(fs::exists(m_backup / "MANIFEST"));
    EXPECT_EQ(fs::status(m_backup).permissions() & fs::perms::all, fs::perms::owner_all);

    // Back to the moment of the backup: the listing (with the backup's BIG.HTM), the statistics
    // and the password.
    fs::remove(m_dir / "web/www.a.test/BOBS/BIG.HTM");
    // The uploads went on after the backup, so the live file may be a later version. It is removed
    // first because copy_file refuses an existing target.
    fs::copy_file(m_backup / "web/www.a.test/BOBS/BIG.HTM", m_dir / "web/www.a.test/BOBS/BIG.HTM");
    // A copy gets a new modification time; the backup's time is carried over so that the listings
    // can be equal.
    fs::last_write_time(m_dir / "web/www.a.test/BOBS/BIG.HTM", fs::last_write_time(m_backup / "web/www.a.test/BOBS/BIG.HTM"));
    const std::string listing = app().read("BOB", request::FilRequest("\\"));
    const std::string stats = app().read("BOB", request::StatOwn);
    // Two empty answers would also be equal, so the comparison below needs a listing with
    // something in it.
    ASSERT_FALSE(listing.empty());

    const Result back = on(m_restored, {"restore", m_backup.string()});
    ASSERT_EQ(back.code, 0) << back.err;
    server::Application restored(m_restored, [this] { return m_now; });
    EXPECT_EQ(restored.read("BOB", request::FilRequest("\\")), listing);
    EXPECT_EQ(restored.read("BOB", request::StatOwn), stats);
    const std::string hash
        = restored.withDatabase([](server::Database& db) { return server::AccountStore(db).passwordHash("BOB"); });
    EXPECT_TRUE(server::verifyPassword(hash, "secret"));
    EXPECT_EQ(fs::status(m_restored / "loomsite.db").permissions() & fs::perms::all, fs::perms(0600));
}

TEST_F(Backup, RestoreChecksEveryFileAgainstTheManifestFirstAndWritesNothingOnAMismatch)
{
    if (servertest::onPostgres())
        GTEST_SKIP() << "backup copies a data directory's SQLite store; a PostgreSQL one is pg_dump's";
    ASSERT_EQ(admin({"backup", m_backup.string()}).code, 0);
    // Appending changes both the size and the bytes of a file the manifest already describes.
    std::ofstream(m_backup / "web/www.a.test/BOBS/INDEX.HTM", std::ios::app) << "tampered";

    const Result r = on(m_restored, {"restore", m_backup.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("INDEX.HTM is missing or differs from the manifest; nothing restored"), std::string::npos) << r.err;
    // Not even the target folder may appear, which shows that the check comes before the first
    // write.
    EXPECT_FALSE(fs::exists(m_restored));

    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string err;
    };
    fs::create_directories(m_restored / "x");
    // The backup is still the altered one, so the first case also shows that a target in use is
    // reported as such and not as a mismatch.
    const std::vector<Case> refusals = {
        {"into a data directory in use", {"--data", m_restored.string(), "restore", m_backup.string()}, "is not empty"},
        {"from a folder that is no backup", {"--data", (m_dir / "new").string(), "restore", m_dir.string()}, "MANIFEST is missing"},
        {"over an earlier backup", {"backup", m_backup.string()}, "is not empty"},
    };
    for (const Case& c : refusals) {
        const Result refused = admin(c.args);
        EXPECT_EQ(refused.code, 1) << c.what;
        EXPECT_NE(refused.err.find(c.err), std::string::npos) << c.what << ": " << refused.err;
    }
    EXPECT_FALSE(fs::exists(m_dir / "new"));
}

TEST_F(Backup, BackupAndRestoreOfAPostgresStoreRefuseAndNamePgDump)
{
    // The data directory may still hold the SQLite file the store was copied from.
    std::ofstream(m_dir / "loomsite.db", std::ios::app).flush();
    // No server is expected to answer at this address, so the message naming pg_dump must come
    // without a working connection.
    const std::string elsewhere = "postgresql://nobody@127.0.0.1:1/none";
    const Result backup = admin({"--database", elsewhere, "backup", m_backup.string()});
    EXPECT_EQ(backup.code, 1);
    EXPECT_NE(backup.err.find("pg_dump"), std::string::npos) << backup.err;
    EXPECT_FALSE(fs::exists(m_backup));

    const Result restore = on(m_restored, {"--database", elsewhere, "restore", m_backup.string()});
    EXPECT_EQ(restore.code, 1);
    EXPECT_NE(restore.err.find("pg_dump"), std::string::npos) << restore.err;
    EXPECT_FALSE(fs::exists(m_restored));
}

TEST_F(Backup, AStoreOfAnOlderSchemaIsKeptBeforeItIsMigratedAndTheLogSaysWhere)
{
    const fs::path dir = m_restored;
    {
        // Opening a server once creates a store of the current schema. The block closes it again
        // before SQLite opens the file directly.
        server::Application first(dir);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "loomsite.db").c_str(), &raw), SQLITE_OK);
    // Lowering the version alone would not be enough: the migrations after 4 run again, so what
    // they add has to be taken out as well.
    ASSERT_EQ(sqlite3_exec(raw,
                           // The store as the build before the last three migrations left it.
                           "DROP TABLE log_reads; DROP TABLE logon_failures; DELETE FROM settings WHERE name = 'LogsCountedBefore';"
                           "DROP TABLE visitor_hits; DROP TABLE page_password_failures;"
                           "INSERT INTO accounts(user_id) VALUES ('OLD'); PRAGMA user_version = 4;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);

    server::Application upgraded(dir);
    const fs::path kept = dir / "loomsite.db.schema4";
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms(0600));
    ASSERT_EQ(sqlite3_open(kept.c_str(), &raw), SQLITE_OK);
    int version = 0;
    // SQLite calls the function once for the single row and passes the number as text; returning 0
    // lets the query finish.
    sqlite3_exec(
        raw, "PRAGMA user_version",
        [](void* v, int, char** values, char**) {
            *static_cast<int*>(v) = std::atoi(values[0]);
            return 0;
        },
        &version, nullptr);
    sqlite3_close(raw);
    // The copy still says 4, so it was made before the migration touched the store.
    EXPECT_EQ(version, 4);
    EXPECT_NE(contents(dir / "loomsite.log").find("kept in " + kept.string()), std::string::npos);
}

TEST_F(Backup, APostgresStoreOfAnOlderSchemaIsMigratedWithoutACopyAndTheLogNamesPgDump)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    const fs::path dir = m_restored;
    // Both servers get this one address, so the second opens the store that the first has set
    // back.
    const std::string database = servertest::testDatabase();
    {
        server::Application first(dir, database);
        // The store as the build before the last three migrations left it.
        first.withDatabase([](server::Database& db) {
            db.exec("DROP TABLE log_reads");
            db.exec("DROP TABLE logon_failures");
            db.exec("DROP TABLE visitor_hits");
            db.exec("DROP TABLE page_password_failures");
            db.exec("DELETE FROM settings WHERE name = 'LogsCountedBefore'");
            db.connection().setVersion(4);
        });
    }
    server::Application upgraded(dir, database);
    EXPECT_EQ(upgraded.database().version(), server::Database::schemaVersion);
    EXPECT_TRUE(upgraded.database().keptBeforeMigration().empty());
    EXPECT_EQ(upgraded.database().migratedFrom(), 4);
    // A kept copy would carry a name such as loomsite.db.schema4, so no entry may contain that
    // ending.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".schema"), std::string::npos) << entry.path();
    EXPECT_NE(contents(dir / "loomsite.log").find("pg_dump"), std::string::npos);
}

} // namespace

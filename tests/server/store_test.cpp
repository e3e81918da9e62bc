// SPDX-License-Identifier: MIT
#include "teststore.h"

#include "server/admin/admincommand.h"
#include "server/requests/application.h"
#include "server/store/accounts.h"
#include "server/store/config.h"
#include "server/store/database.h"
#include "server/store/schema.h"
#include "server/store/sites.h"
#include "server/requests/sysopsites.h"

#include "protocol/usersite.h"

#include "protocol/requests.h"

#include "protocol/webconfig.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Tests the server's store on SQLite and PostgreSQL: its schema description, copies between
// stores, two servers sharing one database, and the number of statements a request costs. The
// helpers come first: a temporary directory, an in-process run of the administration command, and
// a text dump that makes two stores comparable. Tests of two servers open two Application objects
// on one location, race them from threads, join, and only then check what the database and the
// site tree hold. Those tests skip themselves without PostgreSQL. A counting wrapper around a real
// connection serves the last two tests, which assert that related reads share a single statement.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp() writes the generated name over the six X's in place, so it needs a writable
        // buffer of its own. When it fails, m_path stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "llstore-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    // Locals are destroyed in reverse order, so a test declares its TempDir before the databases
    // and applications that use it; they are then closed before their files are removed.
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct AdminRun {
    int code = 0;
    std::string out;
    std::string err;
};

// Runs the administration command inside the test process with string streams in place of the
// terminal, and returns its exit code with both outputs. Its input is empty, so a command that
// asked for something would read end of file at once.
AdminRun admin(const std::filesystem::path& data, std::vector<std::string> args)
{
    std::istringstream in;
    std::ostringstream out, err;
    // The clock is a constant, so nothing the command stores depends on when the test runs.
    server::admin::AdminIo io{in, out, err, false, data, [] { return std::time_t{1'767'225'600}; }};
    // The data directory goes in front of whatever the caller passes, so callers list only the
    // rest, beginning with the subcommand or an option such as --create.
    args.insert(args.begin(), {"--data", data.string()});
    const int code = server::admin::AdminCommand(io).run(std::move(args));
    return {code, out.str(), err.str()};
}

/// Every row of every table, as text, table by table in a fixed order.
std::string dump(server::Database& db)
{
    std::string all;
    // Each table describes its columns as words of the form name:kind, separated by blanks, for
    // example "id:i body:b". The names make the SELECT and the kinds decide how each value is
    // read.
    for (const server::StoredTable& table : server::storedTables()) {
        std::vector<std::string> columns;
        std::istringstream words{std::string(table.columns)};
        for (std::string w; words >> w;)
            columns.push_back(w);
        std::string names;
        // Cuts the colon and the kind letter off the end: "id:i" becomes "id". This relies on a
        // kind being exactly one letter.
        for (const auto& c : columns)
            names += (names.empty() ? "" : ", ") + c.substr(0, c.size() - 2);
        auto st = db.prepare("SELECT " + names + " FROM " + std::string(table.name));
        // The SELECT has no ORDER BY, and two stores may return the same rows in different orders.
        // The multiset sorts them by their text and still keeps duplicates, so a row stored twice
        // shows up twice.
        std::multiset<std::string> rows;
        while (st.step()) {
            std::string row;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const int c = static_cast<int>(i);
                const char kind = columns[i].back();
                // NULL is checked first, so that it stays distinct from 0 or an empty text. Texts
                // are quoted and blobs carry their length: the values 5, NULL and the text ab give
                // "5|NULL|'ab'|".
                row += st.isNull(c) ? "NULL"
                       : kind == 'i' ? std::to_string(st.integer(c))
                       : kind == 'b' ? "[" + std::to_string(st.blob(c).size()) + "]" + st.blob(c)
                                     : "'" + st.text(c) + "'";
                row += '|';
            }
            rows.insert(row);
        }
        all += std::string(table.name) + ":\n";
        for (const auto& r : rows)
            all += "  " + r + "\n";
    }
    return all;
}

/// A store like the screenshots' demo: the sysop, a member's site on a second domain, hosts,
/// a template added, a password, a month of visits in the statistics.
void makeDemoStore(const std::filesystem::path& data)
{
    // The order matters: the first command creates the store, and accounts exist before their
    // sites. ALICE's site is added, removed and added again on purpose, so that more site ids have
    // been given out than rows remain; the copy test relies on that gap. An ASSERT that fails here
    // leaves only this function, not the calling test.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--create", "user", "add", "DEMO", "--sysop"},
             {"user", "add", "ALICE", "--keys", "WEB,PAGES"},
             {"config", "set", "DefaultSite", "www.larkloom.local"},
             {"site", "add", "DEMO", "--dir", "MYPAGES"},
             {"host", "add", "127.0.0.1", "localhost"},
             {"host", "add", "192.0.2.80", "pages.larkloom.local"},
             {"site", "add", "ALICE", "--dir", "ALICE", "--domain", "pages.larkloom.local"},
             {"site", "set", "DEMO", "title", "Demo's pages"},
             {"site", "remove", "ALICE"},
             {"site", "add", "ALICE", "--dir", "ALICE", "--domain", "pages.larkloom.local"},
         })
        ASSERT_EQ(admin(data, args).code, 0) << args[0] << " " << args[1];
    const auto log = data / "access.log";
    {
        // Nine visits on nine different days, each from its own address, become the nine daily
        // rows that the copy test expects. The inner scope closes the file, so all lines are on
        // disk before import-log reads them.
        std::ofstream out(log);
        for (int day = 1; day <= 9; ++day)
            out << "10.0.0." << day << " - - [0" << day
                << "/Dec/2025:12:00:00 +0000] \"GET /MYPAGES/INDEX.HTM HTTP/1.1\" 200 " << 1000 + day << "\n";
    }
    ASSERT_EQ(admin(data, {"import-log", "--domain", "www.larkloom.local", log.string()}).code, 0);
    const auto page = data / "page.htm";
    // The page ends with the bytes 0x01 and 0xFF; the latter never occurs in UTF-8, so a copy that
    // altered such bytes would show in the dump. The temporary stream is closed at the end of this
    // statement, before the template is added from the file.
    std::ofstream(page) << "[questions]\r\nCLUB=Your club's name?\r\n\r\n[html]\r\n<h1>_CLUB_</h1>\x01\xff\r\n";
    const AdminRun added = admin(data, {"template", "add", "MINE", page.string(), "--title", "Mine"});
    ASSERT_EQ(added.code, 0) << added.err;
}

} // namespace

TEST(Schema, StoredTablesNameEveryTableAndColumnOfTheSchema)
{
    TempDir dir;
    // Opening a Database creates the schema in the file. The scope closes it again before the test
    // looks at the same file through SQLite's own interface.
    const auto file = dir.path() / "t.db";
    { server::Database db(file); }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    std::set<std::string> tables;
    sqlite3_stmt* st = nullptr;
    // sqlite_sequence is left out because SQLite itself creates it for AUTOINCREMENT columns; it
    // is not one of the server's tables.
    sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    std::set<std::string> described;
    for (const server::StoredTable& t : server::storedTables()) {
        described.insert(std::string(t.name));
        std::string columns;
        const std::string sql = "SELECT name, type FROM pragma_table_info('" + std::string(t.name) + "')";
        sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            // Rebuilds the description from the real schema, with a blank between columns: an
            // INTEGER id followed by a BLOB body gives "id:i body:b". Any type other than INTEGER
            // and BLOB counts as text.
            columns += (columns.empty() ? "" : " ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                       + ":" + (type == "INTEGER" ? "i" : type == "BLOB" ? "b" : "t");
        }
        sqlite3_finalize(st);
        // Compares whole strings, so a column that is missing, extra, out of order or of another
        // kind fails the test. dump() depends on this description: a column it left out would
        // never be compared.
        EXPECT_EQ(columns, t.columns) << t.name;
    }
    sqlite3_close(raw);
    // Comparing the sets finds a table the description lacks as well as one that only the
    // description knows.
    EXPECT_EQ(described, tables);
}

TEST(StoreCopy, ADemoStoreGoesToPostgresAndBackWithEveryRowAndRefusesAFullTarget)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    TempDir dir;
    const auto data = dir.path() / "data";
    makeDemoStore(data);
    const std::string postgres = servertest::testDatabase();

    const AdminRun to = admin(data, {"db", "copy", "--to", postgres});
    ASSERT_EQ(to.code, 0) << to.err;
    // makeDemoStore() adds two accounts, DEMO and ALICE, and one visit on each of nine days.
    EXPECT_NE(to.out.find("accounts\t2\n"), std::string::npos) << to.out;
    EXPECT_NE(to.out.find("stats_daily\t9\n"), std::string::npos) << to.out;

    // The target now holds the rows of the first copy, so the second must end with code 1 and say
    // why instead of merging or overwriting.
    const AdminRun again = admin(data, {"db", "copy", "--to", postgres});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("not empty"), std::string::npos) << again.err;

    // The way back goes to a directory the test has not created, so the result can hold nothing
    // but what came from PostgreSQL.
    const auto back = dir.path() / "back";
    const AdminRun from = admin(back, {"db", "copy", "--from", postgres});
    ASSERT_EQ(from.code, 0) << from.err;

    server::Database original(data / "loomsite.db");
    server::Database copied(back / "loomsite.db");
    EXPECT_EQ(dump(copied), dump(original));
    // A removed site's id is never given again, in the copies too.
    server::Database onPostgres(postgres, data / "unused.db");
    // The dump compares rows only, so the last id given out is checked separately. If a copy
    // restarted from the highest id present, a removed site's id could be given again.
    EXPECT_EQ(onPostgres.connection().lastId("sites"), original.connection().lastId("sites"));
    EXPECT_EQ(copied.connection().lastId("sites"), original.connection().lastId("sites"));
    // Two sites remain but three were added, so the last id must lie above 2. Without this check,
    // the two comparisons above could pass on a store that has no gap.
    EXPECT_GT(original.connection().lastId("sites"), 2);
}

TEST(TwoServers, TheSameUserIdInTwoLetterCasesAtOnceMakesOneAccount)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    TempDir dir;
    const std::string store = servertest::testDatabase();
    // Two applications on one database stand for two servers. Their data directories differ,
    // because this race takes place in the database alone.
    server::Application first(dir.path() / "one", store);
    server::Application second(dir.path() / "two", store);
    std::atomic<int> created{0};
    std::atomic<int> failed{0};
    for (int round = 0; round < 20; ++round) {
        const std::string id = "CAROL" + std::to_string(round);
        std::string lower = id;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // create() answers false when the name exists, and the loser of the race must get that
        // answer rather than an exception. Exceptions are caught here because one that left the
        // thread function would end the whole test process.
        auto create = [&](server::Application& app, const std::string& name) {
            try {
                if (app.withDatabase([&](server::Database& db) { return server::AccountStore(db).create(name, false, 0); }))
                    ++created;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failed;
            }
        };
        // std::thread copies its arguments, so the application is passed through std::ref. The
        // name is copied, and each thread owns its own.
        std::thread a(create, std::ref(first), id);
        std::thread b(create, std::ref(second), lower);
        // Both threads end before the next round, so each race is between two spellings of the
        // same name.
        a.join();
        b.join();
    }
    EXPECT_EQ(failed.load(), 0) << "a name taken meanwhile is \"exists\", not a failure";
    // One winner in each of 20 rounds. The list below confirms that the database holds exactly as
    // many accounts as calls that reported success.
    EXPECT_EQ(created.load(), 20);
    EXPECT_EQ(first.withDatabase([](server::Database& db) { return server::AccountStore(db).list().size(); }), 20u);
}

TEST(TwoServers, AConfigurationWrittenWhileTheOtherServerReadsIsAlwaysWhole)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    TempDir dir;
    const std::string store = servertest::testDatabase();
    server::Application writer(dir.path() / "one", store);
    server::Application reader(dir.path() / "two", store);
    std::atomic<bool> done{false};
    std::thread writes([&] {
        for (int i = 1; i <= 200; ++i)
            writer.withDatabase([&](server::Database& db) {
                // Each write starts from the defaults and ties the two settings to the same
                // number, so a reader can tell whether they belong together. For i = 13 the site
                // is site13.test and MinDirChars is 13 % 8 + 1 = 6.
                protocol::WebConfig c = server::defaultConfig();
                c.set(protocol::WebConfig::DefaultSite, "site" + std::to_string(i) + ".test");
                c.set(protocol::WebConfig::MinDirChars, static_cast<std::int16_t>(i % 8 + 1));
                server::storeConfig(db, c);
            });
        done = true;
    });
    int torn = 0;
    int seen = 0;
    // Reads without a pause until the writer is done, so that many loads fall in the middle of a
    // write.
    while (!done) {
        const auto c = reader.withDatabase([](server::Database& db) { return server::loadConfig(db); });
        const std::string site = c.get(protocol::WebConfig::DefaultSite);
        // Reads made before the first write may still find the default site name; they prove
        // nothing and are not counted.
        if (site.starts_with("site")) {
            ++seen;
            // std::stoi stops at the dot: "13.test" gives 13, from which the expected MinDirChars
            // is worked out again.
            const int i = std::stoi(site.substr(4));
            if (c.get(protocol::WebConfig::MinDirChars) != i % 8 + 1)
                ++torn;
        }
    }
    writes.join();
    EXPECT_EQ(torn, 0);
    // Without this check the test would pass even if the reader had never met a written
    // configuration.
    EXPECT_GT(seen, 0);
    // The writer has finished, so a load on the other server must bring its last write and not a
    // configuration remembered from before.
    const auto last = reader.withDatabase([](server::Database& db) { return server::loadConfig(db); });
    EXPECT_EQ(last.get(protocol::WebConfig::DefaultSite), "site200.test");
}

TEST(PostgresStore, AfterTheDatabaseDroppedTheConnectionTheNextStatementsAreServed)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    TempDir dir;
    server::Database db(servertest::testDatabase(), dir.path() / "unused.db");
    server::AccountStore accounts(db);
    ASSERT_TRUE(accounts.create("BOB", false, 0));
    ASSERT_TRUE(accounts.find("BOB"));
    std::int64_t pid = 0;
    {
        // Asks for the number of the PostgreSQL process that serves this connection. The scope
        // lets go of the statement before the connection is cut.
        auto st = db.prepare("SELECT pg_backend_pid()");
        ASSERT_TRUE(st.step());
        pid = st.integer(0);
    }
    // What a restart of the database server does to its connections.
    PGconn* other = PQconnectdb(servertest::postgresBase().c_str());
    // Ends that process from a second connection, since the first must learn of the loss only when
    // it next uses the database.
    PQclear(PQexec(other, ("SELECT pg_terminate_backend(" + std::to_string(pid) + ")").c_str()));
    PQfinish(other);
    // Only a DatabaseError is accepted here; an exception of another type fails the test. Whether
    // this call fails or succeeds is left open.
    try {
        accounts.find("BOB"); // the statement that meets the loss may fail; it says so
    } catch (const server::DatabaseError&) {
    }
    // From now on each call must succeed on the same Database and AccountStore objects, which
    // means the connection was renewed beneath them.
    for (int i = 0; i < 3; ++i) {
        const auto bob = accounts.find("BOB");
        ASSERT_TRUE(bob);
        EXPECT_EQ(bob->userId, "BOB");
    }
    // A write must work on the renewed connection too, not only reads.
    EXPECT_TRUE(accounts.create("CAROL", false, 0));
}

TEST(TwoServers, UploadsIntoOneFolderFromBothServersLeaveEveryFileWhole)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    TempDir dir;
    const std::string store = servertest::testDatabase();
    const auto data = dir.path() / "data";
    server::Application first(data, store);
    first.withDatabase([](server::Database& db) {
        server::AccountStore(db).create("ALICE", false, 0);
        server::SiteRow row;
        row.userId = "ALICE";
        row.siteDir = "ALICE";
        row.domain = "www.larkloom.local";
        server::SiteStore(db).put(row);
    });
    const auto root = first.paths().webRoot() / "www.larkloom.local" / "ALICE";
    std::filesystem::create_directories(root);
    // The second server on the same database and the same site tree.
    server::Application second(data, store);
    // Runs 30 uploads on one server and returns how many were committed. A refused upload is
    // skipped without a message, but it lowers the count that is compared with 30 below.
    auto uploads = [](server::Application& app, char mark) {
        int stored = 0;
        for (int i = 0; i < 30; ++i) {
            // Every other file is one both servers write at once.
            const std::string name = i % 2 ? "\\BOTH" + std::to_string(i) + ".HTM"
                                           : "\\" + std::string(1, mark) + std::to_string(i) + ".HTM";
            auto up = app.upload("ALICE", protocol::request::UploadRequest(name));
            if (!up || !up->prepare())
                continue;
            // The length tells which file it is and the letter tells who wrote it, so a cut or
            // mixed file can be recognised later.
            const std::string body(20'000 + i, mark);
            // Sends the body in pieces so that the two servers' writes can interleave. 20,000
            // bytes make four pieces of 4096 and a last one of 3616, which is why the size is
            // limited by what remains.
            for (std::size_t at = 0; at < body.size(); at += 4096)
                up->write(std::span<const char>(body.data() + at, std::min<std::size_t>(4096, body.size() - at)));
            if (up->commit(protocol::DosStamp{}) == server::UploadRefusal::None)
                ++stored;
        }
        return stored;
    };
    // Each counter is written by one thread and read only after join(), so neither has to be
    // atomic.
    int storedA = 0;
    int storedB = 0;
    std::thread a([&] { storedA = uploads(first, 'A'); });
    std::thread b([&] { storedB = uploads(second, 'B'); });
    a.join();
    b.join();
    EXPECT_EQ(storedA, 30);
    EXPECT_EQ(storedB, 30);
    for (int i = 0; i < 30; ++i) {
        // Odd numbers are the shared files, such as BOTH1.HTM; even numbers have one file for each
        // server, such as A0.HTM and B0.HTM.
        const std::vector<std::string> names = i % 2 ? std::vector<std::string>{"BOTH" + std::to_string(i) + ".HTM"}
                                                     : std::vector<std::string>{"A" + std::to_string(i) + ".HTM",
                                                                                "B" + std::to_string(i) + ".HTM"};
        for (const std::string& name : names) {
            std::ifstream in(root / name, std::ios::binary);
            ASSERT_TRUE(in) << name << " is lost";
            // The extra parentheses around the first argument keep this from being parsed as a
            // function declaration.
            const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_EQ(body.size(), static_cast<std::size_t>(20'000 + i)) << name << " is not whole";
            // Both servers write a shared file with the same length, so its size cannot reveal a
            // mixture; the content must be one letter throughout. Either upload may win.
            EXPECT_TRUE(body == std::string(body.size(), 'A') || body == std::string(body.size(), 'B'))
                << name << " mixes two uploads";
        }
    }
}

TEST(TwoServers, TheSpaceLimitHoldsWhenBothUploadIntoOneSiteAtOnce)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    TempDir dir;
    const std::string store = servertest::testDatabase();
    const auto data = dir.path() / "data";
    // Together the servers offer 20 files of 10,000 bytes, twice the limit, so exactly ten can be
    // stored. The limit is a multiple of the file size so that it can be filled to the last byte.
    constexpr std::int64_t limit = 100'000;
    constexpr std::size_t fileSize = 10'000;
    server::Application first(data, store);
    first.withDatabase([&](server::Database& db) {
        server::AccountStore(db).create("ALICE", false, 0);
        server::SiteRow row;
        row.userId = "ALICE";
        row.siteDir = "ALICE";
        row.domain = "www.larkloom.local";
        row.spaceLimit = limit;
        server::SiteStore(db).put(row);
    });
    const auto root = first.paths().webRoot() / "www.larkloom.local" / "ALICE";
    std::filesystem::create_directories(root);
    server::Application second(data, store);
    // Both know the site as empty before the race.
    for (server::Application* app : {&first, &second})
        ASSERT_FALSE(app->read("ALICE", protocol::request::WebAccess).empty());
    // Results are ignored here because about half of the uploads have to be refused and which ones
    // depends on timing. The folder's content decides.
    auto uploads = [&](server::Application& app, char mark) {
        for (int i = 0; i < 10; ++i) {
            auto up = app.upload("ALICE", protocol::request::UploadRequest("\\" + std::string(1, mark) + std::to_string(i) + ".HTM"));
            if (!up || !up->prepare())
                continue;
            const std::string body(fileSize, mark);
            up->write(std::span<const char>(body.data(), body.size()));
            up->commit(protocol::DosStamp{});
        }
    };
    std::thread a([&] { uploads(first, 'A'); });
    std::thread b([&] { uploads(second, 'B'); });
    a.join();
    b.join();
    // Adds up what really lies in the folder, so a leftover of a refused upload would count as
    // well.
    std::int64_t used = 0;
    for (const auto& e : std::filesystem::directory_iterator(root))
        used += static_cast<std::int64_t>(e.file_size());
    // An excess means that both servers counted the same free space as theirs. The equality after
    // it also fails when an upload that would have fitted was refused.
    EXPECT_LE(used, limit);
    EXPECT_EQ(used, limit) << "what fits is stored";
}

TEST(TwoServers, ASiteMovedByTheSysopOnOneServerWhileTheOtherCommitsUploadsKeepsEveryStoredFile)
{
    if (!servertest::onPostgres())
        GTEST_SKIP() << "needs the PostgreSQL cluster of the run";
    TempDir dir;
    const std::string store = servertest::testDatabase();
    const auto data = dir.path() / "data";
    server::Application first(data, store);
    first.withDatabase([&](server::Database& db) {
        server::AccountStore(db).create("ALICE", false, 0);
        server::SiteRow row;
        row.userId = "ALICE";
        row.siteDir = "ALICE";
        row.domain = "www.larkloom.local";
        row.canCreateSubdirs = true;
        server::SiteStore(db).put(row);
    });
    const auto web = first.paths().webRoot() / "www.larkloom.local";
    std::filesystem::create_directories(web / "ALICE");
    server::Application second(data, store);
    // Filled by the upload thread alone and read after it has been joined, so it needs no lock.
    std::vector<std::string> stored;
    std::thread uploads([&] {
        for (int i = 0; i < 40; ++i) {
            const std::string name = "F" + std::to_string(i) + ".HTM";
            auto up = first.upload("ALICE", protocol::request::UploadRequest("\\" + name));
            if (!up || !up->prepare())
                continue;
            const std::string body(5'000 + i, 'x');
            up->write(std::span<const char>(body.data(), body.size()));
            // Only a name whose commit reported success is recorded. An upload that the move makes
            // fail is allowed; one reported as stored and then missing is not.
            if (up->commit(protocol::DosStamp{}) == server::UploadRefusal::None)
                stored.push_back(name);
        }
    });
    // Starts with a text, so that leaving early because the site could not be read also fails the
    // check for an empty refusal.
    std::string refusal = "not moved";
    // The move runs on the main thread while the other one uploads, so it can fall before, between
    // or during commits.
    second.administer([&](server::RequestContext& ctx) {
        auto site = server::sysopsites::read(ctx, "ALICE");
        if (!site)
            return;
        site->set(protocol::UserSite::SiteDir, "MOVED");
        refusal = server::sysopsites::write(ctx, *site);
    });
    uploads.join();
    EXPECT_EQ(refusal, "");
    // With nothing stored, the loop below would check nothing and still pass.
    EXPECT_FALSE(stored.empty());
    // Files stored before the move must have been taken along, and files stored after it must have
    // gone to the new directory, so all are looked for under MOVED.
    for (const std::string& name : stored) {
        const auto file = web / "MOVED" / name;
        ASSERT_TRUE(std::filesystem::exists(file)) << name << " was stored and is lost";
        // The expected size comes from the name: for F7.HTM, std::stoul reads 7 and stops at the
        // dot, which gives 5007 bytes.
        EXPECT_EQ(std::filesystem::file_size(file), 5'000u + std::stoul(name.substr(1)));
    }
    EXPECT_FALSE(std::filesystem::exists(web / "ALICE")) << "nothing is left at the old place";
}

TEST(Store, TextsKeepEveryByteTheyWereGiven)
{
    TempDir dir;
    server::Database db(servertest::testDatabase(), dir.path() / "t.db");
    ASSERT_TRUE(server::AccountStore(db).create("ALICE", false, 0));
    // A DOS code page's letters, UTF-8, and bytes that are neither.
    const std::string title = "Caf\x82 \xe9t\xe9 caf\xc3\xa9 \xff\x80\x01";
    server::SiteRow row;
    row.userId = "ALICE";
    row.siteDir = "ALICE";
    row.domain = "www.larkloom.local";
    row.title = title;
    row.description = std::string("\x8e\x99\x9a", 3);
    server::SiteStore(db).put(row);
    // The account was created as ALICE, so this also shows that a site is found whatever the case
    // of the id.
    const auto back = server::SiteStore(db).find("alice");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, title);
    EXPECT_EQ(back->description, "\x8e\x99\x9a");
}

TEST(OneServer, ReadsOfManySessionsAtOnceBesideUploadsAllAnswer)
{
    TempDir dir;
    server::Application app(dir.path() / "data", servertest::testDatabase());
    app.withDatabase([&](server::Database& db) {
        for (const char* id : {"ALICE", "BOB", "CAROL", "DAVE"}) {
            server::AccountStore(db).create(id, false, 0);
            server::SiteRow row;
            row.userId = id;
            row.siteDir = id;
            row.domain = "www.larkloom.local";
            row.spaceLimit = 10'000'000;
            server::SiteStore(db).put(row);
        }
    });
    for (const char* id : {"ALICE", "BOB", "CAROL", "DAVE"})
        std::filesystem::create_directories(app.paths().webRoot() / "www.larkloom.local" / id);
    std::atomic<int> refused{0};
    std::atomic<int> stored{0};
    std::vector<std::thread> sessions;
    // Three readers and one uploader for each of four accounts make 16 threads on one application.
    for (const char* id : {"ALICE", "BOB", "CAROL", "DAVE"}) {
        for (int reader = 0; reader < 3; ++reader)
            sessions.emplace_back([&, id] {
                // A full answer has exactly the size of a UserSite record, so any other length
                // counts as a refusal.
                for (int i = 0; i < 60; ++i)
                    if (app.read(id, protocol::request::WebAccess).size() != protocol::UserSite::size)
                        ++refused;
            });
        // The id is captured by value because the loop variable changes while the thread runs.
        // What is captured by reference outlives the threads, since they are joined in this test.
        sessions.emplace_back([&, id] {
            for (int i = 0; i < 15; ++i) {
                auto up = app.upload(id, protocol::request::UploadRequest("\\F" + std::to_string(i) + ".HTM"));
                if (!up || !up->prepare())
                    continue;
                const std::string body(1000, 'u');
                up->write(std::span<const char>(body.data(), body.size()));
                if (up->commit(protocol::DosStamp{}) == server::UploadRefusal::None)
                    ++stored;
            }
        });
    }
    for (auto& t : sessions)
        t.join();
    EXPECT_EQ(refused.load(), 0);
    // Four accounts with 15 uploads each; the accounts use the same file names, but each in its
    // own folder.
    EXPECT_EQ(stored.load(), 60);
    // Each site's record counts its uploads.
    for (const char* id : {"ALICE", "BOB", "CAROL", "DAVE"}) {
        protocol::UserSite site;
        ASSERT_TRUE(site.assign(app.read(id, protocol::request::WebAccess)));
        // 15 files of 1000 bytes. An update lost between concurrent uploads and reads would leave
        // a smaller sum.
        EXPECT_EQ(site.get(protocol::UserSite::SpaceInUse), 15000) << id;
    }
}

namespace {

/// A connection that counts the statements run through it (a statement's first step after it was
/// bound anew).
class CountingConnection : public server::Connection {
public:
    explicit CountingConnection(std::unique_ptr<server::Connection> real)
        : m_real(std::move(real))
    {
    }
    // Open to the test, which sets it to 0 after its preparations. Prepared statements keep a
    // reference to it, so they must not outlive this connection.
    int statements = 0;

    std::unique_ptr<server::StatementBackend> prepare(std::string_view sql, bool keep) override
    {
        // Only statements made here are counted; exec(), begin() and commit() pass straight
        // through, so a transaction's frame does not add to the number.
        return std::make_unique<Counted>(m_real->prepare(sql, keep), statements);
    }
    void exec(std::string_view sql) override { m_real->exec(sql); }
    void begin() override { m_real->begin(); }
    void commit() override { m_real->commit(); }
    void rollback() override { m_real->rollback(); }
    int version() override { return m_real->version(); }
    void setVersion(int version) override { m_real->setVersion(version); }
    void lockSchema() override { m_real->lockSchema(); }
    std::string schemaText(std::string_view text) const override { return m_real->schemaText(text); }
    int changes() override { return m_real->changes(); }
    std::int64_t changeCount() override { return m_real->changeCount(); }
    std::optional<std::int64_t> dataVersion(bool working) override { return m_real->dataVersion(working); }
    std::int64_t lastId(std::string_view table) override { return m_real->lastId(table); }
    void setLastId(std::string_view table, std::int64_t id) override { m_real->setLastId(table, id); }

private:
    class Counted : public server::StatementBackend {
    public:
        Counted(std::unique_ptr<server::StatementBackend> real, int& count)
            : m_real(std::move(real))
            , m_count(count)
        {
        }
        void bind(int index, std::int64_t value) override { m_real->bind(index, value); }
        void bindText(int index, std::string_view text) override { m_real->bindText(index, text); }
        void bindBlob(int index, std::string_view bytes) override { m_real->bindBlob(index, bytes); }
        void bindNull(int index) override { m_real->bindNull(index); }
        bool step() override
        {
            // Further steps only fetch more rows of the same run. A SELECT stepped six times
            // counts once; after reset() the next step counts again.
            if (m_fresh)
                ++m_count;
            m_fresh = false;
            return m_real->step();
        }
        void reset() override
        {
            // A kept statement can be run repeatedly without a new prepare(), so each reset marks
            // the start of another run.
            m_fresh = true;
            m_real->reset();
        }
        std::int64_t integer(int column) const override { return m_real->integer(column); }
        std::string text(int column) const override { return m_real->text(column); }
        std::string blob(int column) const override { return m_real->blob(column); }
        bool isNull(int column) const override { return m_real->isNull(column); }

    private:
        std::unique_ptr<server::StatementBackend> m_real;
        int& m_count;
        bool m_fresh = true;
    };

    std::unique_ptr<server::Connection> m_real;
};

} // namespace

// Every request reads its caller first; on PostgreSQL each statement is a round trip.
TEST(Store, ACallerIsReadInOneStatementWithEveryKeyOrNone)
{
    // One lookup: the spelling asked for, the keys given to the account ALICE beforehand, whether
    // an account is found, and the keys expected back in capitals.
    struct Case {
        const char* asked;
        std::vector<std::string> keys; ///< as stored
        bool found;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"alice", {}, true, {}},
        {"ALICE", {"Webmaster", "sysop"}, true, {"WEBMASTER", "SYSOP"}},
        {"Alice", {"NOT"}, true, {"NOT"}},
        {"NOBODY", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        TempDir dir;
        auto counting = std::make_unique<CountingConnection>(
            server::openConnection(servertest::testDatabase(), dir.path() / "t.db", std::chrono::seconds(1)));
        // Taken before ownership moves to the Database. Moving the unique_ptr does not move the
        // connection itself, so the reference stays valid as long as db lives.
        CountingConnection& count = *counting;
        server::Database db(std::move(counting));
        server::AccountStore accounts(db);
        ASSERT_TRUE(accounts.create("ALICE", true, 0));
        accounts.setKeys("ALICE", c.keys);
        // Creating the account and setting its keys ran statements too; from here only the lookup
        // counts.
        count.statements = 0;
        const auto caller = accounts.find(c.asked);
        // Holds for an account without keys and for an unknown name as well: neither may lead to a
        // second query.
        EXPECT_EQ(count.statements, 1);
        ASSERT_EQ(caller.has_value(), c.found);
        if (!caller)
            continue;
        EXPECT_EQ(caller->userId, "ALICE");
        EXPECT_TRUE(caller->sysop);
        // Copied into a plain std::set because the account's own set uses another comparator type,
        // and the two cannot be compared directly.
        EXPECT_EQ(std::set<std::string>(caller->keys.begin(), caller->keys.end()), c.expected);
    }
}

// A request reads its caller, the caller's site and the configuration; one statement brings all
// three, each as its own store reads it.
TEST(Store, ARequestsCallerSiteAndConfigurationComeInOneStatement)
{
    // The second round stores neither site nor configuration, because their absence must also be
    // learned from the one statement.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "a site and a configuration stored" : "neither stored");
        TempDir dir;
        const std::string location = servertest::testDatabase();
        auto counting = std::make_unique<CountingConnection>(
            server::openConnection(location, dir.path() / "t.db", std::chrono::seconds(1)));
        CountingConnection& count = *counting;
        server::Database db(std::move(counting));
        ASSERT_TRUE(server::AccountStore(db).create("ALICE", false, 0));
        server::AccountStore(db).setKeys("ALICE", {"WEB", "MORE"});
        protocol::WebConfig config = server::defaultConfig();
        config.set(protocol::WebConfig::SameIpMinutes, 45);
        server::SiteRow row;
        row.userId = "ALICE";
        row.siteDir = "ALICE";
        row.domain = "www.larkloom.local";
        row.title = "Alice's";
        row.spaceLimit = 12345;
        row.field311 = 7;
        if (stored) {
            server::storeConfig(db, config);
            server::SiteStore(db).put(row);
        }
        // What another connection reads of them, statement by statement.
        server::Database other(location, dir.path() / "t.db");
        const auto expectedSite = server::SiteStore(other).find("ALICE");
        const auto expectedConfig = server::loadConfig(other);
        ASSERT_EQ(expectedSite.has_value(), stored);

        // The reads below belong to one unit of work, opened after everything has been stored. The
        // counter is cleared after that, so it covers just the three reads.
        db.beginWork();
        count.statements = 0;
        const auto caller = server::AccountStore(db).find("alice");
        ASSERT_TRUE(caller);
        const auto site = server::SiteStore(db).find(caller->userId);
        const auto read = server::loadConfig(db);
        // The account, site and configuration are asked for through three separate calls, so two
        // of them must be answered from what has already been fetched.
        EXPECT_EQ(count.statements, 1);
        EXPECT_EQ(caller->keys, (std::set<std::string, std::less<>>{"WEB", "MORE"}));
        ASSERT_EQ(site.has_value(), stored);
        if (site) {
            EXPECT_EQ(site->siteDir, expectedSite->siteDir);
            EXPECT_EQ(site->domain, expectedSite->domain);
            EXPECT_EQ(site->title, expectedSite->title);
            EXPECT_EQ(site->spaceLimit, expectedSite->spaceLimit);
            EXPECT_EQ(site->field311, expectedSite->field311);
        }
        // Compares the complete configuration in its text form, so a setting dropped on the
        // combined way is noticed even though the test changes only one.
        EXPECT_EQ(read.toString(), expectedConfig.toString());
        // Checks a known value as well, since the comparison above would also pass if both ways of
        // reading were wrong alike: 45 when stored, the default otherwise.
        EXPECT_EQ(read.get(protocol::WebConfig::SameIpMinutes), stored ? 45 : server::defaultConfig().get(protocol::WebConfig::SameIpMinutes));
    }
}

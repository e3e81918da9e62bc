// SPDX-License-Identifier: MIT
#include "database.h"

#include <fcntl.h>
#include <unistd.h>

#include "pgconnection.h"
#include "sqliteconnection.h"

#include <sqlite3.h>

namespace server {

// Opens a store by its location, brings its schema to the current version and lends out prepared
// statements. openConnection() picks the backend, the innermost Database constructor takes that
// connection and runs migrate(), and from then on a Statement passes binds, steps and column reads
// to the StatementBackend behind it. The statements in m_statements are shared through their inUse
// flag, which a Statement sets when it takes a slot and clears when it is destroyed. beginWork()
// renews the stamp by which remembered rows are found stale.
bool isPostgresLocation(std::string_view location)
{
    return location.starts_with("postgresql:") || location.starts_with("postgres:") || location.find('=') != std::string_view::npos;
}

std::unique_ptr<Connection> openConnection(std::string_view location, const std::filesystem::path& sqliteFile,
                                           std::chrono::milliseconds settle)
{
    // Must come first: an empty location matches no PostgreSQL form and would end in the error
    // below.
    if (location.empty())
        return std::make_unique<SqliteConnection>(sqliteFile, settle);
    if (isPostgresLocation(location))
        return std::make_unique<PostgresConnection>(location);
    throw DatabaseError("unknown database \"" + std::string(location)
                        + "\": name a PostgreSQL database as postgresql://USER@HOST/DB");
}

Statement::Statement(std::unique_ptr<StatementBackend> own)
    : m_own(std::move(own))
    , m_stmt(m_own.get())
{
}

// Borrows the slot without owning it, so m_own stays empty and the slot must outlive this object.
Statement::Statement(CachedStatement& cached)
    : m_stmt(cached.stmt.get())
    , m_cached(&cached)
{
    cached.inUse = true;
}

Statement::~Statement()
{
    if (!m_cached)
        return;
    // Reset now: a statement left mid-way would hold its read transaction open.
    reset();
    m_cached->inUse = false;
}

Statement::Statement(Statement&& other) noexcept
    : m_own(std::move(other.m_own))
    , m_stmt(other.m_stmt)
    , m_cached(other.m_cached)
{
    // With both pointers cleared, the moved-from object's destructor returns early instead of
    // resetting and releasing a slot the new object still uses.
    other.m_stmt = nullptr;
    other.m_cached = nullptr;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    m_stmt->bind(index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    m_stmt->bindText(index, text);
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes)
{
    m_stmt->bindBlob(index, bytes);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    m_stmt->bindNull(index);
    return *this;
}

bool Statement::step() { return m_stmt->step(); }

void Statement::run()
{
    // Steps to the end, dropping any rows, since an SQLite statement has finished its work only
    // when it reports no more rows.
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    if (m_stmt)
        m_stmt->reset();
}

std::int64_t Statement::integer(int column) const { return m_stmt->integer(column); }
std::string Statement::text(int column) const { return m_stmt->text(column); }
std::string Statement::blob(int column) const { return m_stmt->blob(column); }
bool Statement::isNull(int column) const { return m_stmt->isNull(column); }

Database::Database(const std::filesystem::path& file, std::chrono::milliseconds settle)
    : Database(std::string_view(), file, settle)
{
}

Database::Database(std::string_view location, const std::filesystem::path& file, std::chrono::milliseconds settle)
    : Database(openConnection(location, file, settle))
{
    // After the first statements: the log exists from then on.
    if (auto* sqlite = dynamic_cast<SqliteConnection*>(m_connection.get()))
        sqlite->watch(file, settle);
}

Database::Database(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
    , m_postgres(dynamic_cast<PostgresConnection*>(m_connection.get()) != nullptr)
{
    // The other constructors delegate to this one, so no Database is handed out with an older
    // schema.
    migrate();
}

Database::~Database()
{
    // The kept statements go before the connection they belong to.
    m_statements.clear();
}

Statement Database::prepare(std::string_view sql)
{
    const std::string key(sql);
    if (const auto it = m_statements.find(key); it != m_statements.end()) {
        // The same text still in use further up (a nested lookup) gets a statement of its own.
        if (it->second->inUse)
            return Statement(m_connection->prepare(sql, false));
        return Statement(*it->second);
    }
    // Nothing is evicted: once 128 texts are kept, a new text gets a statement that lives only as
    // long as its user.
    if (m_statements.size() >= maxCachedStatements)
        return Statement(m_connection->prepare(sql, false));
    auto cached = std::make_unique<CachedStatement>();
    cached->stmt = m_connection->prepare(sql, true);
    // Taken before the move below; the slot lives on the heap, so the reference stays valid when
    // the map takes it or rehashes.
    CachedStatement& slot = *cached;
    m_statements.emplace(key, std::move(cached));
    return Statement(slot);
}

void Database::exec(std::string_view sql) { m_connection->exec(sql); }

int Database::version() { return m_connection->version(); }

int Database::changes() { return m_connection->changes(); }

void Database::beginWork()
{
    // A store that cannot tell keeps nothing; the statements themselves then report the fault.
    const auto version = m_connection->dataVersion(m_working);
    // While this is false, remembered() calls its loader every time and remember() stores nothing.
    m_working = version.has_value();
    m_dataVersion = version.value_or(-1);
}

std::int64_t Database::changeCount() { return m_connection->changeCount(); }

void Database::migrate()
{
    const int current = version();
    if (current > schemaVersion)
        throw DatabaseError("the data was written by a newer version (schema " + std::to_string(current) + ")");
    auto* sqlite = dynamic_cast<SqliteConnection*>(m_connection.get());
    if (current > 0 && current < schemaVersion)
        m_migratedFrom = current;
    if (sqlite && current > 0 && current < schemaVersion) {
        const std::filesystem::path& file = sqlite->file();
        // A copy of the old store, made private before it is filled: an older build can go on
        // from it if the new one has to go.
        std::filesystem::path copy = file.string() + ".schema" + std::to_string(current);
        // Finds a free name: for schema 3 it tries FILE.schema3, then FILE.schema3-2,
        // FILE.schema3-3 and so on, so an earlier copy is kept.
        for (int n = 2; std::filesystem::exists(copy); ++n)
            copy = file.string() + ".schema" + std::to_string(current) + "-" + std::to_string(n);
        // O_EXCL makes this fail if the name was taken since the check above, and mode 0600
        // applies before any data is in the file.
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw DatabaseError("cannot keep a copy of the store before migrating it: " + copy.string());
        ::close(fd);
        // VACUUM INTO accepts an existing file only if it is empty, and cannot run inside a
        // transaction, so it comes before the steps below.
        prepare("VACUUM INTO ?1").bind(1, copy.string()).run();
        m_keptBeforeMigration = copy;
    }
    // Each step commits together with its version number, so a failure leaves the store at the
    // last finished step and the next open resumes there. From 3 to 5, migration(3) is stored as
    // version 4, then migration(4) as 5.
    for (int v = current; v < schemaVersion; ++v) {
        transaction([&] {
            // Another server on the same database may have taken this step meanwhile.
            m_connection->lockSchema();
            // Read again under the lock: if another server has already moved the store from 3 to
            // 4, step 3 does nothing and the loop goes on to step 4.
            if (version() != v)
                return;
            exec(m_connection->schemaText(migration(v)));
            m_connection->setVersion(v + 1);
        });
    }
}

std::optional<std::string> Database::unreadable(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    std::optional<std::string> why;
    if (const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); rc != SQLITE_OK) {
        why = sqlite3_errstr(rc);
    } else {
        sqlite3_busy_timeout(db, 1000);
        // Opening alone does not read the file's contents; this query has to, so damage shows up
        // here.
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            why = sqlite3_errmsg(db);
    }
    // SQLite can hand out a handle even when opening fails, so it is closed on both paths; why
    // holds its own copy of the error text by now.
    sqlite3_close(db);
    return why;
}

std::optional<std::string> Database::unreadable(std::string_view location, const std::filesystem::path& file)
{
    if (location.empty())
        return unreadable(file);
    // A PostgreSQL store has no file here: ask its server.
    try {
        // The constructor connects, so an unreachable server also arrives in the catch below as an
        // exception.
        PostgresConnection connection(location);
        connection.exec("SELECT count(*) FROM pg_catalog.pg_class");
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::nullopt;
}

} // namespace server

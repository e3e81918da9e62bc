// SPDX-License-Identifier: MIT
#include "database.h"

#include <fcntl.h>
#include <unistd.h>

#include "watch.h"

#include <sqlite3.h>

namespace server {

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what)
{
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Each step brings the schema from version i to i + 1. Later versions append steps; a step is
// never changed once released, since stored files rely on it.
constexpr std::string_view migrations[] = {
    // 0 -> 1
    R"sql(
CREATE TABLE accounts (
    user_id       TEXT PRIMARY KEY COLLATE NOCASE,
    password_hash TEXT NOT NULL DEFAULT '',
    sysop         INTEGER NOT NULL DEFAULT 0,
    created       INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE account_keys (
    user_id TEXT NOT NULL COLLATE NOCASE REFERENCES accounts(user_id) ON DELETE CASCADE,
    key     TEXT NOT NULL COLLATE NOCASE,
    PRIMARY KEY (user_id, key)
);
CREATE TABLE config (
    id     INTEGER PRIMARY KEY CHECK (id = 1),
    record BLOB NOT NULL
);
CREATE TABLE sites (
    user_id            TEXT PRIMARY KEY COLLATE NOCASE REFERENCES accounts(user_id) ON DELETE CASCADE,
    site_dir           TEXT NOT NULL,
    domain             TEXT NOT NULL COLLATE NOCASE,
    title              TEXT NOT NULL DEFAULT '',
    description        TEXT NOT NULL DEFAULT '',
    email              TEXT NOT NULL DEFAULT '',
    space_limit        INTEGER NOT NULL DEFAULT 0,
    created_date       INTEGER NOT NULL DEFAULT 0,
    updated_date       INTEGER NOT NULL DEFAULT 0,
    disabled_date      INTEGER NOT NULL DEFAULT 0,
    page_active        INTEGER NOT NULL DEFAULT -1,
    can_create_subdirs INTEGER NOT NULL DEFAULT 0,
    in_directory       INTEGER NOT NULL DEFAULT 0,
    in_userlist        INTEGER NOT NULL DEFAULT 0,
    allow_email        INTEGER NOT NULL DEFAULT 0,
    lost_access        INTEGER NOT NULL DEFAULT 0,
    days_to_expiry     INTEGER NOT NULL DEFAULT 0,
    passwords_allowed  INTEGER NOT NULL DEFAULT -1,
    field2             INTEGER NOT NULL DEFAULT 0,
    field279           INTEGER NOT NULL DEFAULT 0,
    field311           INTEGER NOT NULL DEFAULT 0,
    UNIQUE (domain, site_dir)
);
CREATE TABLE user_items (
    user_id TEXT NOT NULL COLLATE NOCASE,
    item    TEXT NOT NULL,
    value   BLOB NOT NULL,
    PRIMARY KEY (user_id, item)
);
CREATE TABLE hosts (
    position INTEGER PRIMARY KEY,
    ip       TEXT NOT NULL,
    domain   TEXT NOT NULL
);
CREATE TABLE user_dirs (
    position INTEGER PRIMARY KEY,
    dir_name TEXT NOT NULL,
    list_key TEXT NOT NULL,
    site     TEXT NOT NULL
);
CREATE TABLE passwords (
    user_id  TEXT NOT NULL COLLATE NOCASE,
    position INTEGER NOT NULL,
    name     TEXT NOT NULL,
    password TEXT NOT NULL,
    PRIMARY KEY (user_id, position)
);
CREATE TABLE stats_daily (
    domain   TEXT NOT NULL COLLATE NOCASE,
    site_dir TEXT NOT NULL COLLATE NOCASE,
    day      TEXT NOT NULL,
    hits     INTEGER NOT NULL DEFAULT 0,
    bytes    INTEGER NOT NULL DEFAULT 0,
    credits  INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (domain, site_dir, day)
);
CREATE TABLE imported_lines (
    digest TEXT PRIMARY KEY
);
CREATE TABLE templates (
    name           TEXT PRIMARY KEY COLLATE NOCASE,
    position       INTEGER NOT NULL,
    title          TEXT NOT NULL,
    question_count INTEGER NOT NULL,
    picture_count  INTEGER NOT NULL,
    body           BLOB NOT NULL
);
CREATE TABLE charts (
    name    TEXT PRIMARY KEY COLLATE NOCASE,
    body    BLOB NOT NULL,
    updated INTEGER NOT NULL
);
)sql",
    // 1 -> 2: statistics belong to a site, not to the place it has now. Sites get an id that is never
    // given again, and the days of a site go with it; days of places that no site holds any more
    // belonged to sites that are gone.
    R"sql(
CREATE TABLE sites_v2 (
    id                 INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id            TEXT NOT NULL UNIQUE COLLATE NOCASE REFERENCES accounts(user_id) ON DELETE CASCADE,
    site_dir           TEXT NOT NULL,
    domain             TEXT NOT NULL COLLATE NOCASE,
    title              TEXT NOT NULL DEFAULT '',
    description        TEXT NOT NULL DEFAULT '',
    email              TEXT NOT NULL DEFAULT '',
    space_limit        INTEGER NOT NULL DEFAULT 0,
    created_date       INTEGER NOT NULL DEFAULT 0,
    updated_date       INTEGER NOT NULL DEFAULT 0,
    disabled_date      INTEGER NOT NULL DEFAULT 0,
    page_active        INTEGER NOT NULL DEFAULT -1,
    can_create_subdirs INTEGER NOT NULL DEFAULT 0,
    in_directory       INTEGER NOT NULL DEFAULT 0,
    in_userlist        INTEGER NOT NULL DEFAULT 0,
    allow_email        INTEGER NOT NULL DEFAULT 0,
    lost_access        INTEGER NOT NULL DEFAULT 0,
    days_to_expiry     INTEGER NOT NULL DEFAULT 0,
    passwords_allowed  INTEGER NOT NULL DEFAULT -1,
    field2             INTEGER NOT NULL DEFAULT 0,
    field279           INTEGER NOT NULL DEFAULT 0,
    field311           INTEGER NOT NULL DEFAULT 0,
    UNIQUE (domain, site_dir)
);
INSERT INTO sites_v2 (user_id, site_dir, domain, title, description, email, space_limit, created_date,
    updated_date, disabled_date, page_active, can_create_subdirs, in_directory, in_userlist, allow_email,
    lost_access, days_to_expiry, passwords_allowed, field2, field279, field311)
SELECT user_id, site_dir, domain, title, description, email, space_limit, created_date,
    updated_date, disabled_date, page_active, can_create_subdirs, in_directory, in_userlist, allow_email,
    lost_access, days_to_expiry, passwords_allowed, field2, field279, field311 FROM sites ORDER BY rowid;
CREATE TABLE stats_v2 (
    site_id INTEGER NOT NULL REFERENCES sites_v2(id) ON DELETE CASCADE,
    day     TEXT NOT NULL,
    hits    INTEGER NOT NULL DEFAULT 0,
    bytes   INTEGER NOT NULL DEFAULT 0,
    credits INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (site_id, day)
);
INSERT INTO stats_v2 (site_id, day, hits, bytes, credits)
SELECT s.id, d.day, d.hits, d.bytes, d.credits FROM stats_daily d
JOIN sites_v2 s ON s.domain = d.domain AND upper(trim(s.site_dir)) = upper(trim(d.site_dir));
DROP TABLE stats_daily;
DROP TABLE sites;
ALTER TABLE sites_v2 RENAME TO sites;
ALTER TABLE stats_v2 RENAME TO stats_daily;
)sql",
    // 2 -> 3
    R"sql(
CREATE TABLE settings (
    name  TEXT PRIMARY KEY COLLATE NOCASE,
    value TEXT NOT NULL
);
CREATE TABLE templates_removed (
    name TEXT PRIMARY KEY COLLATE NOCASE
);
)sql",
    // 3 -> 4: the protected-file charges of a day, which come on top of its share of the month's.
    R"sql(
ALTER TABLE stats_daily ADD COLUMN extra_credits INTEGER NOT NULL DEFAULT 0;
)sql",
    // 4 -> 5: how far each access log has been counted, a row per file, known by its first bytes.
    // The listener's logs written before this are taken as counted (the setting), so an upgrade
    // does not count them again.
    R"sql(
CREATE TABLE log_reads (
    domain      TEXT NOT NULL COLLATE NOCASE,
    head        TEXT NOT NULL,
    head_length INTEGER NOT NULL,
    read_to     INTEGER NOT NULL,
    reader      TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (domain, head)
);
INSERT INTO settings(name, value) VALUES ('LogsCountedBefore', '1');
)sql",
};

static_assert(std::size(migrations) == Database::schemaVersion);

} // namespace

Statement::Statement(sqlite3* db, std::string_view sql)
    : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Statement::Statement(sqlite3* db, CachedStatement& cached)
    : m_db(db)
    , m_stmt(cached.stmt)
    , m_cached(&cached)
{
    cached.inUse = true;
}

Statement::~Statement()
{
    if (!m_cached) {
        sqlite3_finalize(m_stmt);
        return;
    }
    // Reset now: a statement left mid-way would hold its read transaction open.
    reset();
    m_cached->inUse = false;
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt)
    , m_cached(other.m_cached)
{
    other.m_stmt = nullptr;
    other.m_cached = nullptr;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLite binds NULL for a null pointer; an empty view is an empty text here, never NULL.
    if (sqlite3_bind_text(m_stmt, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes)
{
    if (sqlite3_bind_blob(m_stmt, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "step");
}

void Statement::run()
{
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string Statement::text(int column) const
{
    const auto* p = sqlite3_column_text(m_stmt, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
             : std::string();
}

std::string Statement::blob(int column) const
{
    const void* p = sqlite3_column_blob(m_stmt, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
             : std::string();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

Database::Database(const std::filesystem::path& file, std::chrono::milliseconds settle)
{
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    migrate(file);
    // After the first statements: the log exists from then on.
    m_watch = std::make_unique<StoreWatch>(file, settle);
}

Database::~Database()
{
    for (auto& [sql, cached] : m_statements)
        sqlite3_finalize(cached->stmt);
    sqlite3_close(m_db);
}

Statement Database::prepare(std::string_view sql)
{
    const std::string key(sql);
    if (const auto it = m_statements.find(key); it != m_statements.end()) {
        // The same text still in use further up (a nested lookup) gets a statement of its own.
        if (it->second->inUse)
            return Statement(m_db, sql);
        return Statement(m_db, *it->second);
    }
    if (m_statements.size() >= maxCachedStatements)
        return Statement(m_db, sql);
    auto cached = std::make_unique<CachedStatement>();
    if (sqlite3_prepare_v3(m_db, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &cached->stmt, nullptr)
        != SQLITE_OK)
        fail(m_db, "prepare");
    CachedStatement& slot = *cached;
    m_statements.emplace(key, std::move(cached));
    return Statement(m_db, slot);
}

void Database::exec(std::string_view sql)
{
    char* error = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

int Database::version()
{
    auto st = prepare("PRAGMA user_version");
    st.step();
    return static_cast<int>(st.integer(0));
}

std::int64_t Database::lastInsertId() { return sqlite3_last_insert_rowid(m_db); }

int Database::changes() { return sqlite3_changes(m_db); }

void Database::beginWork()
{
    // The file's data version moves with the commits of other connections only; this one's own
    // show in its count of changed rows.
    if (m_working && m_watch->quiet())
        return;
    // A store that cannot tell keeps nothing; the statements themselves then report the fault.
    try {
        m_watch->asked();
        auto st = prepare("PRAGMA data_version");
        m_working = st.step();
        m_dataVersion = m_working ? st.integer(0) : -1;
    } catch (const DatabaseError&) {
        m_working = false;
    }
}

std::int64_t Database::changeCount() { return sqlite3_total_changes64(m_db); }

void Database::migrate(const std::filesystem::path& file)
{
    const int current = version();
    if (current > schemaVersion)
        throw DatabaseError("the data was written by a newer version (schema " + std::to_string(current) + ")");
    if (current > 0 && current < schemaVersion) {
        // A copy of the old store, made private before it is filled: an older build can go on
        // from it if the new one has to go.
        std::filesystem::path copy = file.string() + ".schema" + std::to_string(current);
        for (int n = 2; std::filesystem::exists(copy); ++n)
            copy = file.string() + ".schema" + std::to_string(current) + "-" + std::to_string(n);
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw DatabaseError("cannot keep a copy of the store before migrating it: " + copy.string());
        ::close(fd);
        prepare("VACUUM INTO ?1").bind(1, copy.string()).run();
        m_keptBeforeMigration = copy;
    }
    for (int v = current; v < schemaVersion; ++v) {
        transaction([&] {
            exec(migrations[v]);
            exec("PRAGMA user_version = " + std::to_string(v + 1));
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
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            why = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return why;
}

} // namespace server

// SPDX-License-Identifier: MIT
#include "sqliteconnection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "database.h"
#include "watch.h"

#include <sqlite3.h>

namespace server {

namespace {

// The store holds the password hashes: never readable by others, whoever makes it and whatever
// the umask. SQLite gives its -wal and -shm files the database's mode.
void keepPrivate(const std::filesystem::path& db)
{
    // O_EXCL makes the file only when there is none, so 0600 holds from its first moment and a
    // database already there is left as it is. The result is not reported: sqlite3_open_v2() comes
    // next and takes an empty file as a new database.
    if (const int fd = ::open(db.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    // Files left by an earlier run may have a wider mode, and the log files hold the same rows as
    // the database.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = db.string() + suffix;
        struct stat st {};
        // The mask 0037 picks out group write and execute and every right of others. A file of
        // mode 0644 gives 0004 and is cut to 0640; one of 0600 or 0640 gives 0 and is left alone.
        // lstat() does not follow a symbolic link, so a link is skipped.
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0037) != 0)
            ::chmod(file.c_str(), st.st_mode & 0640);
    }
}

[[noreturn]] void fail(sqlite3* db, std::string_view what)
{
    // sqlite3_errmsg() tells of the connection's latest call, so fail() has to come straight after
    // the call that went wrong. A null db means that SQLite could not even allocate the handle.
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Owns one prepared statement on a connection it only borrows. Parameters count from 1 and columns
// from 0, as in SQLite itself.
class SqliteStatement : public StatementBackend {
public:
    SqliteStatement(sqlite3* db, std::string_view sql, bool keep)
        : m_db(db)
    {
        // When preparing fails SQLite leaves m_stmt null, so the throw leaks nothing although the
        // destructor does not run. The persistent flag tells SQLite that the statement will be
        // kept and used many times.
        if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0,
                               &m_stmt, nullptr)
            != SQLITE_OK)
            fail(db, "prepare");
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    void bind(int index, std::int64_t value) override
    {
        if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
            fail(m_db, "bind");
    }
    void bindText(int index, std::string_view text) override
    {
        // SQLite binds NULL for a null pointer; an empty view is an empty text here, never NULL.
        if (sqlite3_bind_text(m_stmt, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                              SQLITE_TRANSIENT)
            != SQLITE_OK)
            fail(m_db, "bind");
    }
    void bindBlob(int index, std::string_view bytes) override
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may
        // go away before step(). As in bindText(), an empty view is stored as an empty value and
        // not as NULL.
        if (sqlite3_bind_blob(m_stmt, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT)
            != SQLITE_OK)
            fail(m_db, "bind");
    }
    void bindNull(int index) override
    {
        if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
            fail(m_db, "bind");
    }
    bool step() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Busy, constraint and I/O errors all end here; fail() does not return, so no value is
        // needed after it.
        fail(m_db, "step");
    }
    void reset() override
    {
        // The result is ignored because sqlite3_reset() only repeats the error of the last step,
        // which step() has thrown already. A reset alone keeps the old values, so the bindings are
        // cleared too and a parameter not bound again is NULL.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    std::int64_t integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const override
    {
        // The text is fetched before its length: the fetch may convert the value, and
        // sqlite3_column_bytes() then counts the converted form. Taking the length from there
        // keeps NUL bytes inside the text.
        const auto* p = sqlite3_column_text(m_stmt, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
    }
    std::string blob(int column) const override
    {
        // SQLite returns a null pointer for an empty blob as well as for NULL, so both come back
        // as an empty string; isNull() tells them apart.
        const void* p = sqlite3_column_blob(m_stmt, column);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
    }
    // Ask this before reading the column, since the type is no longer defined once a read has
    // converted the value.
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, std::chrono::milliseconds)
    : m_file(file)
{
    keepPrivate(file);
    // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use it at
    // the same time.
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message is copied first
        // because it belongs to the handle, which must still be closed; the destructor does not
        // run when the constructor throws.
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
}

// With the v2 call, statements that outlive this object keep the handle alive until the last of
// them is finalized.
SqliteConnection::~SqliteConnection() { sqlite3_close_v2(m_db); }

void SqliteConnection::watch(const std::filesystem::path& file, std::chrono::milliseconds settle)
{
    // Until this is called there is no watch, and dataVersion() asks the file each time.
    m_watch = std::make_unique<StoreWatch>(file, settle);
}

std::unique_ptr<StatementBackend> SqliteConnection::prepare(std::string_view sql, bool keep)
{
    return std::make_unique<SqliteStatement>(m_db, sql, keep);
}

void SqliteConnection::exec(std::string_view sql)
{
    char* error = nullptr;
    // sqlite3_exec() needs a terminated string, which a view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocated the error text, so it is copied and freed before the throw.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

int SqliteConnection::version()
{
    SqliteStatement st(m_db, "PRAGMA user_version", false);
    st.step();
    return static_cast<int>(st.integer(0));
}

void SqliteConnection::setVersion(int version) { exec("PRAGMA user_version = " + std::to_string(version)); }

int SqliteConnection::changes() { return sqlite3_changes(m_db); }

std::int64_t SqliteConnection::changeCount() { return sqlite3_total_changes64(m_db); }

// Gives the last known number while the watch is quiet and the caller is working; otherwise it
// asks SQLite. A failed query gives nullopt instead of an exception, and m_dataVersion then keeps
// its old value.
std::optional<std::int64_t> SqliteConnection::dataVersion(bool working)
{
    // The file's data version moves with the commits of other connections only; this one's own
    // show in its count of changed rows.
    if (working && m_watch && m_watch->quiet())
        return m_dataVersion;
    try {
        if (m_watch)
            m_watch->asked();
        SqliteStatement st(m_db, "PRAGMA data_version", false);
        if (!st.step())
            return std::nullopt;
        m_dataVersion = st.integer(0);
        return m_dataVersion;
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

std::int64_t SqliteConnection::lastId(std::string_view table)
{
    // The aggregate returns one row even when the table has no entry, so a table that never gave
    // out an id reads as 0.
    SqliteStatement st(m_db, "SELECT coalesce(max(seq), 0) FROM sqlite_sequence WHERE name = ?1", false);
    st.bindText(1, table);
    st.step();
    return st.integer(0);
}

// The two-argument max() works within the row: an entry of 7 becomes 12 for an id of 12, and stays
// 7 for an id of 5.
void SqliteConnection::setLastId(std::string_view table, std::int64_t id)
{
    // The copied rows have made the table's entry already; it may only go up.
    SqliteStatement st(m_db, "UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1", false);
    st.bindText(1, table);
    st.bind(2, id);
    st.step();
}

} // namespace server

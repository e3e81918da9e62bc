// SPDX-License-Identifier: MIT
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "connection.h"
#include "schema.h"

namespace server {

/// A failure of the store itself (cannot open, disk full, corrupt file).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A statement the store keeps prepared between uses; one user at a time.
struct CachedStatement {
    std::unique_ptr<StatementBackend> stmt;
    bool inUse = false;
};

/// A prepared statement; parameters are bound by position from 1, columns read from 0.
class Statement {
public:
    explicit Statement(std::unique_ptr<StatementBackend> own);
    /// Uses a kept statement; it is reset and handed back when this one goes.
    explicit Statement(CachedStatement& cached);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bindNull(int index);

    /// Advances to the next row; false when there is none.
    bool step();
    /// Runs a statement that returns no rows.
    void run();
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::string blob(int column) const;
    bool isNull(int column) const;

private:
    std::unique_ptr<StatementBackend> m_own;
    StatementBackend* m_stmt = nullptr;
    CachedStatement* m_cached = nullptr;
};

/// The server's store (the SQLite file, or a PostgreSQL database), with the schema brought to the
/// current version on open. Not thread-safe by itself: the application serialises access.
class Database {
public:
    /// The schema version this build writes.
    static constexpr int schemaVersion = server::schemaVersion;

    /// The SQLite file. settle: how long after a write to the store's files beginWork() keeps
    /// asking the store (see StoreWatch).
    explicit Database(const std::filesystem::path& file, std::chrono::milliseconds settle = std::chrono::seconds(1));
    /// The store at location (see openConnection); "" is the SQLite file.
    Database(std::string_view location, const std::filesystem::path& file,
             std::chrono::milliseconds settle = std::chrono::seconds(1));
    explicit Database(std::unique_ptr<Connection> connection);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// A statement for sql, prepared once and kept for later calls with the same text.
    Statement prepare(std::string_view sql);
    void exec(std::string_view sql);
    int version();
    int changes();
    void begin() { m_connection->begin(); }
    void commit() { m_connection->commit(); }
    void rollback() { m_connection->rollback(); }
    bool isPostgres() const { return m_postgres; }
    Connection& connection() { return *m_connection; }

    /// Why the store at file cannot be read now (it is missing, damaged, or its disk fails), by a
    /// connection of its own that reads its first page from the disk; nothing when it can.
    static std::optional<std::string> unreadable(const std::filesystem::path& file);
    /// The same for the store at location ("" for the SQLite file).
    static std::optional<std::string> unreadable(std::string_view location, const std::filesystem::path& file);

    /// The copy of the store kept before its schema was brought up to date on open; empty when
    /// there was nothing to migrate.
    const std::filesystem::path& keptBeforeMigration() const { return m_keptBeforeMigration; }
    /// The schema version the store had before it was brought up to date on open; 0 when there
    /// was nothing to migrate.
    int migratedFrom() const { return m_migratedFrom; }

    /// Makes what other connections committed since the last call visible to remembered(): a
    /// server calls it at the start of each request. Until it is first called nothing is kept.
    /// Asks the store only when its files were written lately.
    void beginWork();

    /// Moves whenever the contents may have changed (as of the last beginWork() for other
    /// processes' commits).
    std::pair<std::int64_t, std::int64_t> contentStamp() { return {m_dataVersion, changeCount()}; }

    /// What load() returns for key, kept while the contents stay as they were: a row read on
    /// every request (an account, a site, the configuration) then costs no statement. A change
    /// by this connection loads it again at once, one by another process from the next
    /// beginWork(). The key names the kind of row too ("site:" + id); T is the same for a key.
    template <class T, class F>
    T remembered(const std::string& key, F&& load)
    {
        if (!m_working)
            return load();
        forgetIfChanged();
        if (const auto it = m_remembered.find(key); it != m_remembered.end())
            if (const T* kept = std::any_cast<T>(&it->second))
                return *kept;
        T value = load();
        remember(key, value);
        return value;
    }

    /// Keeps value for key as remembered() keeps what its load returns: for a row read in the
    /// same statement as another, as of now.
    template <class T>
    void remember(const std::string& key, const T& value)
    {
        if (!m_working)
            return;
        forgetIfChanged();
        if (m_remembered.size() >= maxRemembered)
            m_remembered.clear();
        m_remembered.insert_or_assign(key, value);
    }

    /// Runs work inside one transaction; rolls back when it throws.
    template <class F>
    auto transaction(F&& work)
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit();
            } else {
                auto result = work();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    void migrate();
    void forgetIfChanged()
    {
        const auto stamp = contentStamp();
        if (stamp != m_rememberedAt) {
            m_remembered.clear();
            m_rememberedAt = stamp;
        }
    }
    /// Rows this connection changed since it opened.
    std::int64_t changeCount();

    /// Enough for every statement the server runs; texts beyond it are prepared per call.
    static constexpr std::size_t maxCachedStatements = 128;

    std::unique_ptr<Connection> m_connection;
    bool m_postgres = false;
    std::unordered_map<std::string, std::unique_ptr<CachedStatement>> m_statements;
    static constexpr std::size_t maxRemembered = 1024;
    std::unordered_map<std::string, std::any> m_remembered;
    std::pair<std::int64_t, std::int64_t> m_rememberedAt{-1, -1};
    bool m_working = false;
    std::filesystem::path m_keptBeforeMigration;
    int m_migratedFrom = 0;
    std::int64_t m_dataVersion = -1; ///< the store's, as the last beginWork() saw it
};

} // namespace server

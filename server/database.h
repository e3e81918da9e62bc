// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

/// A failure of the store itself (cannot open, disk full, corrupt file).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A statement the store keeps prepared between uses; one user at a time.
struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
};

/// A prepared statement; parameters are bound by position from 1, columns read from 0.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    /// Uses a kept statement; it is reset and handed back when this one goes.
    Statement(sqlite3* db, CachedStatement& cached);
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
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    CachedStatement* m_cached = nullptr;
};

/// The server's SQLite store in WAL mode, with the schema brought to the current version on open.
/// Not thread-safe by itself: the application serialises access.
class Database {
public:
    /// The schema version this build writes.
    static constexpr int schemaVersion = 4;

    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// A statement for sql, prepared once and kept for later calls with the same text.
    Statement prepare(std::string_view sql);
    void exec(std::string_view sql);
    int version();
    std::int64_t lastInsertId();
    int changes();

    /// Runs work inside one transaction; rolls back when it throws.
    template <class F>
    auto transaction(F&& work)
    {
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                exec("COMMIT");
            } else {
                auto result = work();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }

private:
    void migrate();

    /// Enough for every statement the server runs; texts beyond it are prepared per call.
    static constexpr std::size_t maxCachedStatements = 128;

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, std::unique_ptr<CachedStatement>> m_statements;
};

} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include "connection.h"

#include <chrono>
#include <filesystem>
#include <memory>

struct sqlite3;

namespace server {

class StoreWatch;

/// The embedded store: one SQLite file in WAL mode.
class SqliteConnection : public Connection {
public:
    /// settle: how long after a write to the store's files dataVersion() keeps asking the file
    /// (see StoreWatch).
    SqliteConnection(const std::filesystem::path& file, std::chrono::milliseconds settle);
    ~SqliteConnection() override;

    std::unique_ptr<StatementBackend> prepare(std::string_view sql, bool keep) override;
    void exec(std::string_view sql) override;
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override { exec("ROLLBACK"); }
    int version() override;
    void setVersion(int version) override;
    void lockSchema() override {}
    std::string schemaText(std::string_view text) const override { return std::string(text); }
    int changes() override;
    std::int64_t changeCount() override;
    std::optional<std::int64_t> dataVersion(bool working) override;
    std::int64_t lastId(std::string_view table) override;
    void setLastId(std::string_view table, std::int64_t id) override;

    /// Starts watching the file; after the schema is in place, since the log exists from then on.
    void watch(const std::filesystem::path& file, std::chrono::milliseconds settle);
    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
    std::unique_ptr<StoreWatch> m_watch;
    std::int64_t m_dataVersion = -1;
};

} // namespace server

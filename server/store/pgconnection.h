// SPDX-License-Identifier: MIT
#pragma once

#include "connection.h"

#include <cstdint>
#include <string>

struct pg_conn;

namespace server {

/// A PostgreSQL database through libpq. Keys compare without regard to case through the
/// nondeterministic collation "nocase" it creates; the schema's INTEGER is BIGINT, BLOB is BYTEA.
class PostgresConnection : public Connection {
public:
    /// conninfo: a postgresql:// address or key=value pairs; what it leaves out comes from libpq's
    /// environment variables (PGHOST, PGPASSFILE, PGSERVICE...) and defaults.
    explicit PostgresConnection(std::string_view conninfo);
    ~PostgresConnection() override;

    std::unique_ptr<StatementBackend> prepare(std::string_view sql, bool keep) override;
    void exec(std::string_view sql) override;
    void begin() override { exec("BEGIN"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override;
    int version() override;
    void setVersion(int version) override;
    void lockSchema() override;
    std::string schemaText(std::string_view text) const override;
    int changes() override { return m_changes; }
    std::int64_t changeCount() override { return m_changeCount; }
    /// Other servers' commits cannot be seen coming: every call moves.
    std::optional<std::int64_t> dataVersion(bool) override { return ++m_asked; }
    std::int64_t lastId(std::string_view table) override;
    void setLastId(std::string_view table, std::int64_t id) override;

    pg_conn* raw() { return m_conn; }
    /// After a statement that changed rows.
    void changed(int rows)
    {
        m_changes = rows;
        m_changeCount += rows;
    }
    std::string nextName() { return "s" + std::to_string(++m_named); }
    /// Connects again when the server dropped the connection (a restart, a failover): the
    /// statement that met the loss failed, the next ones work. Statements prepared on the old
    /// connection are prepared again, seeing generation() move.
    void reconnectIfLost();
    int generation() const { return m_generation; }

private:
    void setUpSession();

    pg_conn* m_conn = nullptr;
    int m_changes = 0;
    std::int64_t m_changeCount = 0;
    std::int64_t m_asked = 0;
    int m_named = 0;
    int m_generation = 0;
};

/// The statement text with SQLite's ?N parameters as $N.
std::string postgresParameters(std::string_view sql);

} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server {

/// One statement of a backend; parameters by position from 1, columns from 0. Reset clears the
/// parameters too.
class StatementBackend {
public:
    virtual ~StatementBackend() = default;
    virtual void bind(int index, std::int64_t value) = 0;
    virtual void bindText(int index, std::string_view text) = 0;
    virtual void bindBlob(int index, std::string_view bytes) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    virtual void reset() = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual std::string blob(int column) const = 0;
    virtual bool isNull(int column) const = 0;
};

/// A connection to one store. The statements the stores write are in the dialect both backends
/// take (parameters as ?1, ?2..., upserts as ON CONFLICT, keys compared with COLLATE NOCASE);
/// the schema's texts pass through schemaText() first.
class Connection {
public:
    virtual ~Connection() = default;
    /// keep: the statement is used again and again (prepared once on the server).
    virtual std::unique_ptr<StatementBackend> prepare(std::string_view sql, bool keep) = 0;
    /// Runs statements without parameters or rows (several, separated by semicolons).
    virtual void exec(std::string_view sql) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    /// The schema version stored; 0 for a new store.
    virtual int version() = 0;
    virtual void setVersion(int version) = 0;
    /// Inside a transaction: holds off other connections' migrations until it ends.
    virtual void lockSchema() = 0;
    /// The schema's text in this backend's types.
    virtual std::string schemaText(std::string_view text) const = 0;
    /// Rows the last changing statement changed, and all this connection changed.
    virtual int changes() = 0;
    virtual std::int64_t changeCount() = 0;
    /// Moves when other connections may have committed since the last call; nothing when the
    /// store cannot tell. working: the last call answered.
    virtual std::optional<std::int64_t> dataVersion(bool working) = 0;
    /// The highest id the table's own ids have given (sites.id), which is never given again.
    virtual std::int64_t lastId(std::string_view table) = 0;
    virtual void setLastId(std::string_view table, std::int64_t id) = 0;
};

/// Opens the store at location: "" for the SQLite file sqliteFile, else a PostgreSQL connection
/// string (postgresql://..., key=value pairs, or libpq's environment variables and service file
/// for "postgresql:").
std::unique_ptr<Connection> openConnection(std::string_view location, const std::filesystem::path& sqliteFile,
                                           std::chrono::milliseconds settle);

bool isPostgresLocation(std::string_view location);

} // namespace server

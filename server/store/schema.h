// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string_view>

namespace server {

/// The schema version this build writes.
inline constexpr int schemaVersion = 7;

/// The step from schema version from to from + 1, in the dialect both backends take (SQLite's
/// types; the PostgreSQL backend maps them, see Connection::schemaText).
std::string_view migration(int from);

/// A table of the current schema, for copying a store: its columns, each with its kind
/// ('i' integer, 't' text, 'b' bytes), in the order of a copy that keeps every reference.
struct StoredTable {
    std::string_view name;
    std::string_view columns; ///< "user_id:t sysop:i ..."
};

std::span<const StoredTable> storedTables();

/// The settings the schema's steps store themselves; a store holding only these is empty.
std::span<const std::string_view> seededSettings();

} // namespace server

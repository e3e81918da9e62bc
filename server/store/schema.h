// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace server {

/// The schema version this build writes.
inline constexpr int schemaVersion = 4;

/// The step from schema version from to from + 1, in the dialect both backends take (SQLite's
/// types; the PostgreSQL backend maps them, see Connection::schemaText).
std::string_view migration(int from);

} // namespace server

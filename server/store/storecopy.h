// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct CopiedTable {
    std::string name;
    std::int64_t rows = 0;
};

/// Copies every table of from into to, in one transaction of to, and checks that each table then
/// holds as many rows on both sides. Throws DatabaseError, with nothing written, when to holds
/// any row already or a count differs.
std::vector<CopiedTable> copyStore(Database& from, Database& to);

} // namespace server

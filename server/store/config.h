// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"

#include "protocol/webconfig.h"

namespace server {

/// The configuration a new data directory starts with: the module may start, every key blank
/// (everyone holds a blank key, nobody the blank "NOT" key), 10 MiB per site, a default site.
protocol::WebConfig defaultConfig();

/// The stored configuration record, or the default one when none has been stored yet.
protocol::WebConfig loadConfig(Database& db);
/// The configuration of a stored record (none: none stored), as loadConfig answers it; for a
/// statement of another store that reads the record along.
protocol::WebConfig configFromRecord(const std::optional<std::string>& record);
void storeConfig(Database& db, const protocol::WebConfig& config);

} // namespace server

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
void storeConfig(Database& db, const protocol::WebConfig& config);

} // namespace server

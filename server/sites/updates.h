// SPDX-License-Identifier: MIT
#pragma once

#include "server/store/database.h"

#include <ctime>
#include <string_view>

namespace server {

/// Sets the site's date of last update to the day of now.
void markSiteUpdated(Database& db, std::string_view userId, std::time_t now);

} // namespace server

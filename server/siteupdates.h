// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace server {

/// Sets the site's date of last update to the day of now.
void markSiteUpdated(Database& db, std::string_view userId, std::time_t now);

/// Bytes held by the regular files below root; symlinks are not followed and count nothing.
std::int64_t bytesBelow(const std::filesystem::path& root);

} // namespace server

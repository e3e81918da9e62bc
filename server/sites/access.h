// SPDX-License-Identifier: MIT
#pragma once

#include "server/store/caller.h"
#include "server/store/paths.h"
#include "server/store/settings.h"
#include "server/store/sites.h"

#include "protocol/usersite.h"
#include "protocol/webconfig.h"

#include <cstdint>
#include <ctime>
#include <optional>

namespace server {

/// Whether an account may use the module: it holds the webmaster key and not a non-blank "NOT" key.
/// The "NOT" key is looked up in the keys the account really holds, so it also shuts out a sysop who
/// was given it; his manager requests do not depend on it.
bool mayUseSites(const Caller& account, const protocol::WebConfig& config);

/// The space limit a new site of the account starts with: the default space, or the largest grant
/// of an extra space key the account holds when that is more; 0 (unlimited) wins.
std::int64_t newSiteSpaceLimit(const Caller& account, const protocol::WebConfig& config);

/// Whether the account may create subdirectories: by the key or by the site's own flag.
bool mayCreateSubdirs(const Caller& account, const protocol::WebConfig& config, const std::optional<SiteRow>& row);

/// The account's site record as the clients read it, from its stored row (if any), the
/// configuration, the settings of protected files and the files on disk.
protocol::UserSite userSiteRecord(const Caller& account, const std::optional<SiteRow>& row,
                                  const protocol::WebConfig& config, const ProtectedFiles& protectedFiles,
                                  const Paths& paths, std::time_t now);
/// Whether the site may keep password-protected files: the server allows them and the site's
/// own flag does not forbid them.
bool passwordsAllowed(const SiteRow& row, const ProtectedFiles& protectedFiles);

/// Today as a packed DOS date.
std::uint16_t dosToday(std::time_t now);

} // namespace server

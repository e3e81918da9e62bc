// SPDX-License-Identifier: MIT
#pragma once

#include "context.h"

#include "protocol/usersite.h"

#include <optional>
#include <string>
#include <string_view>

/// Any user's site as the sysop keeps it: the User Editor's requests and the administration
/// command's site subcommands go through these. The caller's rights are checked by the callers.
namespace server::sysopsites {

/// The user's site record (a new one, not yet stored, for a user without a site); nothing for an
/// unknown user.
std::optional<protocol::UserSite> read(RequestContext& ctx, std::string_view userId);

/// Stores the record of the user it names: creates, changes or moves the site (with its files).
/// "" when stored, else why not; a refused record changes nothing.
std::string write(RequestContext& ctx, const protocol::UserSite& sent);

/// Deletes a user's site, its protected-file list and its files; false when the user has none.
bool remove(RequestContext& ctx, std::string_view userId);

} // namespace server::sysopsites

// SPDX-License-Identifier: MIT
#pragma once

#include "usage.h"
#include "server/store/paths.h"

#include <string_view>

namespace server {

/// The folder of every domain that holds the mail icon; no site may take its name.
inline constexpr std::string_view templateDir = "TEMPLATE";

/// Puts the mail icon of template pages at web/<domain>/TEMPLATE/EMAIL.GIF unless it is there;
/// false when the domain is not a plain name or the file cannot be written. A new icon is
/// counted by a site at the domain's root, so usage (when given) walks that site again.
bool installTemplateIcon(const Paths& paths, std::string_view domain, SiteUsage* usage = nullptr);

} // namespace server

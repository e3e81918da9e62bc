// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

/// Names that become path components of a site: its directory and its domain.
namespace server::sitenames {

/// A host name or IP number of at most 30 characters that is safe as one directory name:
/// letters, digits, '-', '_' and '.', not beginning with a dot, no "..".
bool validDomain(std::string_view domain);
/// The directory a user gets when users may not choose: the first 8 characters of the User-ID
/// that a DOS directory name may hold, in upper case.
std::string presetDir(std::string_view userId);
/// The site's host name as the client shows it: domain "/" directory, or the domain alone.
std::string hostName(std::string_view domain, std::string_view siteDir);

} // namespace server::sitenames

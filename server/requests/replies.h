// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

/// Texts the server answers writes with; "" is the failure form.
namespace server::reply {

inline constexpr std::string_view Ok = "OK";
inline constexpr std::string_view NewCreated = "NEW CREATED";
inline constexpr std::string_view BadDirName = "BAD DIR NAME";
inline constexpr std::string_view ShortDir = "SHORT DIR";
inline constexpr std::string_view DirInUse = "DIR IN USE";
/// A user without the right to create a site; the site client shows it as an unknown error.
inline constexpr std::string_view NoCreateRight = "NO RIGHT TO CREATE A SITE";
/// The configured default site cannot hold sites (blank or not a host name).
inline constexpr std::string_view NoDefaultSite = "NO DEFAULT SITE";
/// A name that is not a plain 8.3 name in a list of protected files.
inline constexpr std::string_view BadName = "BAD NAME";
/// The directory could not be made on disk.
inline constexpr std::string_view DirNotMade = "CANNOT MAKE DIR";

} // namespace server::reply

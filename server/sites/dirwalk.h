// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

/// Descriptor-based steps below a directory that is held open: nothing here follows a link or
/// takes a path that leaves the directory it starts from.
namespace server::dirwalk {

/// Opens the directory name directly in dirFd (O_PATH, the last name not followed); -1 on failure.
int openDir(int dirFd, const std::string& name);
/// Opens the directory reached through names from dirFd in one call, when the kernel offers
/// openat2 and no name on the way is a link; -1 otherwise (the caller then walks name by name).
int openDirBeneath(int dirFd, const std::vector<std::string>& names);
/// Opens for reading the regular file reached through names from dirFd in one call, with its
/// status, when the kernel offers openat2 and no name on the way (the last one included) is a
/// link; -1 otherwise, and when it is no regular file.
int openFileBeneath(int dirFd, const std::vector<std::string>& names, struct stat& st);
/// The text of the link name in dirFd; nothing when it is no link.
std::optional<std::string> linkText(int dirFd, const std::string& name);
/// The entry of dirFd whose name matches without regard to ASCII case; the upper-case spelling
/// wins a tie.
std::optional<std::string> findEntry(int dirFd, const std::string& name);
/// Every name in dirFd but "." and "..".
std::vector<std::string> names(int dirFd);
/// Removes name in dirFd with everything below it; a link goes as a link. False when anything
/// stays.
bool removeTree(int dirFd, const std::string& name);

} // namespace server::dirwalk

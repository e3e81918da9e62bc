// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// The one place where remote site paths and local paths meet.
///
/// Remote paths are relative to the site root, begin with "\" and use "\" ("\SUB\PAGE.HTM"); local
/// paths are native ("/home/u/web/SUB/PAGE.HTM"). A name the server sends is never trusted as a path:
/// every component is checked before it reaches the local disk or a request.
namespace protocol {

inline constexpr char RemoteSeparator = '\\';

/// True for a name that may stand as one component on either side: not empty, not "." or "..", and
/// free of "\", "/", ":", NUL and the double quote (which would end the quoted local file of a download).
bool isSafeRemoteName(std::string_view name);

/// The local path of a remote path (with or without its leading "\") below a local folder, or
/// nothing when a component is unsafe. "\" alone is the folder itself.
std::optional<std::string> localPathFor(std::string_view localBase, std::string_view remoteRelative);

/// The remote path of a local path given relative to the folder that corresponds to `remoteFolder`
/// ("sub/page.htm" below "\WEB" is "\WEB\sub\page.htm"), or nothing when a component is unsafe.
std::optional<std::string> remotePathFor(std::string_view remoteFolder, std::string_view localRelative);

/// A name (or a path beginning with "\") below a remote folder, with exactly one "\" between them;
/// "" as the folder is the root.
std::string remoteJoin(std::string_view remoteFolder, std::string_view name);

/// The folder that holds a remote entry, ending in "\" as DIR and FIL take it: "\SUB\" for
/// "\SUB\PAGE.HTM", "\" for "\PAGE.HTM".
std::string remoteParent(std::string_view remotePath);

/// The last component of a remote path: the text after its last "\".
std::string remoteName(std::string_view remotePath);

/// The longest DIR request the site client sends: a folder whose request would be longer is not
/// listed, so neither are its entries.
inline constexpr std::size_t MaxDirRequest = 42;

/// True when a listing reaches into this folder ("\SUB" or "\SUB\"; "\" or "" is the root): the DIR
/// request with the folder's path and its final "\" is at most MaxDirRequest characters, so folder
/// paths of up to 22 characters. The site holds nothing a listing cannot show.
bool isListedFolder(std::string_view remoteFolder);

/// True when two site names are the same DOS name (letter case ignored).
bool sameRemoteName(std::string_view a, std::string_view b);

} // namespace protocol

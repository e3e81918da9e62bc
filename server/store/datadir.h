// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string_view>

namespace server {

/// The server's default data directory: $XDG_DATA_HOME/larkloom/server, or
/// ~/.local/share/larkloom/server when XDG_DATA_HOME is unset, empty or not absolute. Empty when
/// neither gives an absolute directory.
std::filesystem::path defaultDataDir(std::string_view xdgDataHome, std::string_view home);

/// The same from this process's environment (and the password database when HOME is unset).
std::filesystem::path defaultDataDir();

} // namespace server

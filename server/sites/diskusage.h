// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>

namespace server {

/// The bytes held by the regular files below a directory, at any depth; 0 when it does not exist.
/// Symbolic links are neither followed nor counted, so a link cannot bill or hide space elsewhere.
std::int64_t spaceInUse(const std::filesystem::path& root);

} // namespace server

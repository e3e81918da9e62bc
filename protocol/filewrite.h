// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <span>

namespace protocol {

/// The most file data handed to one write(). Larger writes make the kernel allocate large
/// page-cache folios on a slow path; pieces of this size measured as fast as cp.
inline constexpr std::size_t filePiece = std::size_t{256} << 10;

/// Writes all of bytes to fd in pieces of at most filePiece, going on after short writes and
/// interruptions; false when a write fails.
bool writeAll(int fd, std::span<const char> bytes);

/// The same with the write call given: it returns what write() would.
bool writeAllWith(std::span<const char> bytes, const std::function<ssize_t(const char*, std::size_t)>& write);

} // namespace protocol

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace server {

/// The iteration count of new password hashes.
inline constexpr int passwordIterations = 600000;

/// A salted slow hash of a password in the self-describing form
/// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (PBKDF2-HMAC-SHA256, a random 16-byte salt, a 32-byte hash,
/// both in lower-case hex).
std::string hashPassword(std::string_view password, int iterations = passwordIterations);

/// True when the password is the one the stored hash was made from. An empty, unknown or damaged
/// hash matches no password.
bool verifyPassword(std::string_view storedHash, std::string_view password);

} // namespace server

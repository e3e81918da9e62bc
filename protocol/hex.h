// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>

namespace protocol {

enum class HexCase { Lower, Upper };

/// Each byte as two hexadecimal digits, with separator between bytes when it is not '\0'
/// ("AB:CD" for a certificate's fingerprint, "abcd" for a digest kept as text).
std::string hexText(std::span<const unsigned char> bytes, HexCase letters, char separator = '\0');

} // namespace protocol

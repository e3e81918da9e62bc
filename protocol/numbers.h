// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace protocol {

/// The leading decimal number of a text (blanks before it skipped, none gives 0), rounded and
/// limited to -32767..32767.
std::int16_t toInteger(std::string_view text);
/// The same, limited to -2147483647..2147483647.
std::int32_t toLong(std::string_view text);
/// Decimal text with one leading blank before a number that is not negative.
std::string numberText(std::int64_t value);

} // namespace protocol

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace protocol {

inline constexpr char Tab = '\t';

/// Splits a TAB list into its fields; the text after the last TAB is the last field.
std::vector<std::string> splitTabs(std::string_view text);
/// Field n of a TAB list, counting from 0; empty beyond the last field.
std::string tabField(std::string_view text, std::size_t n);
/// Joins fields with a TAB between them and none after the last.
std::string joinTabs(const std::vector<std::string>& fields);

/// Every NUL becomes a blank, then surrounding blanks are removed.
std::string TrimNulls(std::string_view text);
/// Every NUL becomes a blank, then trailing blanks are removed.
std::string CleanReply(std::string_view text);

/// Text without trailing blanks.
std::string trimRight(std::string_view text);
/// Text without surrounding blanks.
std::string trim(std::string_view text);

} // namespace protocol

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace protocol {

/// ASCII upper case; other bytes stay as they are. Site names and keys are stored this way.
std::string toUpper(std::string_view text);
/// ASCII lower case; other bytes stay as they are.
std::string toLower(std::string_view text);
/// Equal without regard to ASCII letter case.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace protocol

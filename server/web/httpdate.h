// SPDX-License-Identifier: MIT
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace web {

/// A moment as HTTP writes it: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::time_t t);
/// An HTTP date in any of the three forms a client may send (IMF-fixdate, RFC 850, asctime).
std::optional<std::time_t> parseHttpDate(std::string_view text);

} // namespace web

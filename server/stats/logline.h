// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

/// One request of a web server's access log, Common or Combined Log Format:
/// host ident user [10/Oct/2026:13:55:36 -0700] "GET /JOHN/INDEX.HTM HTTP/1.1" 200 2326 ["referer" "agent"]
struct LogLine {
    std::string host;
    std::chrono::year_month_day day; ///< the date as the log writes it, in the web server's local time
    std::int64_t instant = 0;        ///< seconds since the epoch, the offset applied
    std::string method;              ///< empty when the request field is "-"
    std::string target;              ///< the request's path (and query), as sent
    int status = 0;
    std::int64_t bytes = 0; ///< "-" reads as 0

    /// Reads one log line; nothing when it is not in either format. Fields after the byte count are
    /// not examined, so Combined lines and formats that append more fields read the same.
    static std::optional<LogLine> parse(std::string_view line);
};

} // namespace server

// SPDX-License-Identifier: MIT
#include "httpdate.h"

#include <chrono>
#include <cstdint>

namespace web {

namespace {

constexpr const char* dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

std::string httpDate(std::time_t t)
{
    // The calendar is worked out here: gmtime_r takes the time zone lock of the process, and the
    // listener's threads ask for a date with every reply.
    using namespace std::chrono;
    const auto secs = static_cast<std::int64_t>(t);
    const std::int64_t dayNumber = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    const std::int64_t second = secs - dayNumber * 86400;
    const sys_days day{days{dayNumber}};
    const year_month_day ymd{day};
    const weekday wd{day};
    // Written by hand rather than with strftime, whose names follow the locale.
    std::string out = "Sun, 00 Jan 0000 00:00:00 GMT";
    const auto two = [&](std::size_t at, unsigned v) {
        out[at] = static_cast<char>('0' + v / 10 % 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    out.replace(0, 3, dayNames[wd.c_encoding() % 7]);
    two(5, static_cast<unsigned>(ymd.day()));
    out.replace(8, 3, monthNames[(static_cast<unsigned>(ymd.month()) + 11) % 12]);
    const int y = static_cast<int>(ymd.year());
    if (y < 0 || y > 9999)
        return "Thu, 01 Jan 1970 00:00:00 GMT";
    two(12, static_cast<unsigned>(y / 100));
    two(14, static_cast<unsigned>(y % 100));
    two(17, static_cast<unsigned>(second / 3600));
    two(20, static_cast<unsigned>(second / 60 % 60));
    two(23, static_cast<unsigned>(second % 60));
    return out;
}

std::optional<std::time_t> parseHttpDate(std::string_view text)
{
    const std::string s(text);
    // strptime's %a and %b take the English names in the C locale, which a server process keeps.
    for (const char* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        std::tm tm{};
        const char* end = strptime(s.c_str(), format, &tm);
        if (end && *end == '\0')
            return timegm(&tm);
    }
    return std::nullopt;
}

} // namespace web

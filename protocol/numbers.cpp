// SPDX-License-Identifier: MIT
#include "numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace protocol {

namespace {
// Copies only a sign, digits and one point, so strtod never sees an exponent or a word such as
// "inf": "1e5" gives 1 and "12abc" gives 12. A lone "-" or "." holds no digit and gives 0.
double leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string num;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        num += text[i++];
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        num += text[i++];
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        num += text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            num += text[i++];
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    return std::strtod(num.c_str(), nullptr);
}

double clampRound(std::string_view text, double limit)
{
    // Limiting must come before the callers' casts, because converting a double outside the
    // integer's range is undefined. The limits are symmetric, so "-32768" becomes -32767.
    const double v = std::clamp(leadingNumber(text), -limit, limit);
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
    return std::round(v);
}
} // namespace

std::int16_t toInteger(std::string_view text) { return static_cast<std::int16_t>(clampRound(text, 32767.0)); }

std::int32_t toLong(std::string_view text) { return static_cast<std::int32_t>(clampRound(text, 2147483647.0)); }

std::string numberText(std::int64_t value)
{
    // The blank takes the place of the minus sign: 5 gives " 5", -5 gives "-5".
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

} // namespace protocol

// SPDX-License-Identifier: MIT
#include "asciicase.h"

#include <algorithm>

namespace protocol {

namespace {
// Maps only the 26 ASCII letters by arithmetic, independent of the locale, so bytes of other
// encodings pass through unchanged.
constexpr char upperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lowerOf(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

std::string toUpper(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), upperOf);
    return s;
}

std::string toLower(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), lowerOf);
    return s;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // With both ends given, texts of different length compare unequal, and neither is read past
    // its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return upperOf(x) == upperOf(y); });
}

} // namespace protocol

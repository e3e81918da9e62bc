// SPDX-License-Identifier: MIT
#include "dosname.h"

#include "asciicase.h"

#include <algorithm>
#include <array>

namespace protocol::dosname {

namespace {

// Shared by the file and directory name checks, which differ only in how they treat a dot. The dot
// is not a legal character, so "A.B.C", split at its first dot, fails on the extension "B.C". A
// minimum of 1 refuses an empty part.
bool legalRun(std::string_view s, std::size_t min, std::size_t max)
{
    return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), legalChar);
}

} // namespace

bool legalChar(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
    return punctuation.find(c) != std::string_view::npos;
}

bool isDevice(std::string_view name)
{
    // Everything from the first dot on is dropped, so "con.txt" is compared as "CON".
    const std::string base = protocol::toUpper(name.substr(0, name.find('.')));
    static constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONFIG$"};
    if (std::find(fixed.begin(), fixed.end(), base) != fixed.end())
        return true;
    // The length test comes first, so base[3] exists; COM0 and COM10 are ordinary names.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

bool isFileName(std::string_view name)
{
    // A dot demands an extension: "PAGE." fails on its empty second part.
    const auto dot = name.find('.');
    if (dot == std::string_view::npos)
        return legalRun(name, 1, 8) && !isDevice(name);
    return legalRun(name.substr(0, dot), 1, 8) && legalRun(name.substr(dot + 1), 1, 3) && !isDevice(name);
}

bool isDirName(std::string_view name) { return legalRun(name, 1, 8) && !isDevice(name); }

} // namespace protocol::dosname

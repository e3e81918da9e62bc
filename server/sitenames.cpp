// SPDX-License-Identifier: MIT
#include "sitenames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace server::sitenames {

namespace {

// Checks and builds directory and domain names by length limits and ASCII character tests.
// validDirName and presetDir share the same character test, but only validDirName turns away empty
// names and device names, so a preset can still fail it.
bool dosNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u))
        return u < 0x80;
    constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
    return punctuation.find(c) != std::string_view::npos;
}

// The name must already be in upper case. COM1 to COM9 and LPT1 to LPT9 match; COM0 fails the
// digit range and COM10 the length.
bool deviceName(std::string_view upperName)
{
    constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONFIG$"};
    if (std::find(fixed.begin(), fixed.end(), upperName) != fixed.end())
        return true;
    return upperName.size() == 4 && (upperName.starts_with("COM") || upperName.starts_with("LPT")) && upperName[3] >= '1'
        && upperName[3] <= '9';
}

} // namespace

std::string upper(std::string_view s)
{
    std::string u(s);
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return u;
}

std::string lower(std::string_view s)
{
    std::string l(s);
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return l;
}

bool validDirName(std::string_view name)
{
    if (name.empty() || name.size() > 8 || !std::all_of(name.begin(), name.end(), dosNameChar))
        return false;
    return !deviceName(upper(name));
}

bool validDomain(std::string_view domain)
{
    if (domain.empty() || domain.size() > 30 || domain.front() == '.' || domain.find("..") != std::string_view::npos)
        return false;
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x80 && std::isalnum(u)) || c == '-' || c == '_' || c == '.';
    });
}

// Characters that do not fit are skipped and do not count towards the eight: "my.long name" gives
// MYLONGNA. The result is empty when no character fits, and "con" gives CON, which validDirName
// refuses.
std::string presetDir(std::string_view userId)
{
    std::string dir;
    for (char c : userId) {
        if (dir.size() == 8)
            break;
        if (dosNameChar(c))
            dir += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return dir;
}

std::string hostName(std::string_view domain, std::string_view siteDir)
{
    std::string h(domain);
    if (!siteDir.empty())
        h.append("/").append(siteDir);
    return h;
}

} // namespace server::sitenames

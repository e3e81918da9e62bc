// SPDX-License-Identifier: MIT
#include "names.h"

#include "dosname.h"

#include "protocol/asciicase.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace server::sitenames {

bool validDomain(std::string_view domain)
{
    if (domain.empty() || domain.size() > 30 || domain.front() == '.' || domain.find("..") != std::string_view::npos)
        return false;
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        // The cast matters because isalnum is undefined for a negative char; the test below 0x80
        // keeps out letters a locale may add above ASCII.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x80 && std::isalnum(u)) || c == '-' || c == '_' || c == '.';
    });
}

std::string presetDir(std::string_view userId)
{
    std::string dir;
    // A character that is not legal is skipped without taking one of the eight places, so the
    // result can be shorter than eight, or empty when none is legal.
    for (char c : userId) {
        if (dir.size() == 8)
            break;
        if (dosname::legalChar(c))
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

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace protocol {

/// Pads a text with blanks to a width, or cuts it to the width: the form of table entry fields.
std::string fitWidth(std::string_view text, std::size_t width);

/// One multi-homing site: an IP number and its domain.
struct HostEntry {
    /// The longest written IP number (an IPv4-mapped IPv6 one), so that no number the server
    /// keeps is cut and sent back as another.
    static constexpr std::size_t ipWidth = 45;
    static constexpr std::size_t domainWidth = 32;

    std::string ipNumber; ///< blank-padded to `ipWidth`
    std::string domain;   ///< blank-padded to 32

    static HostEntry of(std::string_view ip, std::string_view domain)
    {
        return {fitWidth(ip, ipWidth), fitWidth(domain, domainWidth)};
    }
};

/// One user directory: its name, list key and the site it is located at.
struct UserDirEntry {
    static constexpr std::size_t dirWidth = 16;
    static constexpr std::size_t keyWidth = 16;
    static constexpr std::size_t siteWidth = 32;

    std::string dirName;
    std::string listKey;
    std::string site;

    static UserDirEntry of(std::string_view dir, std::string_view key, std::string_view site)
    {
        return {fitWidth(dir, dirWidth), fitWidth(key, keyWidth), fitWidth(site, siteWidth)};
    }
};

} // namespace protocol

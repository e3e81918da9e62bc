// SPDX-License-Identifier: MIT
#include "host.h"

#include "protocol/requests.h"

namespace host {

// Gives the host boundary its two shared helpers; a path without a separator comes back whole from
// fnpart.
std::string Host::fnpart(std::string_view path)
{
    const auto cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string Host::userId() { return sreadpkv(protocol::request::UserInfo); }

} // namespace host

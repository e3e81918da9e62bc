// SPDX-License-Identifier: MIT
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace server {

/// The account a request is served for, as the server knows it.
struct Caller {
    std::string userId; ///< as stored, upper case
    bool sysop = false;
    std::set<std::string, std::less<>> keys; ///< upper case

    /// A blank key is held by everyone; the sysop holds every key.
    bool holds(std::string_view key) const;
};

} // namespace server

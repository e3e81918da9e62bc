// SPDX-License-Identifier: MIT
#include "caller.h"

#include "protocol/asciicase.h"

namespace server {

// Folds the key to upper case and cuts outer spaces before the lookup, so " news " finds NEWS;
// inner spaces count.
bool Caller::holds(std::string_view key) const
{
    const std::string k = protocol::toUpper(key);
    const auto first = k.find_first_not_of(' ');
    if (first == std::string::npos)
        return true;
    if (sysop)
        return true;
    const auto last = k.find_last_not_of(' ');
    return keys.contains(std::string_view(k).substr(first, last - first + 1));
}

} // namespace server

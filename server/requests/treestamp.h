// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <utility>

namespace server {

/// Moves with every commit to the store and after every request that moved or removed files or
/// folders: a path resolved after a stamp was taken still leads where it did, but for the entries
/// of its last folder, while the stamp stays equal (checked under the site's lock).
struct TreeStamp {
    std::pair<std::int64_t, std::int64_t> store;
    std::uint64_t requests = 0;
    bool operator==(const TreeStamp&) const = default;
};

} // namespace server

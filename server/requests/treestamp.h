// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <utility>

namespace server {

/// Taken under the application's lock, it moves with every change of the store and every request
/// that may move or remove files or folders: a path resolved under an equal stamp still leads
/// where it did, but for the entries of its last folder.
struct TreeStamp {
    std::pair<std::int64_t, std::int64_t> store;
    std::uint64_t requests = 0;
    bool operator==(const TreeStamp&) const = default;
};

} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/record.h"

namespace host {

/// A window's placement as the dialog kit keeps it in the host's per-user store: the normal
/// (not maximized) frame rectangle in screen pixels and whether the window was maximized.
struct PlacementRecord : protocol::Record<18> {
    static constexpr protocol::LongField Left{0};
    static constexpr protocol::LongField Top{4};
    static constexpr protocol::LongField Width{8};
    static constexpr protocol::LongField Height{12};
    static constexpr protocol::IntegerField Maximized{16}; ///< -1 maximized, 0 normal
};

} // namespace host

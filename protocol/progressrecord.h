// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

namespace protocol {

/// Transfer progress as the host reports it; only the first two fields are read.
struct ProgressRecord : Record<92> {
    static constexpr LongField Total{0};
    static constexpr LongField Done{4};
    static constexpr IntegerField Field8{8};
    static constexpr IntegerField Field10{10};
    static constexpr TextField Text{12, 80};
};
static_assert(sizeof(ProgressRecord) == 92 && ProgressRecord::size == 92, "a record is its bytes and nothing else");

} // namespace protocol

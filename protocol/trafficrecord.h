// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

namespace protocol {

/// Reply of WEB_STAT1: hit and byte totals by period, and the date of the first hit.
struct TrafficRecord : Record<58> {
    static constexpr LongField TotHits{0};
    static constexpr LongField HitsToday{4};
    static constexpr LongField HitsYesterday{8};
    static constexpr LongField HitsThisWeek{12};
    static constexpr LongField HitsThisMonth{16};
    static constexpr LongField HitsLastMonth{20};
    static constexpr LongField HitsThisYear{24};
    static constexpr LongField TotBytes{28};
    static constexpr LongField BytesToday{32};
    static constexpr LongField BytesYesterday{36};
    static constexpr LongField BytesThisWeek{40};
    static constexpr LongField BytesThisMonth{44};
    static constexpr LongField BytesLastMonth{48};
    static constexpr LongField BytesThisYear{52};
    static constexpr IntegerField FirstHitDate{56};
};
static_assert(sizeof(TrafficRecord) == 58 && TrafficRecord::size == 58, "a record is its bytes and nothing else");

} // namespace protocol

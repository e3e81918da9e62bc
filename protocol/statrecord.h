// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

namespace protocol {

/// Statistics of one scope for this year: hits, bytes and credits per month and day.
struct StatRecord : Record<4543> {
    static constexpr IntegerField Privileged{0};
    static constexpr TextField Field2{2, 44};
    static constexpr TextField Field46{46, 13};
    static constexpr IntegerField Field59{59};
    static constexpr LongField Field61{61};
    static constexpr IntegerField Field65{65};
    static constexpr LongField Field67{67};
    static constexpr LongField Field71{71};
    static constexpr LongField Field75{75};

    enum class Series { Hits, Bytes, Credits };

    /// Value of no day: not yet come, or not a date.
    static constexpr std::int32_t noValue = -1;

    static constexpr std::size_t base(Series s)
    {
        switch (s) {
        case Series::Hits: return 79;
        case Series::Bytes: return 1567;
        case Series::Credits: return 3055;
        }
        return 79;
    }
    /// The offset of value (month, day), month 1 to 12 and day 1 to 31: the twelve months of day 1 come first.
    static constexpr std::size_t valueOffset(Series s, int month, int day)
    {
        return base(s) + 4 * static_cast<std::size_t>(12 * (day - 1) + (month - 1));
    }

    std::int32_t value(Series s, int month, int day) const { return get(LongField{valueOffset(s, month, day)}); }
    void setValue(Series s, int month, int day, std::int32_t v) { set(LongField{valueOffset(s, month, day)}, v); }
};
static_assert(StatRecord::Field75.offset + 4 == StatRecord::base(StatRecord::Series::Hits));
static_assert(StatRecord::valueOffset(StatRecord::Series::Credits, 12, 31) + 4 == StatRecord::size);
static_assert(sizeof(StatRecord) == 4543 && StatRecord::size == 4543, "a record is its bytes and nothing else");

/// The statistics viewer's per-user settings, kept by the host under "saul:LOCALCNF".
struct ChartSettings : Record<32> {
    static constexpr IntegerField HitChartType{0};
    static constexpr IntegerField ByteChartType{2};
    static constexpr IntegerField CreditChartType{4};
    static constexpr std::size_t monthFlagsOffset = 6;
    static constexpr std::size_t monthFlagCount = 13; ///< index 12 is never used

    /// Month flag i, 0 = January to 11 = December.
    std::int16_t monthFlag(std::size_t i) const { return get(IntegerField{monthFlagsOffset + 2 * i}); }
    void setMonthFlag(std::size_t i, std::int16_t v) { set(IntegerField{monthFlagsOffset + 2 * i}, v); }
};
static_assert(ChartSettings::monthFlagsOffset + 2 * ChartSettings::monthFlagCount == ChartSettings::size);
static_assert(sizeof(ChartSettings) == 32 && ChartSettings::size == 32, "a record is its bytes and nothing else");

} // namespace protocol

// SPDX-License-Identifier: MIT
#include "dosdatetime.h"

namespace protocol {

// Converts between calendar values and 16-bit DOS date and time words. Packing masks each field
// without checking it, so callers must pass values in range; 2024-05-01 becomes 44 << 9 | 5 << 5 |
// 1 = 0x58A1.
std::uint16_t packDate(const DosDate& d)
{
    return static_cast<std::uint16_t>(((d.year - 1980) & 0x7F) << 9 | (d.month & 0x0F) << 5 | (d.day & 0x1F));
}

DosDate unpackDate(std::uint16_t w) { return {1980 + (w >> 9), (w >> 5) & 0x0F, w & 0x1F}; }

std::uint16_t packTime(const DosTime& t)
{
    // Seconds are kept in steps of two: 59 is stored as 29 and reads back as 58.
    return static_cast<std::uint16_t>((t.hour & 0x1F) << 11 | (t.minute & 0x3F) << 5 | ((t.second / 2) & 0x1F));
}

DosTime unpackTime(std::uint16_t w) { return {w >> 11, (w >> 5) & 0x3F, 2 * (w & 0x1F)}; }

bool isValidDate(std::uint16_t word)
{
    const DosDate d = unpackDate(word);
    // The month is checked before it indexes the table; a date word of 0 fails here.
    if (d.month < 1 || d.month > 12 || d.day < 1)
        return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.day <= days[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
}

namespace {

// localtime_r takes a process-wide lock, and a listing asks for every entry's time: the local
// time of a quarter of an hour is kept per thread. Every zone's offset is whole quarters now and
// changes only at one's start; a quarter whose end has another offset, or a start off the
// quarter (old local mean times), is asked each time.
void localTime(std::time_t t, std::tm& out)
{
    constexpr std::time_t quarter = 900;
    thread_local std::time_t keptStart = -1; // never a quarter's start
    thread_local std::tm kept{};
    const std::time_t start = t - ((t % quarter) + quarter) % quarter;
    if (start != keptStart) {
        keptStart = -1;
        const std::time_t end = start + quarter - 1;
        std::tm first{};
        std::tm last{};
        if (!localtime_r(&start, &first) || !localtime_r(&end, &last) || first.tm_gmtoff != last.tm_gmtoff
            || first.tm_sec != 0 || first.tm_min % 15 != 0) {
            localtime_r(&t, &out);
            return;
        }
        keptStart = start;
        kept = first;
    }
    const int into = static_cast<int>(t - start);
    out = kept;
    out.tm_min += into / 60;
    out.tm_sec += into % 60;
}

} // namespace

DosStamp toDosStamp(std::time_t t)
{
    std::tm tm{};
    localTime(t, tm);
    if (tm.tm_year < 80)
        return {packDate({1980, 1, 1}), 0};
    // The year has seven bits; a later year would wrap round to the 1980s.
    if (tm.tm_year > 207)
        return {packDate({2107, 12, 31}), packTime({23, 59, 58})};
    return {packDate({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}), packTime({tm.tm_hour, tm.tm_min, tm.tm_sec})};
}

std::time_t fromDosStamp(const DosStamp& s)
{
    if (!isValidDate(s.date))
        return -1;
    const DosDate d = unpackDate(s.date);
    const DosTime t = unpackTime(s.time);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Lets mktime work out whether daylight saving time applies to this local time.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace protocol

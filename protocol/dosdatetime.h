// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ctime>

namespace protocol {

/// A calendar date as the packed DOS date word holds it.
struct DosDate {
    int year = 1980;
    int month = 1;
    int day = 1;
    friend bool operator==(const DosDate&, const DosDate&) = default;
};

/// A time of day as the packed DOS time word holds it (seconds in steps of two).
struct DosTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DosTime&, const DosTime&) = default;
};

/// day bits 0-4, month bits 5-8, year - 1980 bits 9-15.
std::uint16_t packDate(const DosDate& d);
DosDate unpackDate(std::uint16_t word);
/// seconds / 2 bits 0-4, minutes bits 5-10, hours bits 11-15.
std::uint16_t packTime(const DosTime& t);
DosTime unpackTime(std::uint16_t word);

/// True when the word names a real calendar date.
bool isValidDate(std::uint16_t word);

/// A moment in local time as the two packed words; times before 1980 give 1 January 1980 0:00:00,
/// times after 2107 the last moment the words can hold.
struct DosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    friend bool operator==(const DosStamp&, const DosStamp&) = default;
};
DosStamp toDosStamp(std::time_t t);
/// The local-time moment of two packed words, or -1 when they name no valid date.
std::time_t fromDosStamp(const DosStamp& s);

} // namespace protocol

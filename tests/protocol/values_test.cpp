// SPDX-License-Identifier: MIT
#include "protocol/dosdatetime.h"
#include "protocol/hex.h"
#include "protocol/numbers.h"
#include "protocol/tableentries.h"
#include "protocol/tablist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <string>
#include <vector>

using namespace protocol;

namespace {
std::time_t localMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so June 2021 is stored as 121 and 5.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether summer time applies. Zero would claim standard
    // time and shift summer moments by an hour in zones that have it.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
} // namespace

TEST(DosDateTime, WordsUnpackAndPackBothWays)
{
    // The year since 1980 is in the top 7 bits, the month in the next 4 and the day in the low 5.
    // 0x285D splits into 20, 2 and 29, which is 29 February 2000; 0xFF9F splits into 127, 12 and
    // 31, the last date a word can hold.
    const std::pair<std::uint16_t, DosDate> dates[] = {
        {0x2221, {1997, 1, 1}}, {0x2C21, {2002, 1, 1}}, {0x0021, {1980, 1, 1}}, {0xFF9F, {2107, 12, 31}},
        {0x285D, {2000, 2, 29}},
    };
    for (const auto& [word, date] : dates) {
        EXPECT_EQ(unpackDate(word), date) << std::hex << word;
        EXPECT_EQ(packDate(date), word) << std::hex << word;
        EXPECT_TRUE(isValidDate(word)) << std::hex << word;
    }
    // Hours take 5 bits, minutes 6 and half seconds 5. 0xBF7D splits into 23, 59 and 29, and 29
    // doubled is second 58.
    const std::pair<std::uint16_t, DosTime> times[] = {
        {0x6000, {12, 0, 0}}, {0x0000, {0, 0, 0}}, {0xBF7D, {23, 59, 58}}, {0x0001, {0, 0, 2}},
    };
    for (const auto& [word, time] : times) {
        EXPECT_EQ(unpackTime(word), time) << std::hex << word;
        EXPECT_EQ(packTime(time), word) << std::hex << word;
    }
    EXPECT_EQ(packTime({10, 20, 31}), packTime({10, 20, 30})) << "odd seconds fall to the even second below";
}

TEST(DosDateTime, OnlyRealCalendarDatesAreValid)
{
    // 0: month and day 0; 0x2A5D: 29 February 2001; 0x23A1: month 13; 0x2240: day 0.
    for (const std::uint16_t word : std::initializer_list<std::uint16_t>{0x0000, 0x2A5D, 0x23A1, 0x2240}) {
        EXPECT_FALSE(isValidDate(word)) << std::hex << word;
        // An impossible date must give -1. Passed on to mktime, 29 February 2001 would quietly
        // become 1 March.
        EXPECT_EQ(fromDosStamp({word, 0}), -1) << std::hex << word;
    }
}

TEST(DosDateTime, AStampRoundTripsToTwoSeconds)
{
    // The second is even on purpose: 13:45:30 survives packing exactly, while one second later
    // must land on the same stamp and so come back as 13:45:30.
    const std::time_t even = localMoment(2021, 6, 15, 13, 45, 30);
    const DosStamp s = toDosStamp(even);
    EXPECT_EQ(unpackDate(s.date), (DosDate{2021, 6, 15}));
    EXPECT_EQ(unpackTime(s.time), (DosTime{13, 45, 30}));
    EXPECT_EQ(fromDosStamp(s), even);
    EXPECT_EQ(toDosStamp(even + 1), s);
    EXPECT_EQ(fromDosStamp(toDosStamp(even + 1)), even);
}

TEST(DosDateTime, EverySecondAroundAClockChangeGetsItsOwnLocalTime)
{
    struct Case {
        const char* zone;
        std::time_t change; // a clock change there, in UTC
    };
    const Case cases[] = {
        {"Europe/Berlin", 1616893200},       // 28 March 2021, one hour on
        {"Europe/Berlin", 1635642000},       // 31 October 2021, one hour back
        {"Australia/Lord_Howe", 1633188600}, // 3 October 2021, half an hour on
        {"Asia/Kathmandu", 504901800},       // 1 January 1986, +5:30 to +5:45
        {"America/St_Johns", 1615699800},    // 14 March 2021, at -3:30
    };
    const std::string before = std::getenv("TZ") ? std::getenv("TZ") : "";
    const bool hadZone = std::getenv("TZ") != nullptr;
    for (const Case& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        // A thread of its own: nothing kept from another zone.
        std::thread([&] {
            for (std::time_t t = c.change - 3 * 3600; t < c.change + 3 * 3600; t += 7) {
                std::tm tm{};
                localtime_r(&t, &tm);
                const DosStamp expected{packDate({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}),
                                        packTime({tm.tm_hour, tm.tm_min, tm.tm_sec})};
                ASSERT_EQ(toDosStamp(t), expected) << c.zone << " at " << t;
            }
        }).join();
    }
    if (hadZone)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(DosDateTime, MomentsOutsideTheWordsRangeAreHeldAtItsEnds)
{
    // The time is held along with the date: 05:05:05 in 1975 becomes midnight on 1 January 1980,
    // and 08:00 in 2150 becomes 23:59:58 on 31 December 2107.
    EXPECT_EQ(toDosStamp(localMoment(1975, 5, 5, 5, 5, 5)), (DosStamp{0x0021, 0}));
    EXPECT_EQ(toDosStamp(localMoment(2150, 3, 1, 8, 0, 0)), (DosStamp{0xFF9F, 0xBF7D}));
}

TEST(Numbers, TextsReadAsTheirLeadingNumberWithinTheFieldsRange)
{
    struct Case {
        const char* text;
        std::int16_t integer;
        std::int32_t longValue;
    };
    // Text without a leading number counts as 0, and fractions are rounded, so "2.6" gives 3.
    // Values out of range stop at the limits. The lower limit for integers is -32767, so "-32768"
    // is raised by one; the long conversion keeps -32768 but holds "-3000000000" at -2147483647.
    const Case cases[] = {
        {"12abc", 12, 12},
        {"", 0, 0},
        {"abc", 0, 0},
        {"  7", 7, 7},
        {"-3x", -3, -3},
        {"+5", 5, 5},
        {"2.6", 3, 3},
        {"32767", 32767, 32767},
        {"40000", 32767, 40000},
        {"-40000", -32767, -40000},
        {"-32768", -32767, -32768},
        {"2147483647", 32767, 2147483647},
        {"3000000000", 32767, 2147483647},
        {"-3000000000", -32767, -2147483647},
        {"99999999999999999999999", 32767, 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toInteger(c.text), c.integer) << '"' << c.text << '"';
        EXPECT_EQ(toLong(c.text), c.longValue) << '"' << c.text << '"';
    }
}

TEST(Numbers, NumberTextPutsABlankWhereTheSignWouldBe)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {5, " 5"}, {-5, "-5"}, {0, " 0"}, {2147483647, " 2147483647"}, {-32767, "-32767"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(numberText(value), text) << value;
}

TEST(TabList, FieldsCountFromZeroAndAreEmptyBeyondTheLast)
{
    const std::string text = "10.0.0.1\twww.a.com\t10.0.0.2\twww.b.com";
    // The text has fields 0 to 3; the two extra empty strings make the loop ask for fields 4 and
    // 5, beyond the end.
    const std::vector<std::string> expected = {"10.0.0.1", "www.a.com", "10.0.0.2", "www.b.com", "", ""};
    for (std::size_t n = 0; n < expected.size(); ++n)
        EXPECT_EQ(tabField(text, n), expected[n]) << n;
    EXPECT_EQ(tabField("", 0), "");
    // An empty field and a missing one both read as "", so tabField alone cannot tell how many
    // fields there are.
    EXPECT_EQ(tabField("a\t", 1), "");
    EXPECT_EQ(tabField("\tb", 0), "");
    EXPECT_EQ(tabField("\tb", 1), "b");
}

TEST(TabList, SplitAndJoinAgree)
{
    EXPECT_EQ(splitTabs("B\tA\tC"), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(splitTabs("B\tA\tC\t"), (std::vector<std::string>{"B", "A", "C", ""}));
    // Empty text splits into one empty field, not into none. An empty list joined to "" therefore
    // comes back as a list with one element.
    EXPECT_EQ(splitTabs(""), (std::vector<std::string>{""}));
    const std::vector<std::string> lines = {"01/02/2024 10:00:00: Logon", "", "last line"};
    EXPECT_EQ(joinTabs(lines), "01/02/2024 10:00:00: Logon\t\tlast line") << "no TAB after the last field";
    EXPECT_EQ(splitTabs(joinTabs(lines)), lines);
    EXPECT_EQ(joinTabs({}), "");
}

TEST(TabList, NulsBecomeBlanksBeforeTheTextIsTrimmed)
{
    struct Case {
        std::string text;
        std::string trimmed;
        std::string cleaned;
    };
    // In the first row the seven bytes become "  A B  " once the NULs are blanks. TrimNulls then
    // cuts both ends, while CleanReply cuts only the right end and keeps the two leading blanks.
    // TABs are not trimmed, so an empty last field in a list survives.
    const Case cases[] = {
        {std::string(" \0A\0B \0", 7), "A B", "  A B"},
        {std::string("A\tB\t\0\0", 6), "A\tB\t", "A\tB\t"},
        {std::string("\0\0", 2), "", ""},
        {"", "", ""},
        {"  pad  ", "pad", "  pad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimNulls(c.text), c.trimmed);
        EXPECT_EQ(CleanReply(c.text), c.cleaned);
    }
}

TEST(TableEntries, FieldsArePaddedOrCutToTheirWidths)
{
    const auto host = HostEntry::of("10.0.0.1", std::string(40, 'd'));
    EXPECT_EQ(host.ipNumber, "10.0.0.1" + std::string(37, ' ')) << "wide enough for any IPv6 number";
    EXPECT_EQ(host.domain, std::string(32, 'd'));
    const auto dir = UserDirEntry::of("PAGES", "KEY", "www.a.com");
    EXPECT_EQ(dir.dirName.size(), 16u);
    EXPECT_EQ(dir.listKey, "KEY             ");
    EXPECT_EQ(dir.site, "www.a.com" + std::string(23, ' '));
}

TEST(HexText, TwoDigitsAByteInTheCaseAskedWithTheSeparatorBetween)
{
    // 0x00 and 0x0F show that the leading zero of a byte is kept. The separator goes between bytes
    // only, so four bytes give three colons, and empty input gives empty text.
    const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(protocol::hexText(bytes, protocol::HexCase::Upper, ':'), "00:0F:A5:FF");
    EXPECT_EQ(protocol::hexText(bytes, protocol::HexCase::Lower), "000fa5ff");
    EXPECT_EQ(protocol::hexText({}, protocol::HexCase::Upper, ':'), "");
}

// SPDX-License-Identifier: MIT
#include "tablist.h"

#include <algorithm>

namespace protocol {

// Takes TAB lists apart and joins them, and strips blanks, working on copies so that no result
// refers to its input. Splitting and joining mirror each other: two TABs give three fields, and an
// empty text splits into one empty field. The NUL-cleaning functions turn NULs into blanks before
// they trim, because the trimming knows only the blank character; a NUL between other characters
// therefore stays behind as a blank.
std::vector<std::string> splitTabs(std::string_view text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find(Tab, start);
        if (tab == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, tab - start));
        start = tab + 1;
    }
}

// Skips n TABs without building the fields before it. For "a", TAB, "b", field 1 is "b" and field
// 2 is empty, so a caller cannot tell a missing field from an empty one.
std::string tabField(std::string_view text, std::size_t n)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t tab = text.find(Tab, start);
        if (tab == std::string_view::npos)
            return {};
        start = tab + 1;
    }
    const std::size_t end = text.find(Tab, start);
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string joinTabs(const std::vector<std::string>& fields)
{
    std::string s;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            s += Tab;
        s += fields[i];
    }
    return s;
}

std::string trimRight(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return std::string(text.substr(0, end));
}

std::string trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ')
        ++begin;
    return trimRight(text.substr(begin));
}

namespace {
std::string nulsToBlanks(std::string_view text)
{
    std::string s(text);
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}
} // namespace

std::string TrimNulls(std::string_view text) { return trim(nulsToBlanks(text)); }
std::string CleanReply(std::string_view text) { return trimRight(nulsToBlanks(text)); }

} // namespace protocol

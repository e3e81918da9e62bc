// SPDX-License-Identifier: MIT
#include "tableentries.h"

namespace protocol {

// Cuts first and pads second, so the result has exactly `width` characters even when the text is
// empty.
std::string fitWidth(std::string_view text, std::size_t width)
{
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

} // namespace protocol

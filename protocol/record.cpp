// SPDX-License-Identifier: MIT
#include "record.h"

namespace protocol {

// Cuts at the NUL first and trims after, so blanks before a NUL go too: "AB", two blanks, NUL
// gives "AB". Leading blanks stay.
std::string readText(std::span<const std::uint8_t> bytes)
{
    std::size_t end = 0;
    while (end < bytes.size() && bytes[end] != 0)
        ++end;
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return std::string(reinterpret_cast<const char*>(bytes.data()), end);
}

void writeText(std::span<std::uint8_t> bytes, std::string_view text)
{
    // Longer text is cut silently, and text that fills the field gets no terminating NUL.
    const std::size_t n = std::min(bytes.size(), text.size());
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), n, bytes.begin());
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), std::uint8_t{' '});
}

} // namespace protocol

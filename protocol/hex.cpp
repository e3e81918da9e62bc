// SPDX-License-Identifier: MIT
#include "hex.h"

namespace protocol {

std::string hexText(std::span<const unsigned char> bytes, HexCase letters, char separator)
{
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // Three characters per byte covers two digits and a separator, so appending never has to grow
    // the buffer.
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && separator != '\0')
            text += separator;
        // The high half goes first: 0xAB gives "AB".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace protocol

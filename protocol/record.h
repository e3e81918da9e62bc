// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace protocol {

/// A 16-bit signed little-endian field at a fixed offset.
struct IntegerField {
    std::size_t offset;
};
/// A 32-bit signed little-endian field at a fixed offset.
struct LongField {
    std::size_t offset;
};
/// A single byte at a fixed offset.
struct ByteField {
    std::size_t offset;
};
/// A fixed-width text field: written blank-padded and cut, read up to the first NUL without trailing blanks.
struct TextField {
    std::size_t offset;
    std::size_t width;
};

/// Reads the text of a fixed-width field: up to the first NUL, trailing blanks removed.
std::string readText(std::span<const std::uint8_t> bytes);
/// Writes text into a fixed-width field, blank-padded and cut to the width.
void writeText(std::span<std::uint8_t> bytes, std::string_view text);

/// A packed record of a size fixed at compile time. Fields are named once, in the record's own type,
/// by the descriptors above; every byte that no accessor touches is kept as it was received.
template <std::size_t Size>
class Record {
public:
    static constexpr std::size_t size = Size;

    Record() { m_bytes.fill(0); }

    std::int16_t get(IntegerField f) const
    {
        check(f.offset, 2);
        return static_cast<std::int16_t>(m_bytes[f.offset] | (m_bytes[f.offset + 1] << 8));
    }
    void set(IntegerField f, std::int16_t v)
    {
        check(f.offset, 2);
        const auto u = static_cast<std::uint16_t>(v);
        m_bytes[f.offset] = static_cast<std::uint8_t>(u & 0xFF);
        m_bytes[f.offset + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    /// The unsigned view of an Integer field, for the packed DOS date and time words.
    std::uint16_t getWord(IntegerField f) const { return static_cast<std::uint16_t>(get(f)); }
    void setWord(IntegerField f, std::uint16_t v) { set(f, static_cast<std::int16_t>(v)); }

    std::int32_t get(LongField f) const
    {
        check(f.offset, 4);
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | m_bytes[f.offset + static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(u);
    }
    void set(LongField f, std::int32_t v)
    {
        check(f.offset, 4);
        auto u = static_cast<std::uint32_t>(v);
        for (std::size_t i = 0; i < 4; ++i, u >>= 8)
            m_bytes[f.offset + i] = static_cast<std::uint8_t>(u & 0xFF);
    }

    std::uint8_t get(ByteField f) const
    {
        check(f.offset, 1);
        return m_bytes[f.offset];
    }
    void set(ByteField f, std::uint8_t v)
    {
        check(f.offset, 1);
        m_bytes[f.offset] = v;
    }

    std::string get(TextField f) const
    {
        check(f.offset, f.width);
        return readText(std::span<const std::uint8_t>(m_bytes).subspan(f.offset, f.width));
    }
    void set(TextField f, std::string_view v)
    {
        check(f.offset, f.width);
        writeText(std::span<std::uint8_t>(m_bytes).subspan(f.offset, f.width), v);
    }

    /// Blank-fills a text field (an empty text in the record's own form).
    void clear(TextField f) { set(f, std::string_view{}); }

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::span<std::uint8_t> bytes() { return m_bytes; }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

    /// Copies a received reply into the record. Returns false, leaving the record as it was, when the
    /// reply does not have the record's exact length.
    bool assign(std::span<const std::uint8_t> reply)
    {
        if (reply.size() != Size)
            return false;
        std::copy(reply.begin(), reply.end(), m_bytes.begin());
        return true;
    }
    bool assign(std::string_view reply)
    {
        return assign(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
    }
    /// The record's bytes as a string, the form in which replies travel.
    std::string toString() const { return std::string(reinterpret_cast<const char*>(m_bytes.data()), Size); }

    friend bool operator==(const Record& a, const Record& b) { return a.m_bytes == b.m_bytes; }

private:
    static constexpr void check(std::size_t offset, std::size_t width)
    {
        // A field outside the record is a layout error in this code base, not a runtime condition.
        if (offset + width > Size)
            throw std::out_of_range("field outside record");
    }

    std::array<std::uint8_t, Size> m_bytes;
};

} // namespace protocol

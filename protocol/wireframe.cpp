// SPDX-License-Identifier: MIT
#include "wireframe.h"

#include <algorithm>

#include <charconv>

namespace protocol::wire {

namespace {

// Converts between frames or payload fields and their little-endian bytes, and between address
// texts and host and port. decodeFrame() judges the front of a byte span; FrameReader holds the
// stream around it. Its caller fills space(), reports the count to received() and calls next()
// until that says NeedMore, before it asks for space() again. Large payloads bypass the buffer, so
// m_body, when set, comes before anything buffered. PayloadReader must ask for fields in the order
// and widths PayloadWriter wrote them, since a payload carries no field names.
std::uint32_t readU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Lowest byte first, cut to width bytes: 0x1234 with width 2 becomes 34 12.
void appendLittle(std::string& out, std::uint64_t v, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The number must fill the whole text, so "80x", "+80" and "" fail; 65535 is the highest taken and
// 0 passes. On failure port keeps its value.
bool parsePort(std::string_view text, std::uint16_t& port)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

namespace {

// Printable ASCII without blanks, brackets or slashes: what host names and addresses are made of.
bool plainHost(std::string_view host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != '[' && c != ']' && c != '/' && c != '\\';
    });
}

} // namespace

// host and port may already be written when this returns false, so a caller must not use them
// then. "[::1]:80" gives "::1" and 80; "[::1]" keeps the default port; "host:" fails for want of a
// number.
bool parseAddress(std::string_view text, std::string& host, std::uint16_t& port)
{
    port = defaultPort;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // Position 1 means "[]", an address with no host.
        if (close == std::string_view::npos || close == 1)
            return false;
        host = std::string(text.substr(1, close - 1));
        if (!plainHost(host))
            return false;
        const std::string_view rest = text.substr(close + 1);
        if (rest.empty())
            return true;
        return rest.front() == ':' && parsePort(rest.substr(1), port);
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        host = std::string(text);
        return plainHost(host);
    }
    if (text.find(':', colon + 1) != std::string_view::npos)
        return false; // a bare IPv6 address needs brackets
    host = std::string(text.substr(0, colon));
    return plainHost(host) && parsePort(text.substr(colon + 1), port);
}

std::string formatAddress(std::string_view host, std::uint16_t port)
{
    // Only an IPv6 address has a colon in it, and without brackets parseAddress() would refuse it:
    // "::1" and 5170 become "[::1]:5170".
    const bool v6 = host.find(':') != std::string_view::npos;
    return (v6 ? "[" : "") + std::string(host) + (v6 ? "]:" : ":") + std::to_string(port);
}

// Two closed ranges, 1 to 11 and 64 to 75. A type added after Ping or Pong is refused until the
// end of its range moves here.
bool knownType(std::uint8_t type)
{
    return (type >= static_cast<std::uint8_t>(Type::LogOn) && type <= static_cast<std::uint8_t>(Type::Ping))
        || (type >= static_cast<std::uint8_t>(Type::LogOnOk) && type <= static_cast<std::uint8_t>(Type::Pong));
}

Decoded decodeFrame(std::span<const std::uint8_t> bytes, Frame& frame, std::size_t& used, std::size_t maxPayloadSize)
{
    used = 0;
    if (bytes.size() < 4)
        return Decoded::NeedMore;
    // The length leaves out its own 4 bytes but counts type and tag: a 3-byte payload has length 8
    // and takes 12 bytes in all.
    const std::uint64_t length = readU32(bytes.data());
    // The length is checked before anything waits for the bytes it announces.
    if (length < headerSize - 4 || length - (headerSize - 4) > maxPayloadSize)
        return Decoded::Bad;
    // The type is judged as soon as its byte is in, so an unknown one ends the wait for its
    // payload.
    if (bytes.size() >= 5 && !knownType(bytes[4]))
        return Decoded::Bad;
    if (bytes.size() < 4 + length)
        return Decoded::NeedMore;
    frame.type = static_cast<Type>(bytes[4]);
    frame.tag = readU32(bytes.data() + 5);
    frame.payload.assign(reinterpret_cast<const char*>(bytes.data()) + headerSize,
                         static_cast<std::size_t>(length) - (headerSize - 4));
    used = static_cast<std::size_t>(4 + length);
    return Decoded::Good;
}

std::string encodeFrame(Type type, std::uint32_t tag, std::string_view payload)
{
    std::string out;
    out.reserve(headerSize + payload.size());
    appendLittle(out, headerSize - 4 + payload.size(), 4);
    out.push_back(static_cast<char>(type));
    appendLittle(out, tag, 4);
    out.append(payload);
    return out;
}

// The frame must already begin with headerSize bytes to overwrite. With 9 of them and a 100-byte
// payload the size is 109 and the length written 105.
void sealFrame(std::string& frame, Type type, std::uint32_t tag)
{
    std::string header;
    appendLittle(header, frame.size() - 4, 4);
    header.push_back(static_cast<char>(type));
    appendLittle(header, tag, 4);
    frame.replace(0, headerSize, header);
}

namespace {

// Below this a payload comes through the buffer: a small frame costs little to copy.
constexpr std::size_t directFrom = 32u << 10;
// What one TLS record holds, which is the most one read of the stream gives.
constexpr std::size_t bufferStep = 16u << 10;

} // namespace

// The layout changes only here, when no receive is under way; next() only takes from the front.
std::span<std::uint8_t> FrameReader::space()
{
    // Everything buffered has been taken, so both positions can return to the front. Swapping with
    // an empty string gives the memory of a grown buffer back, which clear() need not do.
    if (!m_body && m_start == m_end) {
        m_start = m_end = 0;
        if (m_buffer.size() > bufferStep)
            std::string().swap(m_buffer);
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(m_buffer.data());
    if (!m_body && m_direct && m_end - m_start >= headerSize) {
        // What is buffered is the start of a frame that next() found incomplete, its header
        // checked; a large one is received in place from here on.
        const std::size_t length = readU32(data + m_start) - (headerSize - 4);
        // A length too small for type and tag wraps to a huge number above and fails the m_max
        // test. A frame already whole stays in the buffer for next().
        if (length >= directFrom && length <= m_max && m_end - m_start < headerSize + length) {
            m_body.emplace();
            m_body->type = static_cast<Type>(data[m_start + 4]);
            m_body->tag = readU32(data + m_start + 5);
            m_body->payload.resize(length);
            // The frame is not whole, so all that follows its header is its own payload. That part
            // moves over, and emptying the buffer afterwards loses nothing.
            m_bodyFilled = m_end - m_start - headerSize;
            std::copy_n(m_buffer.data() + m_start + headerSize, m_bodyFilled, m_body->payload.data());
            m_start = m_end = 0;
        }
    }
    if (m_body) {
        auto* body = reinterpret_cast<std::uint8_t*>(m_body->payload.data());
        // The span ends with this payload, which keeps the next frame's bytes out of it.
        return {body + m_bodyFilled, m_body->payload.size() - m_bodyFilled};
    }
    if (m_end == m_buffer.size()) {
        // Room taken up by frames already handed out is won back first; the buffer doubles only if
        // it is still full, from 16 KiB to 32 KiB and so on.
        if (m_start > 0) {
            std::copy(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_end),
                      m_buffer.begin());
            m_end -= m_start;
            m_start = 0;
        }
        if (m_end == m_buffer.size())
            m_buffer.resize(std::max(2 * m_buffer.size(), bufferStep));
    }
    auto* buffer = reinterpret_cast<std::uint8_t*>(m_buffer.data());
    return {buffer + m_end, m_buffer.size() - m_end};
}

// n must not exceed the span space() last gave; it is added unchecked.
void FrameReader::received(std::size_t n)
{
    if (m_body)
        m_bodyFilled += n;
    else
        m_end += n;
}

std::size_t FrameReader::expected() const
{
    if (m_body)
        return std::max<std::size_t>(m_body->payload.size() - m_bodyFilled, 1);
    const std::size_t have = m_end - m_start;
    if (have < 4)
        return 1;
    const std::size_t length = readU32(reinterpret_cast<const std::uint8_t*>(m_buffer.data()) + m_start);
    // A length out of bounds is refused by next(); until then wait for nothing it announces.
    if (length < headerSize - 4 || length - (headerSize - 4) > m_max || have >= 4 + length)
        return 1;
    // With 9 bytes in of a frame whose length is 105, 4 + 105 - 9 = 100 are missing. The test
    // above keeps this from going below zero.
    return 4 + length - have;
}

Decoded FrameReader::next(Frame& frame)
{
    if (m_body) {
        if (m_bodyFilled < m_body->payload.size())
            return Decoded::NeedMore;
        // Moving hands over the payload without a copy; the reset sends space() back to the
        // buffer.
        frame = std::move(*m_body);
        m_body.reset();
        m_bodyFilled = 0;
        return Decoded::Good;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(m_buffer.data());
    std::size_t used = 0;
    const Decoded d = decodeFrame({data + m_start, m_end - m_start}, frame, used, m_max);
    // Only a good frame moves the start, so an incomplete one is decoded again from its first
    // byte.
    if (d == Decoded::Good)
        m_start += used;
    return d;
}

PayloadWriter& PayloadWriter::u8(std::uint8_t v)
{
    appendLittle(m_data, v, 1);
    return *this;
}

PayloadWriter& PayloadWriter::u16(std::uint16_t v)
{
    appendLittle(m_data, v, 2);
    return *this;
}

PayloadWriter& PayloadWriter::u32(std::uint32_t v)
{
    appendLittle(m_data, v, 4);
    return *this;
}

PayloadWriter& PayloadWriter::i64(std::int64_t v)
{
    appendLittle(m_data, static_cast<std::uint64_t>(v), 8);
    return *this;
}

PayloadWriter& PayloadWriter::bytes(std::string_view v)
{
    appendLittle(m_data, v.size(), 4);
    m_data.append(v);
    return *this;
}

// The first failure clears m_ok, and later reads fail even if enough bytes are left for them.
std::optional<std::uint64_t> PayloadReader::unsignedOf(std::size_t width)
{
    if (!m_ok || m_rest.size() < width) {
        m_ok = false;
        return std::nullopt;
    }
    std::uint64_t v = 0;
    // Without the step through unsigned char, a byte of 0x80 or more could be sign-extended and
    // set all the higher bits.
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_rest[i])) << (8 * i);
    m_rest.remove_prefix(width);
    return v;
}

std::optional<std::uint8_t> PayloadReader::u8()
{
    const auto v = unsignedOf(1);
    return v ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
}

std::optional<std::uint16_t> PayloadReader::u16()
{
    const auto v = unsignedOf(2);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
}

std::optional<std::uint32_t> PayloadReader::u32()
{
    const auto v = unsignedOf(4);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}

std::optional<std::int64_t> PayloadReader::i64()
{
    const auto v = unsignedOf(8);
    return v ? std::optional<std::int64_t>(static_cast<std::int64_t>(*v)) : std::nullopt;
}

// The view points into the payload the reader was given and lives no longer than it. A length
// beyond the remaining bytes fails the reader for good.
std::optional<std::string_view> PayloadReader::bytes()
{
    const auto size = u32();
    if (!size || m_rest.size() < *size) {
        m_ok = false;
        return std::nullopt;
    }
    const std::string_view v = m_rest.substr(0, *size);
    m_rest.remove_prefix(*size);
    return v;
}

} // namespace protocol::wire

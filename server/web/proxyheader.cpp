// SPDX-License-Identifier: MIT
#include "proxyheader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

namespace web {

namespace ip = boost::asio::ip;

namespace {

// Decides from the bytes read so far whether a connection opens with a PROXY header, in binary or
// text form. parseProxyHeader picks the form by its signature and leaves the rest to binary or
// text; the answer is good with the header's size, bad with a reason, or a size to read up to.
// Nothing is kept between calls, so the caller passes all bytes from the first one each time.
// ProxyPeers separately tells whether an address lies in one of the configured ranges.
constexpr std::array<std::uint8_t, 12> binarySignature{0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr std::string_view textSignature = "PROXY ";
// The longest text header the protocol allows, CRLF included.
constexpr std::size_t textLimit = 107;

ProxyHeader bad(std::string reason)
{
    ProxyHeader h;
    h.status = ProxyHeader::Status::Bad;
    h.reason = std::move(reason);
    return h;
}

// size is the total counted from the header's first byte, not the number still to come; the gate
// subtracts what it has.
ProxyHeader needMore(std::size_t size)
{
    ProxyHeader h;
    h.size = size;
    return h;
}

bool startsLike(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature)
{
    // Compares only as many bytes as both have, so a single 'P' already looks like the text form.
    // No bytes at all would match either signature, which is why parseProxyHeader handles that
    // case first.
    const std::size_t n = std::min(bytes.size(), signature.size());
    return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), signature.begin());
}

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

ProxyHeader binary(std::span<const std::uint8_t> b)
{
    if (b.size() < 16)
        return needMore(16);
    // The high half of each byte comes first: 0x21 is version 2 with command 1, and 0x11 is family
    // 1 with transport 1.
    const unsigned version = b[12] >> 4;
    const unsigned command = b[12] & 0x0F;
    const unsigned family = b[13] >> 4;
    const unsigned transport = b[13] & 0x0F;
    const std::size_t length = be16(&b[14]);
    if (version != 2)
        return bad("PROXY header of version " + std::to_string(version));
    if (command > 1)
        return bad("PROXY header with unknown command " + std::to_string(command));
    if (family > 3)
        return bad("PROXY header with unknown address family " + std::to_string(family));
    // Two addresses and two ports of 2 bytes: 2*4+4 = 12 for IPv4, 2*16+4 = 36 for IPv6. Family 3
    // has two paths of 108 bytes.
    const std::size_t addresses = family == 1 ? 12 : family == 2 ? 36 : family == 3 ? 216 : 0;
    if (length < addresses)
        return bad("PROXY header too short for its addresses");
    // The check above keeps this unsigned subtraction from wrapping. The limit is tested before
    // needMore, so the caller does not grow its buffer for an oversized header.
    if (length - addresses > proxyHeaderExtraLimit)
        return bad("PROXY header of " + std::to_string(length) + " bytes, more than the listener takes");
    const std::size_t total = 16 + length;
    if (b.size() < total)
        return needMore(total);
    // The TLVs after the addresses are not used, but must fit exactly.
    for (std::size_t at = 16 + addresses; at < total;) {
        // A TLV is a type byte, two length bytes and the value. With 10 bytes left, a length of 7
        // fits and 8 is refused. Testing for 3 bytes first keeps be16 inside the header.
        if (total - at < 3 || total - at - 3 < be16(&b[at + 1]))
            return bad("PROXY header with a malformed TLV");
        at += 3 + be16(&b[at + 1]);
    }
    ProxyHeader h;
    h.status = ProxyHeader::Status::Good;
    h.size = total;
    // source stays unset, so the gate goes on with the peer's own address.
    if (command == 0)
        return h; // LOCAL: the balancer's own connection, such as its health check
    if (family != 1 && family != 2)
        return bad("PROXY header without an IP address");
    if (transport != 1)
        return bad("PROXY header for a transport other than a stream");
    if (family == 1) {
        ip::address_v4::bytes_type a;
        std::copy_n(&b[16], 4, a.begin());
        h.source = ip::address_v4(a);
        h.sourcePort = be16(&b[24]);
    } else {
        ip::address_v6::bytes_type a;
        std::copy_n(&b[16], 16, a.begin());
        h.source = ip::address_v6(a);
        h.sourcePort = be16(&b[48]);
    }
    return h;
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    // Each single space separates, so a doubled or trailing space gives an empty word and the
    // count of six fails.
    while (at <= line.size()) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        out.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return out;
}

std::optional<std::uint16_t> port(std::string_view text)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "80x" stops early and is refused, as is "080" for its leading
    // zero, while "0" passes.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535
        || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

ProxyHeader text(std::span<const std::uint8_t> b)
{
    const std::string_view all(reinterpret_cast<const char*>(b.data()), std::min(b.size(), textLimit));
    const std::size_t cr = all.find("\r\n");
    // The length is unknown until CRLF arrives, so one more byte is asked for at a time; a larger
    // read could take bytes that follow the header.
    if (cr == std::string_view::npos)
        return b.size() >= textLimit ? bad("PROXY text header without its end") : needMore(b.size() + 1);
    ProxyHeader h;
    h.status = ProxyHeader::Status::Good;
    h.size = cr + 2;
    const auto w = words(all.substr(0, cr));
    if (w.size() >= 2 && w[1] == "UNKNOWN")
        return h;
    if (w.size() != 6 || (w[1] != "TCP4" && w[1] != "TCP6"))
        return bad("PROXY text header not of the form PROXY TCP4|TCP6 SOURCE DESTINATION SPORT DPORT");
    boost::system::error_code ec;
    const auto source = ip::make_address(std::string(w[2]), ec);
    boost::system::error_code ec2;
    const auto destination = ip::make_address(std::string(w[3]), ec2);
    const auto sport = port(w[4]);
    if (ec || ec2 || !sport || !port(w[5]) || source.is_v4() != (w[1] == "TCP4") || destination.is_v4() != source.is_v4())
        return bad("PROXY text header with a wrong address or port");
    h.source = source;
    h.sourcePort = *sport;
    return h;
}

} // namespace

ProxyHeader parseProxyHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return needMore(1);
    if (startsLike(bytes, binarySignature))
        return bytes.size() < binarySignature.size() ? needMore(binarySignature.size()) : binary(bytes);
    const auto textBytes = std::span(reinterpret_cast<const std::uint8_t*>(textSignature.data()), textSignature.size());
    if (startsLike(bytes, textBytes))
        return bytes.size() < textSignature.size() ? needMore(textSignature.size()) : text(bytes);
    return bad("no PROXY header");
}

ProxyPeers::ProxyPeers(const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        const std::size_t slash = entry.find('/');
        boost::system::error_code ec;
        const auto address = ip::make_address(entry.substr(0, slash), ec);
        const unsigned width = address.is_v4() ? 32 : 128;
        unsigned prefix = width;
        if (slash != std::string::npos) {
            const std::string_view p = std::string_view(entry).substr(slash + 1);
            const auto [end, pec] = std::from_chars(p.data(), p.data() + p.size(), prefix);
            // A failed from_chars leaves prefix at the full width, which would pass as a single
            // address; width + 1 makes the check below refuse it.
            if (p.empty() || pec != std::errc() || end != p.data() + p.size())
                prefix = width + 1;
        }
        if (ec || prefix > width)
            throw std::invalid_argument("'" + entry + "' is not an address or ADDRESS/PREFIX, such as 10.0.0.2 or 10.0.0.0/24");
        Range r;
        r.base = address.is_v4() ? ip::make_address_v6(ip::v4_mapped, address.to_v4()) : address.to_v6();
        r.prefix = address.is_v4() ? prefix + 96 : prefix;
        m_ranges.push_back(r);
    }
}

bool ProxyPeers::contains(const ip::address& peer) const
{
    const auto a = peer.is_v4() ? ip::make_address_v6(ip::v4_mapped, peer.to_v4()).to_bytes() : peer.to_v6().to_bytes();
    return std::any_of(m_ranges.begin(), m_ranges.end(), [&](const Range& r) {
        const auto base = r.base.to_bytes();
        unsigned bits = r.prefix;
        // Whole bytes first, then the rest: a prefix of 116 compares 14 bytes and then 4 bits with
        // mask 0xF0. A prefix of 0 compares nothing and matches every peer.
        for (std::size_t i = 0; bits > 0; ++i, bits = bits >= 8 ? bits - 8 : 0) {
            const std::uint8_t mask = bits >= 8 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - bits));
            if ((a[i] & mask) != (base[i] & mask))
                return false;
        }
        return true;
    });
}

} // namespace web

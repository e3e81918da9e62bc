// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace web {

/// What a load balancer put before a connection's own bytes: the PROXY protocol header, binary
/// (version 2) or text (version 1). A pure reading of the first bytes, shared by every listener
/// that sits behind a balancer.
struct ProxyHeader {
    enum class Status { Good, Bad, NeedMore };
    Status status = Status::NeedMore;
    /// Good: the header's length, where the connection's own bytes begin. NeedMore: how many
    /// bytes in all before anything more can be said.
    std::size_t size = 0;
    /// Good: the member's address and port; empty for a LOCAL (or UNKNOWN) header, the
    /// balancer's own check, whose connection address stands.
    std::optional<boost::asio::ip::address> source;
    std::uint16_t sourcePort = 0;
    /// Bad: why, for the log.
    std::string reason;
};

/// The most a header may carry past its addresses (TLVs); a longer one is refused.
inline constexpr std::size_t proxyHeaderExtraLimit = 1024;

ProxyHeader parseProxyHeader(std::span<const std::uint8_t> bytes);
inline ProxyHeader parseProxyHeader(std::string_view bytes)
{
    return parseProxyHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

/// The balancers a listener takes PROXY headers from: addresses and ADDRESS/PREFIX ranges.
class ProxyPeers {
public:
    /// Throws std::invalid_argument with a reason for the user when an entry is not an address
    /// or a range.
    explicit ProxyPeers(const std::vector<std::string>& entries = {});
    bool empty() const { return m_ranges.empty(); }
    bool contains(const boost::asio::ip::address& peer) const;

private:
    struct Range {
        boost::asio::ip::address_v6 base; ///< IPv4 held as mapped
        unsigned prefix = 128;
    };
    std::vector<Range> m_ranges;
};

} // namespace web

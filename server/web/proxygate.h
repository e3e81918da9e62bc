// SPDX-License-Identifier: MIT
#pragma once

#include "proxyheader.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace web {

/// A new connection's address once a balancer's PROXY header has been read. refusal empty: the
/// connection goes on with its first own byte next, from `address` (the member's, or the peer's
/// own for a peer that is no balancer and for a balancer's LOCAL check). Otherwise the socket has
/// been closed and refusal says why, with the peer's address, for the log.
using ProxyDone = std::function<void(boost::asio::ip::tcp::socket socket, boost::asio::ip::address address, std::string refusal)>;

/// Takes the PROXY header from a peer in `balancers`, which must send one within `timeout`;
/// from any other peer nothing is read, so its bytes, a header too, reach the listener's own
/// protocol, which refuses what it does not speak. done runs on the socket's executor, at once
/// for a peer that is no balancer.
void admitThroughBalancer(boost::asio::ip::tcp::socket socket, const ProxyPeers& balancers,
                          std::chrono::milliseconds timeout, ProxyDone done);

} // namespace web

// SPDX-License-Identifier: MIT
#pragma once

#include "responder.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>

#include <set>
#include <string>
#include <string_view>

namespace web {

/// A request head as the listener takes it from the parser, before it is routed.
struct RequestHead {
    Request request;
    std::string forwardedFor; ///< every X-Forwarded-For line, in order, as one list
    std::string requestLine;  ///< as the access log shows it
    std::string referer;
    std::string agent;
    bool keepAlive = true;
    /// A status that refuses the request before it is routed; 0 for none.
    int refusal = 0;
};

using RequestParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

/// Sets up a parser for one request as the listener reads it: headerLimit bytes of request line
/// and header fields, no body.
void prepareParser(RequestParser& parser, std::size_t headerLimit);

/// What the listener acts on in a parsed head. An HTTP/1.1 request without a Host field, or any
/// request with more than one, is refused with 400.
RequestHead readHead(const boost::beast::http::request<boost::beast::http::empty_body>& head, std::string localAddress);

/// The status that answers a request the parser refused; 0 when the connection just ended (the
/// visitor went away, or closed between requests).
int parseRefusal(const boost::beast::error_code& ec);

/// The request line of a head the parser refused, as far as it was read; "-" when not at all.
std::string refusedRequestLine(const boost::beast::http::request<boost::beast::http::empty_body>& head);

/// The visitor's address: the peer, or, when the peer is a trusted proxy, the right-most address
/// of forwardedFor that is not a trusted proxy (each proxy adds the address it was reached from;
/// what is further left the visitor may have written).
std::string visitorOf(const std::string& peer, std::string_view forwardedFor, const std::set<std::string>& trusted);

/// An address as the log shows it: IPv4 mapped into IPv6 as IPv4.
std::string addressText(const boost::asio::ip::address& address);

} // namespace web

// SPDX-License-Identifier: MIT
#include "requesthead.h"

namespace web {

namespace http = boost::beast::http;
namespace net = boost::asio;

void prepareParser(RequestParser& parser, std::size_t headerLimit)
{
    parser.header_limit(static_cast<std::uint32_t>(headerLimit));
}

namespace {

// Beast packs the version as major times ten plus minor, so 11 becomes "1.1".
std::string versionText(unsigned version) { return std::to_string(version / 10) + "." + std::to_string(version % 10); }

} // namespace

RequestHead readHead(const http::request<http::empty_body>& req, std::string localAddress)
{
    RequestHead h;
    Request& r = h.request;
    // method_string() also gives the text of a verb Beast doesn't know, so the log and the router
    // see what was sent.
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    r.host = std::string(req[http::field::host]);
    r.authorization = std::string(req[http::field::authorization]);
    r.ifNoneMatch = std::string(req[http::field::if_none_match]);
    r.ifModifiedSince = std::string(req[http::field::if_modified_since]);
    r.range = std::string(req[http::field::range]);
    r.ifRange = std::string(req[http::field::if_range]);
    r.localAddress = std::move(localAddress);
    h.keepAlive = req.keep_alive();
    h.requestLine = r.method + " " + r.target + " HTTP/" + versionText(req.version());
    h.referer = std::string(req[http::field::referer]);
    h.agent = std::string(req[http::field::user_agent]);
    // Several lines of the field are one list, in the order they came.
    const auto [first, last] = req.equal_range("X-Forwarded-For");
    for (auto f = first; f != last; ++f) {
        if (!h.forwardedFor.empty())
            h.forwardedFor += ", ";
        // Order matters here, since visitorOf reads the list from its right end: lines "a, b" and
        // "c" become "a, b, c".
        h.forwardedFor += f->value();
    }
    // Counted because an absent Host and an empty one both read as "" above. An HTTP/1.0 request
    // (version 10) may leave it out.
    const auto hosts = req.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && req.version() >= 11))
        h.refusal = 400;
    return h;
}

int parseRefusal(const boost::beast::error_code& ec)
{
    // bad_target only lends its category: an error from outside Beast's HTTP parser, such as a
    // socket error, gets no answer.
    if (ec.category() != http::make_error_code(http::error::bad_target).category() || ec == http::error::end_of_stream
        || ec == http::error::partial_message)
        return 0;
    if (ec == http::error::header_limit)
        return 431;
    if (ec == http::error::unexpected_body || ec == http::error::body_limit)
        return 413;
    return 400;
}

std::string refusedRequestLine(const http::request<http::empty_body>& head)
{
    if (head.target().empty())
        return "-";
    return std::string(head.method_string()) + " " + std::string(head.target()) + " HTTP/" + versionText(head.version());
}

std::string addressText(const net::ip::address& a)
{
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

std::string visitorOf(const std::string& peer, std::string_view forwardedFor, const std::set<std::string>& trusted)
{
    if (forwardedFor.empty() || !trusted.contains(peer))
        return peer;
    std::string_view list = forwardedFor;
    std::string found = peer;
    while (!list.empty()) {
        const auto comma = list.rfind(',');
        std::string_view item = comma == std::string_view::npos ? list : list.substr(comma + 1);
        // The list shrinks on each pass, and the item without a comma empties it, which ends the
        // loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        boost::system::error_code ec;
        const auto address = net::ip::make_address(std::string(item), ec);
        // An empty or unreadable item ends the walk with the last trusted address reached, or the
        // peer if there was none.
        if (ec)
            return found;
        found = addressText(address);
        if (!trusted.contains(found))
            return found;
    }
    // Every item was a trusted proxy, so the left-most one stands.
    return found;
}

} // namespace web

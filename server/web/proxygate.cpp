// SPDX-License-Identifier: MIT
#include "proxygate.h"

#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <vector>

namespace web {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Reads a balancer's PROXY header from a new connection, then hands the socket and the client's
// address on through done. read parses what has arrived, asks for the bytes still needed and
// repeats until the parser says good or bad. finish is the way out for both the read and the
// timer, and its flag lets done run once. The pending read keeps the Gate alive through a shared
// pointer, while the timer holds only a weak one.
struct Gate : std::enable_shared_from_this<Gate> {
    Gate(tcp::socket s, net::ip::address p, ProxyDone d)
        : socket(std::move(s))
        , peer(p)
        , timer(socket.get_executor())
        , done(std::move(d))
    {
    }

    void read()
    {
        const auto header = parseProxyHeader(bytes);
        if (header.status == ProxyHeader::Status::Bad)
            return finish({}, header.reason);
        if (header.status == ProxyHeader::Status::Good)
            return finish(header.source.value_or(peer), {});
        // Reads up to header.size and no further: later bytes belong to the client's own protocol,
        // and done passes on the socket without this buffer. A binary header is thus read to 1,
        // 12, 16 and then its full size.
        const std::size_t have = bytes.size();
        bytes.resize(header.size);
        net::async_read(socket, net::buffer(bytes.data() + have, header.size - have),
                        [self = shared_from_this(), have](const boost::system::error_code& ec, std::size_t n) {
                            // After a timeout the closed socket ends this read too, when the
                            // socket has already been handed to done.
                            if (self->finished)
                                return;
                            self->bytes.resize(have + n);
                            if (ec)
                                return self->finish({}, "closed before its PROXY header ended: " + ec.message());
                            self->read();
                        });
    }

    void finish(net::ip::address address, std::string refusal)
    {
        if (finished)
            return;
        finished = true;
        timer.cancel();
        if (!refusal.empty()) {
            boost::system::error_code ignored;
            socket.close(ignored);
            refusal = "balancer " + peer.to_string() + " refused: " + refusal;
        }
        done(std::move(socket), address, std::move(refusal));
    }

    tcp::socket socket;
    net::ip::address peer;
    net::steady_timer timer;
    ProxyDone done;
    std::vector<std::uint8_t> bytes;
    bool finished = false;
};

} // namespace

void admitThroughBalancer(tcp::socket socket, const ProxyPeers& balancers, std::chrono::milliseconds timeout, ProxyDone done)
{
    boost::system::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    const auto peer = ec ? net::ip::address() : endpoint.address();
    if (ec || !balancers.contains(peer)) {
        done(std::move(socket), peer, {});
        return;
    }
    auto gate = std::make_shared<Gate>(std::move(socket), peer, std::move(done));
    gate->timer.expires_after(timeout);
    gate->timer.async_wait([weak = std::weak_ptr<Gate>(gate)](const boost::system::error_code& e) {
        if (auto self = weak.lock(); self && !e)
            self->finish({}, "no PROXY header in time");
    });
    gate->read();
}

} // namespace web

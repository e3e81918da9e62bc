// SPDX-License-Identifier: MIT
#pragma once

#include "daemon.h"
#include "session.h"

#include "server/web/proxyheader.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>

#include <map>
#include <memory>
#include <mutex>

namespace server::daemon {

/// The programs' listener: accepts TLS connections and runs a Session for each.
class SessionListener : public Listener {
public:
    SessionListener(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, asio::ssl::context& tls,
                    SessionServices services);

    std::uint16_t port() const { return m_port; }
    void stop() override;
    /// The certificate for the sessions that start from now on; it must outlive them.
    void setTls(asio::ssl::context& tls);

private:
    void accept();
    void admit(asio::ip::tcp::socket socket, std::string address);

    asio::ip::tcp::acceptor m_acceptor;
    asio::ssl::context* m_tls;
    SessionServices m_services;
    std::uint16_t m_port = 0;
    asio::steady_timer m_retry;
    web::ProxyPeers m_balancers;
    // Written by stop() and read in handlers that may run on other threads.
    std::atomic<bool> m_stopped{false};
    // Guards m_sessions, which the accept handler and stop() both use.
    std::mutex m_mutex;
    // Weak, so the map keeps no session alive: a session lives through the handlers that hold it,
    // and its expired entry stays until the next accept or stop().
    std::map<Session*, std::weak_ptr<Session>> m_sessions;
};

} // namespace server::daemon

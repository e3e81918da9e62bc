// SPDX-License-Identifier: MIT
#include "sessionlistener.h"

#include "server/web/proxygate.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

namespace server::daemon {

// Turns incoming TCP connections into TLS sessions. The constructor binds and listens, then calls
// accept(), whose handler passes the socket through the balancer check and arms the next accept.
// An admitted socket becomes a Session in admit(), which records it as a weak pointer so that
// stop() can shut down those still alive. m_mutex guards the session map and the current TLS
// context, which setTls() may swap between two admissions.
SessionListener::SessionListener(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, asio::ssl::context& tls,
                                 SessionServices services)
    : m_acceptor(io)
    , m_tls(&tls)
    , m_services(services)
    , m_retry(io)
    , m_balancers(services.options.proxyFrom)
{
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    // Read back from the socket, so that an endpoint with port 0 reports the port the system
    // chose.
    m_port = m_acceptor.local_endpoint().port();
    accept();
}

void SessionListener::accept()
{
    m_acceptor.async_accept(asio::make_strand(m_services.io), [this](const boost::system::error_code& ec, asio::ip::tcp::socket socket) {
        if (m_stopped)
            return;
        if (ec) {
            // Closing the acceptor in stop() ends the pending accept this way, so there is nothing
            // to retry.
            if (ec == asio::error::operation_aborted)
                return;
            // Out of descriptors and the like: serve the sessions there are and try again soon.
            m_services.log("accept failed: " + ec.message());
            m_retry.expires_after(std::chrono::milliseconds(200));
            m_retry.async_wait([this](const boost::system::error_code& e) {
                if (!e && !m_stopped)
                    accept();
            });
            // The timer arms the next accept on this path; going on to the call below would start
            // a second accept chain.
            return;
        }
        web::admitThroughBalancer(std::move(socket), m_balancers, m_services.options.logOnTimeout,
                                  [this](asio::ip::tcp::socket s, asio::ip::address address, std::string refusal) {
                                      if (!refusal.empty())
                                          return m_services.log("session " + refusal);
                                      // Asked again because stop() may have run since the accept.
                                      if (!m_stopped)
                                          admit(std::move(s), address.to_string());
                                  });
        accept();
    });
}

void SessionListener::admit(asio::ip::tcp::socket socket, std::string address)
{
    asio::ssl::context* tls = nullptr;
    {
        std::lock_guard lock(m_mutex);
        tls = m_tls;
    }
    auto session = std::make_shared<Session>(std::move(socket), *tls, m_services, std::move(address));
    {
        std::lock_guard lock(m_mutex);
        // The weak pointers do not keep ended sessions alive, and their entries are swept out
        // here, so the map does not grow with every connection.
        std::erase_if(m_sessions, [](const auto& item) { return item.second.expired(); });
        m_sessions[session.get()] = session;
    }
    // The oldest that have not logged on give their places to the newest.
    for (const auto& crowdedOut : m_services.limits.admit(session, session->address()))
        crowdedOut->crowdOut();
    session->start();
}

void SessionListener::setTls(asio::ssl::context& tls)
{
    // A session takes the context it starts with; the daemon keeps the older ones alive.
    std::lock_guard lock(m_mutex);
    m_tls = &tls;
}

void SessionListener::stop()
{
    // Set before the timer and the acceptor are cancelled, so that a handler already queued
    // returns without arming anything new.
    m_stopped = true;
    boost::system::error_code ec;
    m_retry.cancel();
    m_acceptor.close(ec);
    std::lock_guard lock(m_mutex);
    for (auto& [raw, weak] : m_sessions)
        if (auto session = weak.lock())
            session->shutdown();
    m_sessions.clear();
}

} // namespace server::daemon

// SPDX-License-Identifier: MIT
#include "daemon.h"

#include "sessionlistener.h"

#include "server/store/passwordhash.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace server::daemon {

namespace {

Log standardErrorLog()
{
    return [](std::string_view line) {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::cerr << "loomsited: " << line << std::endl;
    };
}

} // namespace

unsigned ioThreadCount(const DaemonOptions& options)
{
    if (options.ioThreads)
        return options.ioThreads;
    if (options.webThreads)
        return options.webThreads;
    return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

Daemon::Daemon(DaemonOptions options, Log log, std::shared_ptr<Application> app)
    : m_options(std::move(options))
    , m_log(log ? std::move(log) : standardErrorLog())
    , m_app(std::move(app))
    , m_limits(m_options.limits)
    , m_io(static_cast<int>(ioThreadCount(m_options)))
    , m_workers(static_cast<std::size_t>(std::max(1, m_options.workers)))
    , m_tls(asio::ssl::context::tls_server)
    , m_throttle(m_options.throttle)
    , m_signals(m_io)
{
    if (!m_app)
        m_app = std::make_shared<Application>(m_options.dataDir, m_options.database);
    const Paths& paths = m_app->paths();
    const auto cert = m_options.certFile.empty() ? paths.tlsCertificate() : m_options.certFile;
    const auto key = m_options.keyFile.empty() ? paths.tlsKey() : m_options.keyFile;
    if (m_options.programsOptional && m_options.certFile.empty() && !std::filesystem::exists(cert)) {
        m_log("no certificate " + cert.string()
              + ": serving the sites only, not the programs (make one with 'loomsite-admin tls init')");
        return;
    }

    // TLS 1.3 only: no older protocol, no renegotiation, no compression.
    SSL_CTX* ctx = m_tls.native_handle();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1)
        throw std::runtime_error("this OpenSSL cannot do TLS 1.3");
    m_tls.set_options(asio::ssl::context::no_compression | asio::ssl::context::single_dh_use);
    boost::system::error_code ec;
    m_tls.use_certificate_chain_file(cert.string(), ec);
    if (ec)
        throw std::runtime_error("cannot load the certificate " + cert.string() + ": " + ec.message()
                                 + " (make one with 'loomsite-admin tls init' or give --cert)");
    m_tls.use_private_key_file(key.string(), asio::ssl::context::pem, ec);
    if (ec)
        throw std::runtime_error("cannot load the key " + key.string() + ": " + ec.message());
    if (SSL_CTX_check_private_key(ctx) != 1)
        throw std::runtime_error("the key " + key.string() + " does not belong to the certificate " + cert.string());

    // Nobody logs on with it: its salt is random and no account holds it.
    m_dummyHash = hashPassword("no account");
    const auto address = asio::ip::make_address(m_options.listenHost, ec);
    if (ec)
        throw std::runtime_error("not an address to listen on: " + m_options.listenHost);
    try {
        auto listener = std::make_unique<SessionListener>(
            m_io, asio::ip::tcp::endpoint(address, m_options.port), m_tls,
            SessionServices{*m_app, m_workers, m_io, m_throttle, m_limits, m_dummyHash, m_options, m_log});
        m_sessions = listener.get();
        m_listeners.push_back(std::move(listener));
    } catch (const boost::system::system_error& e) {
        throw std::runtime_error("cannot listen on " + m_options.listenHost + ":" + std::to_string(m_options.port) + ": "
                                 + e.code().message());
    }
}

Daemon::~Daemon()
{
    m_io.stop();
    m_workers.join();
}

void Daemon::addListener(std::unique_ptr<Listener> listener) { m_listeners.push_back(std::move(listener)); }

std::uint16_t Daemon::port() const { return m_sessions ? m_sessions->port() : 0; }

void Daemon::run(bool handleSignals)
{
    if (handleSignals) {
        m_signals.add(SIGTERM);
        m_signals.add(SIGINT);
        m_signals.async_wait([this](const boost::system::error_code& ec, int signal) {
            if (ec)
                return;
            m_log(signal == SIGTERM ? "SIGTERM: stopping" : "SIGINT: stopping");
            stop();
        });
    }
    if (m_sessions)
        m_log("serving " + m_app->paths().dataDir.string() + " on " + m_options.listenHost + ":" + std::to_string(port()));
    m_running.emplace(m_io.get_executor());
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < ioThreadCount(m_options); ++i)
        threads.emplace_back([this] { m_io.run(); });
    m_io.run();
    for (auto& t : threads)
        t.join();
    m_workers.join();
    for (auto& listener : m_listeners)
        listener->ended();
    m_log("stopped");
}

void Daemon::stop()
{
    asio::post(m_io, [this] {
        boost::system::error_code ec;
        m_signals.cancel(ec);
        for (auto& listener : m_listeners)
            listener->stop();
        m_running.reset();
    });
}

} // namespace server::daemon

// SPDX-License-Identifier: MIT
#include "adminlistener.h"

#include "metrics.h"

#include "server/web/webserver.h"
#include "server/web/webservice.h"

#include "larkloom/suite.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <stdexcept>

namespace server::daemon {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class AdminConnection : public std::enable_shared_from_this<AdminConnection> {
public:
    AdminConnection(tcp::socket socket, Daemon& daemon)
        : m_stream(std::move(socket))
        , m_daemon(daemon)
        , m_metrics(daemon.metrics())
    {
    }

    void start()
    {
        m_parser.body_limit(0);
        m_stream.expires_after(std::chrono::seconds(10));
        http::async_read(m_stream, m_buffer, m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec)
                self->route();
        });
    }

private:
    void route()
    {
        const auto& req = m_parser.get();
        if ((req.method() != http::verb::get && req.method() != http::verb::head) || req.target() != "/healthz")
            return answer({});
        // The store is read on a worker, so that a long commit holding it never holds the io threads.
        asio::post(m_daemon.workers(), [self = shared_from_this()] {
            auto why = self->m_daemon.notReady();
            asio::post(self->m_stream.get_executor(), [self, why = std::move(why)] { self->answer(why.value_or("")); });
        });
    }

    /// notReady: for /healthz, empty when ready, else why not.
    void answer(const std::optional<std::string>& notReady)
    {
        const auto& req = m_parser.get();
        m_response.version(req.version());
        m_response.keep_alive(false);
        if (notReady) {
            m_response.result(notReady->empty() ? http::status::ok : http::status::service_unavailable);
            m_response.set(http::field::content_type, "text/plain; charset=utf-8");
            m_response.set(http::field::cache_control, "no-store");
            m_response.body() = notReady->empty() ? "ready\n" : "not ready: " + *notReady + "\n";
        } else if ((req.method() == http::verb::get || req.method() == http::verb::head) && req.target() == "/metrics") {
            m_response.result(http::status::ok);
            m_response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            m_response.body() = m_metrics.text(larkloom::version);
        } else {
            m_response.result(http::status::not_found);
            m_response.set(http::field::content_type, "text/plain; charset=utf-8");
            m_response.body() = "Only /metrics and /healthz are served here.\n";
        }
        m_response.prepare_payload();
        if (req.method() == http::verb::head)
            m_response.body().clear();
        http::async_write(m_stream, m_response, [self = shared_from_this()](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    beast::tcp_stream m_stream;
    Daemon& m_daemon;
    Metrics& m_metrics;
    beast::flat_buffer m_buffer;
    http::request_parser<http::empty_body> m_parser;
    http::response<http::string_body> m_response;
};

class AdminListener : public Listener {
public:
    explicit AdminListener(Daemon& daemon)
        : m_acceptor(asio::make_strand(daemon.io()))
        , m_daemon(daemon)
        , m_metrics(daemon.metrics())
    {
        const std::string& address = daemon.options().adminListen;
        const auto at = web::parseEndpoint(address);
        if (!at)
            throw std::runtime_error("--admin-listen needs an IP address and a port, such as 127.0.0.1:9170, not '"
                                     + address + "'");
        try {
            m_acceptor.open(at->protocol());
            m_acceptor.set_option(tcp::acceptor::reuse_address(true));
            m_acceptor.bind(*at);
            m_acceptor.listen();
        } catch (const boost::system::system_error& e) {
            throw std::runtime_error("cannot serve the metrics on " + address + ": " + e.code().message());
        }
        const auto endpoint = m_acceptor.local_endpoint();
        m_metrics.listener("admin", web::localAddress(endpoint));
        // The log names the address as bound, so a listener open to every address is not taken for loopback.
        const auto ip = endpoint.address();
        const std::string base = "http://" + (ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string())
                                 + ":" + std::to_string(endpoint.port());
        daemon.log()("serving the metrics on " + base + "/metrics and the health check on " + base + "/healthz"
                     + (ip.is_unspecified() ? " (all addresses)" : ""));
        accept();
    }

    void stop() override
    {
        m_stopped = true;
        asio::post(m_acceptor.get_executor(), [this] {
            beast::error_code ignored;
            m_acceptor.close(ignored);
        });
    }

private:
    void accept()
    {
        m_acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (m_stopped || !m_acceptor.is_open())
                return;
            if (!ec)
                std::make_shared<AdminConnection>(std::move(socket), m_daemon)->start();
            accept();
        });
    }

    tcp::acceptor m_acceptor;
    Daemon& m_daemon;
    Metrics& m_metrics;
    std::atomic<bool> m_stopped{false};
};

} // namespace

std::unique_ptr<Listener> makeAdminListener(Daemon& daemon) { return std::make_unique<AdminListener>(daemon); }

} // namespace server::daemon

// SPDX-License-Identifier: MIT
#include "weblistener.h"

#include "server/web/webservice.h"

#include <optional>
#include <stdexcept>

namespace server::daemon {

namespace {

/// The sites over HTTP: a web::WebServer on the daemon's io_context, its connections each on a
/// strand of their own.
class WebListener : public Listener {
public:
    explicit WebListener(Daemon& daemon)
        : m_metrics(daemon.metrics())
    {
        const DaemonOptions& options = daemon.options();
        const auto at = web::parseEndpoint(options.web);
        if (!at)
            throw std::runtime_error("--web needs an IP address and a port, such as 127.0.0.1:8080, not '" + options.web
                                     + "'");
        web::WebOptions webOptions;
        webOptions.trustedProxies = options.trustedProxies;
        webOptions.proxyFrom = options.proxyFrom;
        webOptions.log = daemon.log();
        webOptions.logRotateBytes = options.accessLogBytes;
        webOptions.logKeep = options.accessLogKeep;
        if (options.pagePasswordWait.count() > 0)
            webOptions.passwordThrottle.first = options.pagePasswordWait;
        if (options.pagePasswordLongestWait.count() > 0)
            webOptions.passwordThrottle.ceiling = options.pagePasswordLongestWait;
        // Nodes on one PostgreSQL store share the data directory; on SQLite there is one server.
        if (!daemon.application().databaseLocation().empty())
            webOptions.node = options.node.empty() ? std::string("node") : options.node;
        webOptions.onServed = [&metrics = daemon.metrics()](int status) { metrics.webRequest(status); };
        m_server.emplace(daemon.io(), daemon.application(), std::move(webOptions));
        boost::asio::ip::tcp::endpoint bound;
        try {
            bound = m_server->listen(*at);
        } catch (const boost::system::system_error& e) {
            throw std::runtime_error("cannot serve the sites on " + options.web + ": " + e.code().message());
        }
        m_server->start();
        m_address = web::localAddress(bound);
        daemon.metrics().listener("web", m_address);
        m_metrics.statisticsLag([server = &*m_server] { return server->statisticsLag(); });
        m_note.emplace(daemon.application().paths().webListener(), m_address);
        daemon.log()("serving the sites of " + daemon.application().paths().webRoot().string() + " on "
                     + web::boundAddress(bound));
    }

    ~WebListener() override { m_metrics.statisticsLag({}); }
    WebListener(const WebListener&) = delete;
    WebListener& operator=(const WebListener&) = delete;

    void stop() override
    {
        m_note.reset();
        m_server->stop();
    }

    void ended() override { m_server->flush(); }
    void reopenLogs() override { m_server->reopenLogs(); }

private:
    Metrics& m_metrics;
    std::optional<web::WebServer> m_server;
    std::string m_address;
    std::optional<web::ListenerNote> m_note;
};

} // namespace

std::unique_ptr<Listener> makeWebListener(Daemon& daemon) { return std::make_unique<WebListener>(daemon); }

} // namespace server::daemon

// SPDX-License-Identifier: MIT
#pragma once

#include "failurethrottle.h"

#include "server/requests/application.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace web {

/// How the web listener behaves; the defaults suit a public server.
struct WebOptions {
    std::size_t headerLimit = 16 * 1024;          ///< request line and header fields, bytes
    std::chrono::seconds idleTimeout{30};          ///< a connection that sends or takes nothing for this long is closed
    std::chrono::milliseconds reloadInterval{1000}; ///< how often the sites and configuration are read again
    std::chrono::milliseconds flushInterval{1000};  ///< how often counted hits and log lines are written
    FailureThrottle::Policy passwordThrottle{};
    /// Addresses of reverse proxies whose X-Forwarded-For is believed.
    std::vector<std::string> trustedProxies;
    /// Load balancers (ADDRESS or ADDRESS/PREFIX) whose connections begin with a PROXY header
    /// naming the visitor's address; throws std::invalid_argument at construction when one is wrong.
    std::vector<std::string> proxyFrom;
    /// Where a refused balancer connection is told, with the balancer's address; empty: nowhere.
    std::function<void(std::string_view line)> log;
    bool liveStatistics = true;
    bool accessLog = true;
    std::int64_t logRotateBytes = 64 * 1024 * 1024; ///< an access log is rotated when it passes this size
    int logKeep = 5;                                ///< rotated logs kept: access.log.1 ... access.log.N
    /// This server's name among those that share the store and the data directory: its access
    /// logs (the statistics' journal) are its own, logs/nodes/<node>/; "" for the one server.
    std::string node;
    /// Told the status of every answered request (the daemon's metrics); any thread.
    std::function<void(int status)> onServed;
};

class WebCore;

/// The hosted sites over HTTP on an Asio io_context: GET and HEAD, keep-alive, conditional and
/// ranged requests, protected files, live statistics and an access log per domain.
///
/// Accepts on io. Connections run on the workers, each an io_context run by one thread, taken
/// in turn; without workers they run on io, each on a strand of its own, and io may then run on
/// any number of threads (the daemon's).
class WebServer {
public:
    WebServer(boost::asio::io_context& io, server::Application& app, WebOptions options = {},
              std::vector<boost::asio::io_context*> workers = {});
    /// Stops, and writes what is still counted.
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    /// Binds a listening socket (port 0 picks a free one) and returns where it listens; throws
    /// boost::system::system_error when the address cannot be bound.
    boost::asio::ip::tcp::endpoint listen(const boost::asio::ip::tcp::endpoint& at);
    /// Starts accepting on every bound socket, and the reload and flush timers.
    void start();
    /// Stops accepting, closes the connections, writes counted hits and log lines; callable from
    /// any thread.
    void stop();

    /// Reads the sites and the configuration again now.
    void reload();
    /// Writes counted hits and pending log lines now.
    void flush();
    /// Writes the access logs' pending lines and opens the logs anew (after logrotate moved them).
    void reopenLogs();
    /// How long counted hits have waited for the store (zero when none waits).
    std::chrono::steady_clock::duration statisticsLag();

private:
    std::shared_ptr<WebCore> m_core;
};

/// "127.0.0.1:8080", "[::1]:8080" or ":8080" (every address) as an endpoint; nothing when it is
/// not an address and port.
std::optional<boost::asio::ip::tcp::endpoint> parseEndpoint(std::string_view text);

} // namespace web

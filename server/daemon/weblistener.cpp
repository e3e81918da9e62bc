// SPDX-License-Identifier: MIT
#include "weblistener.h"

#include "server/web/webservice.h"

#include <boost/asio/executor_work_guard.hpp>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace server::daemon {

namespace {

/// The sites over HTTP: a web::WebServer that accepts on the daemon's io_context and runs its
/// connections on contexts of its own, each run by one thread. Connections that share one
/// multi-threaded scheduler through strands spent most of their time handing work between its
/// threads; on a context of one thread they never wait for another.
class WebListener : public Listener {
public:
    // Reads the options, binds, publishes the address and starts the worker threads last. A wrong
    // address or a failed bind therefore throws while no thread is running that would have to be
    // joined.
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
        // Zero or less leaves the default of WebOptions in place, here and for the longest wait
        // below.
        if (options.pagePasswordWait.count() > 0)
            webOptions.passwordThrottle.first = options.pagePasswordWait;
        if (options.pagePasswordLongestWait.count() > 0)
            webOptions.passwordThrottle.ceiling = options.pagePasswordLongestWait;
        // Nodes on one PostgreSQL store share the data directory; on SQLite there is one server.
        if (!daemon.application().databaseLocation().empty())
            webOptions.node = options.node.empty() ? std::string("node") : options.node;
        webOptions.onServed = [&metrics = daemon.metrics()](int status) { metrics.webRequest(status); };
        // The hint 1 tells Asio that one thread runs the context, which holds because the loop at
        // the end starts a single thread for each.
        for (unsigned i = 0; i < ioThreadCount(options); ++i)
            m_contexts.push_back(std::make_unique<boost::asio::io_context>(1));
        std::vector<boost::asio::io_context*> workers;
        for (const auto& c : m_contexts)
            workers.push_back(c.get());
        // The server gets plain pointers; m_contexts keeps the ownership.
        m_server.emplace(daemon.io(), daemon.application(), std::move(webOptions), std::move(workers));
        boost::asio::ip::tcp::endpoint bound;
        try {
            bound = m_server->listen(*at);
        } catch (const boost::system::system_error& e) {
            throw std::runtime_error("cannot serve the sites on " + options.web + ": " + e.code().message());
        }
        m_server->start();
        // Taken from the endpoint that listen() returned rather than from the option, so that it
        // names what was really bound.
        m_address = web::localAddress(bound);
        daemon.metrics().listener("web", m_address);
        // The callback holds a pointer into m_server, so the destructor replaces it with an empty
        // one before the server goes.
        m_metrics.statisticsLag([server = &*m_server] { return server->statisticsLag(); });
        m_note.emplace(daemon.application().paths().webListener(), m_address);
        daemon.log()("serving the sites of " + daemon.application().paths().webRoot().string() + " on "
                     + web::boundAddress(bound));
        for (const auto& c : m_contexts) {
            // The guard must exist before the thread starts: run() returns as soon as its context
            // has no work, and an idle worker would end at once.
            m_keep.push_back(boost::asio::make_work_guard(*c));
            m_threads.emplace_back([c = c.get()] { c->run(); });
        }
    }

    ~WebListener() override
    {
        m_metrics.statisticsLag({});
        m_server->stop();
        join();
    }
    WebListener(const WebListener&) = delete;
    WebListener& operator=(const WebListener&) = delete;

    // Begins the end without waiting for it: once the guards are gone, each run() returns when its
    // context has no work left. The threads are joined in ended() or in the destructor.
    void stop() override
    {
        m_note.reset();
        m_server->stop();
        m_keep.clear();
    }

    void ended() override
    {
        // The workers are joined first, so that none is still serving a request while the server
        // flushes.
        join();
        m_server->flush();
    }
    void reopenLogs() override { m_server->reopenLogs(); }

private:
    // Can be called twice, as by ended() and then the destructor: the second call finds no
    // threads. The guards go first, since an idle context would otherwise keep its thread, and
    // this join, waiting for good.
    void join()
    {
        m_keep.clear();
        for (auto& t : m_threads)
            t.join();
        m_threads.clear();
    }

    Metrics& m_metrics;
    // Declared before the guards, the threads and the server, and so destroyed after them: all of
    // these refer to the contexts.
    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_keep;
    std::vector<std::thread> m_threads;
    std::optional<web::WebServer> m_server;
    std::string m_address;
    std::optional<web::ListenerNote> m_note;
};

} // namespace

std::unique_ptr<Listener> makeWebListener(Daemon& daemon) { return std::make_unique<WebListener>(daemon); }

} // namespace server::daemon

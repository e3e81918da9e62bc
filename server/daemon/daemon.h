// SPDX-License-Identifier: MIT
#pragma once

#include "logonthrottle.h"
#include "metrics.h"
#include "sessionlimits.h"

#include "server/requests/application.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::daemon {

/// Boost.Asio: the one Asio of the process, which the web listener's Beast runs on too.
namespace asio = boost::asio;

/// Writes one line of the daemon's log (standard error by default, which systemd keeps).
using Log = std::function<void(std::string_view line)>;

struct DaemonOptions {
    std::filesystem::path dataDir;
    /// Where the store is: "" for the data directory's SQLite file, else a PostgreSQL connection
    /// string (--database).
    std::string database;
    /// Address and port of the programs' listener; port 0 takes a free one (tests).
    std::string listenHost = "0.0.0.0";
    std::uint16_t port = 5170;
    /// PEM files; empty: the ones `loomsite-admin tls init` writes into the data directory.
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    /// A logged-on session that sends nothing for this long is closed.
    std::chrono::milliseconds idleTimeout{15 * 60 * 1000};
    /// A connection must finish the TLS handshake and log on within this time.
    std::chrono::milliseconds logOnTimeout{10 * 1000};
    LogOnThrottle::Rules throttle;
    /// The web listener's wait after a wrong password of a protected page, doubled with each
    /// further one up to the longest (zero: the listener's own).
    std::chrono::milliseconds pagePasswordWait{0};
    std::chrono::milliseconds pagePasswordLongestWait{0};
    SessionLimits::Rules limits;
    /// The threads that run the io_context, for the connections of every listener (0: the older
    /// webThreads when given, else one per core, 2 to 8). See ioThreadCount().
    unsigned ioThreads = 0;
    /// Threads that run the application's requests and the file reads and writes of transfers.
    /// A commit holds its thread while the disk syncs; as many as a copy keeps in flight can
    /// then sync together.
    int workers = 16;
    /// ADDRESS:PORT of the web listener that serves the sites over HTTP; empty: none.
    std::string web;
    /// What --web-threads gave, the older name of ioThreads (0: not given).
    unsigned webThreads = 0;
    /// Reverse proxies whose X-Forwarded-For the web listener believes.
    std::vector<std::string> trustedProxies;
    /// Load balancers (ADDRESS or ADDRESS/PREFIX) whose connections begin with a PROXY header
    /// naming the member's address, on the programs' and the web listener; any other peer's
    /// address is its own.
    std::vector<std::string> proxyFrom;
    /// Without a certificate, serve only the sites rather than refuse to start (--web without
    /// --listen: the web listener alone on a data directory, such as the embedded one).
    bool programsOptional = false;
    /// A site's access log is rotated when it passes this size (0: never), and this many rotated
    /// ones are kept.
    std::int64_t accessLogBytes = 64 * 1024 * 1024;
    int accessLogKeep = 5;
    /// The daemon's own log, appended to and reopened on SIGHUP; empty: standard error.
    std::filesystem::path logFile;
    /// ADDRESS:PORT where GET /metrics answers (see adminlistener.h); empty: none.
    std::string adminListen;
    /// After SIGTERM the health check says "draining" at once, but the listeners go on accepting
    /// this long, so that a balancer's check sees it before new connections are refused.
    std::chrono::milliseconds drainGrace{5 * 1000};
    /// This daemon's name among the nodes that share a PostgreSQL store and the site tree
    /// (--node, default the host name): its access logs are its own. Unused on SQLite.
    std::string node;
};

/// Whether text can name a node: 1 to 63 letters, digits, '.', '_' and '-', not starting with
/// '.' or '-' (it becomes a folder's name).
bool validNodeName(std::string_view text);

/// Reads the options again for SIGHUP (the configuration file and the command line); nothing,
/// with the reason in `error`, when they are wrong now.
using OptionsSource = std::function<std::optional<DaemonOptions>(std::string& error)>;

/// How many threads run the daemon's io_context: ioThreads, else webThreads, else one per core,
/// at least 2 (so that a handler that blocks, such as the web listener's commit of counted hits,
/// never holds every connection) and at most 8.
unsigned ioThreadCount(const DaemonOptions& options);

/// Something that serves on the daemon's io_context: the programs' listener, and any other one a
/// daemon adds (a web listener). stop() closes it to new connections and ends its sessions.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void stop() = 0;
    /// Called once run() has ended, when no connection is left: writes what is still pending.
    virtual void ended() {}
    /// SIGHUP: reopen log files.
    virtual void reopenLogs() {}
};

class SessionListener;
class LogFile;

/// The daemon: one server::Application on a data directory, one io_context with its threads for
/// every listener, the worker threads, and the listeners. run() serves until stop() or, when
/// asked, SIGTERM / SIGINT (one signal set for the process); then every session is told "Session
/// shutdown", running transfers are cancelled (the old files stay), and run() returns once
/// everything has ended. SIGHUP calls reload(). Under systemd (NOTIFY_SOCKET) it says READY=1
/// once listening, STOPPING=1 when it drains, and WATCHDOG=1 while the io_context runs.
class Daemon {
public:
    /// Opens the data directory, loads the certificate and binds the programs' listener; throws
    /// std::runtime_error with a reason for the user when any of it fails.
    explicit Daemon(DaemonOptions options, Log log = {}, std::shared_ptr<Application> app = nullptr);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    asio::io_context& io() { return m_io; }
    asio::thread_pool& workers() { return m_workers; }
    Application& application() { return *m_app; }
    const Log& log() const { return m_log; }
    const DaemonOptions& options() const { return m_options; }
    Metrics& metrics() { return m_metrics; }

    /// Adds a listener that serves on io(); it is stopped with the daemon.
    void addListener(std::unique_ptr<Listener> listener);
    /// The port the programs' listener is bound to; 0 when only other listeners serve.
    std::uint16_t port() const;

    /// Connections that have not logged on yet, and logged-on sessions.
    std::size_t pendingSessions() const { return m_limits.pending(); }
    std::size_t loggedOnSessions() const { return m_limits.sessions(); }

    /// Why a balancer should send this daemon no new sessions now: it drains (stop() was called)
    /// or its store cannot be read; nothing when it is ready. Callable from any thread.
    std::optional<std::string> notReady();

    /// Takes SIGTERM, SIGINT and SIGHUP from now on, so that one sent as soon as the daemon says
    /// it listens is not the signal's default (the end of the process); run(true) does it too.
    void catchSignals();
    /// Serves until stop() (or SIGTERM / SIGINT when handleSignals).
    void run(bool handleSignals);
    /// What SIGTERM does, callable from any thread: not ready from now on, then stop() once the
    /// options' drain grace has passed. A stop() meanwhile (or SIGINT, or a second SIGTERM) ends
    /// the grace at once.
    void drain();
    /// Ends the daemon at once: the listeners close and the sessions are told; any thread.
    void stop();
    /// What SIGHUP does, callable from any thread: reads the options again (when a source is set),
    /// reopens the log files, and loads the certificate and key for the sessions that start from
    /// now on (running ones go on with theirs). A certificate that does not load is refused with a
    /// log line and the one in use kept. Options that only a restart can apply are logged.
    void reload();
    void setOptionsSource(OptionsSource source) { m_optionsSource = std::move(source); }

private:
    void waitForSignal();
    void doReload();
    void keepWatchdog();

    DaemonOptions m_options;
    Log m_log;
    Metrics m_metrics;
    std::shared_ptr<Application> m_app;
    // Before the io_context: the sessions its handlers still hold give their places back.
    SessionLimits m_limits;
    /// Checked for an unknown User-ID, so that it takes as long as a known one.
    std::string m_dummyHash;
    asio::io_context m_io;
    asio::thread_pool m_workers;
    /// The certificate in use is the last; the older ones stay for the sessions begun with them.
    std::vector<std::unique_ptr<asio::ssl::context>> m_tls;
    std::shared_ptr<LogFile> m_logFile;
    OptionsSource m_optionsSource;
    std::unique_ptr<asio::steady_timer> m_watchdog;
    /// The drain grace's timer; stop() and drain() may run on any thread of the io_context.
    std::mutex m_graceMutex;
    asio::steady_timer m_grace;
    bool m_stopped = false; ///< under m_graceMutex
    std::chrono::microseconds m_watchdogInterval{0};
    LogOnThrottle m_throttle;
    /// On a shared (PostgreSQL) store: the failures the other nodes see too.
    std::optional<SharedLogOnFailures> m_sharedFailures;
    asio::signal_set m_signals;
    bool m_catchingSignals = false;
    SessionListener* m_sessions = nullptr;
    std::atomic<bool> m_draining{false};
    /// Keeps run() going until stop(), also when no listener of its own waits on io().
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_running;
    std::vector<std::unique_ptr<Listener>> m_listeners;
};

} // namespace server::daemon

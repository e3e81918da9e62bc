// SPDX-License-Identifier: MIT
#include "daemon.h"

#include "sessionlistener.h"

#include "server/store/passwordhash.h"
#include "server/web/proxyheader.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <openssl/ssl.h>

#include <fcntl.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace server::daemon {

namespace {

// Sets up the server process and runs it until it is told to stop. The constructor opens the
// application, loads the TLS files and binds the programs' listener; other listeners may be added
// before run() lends the calling thread to the io_context. stop() queues the shutdown there:
// listeners close, the work guard goes, and run() returns once the remaining handlers and worker
// tasks have ended.
Log standardErrorLog()
{
    return [](std::string_view line) {
        // Static, so copies of the function share one lock and lines logged by several threads do
        // not mix.
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::cerr << "loomsited: " << line << std::endl;
    };
}

/// A key and certificate chain as a TLS 1.3 server context; throws std::runtime_error naming what
/// does not load.
std::unique_ptr<asio::ssl::context> loadTls(const std::filesystem::path& cert, const std::filesystem::path& key)
{
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    // TLS 1.3 only: no older protocol, no renegotiation, no compression.
    SSL_CTX* ctx = tls->native_handle();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1)
        throw std::runtime_error("this OpenSSL cannot do TLS 1.3");
    tls->set_options(asio::ssl::context::no_compression | asio::ssl::context::single_dh_use);
    boost::system::error_code ec;
    tls->use_certificate_chain_file(cert.string(), ec);
    if (ec)
        throw std::runtime_error("cannot load the certificate " + cert.string() + ": " + ec.message()
                                 + " (make one with 'loomsite-admin tls init' or give --cert)");
    tls->use_private_key_file(key.string(), asio::ssl::context::pem, ec);
    if (ec)
        throw std::runtime_error("cannot load the key " + key.string() + ": " + ec.message());
    if (SSL_CTX_check_private_key(ctx) != 1)
        throw std::runtime_error("the key " + key.string() + " does not belong to the certificate " + cert.string());
    return tls;
}

/// Tells systemd, when it started us with a notification socket; nothing otherwise.
void notifySystemd(const std::string& state) { sd_notify(0, state.c_str()); }

} // namespace

/// The daemon's log appended to a file, reopened on SIGHUP so that logrotate can move it away.
class LogFile {
public:
    explicit LogFile(std::filesystem::path file)
        : m_file(std::move(file))
    {
        if (!open())
            throw std::runtime_error("cannot open the log " + m_file.string() + ": " + std::strerror(errno));
    }
    ~LogFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void write(std::string_view line)
    {
        std::string text = "loomsited: ";
        text += line;
        text += '\n';
        std::lock_guard lock(m_mutex);
        if (m_fd < 0 || ::write(m_fd, text.data(), text.size()) < 0)
            std::cerr << text; // the log's disk is full or gone: say it where systemd still listens
    }
    /// False, with the old file kept, when the file cannot be opened now.
    bool reopen()
    {
        std::lock_guard lock(m_mutex);
        return open();
    }

private:
    bool open()
    {
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (fd < 0)
            return false;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        return true;
    }

    std::filesystem::path m_file;
    std::mutex m_mutex;
    int m_fd = -1;
};

bool validNodeName(std::string_view text)
{
    if (text.empty() || text.size() > 63 || text.front() == '.' || text.front() == '-')
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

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
    , m_log(std::move(log))
    , m_app(std::move(app))
    , m_limits(m_options.limits)
    , m_io(static_cast<int>(ioThreadCount(m_options)))
    , m_workers(static_cast<std::size_t>(std::max(1, m_options.workers)))
    , m_grace(m_io)
    , m_throttle(m_options.throttle)
    , m_signals(m_io)
{
    try {
        [[maybe_unused]] const web::ProxyPeers balancers(m_options.proxyFrom);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("--proxy-from: ") + e.what());
    }
    if (!m_log && !m_options.logFile.empty()) {
        m_logFile = std::make_shared<LogFile>(m_options.logFile);
        m_log = [file = m_logFile](std::string_view line) { file->write(line); };
    }
    if (!m_log)
        m_log = standardErrorLog();
    if (!m_app)
        m_app = std::make_shared<Application>(m_options.dataDir, m_options.database);
    m_metrics.storeErrors([app = m_app] { return app->log().storeErrors(); });
    if (!m_app->databaseLocation().empty())
        m_sharedFailures.emplace(m_options.throttle);
    const Paths& paths = m_app->paths();
    const auto cert = m_options.certFile.empty() ? paths.tlsCertificate() : m_options.certFile;
    const auto key = m_options.keyFile.empty() ? paths.tlsKey() : m_options.keyFile;
    if (m_options.programsOptional && m_options.certFile.empty() && !std::filesystem::exists(cert)) {
        m_log("no certificate " + cert.string()
              + ": serving the sites only, not the programs (make one with 'loomsite-admin tls init')");
        return;
    }
    m_tls.push_back(loadTls(cert, key));

    boost::system::error_code ec;
    // Nobody logs on with it: its salt is random and no account holds it.
    m_dummyHash = hashPassword("no account");
    const auto address = asio::ip::make_address(m_options.listenHost, ec);
    if (ec)
        throw std::runtime_error("not an address to listen on: " + m_options.listenHost);
    try {
        auto listener = std::make_unique<SessionListener>(
            m_io, asio::ip::tcp::endpoint(address, m_options.port), *m_tls.back(),
            SessionServices{*m_app, m_workers, m_io, m_throttle, m_limits, m_dummyHash, m_options, m_log, m_metrics,
                            m_sharedFailures ? &*m_sharedFailures : nullptr});
        m_sessions = listener.get();
        m_listeners.push_back(std::move(listener));
    } catch (const boost::system::system_error& e) {
        throw std::runtime_error("cannot listen on " + m_options.listenHost + ":" + std::to_string(m_options.port) + ": "
                                 + e.code().message());
    }
}

Daemon::~Daemon()
{
    // Stops the handlers first, then waits for the worker tasks, while the members both may use
    // still exist.
    m_io.stop();
    m_workers.join();
}

void Daemon::addListener(std::unique_ptr<Listener> listener) { m_listeners.push_back(std::move(listener)); }

std::uint16_t Daemon::port() const { return m_sessions ? m_sessions->port() : 0; }

void Daemon::waitForSignal()
{
    m_signals.async_wait([this](const boost::system::error_code& ec, int signal) {
        if (ec)
            return;
        if (signal == SIGHUP) {
            m_log("SIGHUP: reloading");
            doReload();
            waitForSignal();
            return;
        }
        // SIGTERM is the service manager's (or a balancer's drain): a grace first. SIGINT, or a
        // second SIGTERM within the grace, is someone who wants it to end now.
        if (signal == SIGTERM && !m_draining && m_options.drainGrace > std::chrono::milliseconds::zero()) {
            m_log("SIGTERM: draining; not ready from now on, new sessions still taken for "
                  + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_options.drainGrace).count())
                  + " s, then stopping");
            drain();
            waitForSignal();
            return;
        }
        m_log(signal == SIGTERM ? "SIGTERM: stopping" : "SIGINT: stopping");
        stop();
    });
}

void Daemon::catchSignals()
{
    if (m_catchingSignals)
        return;
    m_catchingSignals = true;
    m_signals.add(SIGTERM);
    m_signals.add(SIGINT);
    m_signals.add(SIGHUP);
}

void Daemon::run(bool handleSignals)
{
    if (handleSignals) {
        catchSignals();
        waitForSignal();
    }
    if (m_sessions)
        m_log("serving " + m_app->paths().dataDir.string() + " on " + m_options.listenHost + ":" + std::to_string(port()));
    m_running.emplace(m_io.get_executor());
    // The watchdog is fed from the io_context, so that a stuck one lets systemd restart us.
    if (std::uint64_t usec = 0; sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        m_watchdogInterval = std::chrono::microseconds(usec / 2);
        m_watchdog = std::make_unique<asio::steady_timer>(m_io);
        keepWatchdog();
    }
    notifySystemd("READY=1\nSTATUS=serving " + m_app->paths().dataDir.string());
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

std::optional<std::string> Daemon::notReady()
{
    if (m_draining)
        return "draining";
    if (const auto why = Database::unreadable(m_app->databaseLocation(), m_app->paths().database()))
        return "the database cannot be read (" + *why + ")";
    return std::nullopt;
}

void Daemon::keepWatchdog()
{
    notifySystemd("WATCHDOG=1");
    m_watchdog->expires_after(m_watchdogInterval);
    m_watchdog->async_wait([this](const boost::system::error_code& ec) {
        if (!ec)
            keepWatchdog();
    });
}

void Daemon::drain()
{
    // At once, so that the health check turns new sessions away before the listeners close.
    m_draining = true;
    std::lock_guard lock(m_graceMutex);
    if (m_stopped)
        return;
    notifySystemd("STOPPING=1");
    m_grace.expires_after(m_options.drainGrace);
    m_grace.async_wait([this](const boost::system::error_code& ec) {
        if (!ec) {
            m_log("drain grace over: stopping");
            stop();
        }
    });
}

void Daemon::stop()
{
    m_draining = true;
    {
        std::lock_guard lock(m_graceMutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_grace.cancel();
    }
    asio::post(m_io, [this] {
        notifySystemd("STOPPING=1");
        boost::system::error_code ec;
        m_signals.cancel(ec);
        if (m_watchdog)
            m_watchdog->cancel();
        for (auto& listener : m_listeners)
            listener->stop();
        m_running.reset();
    });
}

void Daemon::reload()
{
    asio::post(m_io, [this] { doReload(); });
}

void Daemon::doReload()
{
    notifySystemd("RELOADING=1");
    if (m_optionsSource) {
        std::string error;
        if (auto fresh = m_optionsSource(error)) {
            // Sessions read the options while they run: only what reload applies itself is taken.
            std::string later;
            const auto differs = [&](bool changed, const char* name) {
                if (changed)
                    later += (later.empty() ? "" : ", ") + std::string(name);
            };
            differs(fresh->dataDir != m_options.dataDir, "data");
            differs(fresh->database != m_options.database, "database");
            differs(fresh->listenHost != m_options.listenHost || fresh->port != m_options.port, "listen");
            differs(fresh->web != m_options.web, "web");
            differs(fresh->trustedProxies != m_options.trustedProxies, "trusted-proxy");
            differs(fresh->proxyFrom != m_options.proxyFrom, "proxy-from");
            differs(fresh->idleTimeout != m_options.idleTimeout, "idle-timeout");
            differs(fresh->accessLogBytes != m_options.accessLogBytes, "access-log-size");
            differs(fresh->accessLogKeep != m_options.accessLogKeep, "access-log-keep");
            differs(fresh->logFile != m_options.logFile, "log");
            differs(fresh->drainGrace != m_options.drainGrace, "drain-grace");
            if (!later.empty())
                m_log("changed in the configuration, taking effect when the daemon restarts: " + later);
            m_options.certFile = fresh->certFile;
            m_options.keyFile = fresh->keyFile;
        } else {
            m_log("the configuration was not read again (" + error + "); the options in use are kept");
        }
    }
    if (m_logFile && !m_logFile->reopen())
        m_log("cannot reopen the log " + m_options.logFile.string() + ": " + std::strerror(errno));
    for (auto& listener : m_listeners)
        listener->reopenLogs();
    if (m_sessions) {
        const Paths& paths = m_app->paths();
        const auto cert = m_options.certFile.empty() ? paths.tlsCertificate() : m_options.certFile;
        const auto key = m_options.keyFile.empty() ? paths.tlsKey() : m_options.keyFile;
        try {
            m_tls.push_back(loadTls(cert, key));
            m_sessions->setTls(*m_tls.back());
            m_log("certificate " + cert.string() + " loaded for new sessions");
        } catch (const std::exception& e) {
            m_log(std::string("the new certificate is refused, the old one stays in use: ") + e.what());
        }
    }
    notifySystemd("READY=1");
}

} // namespace server::daemon

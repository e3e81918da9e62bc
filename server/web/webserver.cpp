// SPDX-License-Identifier: MIT
#include "webserver.h"

#include "proxygate.h"

#include "accesslog.h"
#include "httpdate.h"
#include "livestatistics.h"
#include "mimetypes.h"
#include "requesthead.h"
#include "responder.h"
#include "sitemap.h"

#include "server/store/config.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/sendfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <charconv>
#include <csignal>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

namespace web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;

// Answers HTTP requests for the sites. One WebCore, shared by the connections, holds the current
// SiteMap, the logs, the statistics and the timers; each Session takes its connection through
// read, onRead, reply and finished, and then round again. The responder makes the answer from the
// map, sendFile sends file bodies, and finished hands the Served record to the core. Sessions own
// the core while the core lists them weakly, so no ownership circle arises. Sockets are bound with
// listen before start sets accepting and the timers going.
constexpr std::string_view serverName = "loomsited";
// One sendfile call sends at most this much, so that other connections of the thread get a turn.
constexpr std::size_t sendfileChunk = 8 * 1024 * 1024;

// The Date field of this second, made once per second and thread.
const std::string& currentDate()
{
    // No current time equals -1, so a thread's first call fills the text. Both variables belong to
    // the thread and need no lock.
    thread_local std::time_t made = -1;
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != made) {
        text = httpDate(now);
        made = now;
    }
    return text;
}

} // namespace

/// What one request left behind: for the access log and the statistics.
struct Served {
    std::string client; ///< the visitor's address (X-Forwarded-For applied)
    std::time_t when = 0;
    std::string requestLine;
    int status = 0;
    std::int64_t bytes = 0;
    std::string referer;
    std::string agent;
    std::string domain; ///< the domain that answered; "" when none did
    const ServedSite* site = nullptr;
    std::string rest;
    std::shared_ptr<const SiteMap> map; ///< keeps site alive
};

class Session;

/// What the listener's sessions share.
class WebCore : public std::enable_shared_from_this<WebCore> {
public:
    WebCore(net::io_context& context, server::Application& application, WebOptions chosen,
            std::vector<net::io_context*> workerContexts)
        : io(context)
        , workers(std::move(workerContexts))
        , app(application)
        , options(std::move(chosen))
        , types(MimeTypes::system())
        , responder(types)
        , throttle(options.passwordThrottle)
        , sharedThrottle(options.node.empty() ? std::nullopt : std::optional<SharedFailureThrottle>(options.passwordThrottle))
        , m_logs(app.paths().accessLogs(options.node), options.logRotateBytes, options.logKeep)
        , m_live(server::defaultConfig(), m_logs, options.liveStatistics && options.accessLog, options.node)
        , m_reloadTimer(io)
        , m_flushTimer(io)
        , m_sweepTimer(io)
    {
        m_map = SiteMap::load(app);
        m_live.setConfig(m_map->config(), m_map->protectedCharges());
        // What the logs hold past the statistics (a crash's last batch) counts before anything new.
        try {
            m_live.catchUp(app, app.paths().accessLogs(options.node), options.logKeep);
        } catch (const std::exception&) {
            // Left for the next start: the marks have not moved.
        }
        for (const std::string& a : options.trustedProxies)
            m_trusted.insert(a);
    }


    std::shared_ptr<const SiteMap> map()
    {
        std::lock_guard lock(m_mapMutex);
        return m_map;
    }
    /// Changes with every reload, so a connection can keep its map until then without a lock.
    std::uint64_t mapVersion() const { return m_mapVersion.load(std::memory_order_acquire); }

    // The store is read before the lock is taken, so connections asking for the map wait only for
    // the pointer swap. If loading throws, the old map and version stay. The version rises after
    // the swap and tells the sessions to fetch the new map.
    void reload()
    {
        auto fresh = SiteMap::load(app);
        m_live.setConfig(fresh->config(), fresh->protectedCharges());
        std::lock_guard lock(m_mapMutex);
        m_map = std::move(fresh);
        m_mapVersion.fetch_add(1, std::memory_order_release);
    }

    /// The executor of a new connection.
    net::any_io_executor nextExecutor()
    {
        // The strand keeps the handlers of one connection from overlapping when several threads
        // run io. With three workers, the counter values 0, 1, 2, 3 pick workers 0, 1, 2 and 0
        // again.
        if (workers.empty())
            return net::make_strand(io);
        return workers[m_nextWorker.fetch_add(1, std::memory_order_relaxed) % workers.size()]->get_executor();
    }

    void flush() { m_live.flush(app); }

    void reopenLogs() { m_logs.reopen(); }
    std::chrono::steady_clock::duration statisticsLag() { return m_live.lag(); }

    void served(const Served& s)
    {
        if (options.onServed)
            options.onServed(s.status);
        const bool logged = options.accessLog && !s.domain.empty();
        std::string line = logged ? combinedLine({s.client, s.when, s.requestLine, s.status, s.bytes, s.referer, s.agent})
                                  : std::string();
        std::optional<server::AnsweredRequest> counted;
        if (options.liveStatistics && s.site && server::countsAsServed(s.status))
            counted = server::AnsweredRequest{s.site->key, s.client, s.when, server::localDay(s.when), s.rest, s.status, s.bytes};
        m_live.served(logged ? std::string_view(s.domain) : std::string_view(), std::move(line), counted ? &*counted : nullptr);
    }

    /// When the answer to a password tried now may go, its failure or success recorded: over every
    /// node on a shared store, else here. A store that fails leaves it to this node's count.
    Clock::time_point passwordTurn(const std::string& address, bool failed, Clock::time_point now)
    {
        if (sharedThrottle) {
            try {
                const auto wallNow = SharedFailureThrottle::WallClock::now();
                const auto turn = app.withDatabase(
                    [&](server::Database& db) { return sharedThrottle->tried(db, address, failed, wallNow); });
                return now + std::chrono::duration_cast<Clock::duration>(std::max(turn - wallNow, SharedFailureThrottle::WallClock::duration::zero()));
            } catch (const std::exception& e) {
                if (options.log)
                    options.log("password failures of protected pages counted on this node alone: "
                                + std::string(e.what()).substr(0, 200));
            }
        }
        const auto slot = throttle.reserve(address, now);
        if (failed)
            throttle.failed(address, now);
        else
            throttle.succeeded(address);
        return slot;
    }

    /// The visitor's address: the peer, or what a trusted proxy says it forwarded for.
    std::string client(const std::string& peer, std::string_view forwardedFor) const
    {
        return visitorOf(peer, forwardedFor, m_trusted);
    }

    void startTimers()
    {
        repeat(m_reloadTimer, options.reloadInterval, &WebCore::reload);
        repeat(m_flushTimer, options.flushInterval, &WebCore::flush);
        // Overdue connections are closed within a second of their idle time.
        const auto sweepInterval = std::clamp<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(options.idleTimeout) / 4, std::chrono::milliseconds{100},
            std::chrono::milliseconds{1000});
        // A quarter of the idle time, kept between 100 and 1000 ms: 30 s would give 7500 and
        // becomes 1000, while 2 s gives 500.
        repeat(m_sweepTimer, sweepInterval, &WebCore::sweep);
    }

    /// Closes the acceptors, stops the timers and ends the connections; callable from any thread.
    void stop();

    /// Closes the connections that waited longer than the idle time.
    void sweep();

    void add(const std::shared_ptr<Session>& s)
    {
        std::lock_guard lock(m_sessionMutex);
        m_sessions.emplace(s.get(), s);
    }
    void remove(Session* s)
    {
        std::lock_guard lock(m_sessionMutex);
        // By address: a strong reference made here could be the last one, and its release would
        // run a session's destructor, and so this, again under the lock.
        m_sessions.erase(s);
    }
    // The strong references leave in the vector and are released by the caller after the lock is
    // gone. If one of them is the last, ~Session runs and takes this same mutex in remove.
    std::vector<std::shared_ptr<Session>> sessions()
    {
        std::lock_guard lock(m_sessionMutex);
        std::vector<std::shared_ptr<Session>> out;
        for (const auto& [address, w] : m_sessions)
            if (auto s = w.lock())
                out.push_back(std::move(s));
        return out;
    }

    net::io_context& io;
    const std::vector<net::io_context*> workers;
    server::Application& app;
    const WebOptions options;
    const ProxyPeers balancers{options.proxyFrom};
    const MimeTypes types;
    const Responder responder;
    FailureThrottle throttle;
    /// On a store that nodes share: the password failures every node counts.
    const std::optional<SharedFailureThrottle> sharedThrottle;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    /// Held to arm an acceptor or a timer, to start a connection, and to stop: io may run on
    /// several threads, so the handlers that arm them again meet each other and stop() there.
    std::mutex armMutex;
    bool stopped = false;

private:
    // Runs work every interval until the timer is cancelled; a failure leaves it for the next turn
    // (the sites stay as read last, counted hits stay in memory).
    void repeat(net::steady_timer& timer, std::chrono::milliseconds interval, void (WebCore::*work)())
    {
        std::lock_guard lock(armMutex);
        if (stopped)
            return;
        timer.expires_after(interval);
        timer.async_wait([weak = weak_from_this(), &timer, interval, work](boost::system::error_code ec) {
            auto self = weak.lock();
            if (ec || !self)
                return;
            try {
                ((*self).*work)();
            } catch (const std::exception&) {
            }
            self->repeat(timer, interval, work);
        });
    }

    AccessLogs m_logs;
    LiveStatistics m_live;
    std::mutex m_mapMutex;
    std::shared_ptr<const SiteMap> m_map;
    std::atomic<std::uint64_t> m_mapVersion{0};
    std::atomic<std::size_t> m_nextWorker{0};
    std::set<std::string> m_trusted;
    net::steady_timer m_reloadTimer;
    net::steady_timer m_flushTimer;
    net::steady_timer m_sweepTimer;
    std::mutex m_sessionMutex;
    // Weak, so being listed does not keep a connection alive. The raw pointer is just the key,
    // which the destructor can still use when no shared_ptr to the session can be had.
    std::unordered_map<Session*, std::weak_ptr<Session>> m_sessions;
};

/// One connection: reads requests one after the other and answers each.
class Session : public std::enable_shared_from_this<Session> {
public:
    /// peer: the visitor's address, which a balancer may have given.
    Session(tcp::socket&& socket, std::shared_ptr<WebCore> core, const net::ip::address& peer)
        : m_socket(std::move(socket))
        , m_core(std::move(core))
        , m_timer(m_socket.get_executor())
    {
        boost::system::error_code ec;
        m_peer = peer.is_unspecified() ? std::string("-") : addressText(peer);
        const auto local = m_socket.local_endpoint(ec);
        m_local = ec ? std::string() : addressText(local.address());
        arm();
    }

    ~Session() { m_core->remove(this); }

    // Kept apart from the constructor because shared_from_this needs an owning shared_ptr. The
    // accept handler runs on the listener's context, so dispatch takes the first read to the
    // connection's own executor. From there the pending handlers keep the session alive.
    void run()
    {
        m_core->add(shared_from_this());
        net::dispatch(m_socket.get_executor(), beast::bind_front_handler(&Session::read, shared_from_this()));
    }

    // sweep and stop call this from outside the connection's executor, so the socket is touched
    // only in the posted handler. Closing makes a pending read or write complete with an error,
    // and its handler then ends the session.
    void close()
    {
        net::post(m_socket.get_executor(), [self = shared_from_this()] {
            boost::system::error_code ec;
            self->m_timer.cancel();
            self->m_socket.shutdown(tcp::socket::shutdown_both, ec);
            self->m_socket.close(ec);
        });
    }

    /// True when what the connection waits for (a request, or the visitor taking the reply) has
    /// taken longer than the idle time; read from the sweeping thread.
    bool overdue(Clock::time_point now) const { return now.time_since_epoch().count() > m_deadline.load(std::memory_order_relaxed); }

private:
    // The idle time runs from the start of each wait. The listener's sweep closes overdue
    // connections, so no timer is set again with every request.
    void arm(Clock::time_point from = Clock::now())
    {
        // The start may lie ahead: for a throttled answer due in 5 s and an idle time of 30 s the
        // deadline is 35 s from now, so the imposed wait does not count as idling.
        m_deadline.store((from + m_core->options.idleTimeout).time_since_epoch().count(), std::memory_order_relaxed);
    }

    void read()
    {
        m_parser.emplace();
        prepareParser(*m_parser, m_core->options.headerLimit);
        arm();
        http::async_read(m_socket, m_buffer, *m_parser, beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t)
    {
        if (ec) {
            const int status = parseRefusal(ec);
            if (status == 0)
                return shut();
            // A request the parser refused gets an answer, logged for the domain of the address
            // it came in on, then the connection ends.
            m_keepAlive = false;
            m_served = Served{};
            m_served.client = m_peer;
            m_served.when = std::time(nullptr);
            m_served.requestLine = refusedRequestLine(m_parser->get());
            logUnder("");
            return reply(statusPage(status, "The server could not read the request."), 11);
        }
        const auto& req = m_parser->get();
        RequestHead head = readHead(req, m_local);
        const Request& r = head.request;
        m_keepAlive = head.keepAlive;

        m_served = Served{};
        m_served.client = m_core->client(m_peer, head.forwardedFor);
        m_served.when = std::time(nullptr);
        m_served.requestLine = std::move(head.requestLine);
        m_served.referer = std::move(head.referer);
        m_served.agent = std::move(head.agent);
        if (head.refusal != 0) {
            m_keepAlive = false;
            logUnder("");
            return reply(statusPage(head.refusal, "The request does not name one host."), req.version());
        }
        logUnder(requestHost(r).value_or(std::string_view()));

        Reply answer = m_core->responder.answer(r, *m_served.map);
        m_served.site = answer.site;
        m_served.rest = answer.rest;
        const unsigned version = req.version();
        if (answer.passwordTried) {
            // The answer to a password waits for the address's turn, so guesses cannot be hurried.
            const auto now = FailureThrottle::Clock::now();
            const auto slot = m_core->passwordTurn(m_served.client, answer.passwordFailed, now);
            if (slot > now) {
                auto pending = std::make_shared<Reply>(std::move(answer));
                arm(slot);
                m_timer.expires_at(slot);
                m_timer.async_wait([self = shared_from_this(), pending, version](boost::system::error_code e) {
                    if (e)
                        return self->shut();
                    self->reply(std::move(*pending), version);
                });
                return;
            }
        }
        reply(std::move(answer), version);
    }

    // The domain whose access log gets the request.
    void logUnder(std::string_view host)
    {
        if (const auto version = m_core->mapVersion(); !m_map || version != m_mapVersion) {
            m_map = m_core->map();
            m_mapVersion = version;
        }
        m_served.map = m_map;
        if (const ServedDomain* d = m_served.map->domainFor(host, m_local))
            m_served.domain = d->name;
    }

    template <class Message>
    void putFields(Message& m, const Reply& answer)
    {
        m.set(http::field::server, serverName);
        m.set(http::field::date, currentDate());
        // set replaces a field of the same name, so the answer's own fields win over the two set
        // above.
        for (const auto& [name, value] : answer.fields)
            m.set(name, value);
        m.keep_alive(m_keepAlive);
    }

    void reply(Reply answer, unsigned version)
    {
        m_served.status = answer.status;
        m_served.bytes = answer.bodyBytes();
        arm();
        if (answer.file && !answer.head) {
            auto res = std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(answer.status), version);
            putFields(*res, answer);
            res->content_length(static_cast<std::uint64_t>(answer.length));
            auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*res);
            m_file = answer.file;
            m_offset = answer.offset;
            m_remaining = answer.length;
            http::async_write_header(m_socket, *serializer,
                                     [self = shared_from_this(), res, serializer](beast::error_code ec, std::size_t) {
                                         if (ec)
                                             return self->finished(false);
                                         self->sendFile();
                                     });
            return;
        }
        // The connection keeps the answer while it is written: the body is a view of its bytes
        // (a cached page's are shared, not copied), sent with the head in one gathered write.
        m_sending = std::move(answer);
        m_res.emplace(static_cast<http::status>(m_sending.status), version);
        putFields(*m_res, m_sending);
        if (m_sending.status != 304 && m_sending.status != 204)
            m_res->content_length(static_cast<std::uint64_t>(m_sending.contentLength()));
        const std::string_view body = m_sending.head ? std::string_view() : m_sending.memoryBody();
        m_res->body() = http::span_body<const char>::value_type(body.data(), body.size());
        http::async_write(m_socket, *m_res, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->m_res.reset();
            self->m_sending = Reply{};
            self->finished(!ec);
        });
    }

    void sendFile()
    {
        auto& socket = m_socket;
        boost::system::error_code ec;
        // With a slow visitor sendfile then returns EAGAIN instead of holding up the thread. This
        // method runs again whenever the socket turns writable, and arm() starts a new idle time.
        socket.non_blocking(true, ec);
        arm();
        while (m_remaining > 0) {
            // sendfile reads from this offset and leaves the file's own position alone. With 20
            // MiB left it is asked for 8; if the socket takes 3, then 17 remain and the next call
            // starts 3 MiB further on.
            off_t offset = static_cast<off_t>(m_offset);
            const ssize_t n = ::sendfile(socket.native_handle(), m_file->fd(), &offset,
                                         static_cast<std::size_t>(std::min<std::int64_t>(m_remaining, sendfileChunk)));
            if (n > 0) {
                m_offset += n;
                m_remaining -= n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                socket.async_wait(tcp::socket::wait_write, [self = shared_from_this()](boost::system::error_code e) {
                    if (e)
                        return self->finished(false);
                    self->sendFile();
                });
                return;
            }
            // The file shrank under the reply, or the visitor went away.
            return finished(false);
        }
        finished(true);
    }

    void finished(bool complete)
    {
        m_file.reset();
        // reply entered the full length. If 400 of 1000 bytes are unsent, 600 are recorded; if the
        // header of a file reply failed, the whole length is still in m_remaining and 0 is
        // recorded.
        if (!complete)
            m_served.bytes -= m_remaining;
        m_remaining = 0;
        m_core->served(m_served);
        m_served = Served{};
        // The header promised a length, so after a cut body the visitor could not tell where
        // another reply begins.
        if (!complete || !m_keepAlive)
            return shut();
        read();
    }

    void shut()
    {
        boost::system::error_code ec;
        m_timer.cancel();
        m_socket.shutdown(tcp::socket::shutdown_send, ec);
        m_socket.close(ec);
    }

    tcp::socket m_socket;
    std::shared_ptr<WebCore> m_core;
    net::steady_timer m_timer;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    std::string m_peer;
    std::string m_local;
    bool m_keepAlive = true;
    Served m_served;
    std::shared_ptr<const SiteMap> m_map;
    std::uint64_t m_mapVersion = 0;
    Reply m_sending; ///< the answer in memory being written
    std::optional<http::response<http::span_body<const char>>> m_res;
    std::shared_ptr<OpenFile> m_file;
    std::int64_t m_offset = 0;
    std::int64_t m_remaining = 0;
    // Written on the connection's executor and read by the sweep, hence atomic; relaxed order is
    // enough because no other data depends on it.
    std::atomic<Clock::rep> m_deadline{0};
};

void WebCore::stop()
{
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(armMutex);
        stopped = true;
        boost::system::error_code ec;
        for (const auto& a : acceptors)
            a->close(ec);
        m_reloadTimer.cancel();
        m_flushTimer.cancel();
        m_sweepTimer.cancel();
        open = sessions();
    }
    for (const auto& s : open)
        s->close();
}

// Touches no socket itself: overdue() reads an atomic and close() posts to the connection's
// executor.
void WebCore::sweep()
{
    const auto now = Clock::now();
    for (const auto& s : sessions())
        if (s->overdue(now))
            s->close();
}

namespace {

void accept(const std::shared_ptr<WebCore>& core, tcp::acceptor& acceptor)
{
    std::lock_guard lock(core->armMutex);
    if (core->stopped)
        return;
    acceptor.async_accept(core->nextExecutor(), [weak = std::weak_ptr<WebCore>(core), &acceptor](
                                                          boost::system::error_code ec, tcp::socket socket) {
        auto self = weak.lock();
        if (!self || ec == net::error::operation_aborted)
            return;
        if (!ec) {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            admitThroughBalancer(std::move(socket), self->balancers, std::chrono::duration_cast<std::chrono::milliseconds>(self->options.idleTimeout),
                                 [weak](tcp::socket s, net::ip::address peer, std::string refusal) {
                                     auto live = weak.lock();
                                     if (!live)
                                         return;
                                     if (!refusal.empty()) {
                                         if (live->options.log)
                                             live->options.log("web " + refusal);
                                         return;
                                     }
                                     // Under the lock, so that a stop meanwhile either finds this
                                     // connection or keeps it from starting.
                                     std::lock_guard started(live->armMutex);
                                     if (live->stopped)
                                         return;
                                     std::make_shared<Session>(std::move(s), live, peer)->run();
                                 });
        }
        accept(self, acceptor);
    });
}

} // namespace

WebServer::WebServer(net::io_context& io, server::Application& app, WebOptions options,
                     std::vector<net::io_context*> workers)
    : m_core(std::make_shared<WebCore>(io, app, std::move(options), std::move(workers)))
{
}

// stop() may have run already; closing a closed acceptor is harmless and the flush is repeated. An
// exception leaving a destructor would end the program, so it stops here.
WebServer::~WebServer()
{
    try {
        stop();
    } catch (const std::exception&) {
    }
}

// The acceptor is listed only after each step has worked; on a throw the unique_ptr closes the
// socket. Call this before start(), which accepts only on what is listed by then. The endpoint is
// read back because port 0 becomes a real port when bound.
tcp::endpoint WebServer::listen(const tcp::endpoint& at)
{
    auto acceptor = std::make_unique<tcp::acceptor>(m_core->io);
    acceptor->open(at.protocol());
    acceptor->set_option(net::socket_base::reuse_address(true));
    acceptor->bind(at);
    acceptor->listen(net::socket_base::max_listen_connections);
    const auto bound = acceptor->local_endpoint();
    m_core->acceptors.push_back(std::move(acceptor));
    return bound;
}

void WebServer::start()
{
    // sendfile raises SIGPIPE when a visitor has gone; the error return is handled instead.
    std::signal(SIGPIPE, SIG_IGN);
    for (const auto& a : m_core->acceptors)
        accept(m_core, *a);
    m_core->startTimers();
}

void WebServer::stop()
{
    m_core->stop();
    m_core->flush();
}

void WebServer::reload() { m_core->reload(); }

void WebServer::flush() { m_core->flush(); }

void WebServer::reopenLogs() { m_core->reopenLogs(); }
std::chrono::steady_clock::duration WebServer::statisticsLag() { return m_core->statisticsLag(); }

std::optional<tcp::endpoint> parseEndpoint(std::string_view text)
{
    // The last colon divides, since IPv6 addresses contain colons too: "[::1]:8080" gives host
    // "[::1]" and port "8080", and the brackets come off below.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, perr] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The whole port text must be a number: "80x" stops early, "-1" and an empty port do not
    // parse, and 65536 is out of range.
    if (perr != std::errc{} || end != portText.data() + portText.size() || port > 65535 || portText.empty())
        return std::nullopt;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    boost::system::error_code ec;
    // Only numeric addresses are accepted; a host name such as "localhost" sets ec, as no lookup
    // is made. An empty host means the IPv6 any-address and leaves ec clear.
    const auto address = host.empty() ? net::ip::address(net::ip::address_v6::any()) : net::ip::make_address(std::string(host), ec);
    if (ec)
        return std::nullopt;
    return tcp::endpoint(address, static_cast<unsigned short>(port));
}

} // namespace web

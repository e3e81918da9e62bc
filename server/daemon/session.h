// SPDX-License-Identifier: MIT
#pragma once

#include "daemon.h"

#include "protocol/wireframe.h"
#include "server/sites/transfers.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server::daemon {

/// What every session of the programs' listener shares.
struct SessionServices {
    Application& app;
    asio::thread_pool& workers;
    asio::io_context& io;
    LogOnThrottle& throttle;
    SessionLimits& limits;
    const std::string& dummyHash;
    const DaemonOptions& options;
    const Log& log;
    Metrics& metrics;
    /// The failures every node counts, when the store is shared; null on one server's own store.
    const SharedLogOnFailures* sharedFailures = nullptr;
};

/// One program's connection: TLS, log-on, then requests and transfers for its User-ID only.
///
/// Frames are taken one at a time: the next is decoded only when the one before has been served,
/// and nothing more is read while the replies waiting to be sent pass a bound, so a client that
/// does not read holds no more than that. Upload data is written in order by one writer per
/// session while the next frames are read, up to a bound of bytes waiting to be written. Downloads send at most a window of data frames ahead of
/// the client's acknowledgements. A malformed, oversize or out-of-order frame closes the session
/// with a logged reason; a dropped session takes its unfinished uploads with it (the old files
/// stay).
class Session : public std::enable_shared_from_this<Session> {
public:
    using Stream = asio::ssl::stream<asio::ip::tcp::socket>;

    /// address: the member's, when a balancer said so; empty: the connection's own.
    Session(asio::ip::tcp::socket socket, asio::ssl::context& tls, SessionServices services, std::string address = {});
    ~Session();

    void start();
    /// The daemon stops: tells the client, cancels the transfers, closes.
    void shutdown();
    /// A newer connection took this one's place before it logged on: closes.
    void crowdOut();
    const std::string& address() const { return m_address; }

private:
    struct Download {
        std::shared_ptr<server::Download> file;
        std::uint32_t credits = protocol::wire::downloadWindow;
        bool reading = false;
        std::shared_ptr<void> place; ///< among the member's open transfers
    };
    struct Upload {
        std::shared_ptr<server::Upload> file;
        /// Set by a write that failed; the upload then ends refused.
        std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);
        /// Keeps the order of this upload's writes and of its commit after them; the uploads of
        /// a session commit side by side, so the server makes them durable together.
        std::optional<asio::strand<asio::thread_pool::executor_type>> writer;
        std::shared_ptr<void> place; ///< among the member's open transfers
    };

    void readMore();
    void process();
    void serve(protocol::wire::Frame frame);
    void logOn(protocol::wire::Frame frame);
    /// Checks the log-on tried when the address has a place for it; true when it was answered at once.
    bool checkLogOn();
    /// Refuses a log-on unchecked: the address must wait this long.
    void refuseWaiting(std::chrono::steady_clock::duration wait);
    void loggedOn(std::string userId);
    void openUpload(std::uint32_t tag, std::string request, std::shared_ptr<void> place);
    void uploadData(std::uint32_t tag, std::string bytes);
    void uploadEnd(std::uint32_t tag, protocol::DosStamp stamp);
    void openDownload(std::uint32_t tag, std::string request, std::shared_ptr<void> place);
    void pump(std::uint32_t tag);
    void pumpAll();
    /// Runs work on a worker thread, then done on the session's strand; no frame is served between.
    template <class Work, class Done>
    void offload(Work work, Done done);

    void send(protocol::wire::Type type, std::uint32_t tag, std::string_view payload = {});
    /// Queues a frame already encoded.
    void sendFrame(std::string frame);
    void flush();
    void armTimer();
    void fail(const std::string& reason);
    void close();
    std::string who() const;

    Stream m_stream;
    SessionServices m_services;
    asio::steady_timer m_timer;
    asio::steady_timer m_again;
    std::size_t m_pendingWrites = 0;
    bool m_writesFull = false;
    std::string m_address;
    std::string m_user;
    /// The log-on waiting for a place among its address's checks.
    std::string m_tryUser;
    std::string m_trySecret;
    bool m_loggedOn = false;
    bool m_busy = false;
    bool m_reading = false;
    bool m_closing = false;
    bool m_closeWhenSent = false;
    std::chrono::steady_clock::time_point m_lastActivity;

    protocol::wire::FrameReader m_in;

    std::deque<std::string> m_out;
    std::size_t m_outBytes = 0;
    std::size_t m_writingFrames = 0;
    /// Download chunks being read, which will join m_out.
    std::size_t m_readAhead = 0;
    std::vector<asio::const_buffer> m_writeBuffers;

    std::map<std::uint32_t, Upload> m_uploads;
    std::map<std::uint32_t, std::shared_ptr<Download>> m_downloads;
};

} // namespace server::daemon

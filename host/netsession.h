// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/wireframe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace host {

/// One TLS 1.3 connection to the daemon, with an I/O thread of its own. Any thread may send and
/// wait: a request and its reply share a tag, and each tag's frames queue in a Channel until its
/// owner takes them. When the connection ends, every waiting call returns empty and the end
/// handler runs once (on the I/O thread): Shutdown when the daemon said it stops, else Dropped.
class NetSession : public std::enable_shared_from_this<NetSession> {
public:
    enum class End { Dropped, Shutdown };
    using EndHandler = std::function<void(End)>;

    /// The frames of one tag, in order of arrival.
    class Channel {
    public:
        explicit Channel(std::uint32_t tag)
            : m_tag(tag)
        {
        }
        std::uint32_t tag() const { return m_tag; }
        /// The next frame; nothing when the session ended or none came within the timeout.
        std::optional<protocol::wire::Frame> next(std::chrono::milliseconds timeout);

    private:
        friend class NetSession;
        void push(protocol::wire::Frame frame);
        void end();

        std::uint32_t m_tag;
        std::mutex m_mutex;
        std::condition_variable m_ready;
        std::deque<protocol::wire::Frame> m_frames;
        bool m_ended = false;
    };

    /// `timeout` bounds every wait for the daemon.
    static std::shared_ptr<NetSession> create(std::chrono::milliseconds timeout);
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    /// What the handshake showed of the server's certificate. Fingerprints are SHA-256, hex pairs
    /// joined by ':'.
    struct Peer {
        std::string certificateFingerprint;
        std::string keyFingerprint; ///< of the public key (SPKI), which a renewal may keep
        /// The chain leads to a trusted authority and the certificate names the host.
        bool verified = false;
        /// The chain is trusted but the certificate names another host.
        bool wrongName = false;
    };

    /// Connects and completes the TLS handshake, checking the chain against the system's trust
    /// store and `caFile` (when named) and the certificate's names against `host`. A certificate
    /// that fails the check still completes the handshake, so that a pin can vouch for it. True
    /// with what the server showed; false with a reason for the user.
    bool open(const std::string& host, std::uint16_t port, const std::filesystem::path& caFile, Peer& peer,
              std::string& error);
    /// Logs on; true with the User-ID as the daemon stores it, false with its reason. `refused`
    /// tells a refusal the daemon sent from a connection that failed on the way.
    bool logOn(const std::string& userId, const std::string& password, std::string& storedUserId, std::string& reason,
               bool& refused);
    /// Runs once when the connection ends by itself (not after close()).
    void setEndHandler(EndHandler handler);
    bool alive() const { return m_alive.load(); }
    /// Ends the connection; no end handler runs.
    void close();

    std::chrono::milliseconds timeout() const { return m_timeout; }

    /// Waits until the session has fewer transfers open than the daemon allows and counts one
    /// more; false when the session has ended. Each true is matched by one endTransfer().
    bool beginTransfer();
    void endTransfer();

    /// A channel with a tag of its own; release() it when done.
    std::shared_ptr<Channel> openChannel();
    void release(const std::shared_ptr<Channel>& channel);
    /// Queues a frame. A bounded send waits while much is queued already (a transfer's data);
    /// false when the session has ended.
    bool send(protocol::wire::Type type, std::uint32_t tag, std::string payload, bool bounded = false);
    /// A bounded send of a transfer's bytes, copied once, into the frame.
    bool sendData(protocol::wire::Type type, std::uint32_t tag, std::string_view data);
    /// Sends a request and waits for its one reply; a timeout ends the session as a dropped one.
    std::optional<protocol::wire::Frame> call(protocol::wire::Type type, std::string payload);

private:
    struct Io;
    explicit NetSession(std::chrono::milliseconds timeout);

    void readMore();
    void dispatch(protocol::wire::Frame frame);
    bool queue(std::string frame, bool bounded);
    void flush();
    void armPing();
    void ended(bool byUs);

    std::chrono::milliseconds m_timeout;
    std::unique_ptr<Io> m_io;
    std::thread m_thread;
    std::atomic<bool> m_alive{false};
    std::atomic<bool> m_shutdownSeen{false};
    std::atomic<bool> m_endDone{false};
    std::atomic<bool> m_closedByUs{false};

    std::mutex m_mutex; // channels, outgoing queue, transfers open, end handler
    std::condition_variable m_drained;
    std::condition_variable m_transferEnded;
    std::size_t m_transfers = 0;
    std::map<std::uint32_t, std::weak_ptr<Channel>> m_channels;
    std::uint32_t m_lastTag = 0;
    std::deque<std::string> m_out;
    std::size_t m_outBytes = 0;
    bool m_writing = false;
    EndHandler m_onEnd;
};

} // namespace host

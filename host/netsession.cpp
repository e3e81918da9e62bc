// SPDX-License-Identifier: MIT
#include "netsession.h"

#include "protocol/hex.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>

#include <future>
#include <vector>

namespace host {

namespace asio = boost::asio;
namespace wire = protocol::wire;
using wire::Type;

namespace {

// Data waiting to be sent beyond this holds a transfer's sender.
constexpr std::size_t outgoingLimit = 2u << 20;
// Bytes that flush() gathers into one write: 1 MiB, half of outgoingLimit. A single larger frame
// still goes out, alone in its batch.
constexpr std::size_t writeBatch = 1u << 20;
constexpr auto pingInterval = std::chrono::seconds(60);

std::string hexOf(const unsigned char* digest, unsigned int size)
{
    return protocol::hexText({digest, size}, protocol::HexCase::Upper, ':');
}

// Returns an empty string for a null certificate or a failed digest, and open() treats an empty
// fingerprint as a failed connection.
std::string certificateFingerprintOf(X509* cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), digest, &size) != 1)
        return {};
    return hexOf(digest, size);
}

// The digest of the DER SubjectPublicKeyInfo, the form key pins are made of.
std::string keyFingerprintOf(X509* cert)
{
    // This pointer belongs to the certificate and must not be freed here. The first i2d call,
    // given no buffer, just measures the encoding.
    X509_PUBKEY* key = cert ? X509_get_X509_PUBKEY(cert) : nullptr;
    const int length = key ? i2d_X509_PUBKEY(key, nullptr) : 0;
    if (length <= 0)
        return {};
    std::vector<unsigned char> der(static_cast<std::size_t>(length));
    // i2d moves `out` past the bytes it wrote, so the digest below starts from der.data() instead.
    unsigned char* out = der.data();
    if (i2d_X509_PUBKEY(key, &out) != length)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    return hexOf(digest, size);
}

bool isIpAddress(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

} // namespace

// The state that the I/O thread works on. Declaration order matters: stream, resolver and ping are
// built on context and tls, and destruction in reverse order takes them down first. writeBuffers
// point into the strings of m_out, so those frames must stay queued until their write has
// completed.
struct NetSession::Io {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    asio::ssl::context tls{asio::ssl::context::tls_client};
    asio::ssl::stream<asio::ip::tcp::socket> stream{context, tls};
    asio::ip::tcp::resolver resolver{context};
    asio::steady_timer ping{context};
    protocol::wire::FrameReader in;
    std::vector<asio::const_buffer> writeBuffers;
    std::size_t writingFrames = 0;
    std::size_t writingBytes = 0;
};

// Frames that arrived before the end are still handed out, because m_frames is looked at before
// giving up. Once the channel has ended and is empty, the call returns at once instead of waiting
// out the timeout.
std::optional<wire::Frame> NetSession::Channel::next(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_ready.wait_for(lock, timeout, [this] { return !m_frames.empty() || m_ended; }))
        return std::nullopt;
    if (m_frames.empty())
        return std::nullopt;
    wire::Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

void NetSession::Channel::push(wire::Frame frame)
{
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back(std::move(frame));
    }
    m_ready.notify_all();
}

void NetSession::Channel::end()
{
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_ready.notify_all();
}

std::shared_ptr<NetSession> NetSession::create(std::chrono::milliseconds timeout)
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<NetSession>(new NetSession(timeout));
}

NetSession::NetSession(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
    , m_io(std::make_unique<Io>())
{
    SSL_CTX_set_min_proto_version(m_io->tls.native_handle(), TLS1_3_VERSION);
    // The chain is still checked (open() reads the verdict), but a failed check must not end the
    // handshake: a self-signed server is trusted by its pin instead.
    m_io->tls.set_verify_mode(asio::ssl::verify_none);
    // Started last, when the TLS settings are in place. The work guard in Io keeps run() from
    // returning while nothing is pending.
    m_thread = std::thread([this] { m_io->context.run(); });
}

// The handlers capture a plain `this`, so the thread must be joined before the members go. A
// thread cannot join itself, so the last reference must not be dropped on the I/O thread.
NetSession::~NetSession()
{
    close();
    m_io->work.reset();
    m_io->context.stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Resolving, connecting and the handshake run as a chain of handlers on the I/O thread while the
// caller waits on a future, with one timeout for the whole chain. The future carries an empty
// string for success or "!" and a reason for failure. `peer` is filled on success alone.
bool NetSession::open(const std::string& host, std::uint16_t port, const std::filesystem::path& caFile, Peer& peer,
                      std::string& error)
{
    boost::system::error_code trustError;
    m_io->tls.set_default_verify_paths(trustError); // without a system store, caFile and the pins still vouch
    if (!caFile.empty()) {
        m_io->tls.load_verify_file(caFile.string(), trustError);
        if (trustError) {
            error = "cannot read the certificate authorities in " + caFile.string() + ": " + trustError.message();
            return false;
        }
    }
    // Shared, because a handler may still set the value after the wait below has timed out and
    // this function has returned.
    auto done = std::make_shared<std::promise<std::string>>();
    auto result = done->get_future();
    auto shown = std::make_shared<Peer>(); // outlives a wait that timed out
    asio::post(m_io->context, [this, host, port, done, shown] {
        SSL* ssl = m_io->stream.native_handle();
        SSL_set_tlsext_host_name(ssl, host.c_str());
        // An address is compared with the IP entries of the certificate and a name with its DNS
        // entries, so the expected peer has to be set in the matching form, and before the
        // handshake.
        if (isIpAddress(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
        } else {
            // A wildcard must stand for a whole label: "*.example.org" can match, "w*.example.org"
            // cannot.
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            SSL_set1_host(ssl, host.c_str());
        }
        m_io->resolver.async_resolve(host, std::to_string(port), [this, done, shown](const boost::system::error_code& ec,
                                                                               asio::ip::tcp::resolver::results_type found) {
            if (ec) {
                done->set_value("!cannot find the server: " + ec.message());
                return;
            }
            // Tries the resolved addresses in turn until one accepts.
            asio::async_connect(m_io->stream.lowest_layer(), found, [this, done, shown](const boost::system::error_code& e, const auto&) {
                if (e) {
                    done->set_value("!cannot connect: " + e.message());
                    return;
                }
                boost::system::error_code ignored;
                // Small requests then leave without waiting to be merged with later data. A
                // failure here costs speed, not the connection, so it is ignored.
                m_io->stream.lowest_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
                m_io->stream.async_handshake(asio::ssl::stream_base::client, [this, done, shown](const boost::system::error_code& h) {
                    if (h == asio::ssl::error::stream_truncated || h == asio::error::eof
                        || h == asio::error::connection_reset) {
                        // What a balancer does when no node behind it is up.
                        done->set_value("!the server closed the connection before the session began: no server may be "
                                        "running behind this address; try again in a moment, or ask the sysop");
                        return;
                    }
                    if (h) {
                        done->set_value("!no TLS 1.3 session with the server: " + h.message());
                        return;
                    }
                    SSL* session = m_io->stream.native_handle();
                    // get1 hands over a counted reference, hence the X509_free once both
                    // fingerprints are taken.
                    X509* cert = SSL_get1_peer_certificate(session);
                    shown->certificateFingerprint = certificateFingerprintOf(cert);
                    shown->keyFingerprint = keyFingerprintOf(cert);
                    X509_free(cert);
                    if (shown->certificateFingerprint.empty() || shown->keyFingerprint.empty()) {
                        done->set_value("!the server shows no certificate");
                        return;
                    }
                    // The chain is built before the names are compared, so a wrong name means
                    // that an authority vouches for the certificate of another server.
                    const long verdict = SSL_get_verify_result(session);
                    // Both flags stay false for a self-signed certificate, which leaves the
                    // decision to the caller and its pins.
                    shown->verified = verdict == X509_V_OK;
                    shown->wrongName = verdict == X509_V_ERR_HOSTNAME_MISMATCH || verdict == X509_V_ERR_IP_ADDRESS_MISMATCH;
                    // Set before the promise is fulfilled: queue() turns frames away while m_alive
                    // is false, and the caller may log on as soon as open() returns.
                    m_alive = true;
                    readMore();
                    done->set_value({});
                });
            });
        });
    });
    if (result.wait_for(m_timeout) != std::future_status::ready) {
        close();
        error = "no answer from " + host + ":" + std::to_string(port);
        return false;
    }
    const std::string r = result.get();
    if (r.starts_with('!')) {
        close();
        error = r.substr(1);
        return false;
    }
    peer = *shown;
    // Posted because the timer is used on the I/O thread.
    asio::post(m_io->context, [this] { armPing(); });
    return true;
}

// On a refusal the connection is left open and `refused` is set; with no reply the session is
// closed and `refused` stays false.
bool NetSession::logOn(const std::string& userId, const std::string& password, std::string& storedUserId,
                       std::string& reason, bool& refused)
{
    refused = false;
    std::string payload = wire::PayloadWriter().u16(wire::version).bytes(userId).bytes(password).take();
    // Tag 0 is kept for the log-on, since openChannel() skips it. The channel is registered before
    // the frame is sent, or a quick reply would find no owner and be dropped.
    auto channel = std::make_shared<Channel>(0);
    {
        std::lock_guard lock(m_mutex);
        m_channels[0] = channel;
    }
    // The daemon's slow password check runs within the normal wait.
    const bool sent = send(Type::LogOn, 0, std::move(payload));
    const auto reply = sent ? channel->next(m_timeout) : std::nullopt;
    release(channel);
    if (!reply) {
        // alive() has to be read before close(), which clears it: still alive means the wait timed
        // out.
        reason = alive() ? "the server does not answer" : "the server closed the connection";
        close();
        return false;
    }
    wire::PayloadReader in(reply->payload);
    const auto text = in.bytes();
    if (reply->type == Type::LogOnOk && text) {
        storedUserId = std::string(*text);
        // A server the member logged on to gets room for a data frame as soon as its header is in.
        asio::post(m_io->context, [this] { m_io->in.receiveDirect(true); });
        return true;
    }
    // A reply of another type, or one whose text cannot be read, counts as a refusal with the
    // general reason.
    reason = reply->type == Type::LogOnRefused && text ? std::string(*text) : "the server refused the log-on";
    refused = true;
    return false;
}

void NetSession::setEndHandler(EndHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_onEnd = std::move(handler);
}

void NetSession::close()
{
    // Set first, so that an ended(false) already under way on the I/O thread finds it and skips
    // the end handler. The socket is closed by the posted ended(true), but the waiting callers are
    // woken right here, without depending on that handler getting to run.
    m_closedByUs = true; // no end event
    asio::post(m_io->context, [this] { ended(true); });
    m_alive = false;
    std::vector<std::shared_ptr<Channel>> channels;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [tag, weak] : m_channels)
            if (auto c = weak.lock())
                channels.push_back(c);
    }
    for (auto& c : channels)
        c->end();
    m_drained.notify_all();
    m_transferEnded.notify_all();
}

std::shared_ptr<NetSession::Channel> NetSession::openChannel()
{
    std::lock_guard lock(m_mutex);
    // The map holds weak pointers, so a channel dropped without release() leaves an expired entry,
    // cleared here.
    std::erase_if(m_channels, [](const auto& item) { return item.second.expired(); });
    // After 4294967295 the counter wraps to 0, which is skipped, as are tags still in use.
    do
        ++m_lastTag;
    while (m_lastTag == 0 || m_channels.contains(m_lastTag));
    auto channel = std::make_shared<Channel>(m_lastTag);
    m_channels[m_lastTag] = channel;
    // On a dead session the owner gets a channel already ended, so next() does not wait. This
    // takes the channel's mutex while m_mutex is held, so channel code must never take m_mutex.
    if (!m_alive)
        channel->end();
    return channel;
}

bool NetSession::beginTransfer()
{
    std::unique_lock lock(m_mutex);
    // This wait has no timeout. close() and ended() clear m_alive, then take m_mutex, then notify,
    // so a waiter either sees the flag or is already waiting when the notice comes.
    m_transferEnded.wait(lock, [this] { return m_transfers < wire::maxTransfers || !m_alive; });
    if (!m_alive)
        return false;
    ++m_transfers;
    return true;
}

void NetSession::endTransfer()
{
    {
        std::lock_guard lock(m_mutex);
        --m_transfers;
    }
    // One slot came free, so one waiter is enough; the end of the session wakes them all.
    m_transferEnded.notify_one();
}

void NetSession::release(const std::shared_ptr<Channel>& channel)
{
    std::lock_guard lock(m_mutex);
    m_channels.erase(channel->tag());
}

bool NetSession::send(Type type, std::uint32_t tag, std::string payload, bool bounded)
{
    std::string frame = wire::encodeFrame(type, tag, payload);
    if (type == Type::LogOn)
        OPENSSL_cleanse(payload.data(), payload.size());
    return queue(std::move(frame), bounded);
}

bool NetSession::sendData(Type type, std::uint32_t tag, std::string_view data)
{
    return queue(wire::encodeFrame(type, tag, data), true);
}

// The limit is tested before the frame is added: with exactly 2097152 bytes queued a bounded frame
// still goes in, with one byte more it waits. Never make a bounded send on the I/O thread, because
// the flush() that would drain the queue runs there.
bool NetSession::queue(std::string frame, bool bounded)
{
    {
        std::unique_lock lock(m_mutex);
        if (bounded)
            m_drained.wait(lock, [this] { return m_outBytes <= outgoingLimit || !m_alive; });
        if (!m_alive)
            return false;
        m_outBytes += frame.size();
        m_out.push_back(std::move(frame));
    }
    asio::post(m_io->context, [this] { flush(); });
    return true;
}

std::optional<wire::Frame> NetSession::call(Type type, std::string payload)
{
    // Not for the I/O thread, which has to deliver the reply this call waits for.
    auto channel = openChannel();
    std::optional<wire::Frame> reply;
    if (send(type, channel->tag(), std::move(payload))) {
        reply = channel->next(m_timeout);
        // No answer in time: the connection is as good as gone.
        if (!reply && alive())
            asio::post(m_io->context, [this] { ended(false); });
    }
    release(channel);
    return reply;
}

// Runs on the I/O thread. A TLS stream allows one write at a time, so m_writing turns away further
// calls until the completion handler clears it.
void NetSession::flush()
{
    std::lock_guard lock(m_mutex);
    if (m_writing || m_out.empty() || !m_alive)
        return;
    m_io->writeBuffers.clear();
    std::size_t batch = 0;
    for (const std::string& frame : m_out) {
        // With two frames of 600 KiB the second would pass 1 MiB and waits for the next write. The
        // first frame is taken whatever its size, or a large one would block the queue.
        if (!m_io->writeBuffers.empty() && batch + frame.size() > writeBatch)
            break;
        m_io->writeBuffers.emplace_back(asio::buffer(frame));
        batch += frame.size();
    }
    // Senders may append to m_out during the write, so the handler removes just this many from the
    // front. Appending to a deque leaves references to its elements valid, which keeps the buffers
    // good.
    m_io->writingFrames = m_io->writeBuffers.size();
    m_io->writingBytes = batch;
    m_writing = true;
    asio::async_write(m_io->stream, m_io->writeBuffers, [this](const boost::system::error_code& ec, std::size_t) {
        {
            std::lock_guard inner(m_mutex);
            for (std::size_t i = 0; i < m_io->writingFrames; ++i)
                m_out.pop_front();
            m_outBytes -= m_io->writingBytes;
            m_writing = false;
        }
        m_drained.notify_all();
        if (ec) {
            ended(false);
            return;
        }
        // Picks up frames queued during the write, whose own posted flush() found m_writing set.
        // The lock above must be released first, since flush() takes the same mutex.
        flush();
    });
}

void NetSession::readMore()
{
    const auto space = m_io->in.space();
    // What the frame under way still needs, in one operation.
    const std::size_t least = std::min(m_io->in.expected(), space.size());
    asio::async_read(m_io->stream, asio::buffer(space.data(), space.size()), asio::transfer_at_least(least),
                     [this](const boost::system::error_code& ec, std::size_t n) {
        if (ec) {
            ended(false);
            return;
        }
        auto& in = m_io->in;
        in.received(n);
        // One read may bring several frames, or the end of one and the start of another; what is
        // incomplete waits for the next read.
        for (;;) {
            wire::Frame frame;
            const auto r = in.next(frame);
            if (r == wire::Decoded::Bad) {
                // After a bad frame the start of the next one is unknown, so the connection cannot
                // go on.
                ended(false);
                return;
            }
            if (r == wire::Decoded::NeedMore)
                break;
            dispatch(std::move(frame));
        }
        if (m_alive)
            readMore();
    });
}

void NetSession::dispatch(wire::Frame frame)
{
    if (frame.type == Type::Shutdown) {
        // Just remembered: waiting calls go on until the connection really ends, and ended() then
        // reports Shutdown instead of Dropped.
        m_shutdownSeen = true;
        return;
    }
    // Pings go out with tag 0, which is also the log-on's tag, so their answers are dropped before
    // the lookup by tag.
    if (frame.type == Type::Pong)
        return;
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(m_mutex);
        // Locking the weak pointer keeps the channel alive for the push after m_mutex is released,
        // even if its owner lets go meanwhile.
        if (const auto it = m_channels.find(frame.tag); it != m_channels.end())
            channel = it->second.lock();
    }
    // A reply nobody waits for any more (a cancelled transfer) is dropped.
    if (channel)
        channel->push(std::move(frame));
}

void NetSession::armPing()
{
    m_io->ping.expires_after(pingInterval);
    m_io->ping.async_wait([this](const boost::system::error_code& ec) {
        // ended() cancels the timer, which arrives here as an error and stops the chain of pings.
        if (ec || !m_alive)
            return;
        send(Type::Ping, 0, {});
        armPing();
    });
}

// Runs on the I/O thread and may run more than once, for example when a read and a write both
// fail. The exchange lets one call see the session as alive, and just that one can pick up the end
// handler.
void NetSession::ended(bool byUs)
{
    const bool wasAlive = m_alive.exchange(false);
    boost::system::error_code ec;
    m_io->ping.cancel();
    m_io->resolver.cancel();
    m_io->stream.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    m_io->stream.lowest_layer().close(ec);
    std::vector<std::shared_ptr<Channel>> channels;
    EndHandler handler;
    {
        // m_alive is already false here, so a channel registered before this lock is collected
        // below, and one opened later is ended by openChannel().
        std::lock_guard lock(m_mutex);
        for (auto& [tag, weak] : m_channels)
            if (auto c = weak.lock())
                channels.push_back(c);
        if (!byUs && !m_closedByUs && wasAlive && !m_endDone.exchange(true))
            handler = m_onEnd;
    }
    for (auto& c : channels)
        c->end();
    m_drained.notify_all();
    m_transferEnded.notify_all();
    // Called with m_mutex released, so the handler may call back into the session, and after the
    // waiting calls have been woken.
    if (handler)
        handler(m_shutdownSeen ? End::Shutdown : End::Dropped);
}

} // namespace host

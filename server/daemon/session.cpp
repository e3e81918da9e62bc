// SPDX-License-Identifier: MIT
#include "session.h"

#include "server/store/accounts.h"
#include "server/store/passwordhash.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <openssl/crypto.h>

#include <malloc.h>

#include <exception>

namespace server::daemon {

namespace wire = protocol::wire;
using wire::Type;

namespace {

// Replies waiting to be sent beyond this stop the reading of further frames.
constexpr std::size_t outgoingLimit = 4u << 20;
// Bytes handed to one write.
constexpr std::size_t writeBatch = 1u << 20;
// Upload bytes waiting for the writer beyond this stop the reading of further frames.
constexpr std::size_t pendingWriteLimit = 4u << 20;
// Download chunks are read only while the replies waiting to be sent and the reads under way
// stay below this, so a client that does not read holds little more, whatever it opened.
constexpr std::size_t downloadBuffer = 2 * wire::chunkSize;
// How soon a log-on waiting for its address's place among the checks asks again.
constexpr std::chrono::milliseconds checkAgain{25};

/// Text from outside as a log line may carry it: control and other bytes escaped, at most limit
/// bytes of it, so that no one can forge a line or flood the log.
std::string logSafe(std::string_view text, std::size_t limit = 64)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The limit counts bytes of the input, not of the output: an escaped byte takes four
        // characters, so 64 control bytes give 256 characters before the note with the full
        // length.
        if (i == limit) {
            out += "...(" + std::to_string(text.size()) + " bytes)";
            break;
        }
        // char may be signed; without the cast a byte of 0x80 or more could be negative and index
        // hex out of range. Byte 0x0A comes out as \x0a.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void giveMemoryBack()
{
    // The heap keeps what a crowd of connections took unless told to return it.
    ::malloc_trim(0);
}

// OPENSSL_cleanse is a write the compiler does not drop, unlike a plain fill of memory that is
// cleared right afterwards.
void wipe(std::string& secret)
{
    if (!secret.empty())
        OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// The size and stamp part shared by DownloadStart and StatReply, where it follows a flag byte. The
// order of the fields is the wire format, so the two replies change together.
std::string stampPayload(std::int64_t size, protocol::DosStamp stamp)
{
    return wire::PayloadWriter().i64(size).u16(stamp.date).u16(stamp.time).take();
}

} // namespace

// The session counts as open from here and as closed in the destructor, so the gauge stays
// balanced however it ends. m_lastActivity starts now, which puts the TLS handshake under the
// log-on time limit as well.
Session::Session(asio::ip::tcp::socket socket, asio::ssl::context& tls, SessionServices services, std::string address)
    : m_stream(std::move(socket), tls)
    , m_services(services)
    , m_timer(m_stream.get_executor())
    , m_again(m_stream.get_executor())
    , m_address(std::move(address))
    , m_lastActivity(std::chrono::steady_clock::now())
{
    boost::system::error_code ec;
    // An address given by the caller wins; otherwise it is the peer's, or "unknown" if the socket
    // is already disconnected. The throttle counts failures under this string.
    if (m_address.empty()) {
        const auto peer = m_stream.lowest_layer().remote_endpoint(ec);
        m_address = ec ? std::string("unknown") : peer.address().to_string();
    }
    // Small replies leave at once instead of waiting to be joined with later ones. A failure to
    // set it is ignored, as the session works without it.
    m_stream.lowest_layer().set_option(asio::ip::tcp::no_delay(true), ec);
    m_services.metrics.sessionOpened();
}

// Runs when the last handler holding the session lets go. leave() is called here as well as in
// close(), for a session that is dropped without ever being closed.
Session::~Session()
{
    m_services.metrics.sessionClosed();
    wipe(m_trySecret);
    if (m_services.limits.leave(this))
        giveMemoryBack();
}

std::string Session::who() const { return m_address + (m_user.empty() ? "" : " (" + m_user + ")"); }

void Session::start()
{
    // Armed before the handshake, so a client that connects and then says nothing is cut off too.
    armTimer();
    m_stream.async_handshake(Stream::server, [self = shared_from_this()](const boost::system::error_code& ec) {
        if (self->m_closing)
            return;
        if (ec) {
            self->fail("TLS handshake failed: " + ec.message());
            return;
        }
        self->readMore();
    });
}

// The work is posted to the stream's executor, where the session's state is changed. Sending the
// Shutdown frame ensures that a write is under way; when the queue has drained, flush() sees
// m_closeWhenSent and closes.
void Session::shutdown()
{
    asio::post(m_stream.get_executor(), [self = shared_from_this()] {
        if (self->m_closing || self->m_closeWhenSent)
            return;
        self->m_uploads.clear();
        self->m_downloads.clear();
        self->m_services.log("session " + self->who() + ": daemon stops");
        self->send(Type::Shutdown, 0);
        self->m_closeWhenSent = true;
    });
}

void Session::crowdOut()
{
    // Whether the session has logged on is tested on its own executor, since the log-on may
    // succeed between the decision to crowd it out and this moment.
    asio::post(m_stream.get_executor(), [self = shared_from_this()] {
        if (!self->m_loggedOn)
            self->fail("crowded out by newer connections before log-on");
    });
}

// Frames do not touch the timer, they only move m_lastActivity, and the timer checks that when it
// fires. With a limit of 60 s and the last frame at second 50, it fires at 60, finds 10 s of
// silence and arms itself again for second 110.
void Session::armTimer()
{
    const auto limit = m_loggedOn ? m_services.options.idleTimeout : m_services.options.logOnTimeout;
    const auto due = m_lastActivity + limit;
    m_timer.expires_at(due);
    m_timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
        if (ec || self->m_closing)
            return;
        const auto allowed = self->m_loggedOn ? self->m_services.options.idleTimeout : self->m_services.options.logOnTimeout;
        if (std::chrono::steady_clock::now() - self->m_lastActivity >= allowed) {
            self->fail(self->m_loggedOn ? "idle too long" : "no log-on in time");
            return;
        }
        self->armTimer();
    });
}

// Keeps at most one read under way, so process() may call it whenever it runs out of frames.
void Session::readMore()
{
    if (m_reading || m_closing || m_closeWhenSent)
        return;
    m_reading = true;
    const auto space = m_in.space();
    // All that the frame under way still needs is read in one operation: its TLS records follow
    // one another on this thread instead of each waking another.
    const std::size_t least = std::min(m_in.expected(), space.size());
    // The minimum is capped by the free space because a read cannot bring more than its buffer
    // holds: with 5000 bytes expected and 4096 free, it completes at 4096 and process() asks for
    // more.
    asio::async_read(m_stream, asio::buffer(space.data(), space.size()), asio::transfer_at_least(least),
                     [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
        self->m_reading = false;
        if (self->m_closing)
            return;
        self->m_in.received(n);
        if (ec) {
            // Many peers close the socket without the closing TLS message, which arrives as
            // stream_truncated; it is logged like an ordinary end.
            self->fail(ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ? "connection closed"
                                                                                            : "read failed: " + ec.message());
            return;
        }
        self->process();
    });
}

// Serves buffered frames until something has to be waited for. It is called again when a read, an
// offloaded job or a write finishes and when the upload backlog has drained, so each condition
// that stops the loop needs one of these to restart it.
void Session::process()
{
    while (!m_busy && !m_writesFull && !m_closing && !m_closeWhenSent) {
        if (m_outBytes > outgoingLimit)
            return; // flush() resumes
        wire::Frame frame;
        const auto result = m_in.next(frame);
        if (result == wire::Decoded::Bad) {
            fail("malformed or oversize frame");
            return;
        }
        if (result == wire::Decoded::NeedMore) {
            readMore();
            return;
        }
        // Only a complete frame counts as activity; a client that trickles in single bytes still
        // runs into the time limit.
        m_lastActivity = std::chrono::steady_clock::now();
        serve(std::move(frame));
    }
}

// Runs work on a worker thread and done back on the session's executor, with m_busy holding off
// further frames in between. The captured self keeps the session alive, which is why the callers'
// lambdas can use a plain this. The work guard keeps the io context running while the job is away.
// work must catch its own exceptions, as nothing here does.
template <class Work, class Done>
void Session::offload(Work work, Done done)
{
    m_busy = true;
    asio::post(m_services.workers, [self = shared_from_this(), guard = asio::make_work_guard(m_services.io),
                                    work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        asio::post(self->m_stream.get_executor(), [self, result = std::move(result), done = std::move(done)]() mutable {
            self->m_busy = false;
            if (self->m_closing)
                return;
            // done queues its reply before process() takes the next frame, so requests served this
            // way are answered in the order they came.
            done(std::move(result));
            self->process();
        });
    });
}

// Takes one frame to its handler. A breach of the protocol closes the connection through fail(),
// while a request that is merely refused gets an answer under its tag and the session goes on.
void Session::serve(wire::Frame frame)
{
    if (!m_loggedOn) {
        if (frame.type != Type::LogOn) {
            fail("frame before log-on");
            return;
        }
        logOn(std::move(frame));
        return;
    }
    wire::PayloadReader in(frame.payload);
    const std::uint32_t tag = frame.tag;
    switch (frame.type) {
    case Type::Read:
    case Type::Write:
    case Type::Stat: {
        const auto request = in.bytes();
        // For Read and Stat an empty payload stands in, so the test below fits all three types and
        // complete() still catches surplus bytes.
        const auto payload = frame.type == Type::Write ? in.bytes() : std::optional<std::string_view>(std::string_view());
        if (!request || !payload || !in.complete()) {
            fail("malformed request");
            return;
        }
        const Type type = frame.type;
        offload(
            [this, type, request = std::string(*request), payload = std::string(*payload)]() -> std::pair<Type, std::string> {
                try {
                    if (type == Type::Read) {
                        const std::string reply = m_services.app.read(m_user, request);
                        m_services.metrics.request(Metrics::Kind::Read, !reply.empty());
                        return {Type::Reply, wire::PayloadWriter().bytes(reply).take()};
                    }
                    if (type == Type::Write) {
                        // The reason of a refusal follows the empty reply; a host that reads only
                        // the reply still sees the failure form.
                        std::string why;
                        const std::string reply = m_services.app.write(m_user, request, payload, &why);
                        m_services.metrics.request(Metrics::Kind::Write, !reply.empty());
                        wire::PayloadWriter out;
                        out.bytes(reply);
                        if (reply.empty() && !why.empty())
                            out.bytes(why);
                        return {Type::Reply, out.take()};
                    }
                    const auto dl = m_services.app.download(m_user, request);
                    m_services.metrics.request(Metrics::Kind::Stat, dl != nullptr);
                    // Both outcomes have the same layout: the flag byte says whether the file
                    // exists, and size and stamp are zero when it does not.
                    return {Type::StatReply, wire::PayloadWriter().u8(dl ? 1 : 0).take()
                                                 + stampPayload(dl ? dl->size() : 0, dl ? dl->stamp() : protocol::DosStamp{})};
                } catch (const std::exception& e) {
                    m_services.log("session " + who() + ": request failed: " + logSafe(e.what(), 200));
                    // An exception is answered in the form of a refusal, so the client is not left
                    // waiting for the tag; the cause goes only to the log.
                    return {type == Type::Stat ? Type::StatReply : Type::Reply,
                            type == Type::Stat ? wire::PayloadWriter().u8(0).take() + stampPayload(0, {})
                                               : wire::PayloadWriter().bytes("").take()};
                }
            },
            [this, tag](std::pair<Type, std::string> reply) { send(reply.first, tag, reply.second); });
        return;
    }
    case Type::UploadOpen:
    case Type::DownloadOpen: {
        const auto request = in.bytes();
        if (!request || !in.complete()) {
            fail("malformed transfer request");
            return;
        }
        // Uploads and downloads share one set of tags, since Cancel names a transfer by its tag
        // alone.
        if (m_uploads.contains(tag) || m_downloads.contains(tag)) {
            fail("transfer tag in use");
            return;
        }
        if (m_uploads.size() + m_downloads.size() >= wire::maxTransfers) {
            send(Type::Refused, tag);
            return;
        }
        // This limit is the member's over all sessions, after the session's own above. The place
        // travels into the transfer's entry and is held for as long as that lives.
        auto place = m_services.limits.openTransfer(m_user);
        if (!place) {
            m_services.log("session " + who() + ": transfer refused, the member has all theirs open");
            send(Type::Refused, tag);
            return;
        }
        if (frame.type == Type::UploadOpen)
            openUpload(tag, std::string(*request), std::move(place));
        else
            openDownload(tag, std::string(*request), std::move(place));
        return;
    }
    case Type::UploadData:
        // uploadData() looks the tag up with operator[], which would create an empty entry for an
        // unknown one, so the test has to come first.
        if (!m_uploads.contains(tag)) {
            fail("data for no open upload");
            return;
        }
        uploadData(tag, std::move(frame.payload));
        return;
    case Type::UploadEnd: {
        const auto date = in.u16();
        const auto time = in.u16();
        // uploadEnd() uses the extracted node without a test and relies on the tag being present
        // here.
        if (!date || !time || !in.complete() || !m_uploads.contains(tag)) {
            fail("upload end out of order");
            return;
        }
        uploadEnd(tag, protocol::DosStamp{*date, *time});
        return;
    }
    case Type::DownloadAck:
        // An acknowledgement may arrive after the download ended or was cancelled.
        if (const auto it = m_downloads.find(tag); it != m_downloads.end()) {
            // pump() takes a credit for each chunk it sends and an acknowledgement returns it, so
            // a count already at the window means that nothing is outstanding.
            if (it->second->credits >= wire::downloadWindow) {
                fail("acknowledgement of nothing sent");
                return;
            }
            ++it->second->credits;
            pump(tag);
        }
        return;
    case Type::Cancel:
        // No reply is sent. Jobs already queued hold the file themselves and finish on their own;
        // a chunk read for a cancelled download is dropped when it comes back.
        m_uploads.erase(tag);
        m_downloads.erase(tag);
        return;
    case Type::Ping:
        send(Type::Pong, tag);
        return;
    case Type::LogOn:
        fail("log-on twice");
        return;
    default:
        fail("frame of the daemon's own kind from the client");
        return;
    }
}

// The payload holds the password, so each way out wipes it. The client's fields are kept in
// m_tryUser and m_trySecret because the check may have to wait for its turn.
void Session::logOn(wire::Frame frame)
{
    wire::PayloadReader in(frame.payload);
    const auto version = in.u16();
    const auto user = in.bytes();
    const auto password = in.bytes();
    if (!version || !user || !password || !in.complete()) {
        wipe(frame.payload);
        fail("malformed log-on");
        return;
    }
    if (*version != wire::version) {
        wipe(frame.payload);
        send(Type::LogOnRefused, 0, wire::PayloadWriter().bytes("This server speaks another protocol version; update the program.").take());
        // Closes through the queue and not through fail(), so that the client still receives the
        // reason.
        m_closeWhenSent = true;
        return;
    }
    m_tryUser = std::string(*user);
    m_trySecret = std::string(*password);
    // user and password are views into this payload, so they must be copied before it is wiped.
    wipe(frame.payload);
    if (!checkLogOn())
        m_busy = true; // no frame is served until it is answered
}

// Returns true when the try has been answered already and false when the answer comes later, from
// the timer or from the offloaded check. The caller keeps m_busy in step with that.
bool Session::checkLogOn()
{
    switch (m_services.throttle.begin(m_address, LogOnThrottle::Clock::now())) {
    case LogOnThrottle::Turn::Wait:
        wipe(m_trySecret);
        // The clock is read again here, so the wait may have run out since begin();
        // refuseWaiting() then still names one second.
        refuseWaiting(m_services.throttle.waitFor(m_address, LogOnThrottle::Clock::now()));
        return true;
    case LogOnThrottle::Turn::Queued:
        // Guesses sent together wait their turn, and meet the wait the ones before earn.
        m_again.expires_after(checkAgain);
        m_again.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (ec || self->m_closing)
                return;
            // True means refused, so frames may be served again. Otherwise a new timer or the
            // check has taken over and m_busy stays set.
            if (self->checkLogOn()) {
                self->m_busy = false;
                self->process();
            }
        });
        return false;
    case LogOnThrottle::Turn::Check:
        m_services.limits.checking(this);
        break;
    }
    // Carries the outcome from the worker to the executor. A wait above zero means the password
    // was not looked at; otherwise an empty userId means refused and row says how many failures
    // there have been.
    struct Result {
        std::string userId; // as stored; "" when refused
        std::string tried;
        int row = 0; // failures in a row
        std::chrono::milliseconds wait{0}; // refused unchecked: what other nodes counted
    };
    offload(
        [this, tried = std::exchange(m_tryUser, {}), secret = std::exchange(m_trySecret, {})]() mutable {
            Result r{{}, std::move(tried)};
            const SharedLogOnFailures* shared = m_services.sharedFailures;
            try {
                if (shared)
                    r.wait = m_services.app.withDatabase([&](Database& db) {
                        return shared->waitFor(db, m_address, SharedLogOnFailures::WallClock::now());
                    });
            } catch (const std::exception& e) {
                // If the shared count cannot be read, wait stays zero and the password is checked
                // under this node's own throttle.
                m_services.log("session " + m_address + ": log-on check failed: " + logSafe(e.what(), 200));
            }
            if (r.wait.count() > 0) {
                wipe(secret);
                // begin() took a place for this try; it is given back without counting a failure,
                // since no password was tested.
                m_services.throttle.unchecked(m_address);
                return r;
            }
            try {
                std::pair<std::string, std::string> stored;
                // An ill-formed User-ID is not looked up, but it still goes through the hash below
                // because stored stays empty.
                if (AccountStore::validUserId(r.tried)) {
                    stored = m_services.app.readDatabase([&](Database& db) {
                        AccountStore accounts(db);
                        const auto caller = accounts.find(r.tried);
                        return std::pair(caller ? caller->userId : std::string(), caller ? accounts.passwordHash(caller->userId) : std::string());
                    });
                }
                // The slow hash runs outside every lock, and for an unknown User-ID
                // too, so that the time of the answer does not tell which accounts exist.
                const bool known = !stored.first.empty() && !stored.second.empty();
                // verifyPassword() stands before known on purpose: the other way round, && would
                // skip the hash for an unknown User-ID.
                if (verifyPassword(known ? stored.second : m_services.dummyHash, secret) && known)
                    r.userId = stored.first;
            } catch (const std::exception& e) {
                m_services.log("session " + m_address + ": log-on check failed: " + logSafe(e.what(), 200));
            }
            wipe(secret);
            // Here rather than on the strand, so that a session closed meanwhile gives its place back.
            if (r.userId.empty())
                r.row = m_services.throttle.failed(m_address, LogOnThrottle::Clock::now());
            else
                m_services.throttle.succeeded(m_address);
            if (shared) {
                try {
                    m_services.app.withDatabase([&](Database& db) {
                        const auto now = SharedLogOnFailures::WallClock::now();
                        // The larger count is reported: with 2 failures on this node and 5 over
                        // all nodes, row is 5. If the store fails, the local count stands.
                        if (r.userId.empty())
                            r.row = std::max(r.row, shared->failed(db, m_address, now));
                        else
                            shared->succeeded(db, m_address);
                        return 0;
                    });
                } catch (const std::exception& e) {
                    m_services.log("session " + m_address + ": log-on failures not shared: " + logSafe(e.what(), 200));
                }
            }
            return r;
        },
        [this](Result r) {
            if (r.wait.count() > 0) {
                refuseWaiting(r.wait);
                return;
            }
            if (r.userId.empty()) {
                const int row = r.row;
                const std::string as = AccountStore::validUserId(r.tried) ? "as \"" + logSafe(r.tried) + "\""
                                                                          : "with an invalid User-ID";
                m_services.log("session " + m_address + ": failed log-on " + as + " (" + std::to_string(row) + " in a row)");
                m_services.metrics.logOn(false);
                // The client gets the same text for an unknown User-ID and a wrong password; only
                // the log tells more. The session stays open, so another try can follow on the
                // same connection.
                send(Type::LogOnRefused, 0, wire::PayloadWriter().bytes("The User-ID or the password is wrong.").take());
                return;
            }
            loggedOn(std::move(r.userId));
        });
    return false;
}

// Rounds up, so that a client that waits as long as told is not too early: 2.1 s is given as 3. At
// least one second is named, even for a wait that has just ended.
void Session::refuseWaiting(std::chrono::steady_clock::duration wait)
{
    const auto seconds = std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(wait).count());
    m_services.log("session " + m_address + ": log-on refused, too many failures in a row");
    send(Type::LogOnRefused, 0,
         wire::PayloadWriter()
             .bytes("Too many failed log-ons from your address. Wait " + std::to_string(seconds)
                    + (seconds == 1 ? " second" : " seconds") + " and try again.")
             .take());
}

void Session::loggedOn(std::string userId)
{
    // The limits are asked only after the password was right, and before m_user and m_loggedOn
    // change, so a session turned away here never counts as logged on.
    switch (m_services.limits.logOn(this, userId)) {
    case SessionLimits::Admission::Full:
        m_services.log("session " + m_address + " (" + userId + "): log-on refused, the server has all its sessions");
        send(Type::LogOnRefused, 0, wire::PayloadWriter().bytes("The server has too many sessions. Try again later.").take());
        m_closeWhenSent = true;
        return;
    case SessionLimits::Admission::MemberFull:
        m_services.log("session " + m_address + " (" + userId + "): log-on refused, the member has all their sessions");
        send(Type::LogOnRefused, 0,
             wire::PayloadWriter().bytes("You have too many sessions open. Close one of your programs and try again.").take());
        m_closeWhenSent = true;
        return;
    case SessionLimits::Admission::Ok:
        break;
    }
    m_services.metrics.logOn(true);
    m_user = std::move(userId);
    m_loggedOn = true;
    // Only a member's frames get their room before their bytes are in.
    m_in.receiveDirect(true);
    m_services.log("session " + who() + ": logged on");
    // Sends back the User-ID as stored, which may be written differently from what the client
    // typed.
    send(Type::LogOnOk, 0, wire::PayloadWriter().bytes(m_user).take());
}

// Opens the file on a worker thread and registers the upload once it is back. A null result and an
// exception both become Refused, and place is then released with the lambda.
void Session::openUpload(std::uint32_t tag, std::string request, std::shared_ptr<void> place)
{
    offload(
        [this, request = std::move(request)]() -> std::unique_ptr<server::Upload> {
            try {
                return m_services.app.upload(m_user, request);
            } catch (const std::exception&) {
                return nullptr;
            }
        },
        [this, tag, place = std::move(place)](std::unique_ptr<server::Upload> up) mutable {
            if (!up) {
                send(Type::Refused, tag);
                return;
            }
            Upload& added = m_uploads[tag];
            added.file = std::move(up);
            added.place = std::move(place);
            // A strand over the worker pool: the chunks of one upload are written one after
            // another in order, while different uploads can be written side by side.
            added.writer.emplace(asio::make_strand(m_services.workers.get_executor()));
            send(Type::UploadReady, tag);
        });
}

void Session::uploadData(std::uint32_t tag, std::string bytes)
{
    Upload& up = m_uploads[tag];
    // After a failed write further chunks are dropped without a reply; the client learns of it
    // from the UploadDone that answers its UploadEnd.
    if (up.failed->load() || !up.writer)
        return;
    const std::size_t size = bytes.size();
    m_services.metrics.bytesUp(size);
    m_pendingWrites += size;
    // Reading stops at 4 MiB of unwritten data over all uploads of the session and resumes below 2
    // MiB. The gap keeps it from switching on and off with each chunk.
    m_writesFull = m_pendingWrites >= pendingWriteLimit;
    // The job owns the chunk and shares the file and the failed flag, so it stays valid when a
    // cancel or close() removes the upload meanwhile.
    asio::post(*up.writer, [self = shared_from_this(), guard = asio::make_work_guard(m_services.io), file = up.file,
                          failed = up.failed, bytes = std::move(bytes), size] {
        if (!failed->load()) {
            bool written = false;
            try {
                written = file->write(std::span<const char>(bytes.data(), bytes.size()));
            } catch (const std::exception&) {
            }
            if (!written)
                failed->store(true);
        }
        asio::post(self->m_stream.get_executor(), [self, size] {
            // Counted down even when the write failed or was skipped, or the backlog would never
            // drain and reading would stay stopped.
            self->m_pendingWrites -= size;
            if (self->m_writesFull && self->m_pendingWrites < pendingWriteLimit / 2) {
                self->m_writesFull = false;
                if (!self->m_closing)
                    self->process();
            }
        });
    });
}

// Takes the upload out of the map at once, so its tag is free and later data for it is an error.
// The commit goes to the same strand as the writes and therefore runs after every chunk queued
// before it.
void Session::uploadEnd(std::uint32_t tag, protocol::DosStamp stamp)
{
    auto node = m_uploads.extract(tag);
    Upload up = std::move(node.mapped());
    if (!up.writer) {
        send(Type::UploadDone, tag, wire::PayloadWriter().u8(0).take());
        return;
    }
    asio::post(*up.writer, [self = shared_from_this(), guard = asio::make_work_guard(m_services.io), file = std::move(up.file),
                          failed = up.failed, stamp, tag] {
        bool stored = false;
        try {
            // The flag is read here and not before posting, since a write still queued at that
            // time may set it.
            stored = !failed->load() && file->commit(stamp) == UploadRefusal::None;
        } catch (const std::exception&) {
        }
        self->m_services.metrics.request(Metrics::Kind::Upload, stored);
        asio::post(self->m_stream.get_executor(), [self, tag, stored] {
            if (!self->m_closing)
                self->send(Type::UploadDone, tag, wire::PayloadWriter().u8(stored ? 1 : 0).take());
        });
    });
}

// Opens the file on a worker thread, as openUpload() does. DownloadStart is queued before the
// first pump(), so the size and stamp reach the client ahead of any data.
void Session::openDownload(std::uint32_t tag, std::string request, std::shared_ptr<void> place)
{
    offload(
        [this, request = std::move(request)]() -> std::shared_ptr<server::Download> {
            try {
                return m_services.app.download(m_user, request);
            } catch (const std::exception&) {
                return nullptr;
            }
        },
        [this, tag, place = std::move(place)](std::shared_ptr<server::Download> dl) mutable {
            if (!dl) {
                send(Type::Refused, tag);
                return;
            }
            send(Type::DownloadStart, tag, stampPayload(dl->size(), dl->stamp()));
            auto state = std::make_shared<Download>();
            state->file = std::move(dl);
            state->place = std::move(place);
            m_downloads[tag] = state;
            pump(tag);
        });
}

// Reads and sends one chunk, then calls itself again until the credits, the buffer or the file run
// out. Only one read per download is under way, which keeps its chunks in order. It does nothing
// when it cannot go on, so it may be called at any time on the executor.
void Session::pump(std::uint32_t tag)
{
    const auto it = m_downloads.find(tag);
    if (it == m_downloads.end() || it->second->reading || it->second->credits == 0 || m_closing)
        return;
    if (m_outBytes + m_readAhead >= downloadBuffer)
        return; // flush() resumes
    auto state = it->second;
    state->reading = true;
    // A full chunk is reserved before its real size is known. With one chunk queued and one being
    // read the sum reaches the two-chunk bound, and a third read has to wait.
    m_readAhead += wire::chunkSize;
    // Reads run beside the session's other work; the state outlives a cancel until the read is back.
    asio::post(m_services.workers, [self = shared_from_this(), guard = asio::make_work_guard(m_services.io), state, tag] {
        // Read in place behind the frame's header, so the bytes are not copied again to send them.
        std::string chunk(wire::headerSize + wire::chunkSize, '\0');
        std::size_t n = 0;
        bool broken = false;
        try {
            n = state->file->read(std::span<char>(chunk.data() + wire::headerSize, wire::chunkSize));
        } catch (const std::exception&) {
            broken = true;
        }
        // Cut to what was read. At the end of the file, or after an exception, only the header's
        // room is left, which the handler below takes as the end and tells apart by broken.
        chunk.resize(wire::headerSize + n);
        asio::post(self->m_stream.get_executor(), [self, state, tag, chunk = std::move(chunk), broken]() mutable {
            state->reading = false;
            self->m_readAhead -= wire::chunkSize;
            const auto found = self->m_downloads.find(tag);
            // The tag may have been cancelled and used again while the read ran; comparing the
            // state itself keeps an old chunk out of the new download.
            if (self->m_closing || found == self->m_downloads.end() || found->second != state)
                return;
            if (chunk.size() == wire::headerSize) {
                self->send(broken ? Type::Refused : Type::DownloadEnd, tag);
                self->m_downloads.erase(found);
                return;
            }
            --state->credits;
            self->m_services.metrics.bytesDown(chunk.size() - wire::headerSize);
            wire::sealFrame(chunk, Type::DownloadData, tag);
            self->sendFrame(std::move(chunk));
            self->pump(tag);
        });
    });
}

// The buffer bound is shared by all downloads, so one that pump() turned away has nothing of its
// own to wake it. flush() calls this after each write to give every idle one another chance.
void Session::pumpAll()
{
    std::vector<std::uint32_t> tags;
    for (const auto& [tag, state] : m_downloads)
        if (!state->reading && state->credits > 0)
            tags.push_back(tag);
    for (const std::uint32_t tag : tags)
        pump(tag);
}

void Session::send(Type type, std::uint32_t tag, std::string_view payload)
{
    if (m_closing)
        return;
    sendFrame(wire::encodeFrame(type, tag, payload));
}

void Session::sendFrame(std::string frame)
{
    if (m_closing)
        return;
    // Frames count here until their write has finished, not just until it starts; process() and
    // pump() both hold back by this sum.
    m_outBytes += frame.size();
    m_out.push_back(std::move(frame));
    flush();
}

// Writes the queue in batches, one write at a time, since overlapping writes on one TLS stream are
// not allowed. The completion handler calls it again until the queue is empty, which is also the
// moment a session marked m_closeWhenSent is closed.
void Session::flush()
{
    if (m_writingFrames > 0 || m_closing)
        return;
    if (m_out.empty()) {
        if (m_closeWhenSent)
            close();
        return;
    }
    m_writeBuffers.clear();
    std::size_t batch = 0;
    for (const std::string& frame : m_out) {
        // The first frame is taken whatever its size, so an oversize one cannot block the queue.
        // Frames of 700 KiB and 500 KiB go out in two writes, as together they pass 1 MiB.
        if (!m_writeBuffers.empty() && batch + frame.size() > writeBatch)
            break;
        // The buffers point into the strings in m_out, so the frames must stay there unmoved until
        // the write is done; m_out has to be a container that keeps its elements in place when
        // more are appended.
        m_writeBuffers.emplace_back(asio::buffer(frame));
        batch += frame.size();
    }
    m_writingFrames = m_writeBuffers.size();
    asio::async_write(m_stream, m_writeBuffers, [self = shared_from_this(), batch](const boost::system::error_code& ec, std::size_t) {
        for (std::size_t i = 0; i < self->m_writingFrames; ++i)
            self->m_out.pop_front();
        self->m_writingFrames = 0;
        self->m_outBytes -= batch;
        if (self->m_closing)
            return;
        if (ec) {
            self->fail("write failed: " + ec.message());
            return;
        }
        self->flush();
        // The bytes just sent made room, so downloads and frames that were held back by the size
        // of the queue go on from here.
        self->pumpAll();
        self->process();
    });
}

void Session::fail(const std::string& reason)
{
    if (m_closing)
        return;
    m_services.log("session " + who() + " closed: " + reason);
    close();
}

// May be called repeatedly; only the first call acts. Setting m_closing first makes the handlers
// still under way return without further work, and each holds the session until then.
void Session::close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_timer.cancel();
    m_again.cancel();
    wipe(m_trySecret);
    m_uploads.clear();
    m_downloads.clear();
    // Returning memory to the system can take a while, so it is done on a worker and not on the
    // session's thread.
    if (m_services.limits.leave(this))
        asio::post(m_services.workers, giveMemoryBack);
    boost::system::error_code ec;
    // Errors are ignored because the peer may have gone already. Closing the socket also ends
    // pending reads and writes with an error, which lets their handlers release the session.
    m_stream.lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    m_stream.lowest_layer().close(ec);
}

} // namespace server::daemon

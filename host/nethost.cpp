// SPDX-License-Identifier: MIT
#include "nethost.h"

#include "netsession.h"

#include "protocol/events.h"
#include "protocol/parsedrequest.h"
#include "protocol/wireframe.h"

#include <QObject>
#include <QPointer>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace host {

namespace wire = protocol::wire;
using wire::Type;

namespace {

// Answers host calls over a logged-on network session. connect() repeats the log-on question until
// a try succeeds, the user cancels or a certificate is refused; the password is overwritten after
// each try. Reads, writes and status checks then block on m_session, while transfers run as jobs
// of m_transfers, with NetSource or NetSink as their server half. Each job holds its own reference
// to the session, so the object outlives disconnect() until the job lets go. A session that ends
// by itself is reported through m_events on that object's thread.
void wipe(std::string& secret)
{
    // The bytes are overwritten while size() still covers them; clear() alone would leave them in
    // the buffer. OPENSSL_cleanse is used because a compiler may drop a plain memset here.
    if (!secret.empty())
        OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// A few tries over a few seconds: long enough for a balancer to move the session to another node
// or for a restarted daemon to listen again, short enough that a program whose server is gone ends.
constexpr int reconnectTries = 4;
constexpr auto reconnectPause = std::chrono::milliseconds(500);

// A request that cannot be parsed still gets a label for its transfer, the fallback "DL" or "UL".
std::string keywordOf(std::string_view request, const char* fallback)
{
    const auto parsed = protocol::parseRequest(request);
    return parsed ? parsed->keyword : std::string(fallback);
}

// The request travels as a single byte field, in the same form for reads, status checks and both
// transfer opens.
std::string requestPayload(std::string_view request)
{
    return wire::PayloadWriter().bytes(request).take();
}

// One of the transfers the daemon lets a session have open, held from the open to the end; a
// batch may start more than that, and the others wait here for their turn.
class TransferPlace {
public:
    // Construction blocks until a place is free or the session ends, so it belongs on a transfer's
    // thread. When held() is false the session has ended and no place was taken.
    explicit TransferPlace(NetSession& session)
        : m_session(session)
        , m_held(session.beginTransfer())
    {
    }
    ~TransferPlace()
    {
        // Giving back a place that was never taken would make the session's count too low and let
        // too many transfers start.
        if (m_held)
            m_session.endTransfer();
    }
    // A copy would give the same place back twice.
    TransferPlace(const TransferPlace&) = delete;
    TransferPlace& operator=(const TransferPlace&) = delete;
    bool held() const { return m_held; }

private:
    NetSession& m_session;
    bool m_held;
};

// An upload's server side over the session: data frames on the transfer's tag, then the end.
class NetSink : public RemoteSink {
public:
    static std::unique_ptr<NetSink> open(const std::shared_ptr<NetSession>& session, const std::string& request)
    {
        auto sink = std::unique_ptr<NetSink>(new NetSink(session));
        if (!sink->m_place.held() || !session->send(Type::UploadOpen, sink->m_channel->tag(), requestPayload(request)))
            return nullptr;
        const auto reply = sink->m_channel->next(session->timeout());
        if (!reply || reply->type != Type::UploadReady)
            return nullptr;
        sink->m_open = true;
        return sink;
    }
    ~NetSink() override
    {
        // Not committed: the daemon drops the spooled bytes and keeps the old file.
        if (m_open)
            m_session->send(Type::Cancel, m_channel->tag(), {});
        m_session->release(m_channel);
    }
    bool write(std::span<const char> bytes) override
    {
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), wire::chunkSize);
            if (!m_session->sendData(Type::UploadData, m_channel->tag(), std::string_view(bytes.data(), n)))
                return false;
            bytes = bytes.subspan(n);
        }
        return true;
    }
    bool commit(protocol::DosStamp stamp) override
    {
        if (!m_session->send(Type::UploadEnd, m_channel->tag(), wire::PayloadWriter().u16(stamp.date).u16(stamp.time).take()))
            return false;
        m_open = false;
        const auto reply = m_channel->next(m_session->timeout());
        if (!reply || reply->type != Type::UploadDone)
            return false;
        wire::PayloadReader in(reply->payload);
        return in.u8().value_or(0) == 1;
    }

private:
    // Members are set up in the order of their declaration: the place uses m_session, since the
    // parameter has been moved from, and the channel is opened after the wait for a place is over.
    explicit NetSink(std::shared_ptr<NetSession> session)
        : m_session(std::move(session))
        , m_place(*m_session)
        , m_channel(m_session->openChannel())
    {
    }

    std::shared_ptr<NetSession> m_session;
    TransferPlace m_place; // given back after the cancel, which the daemon reads first
    std::shared_ptr<NetSession::Channel> m_channel;
    bool m_open = false;
};

// A download's server side: the file's size and stamp, then data frames, each acknowledged as
// soon as it is taken, so the daemon stays at most its window ahead.
class NetSource : public RemoteSource {
public:
    static std::unique_ptr<NetSource> open(const std::shared_ptr<NetSession>& session, const std::string& request)
    {
        auto source = std::unique_ptr<NetSource>(new NetSource(session));
        if (!source->m_place.held() || !session->send(Type::DownloadOpen, source->m_channel->tag(), requestPayload(request)))
            return nullptr;
        const auto reply = source->m_channel->next(session->timeout());
        if (!reply || reply->type != Type::DownloadStart)
            return nullptr;
        wire::PayloadReader in(reply->payload);
        const auto size = in.i64();
        const auto date = in.u16();
        const auto time = in.u16();
        // Size, date and time must all be present and the size not negative; a shortened reply
        // fails the open instead of giving a file with made-up values.
        if (!size || !date || !time || *size < 0)
            return nullptr;
        source->m_size = *size;
        source->m_stamp = {*date, *time};
        source->m_open = true;
        return source;
    }
    ~NetSource() override
    {
        // m_open stays true until read() meets the frame that ends the data, so a download dropped
        // earlier is cancelled at the daemon.
        if (m_open)
            m_session->send(Type::Cancel, m_channel->tag(), {});
        m_session->release(m_channel);
    }
    std::int64_t size() const override { return m_size; }
    protocol::DosStamp stamp() const override { return m_stamp; }
    // Keeps taking frames until the buffer is full, so a short count means the data ended or
    // stopped coming. With a buffer of 10 and frames of 4 and 8 bytes it copies 4, then 6, and
    // leaves m_at at 6 for the next call.
    std::size_t read(std::span<char> buffer) override
    {
        std::size_t filled = 0;
        while (filled < buffer.size() && m_open) {
            if (m_at == m_chunk.size()) {
                // Fill the caller's buffer from what has arrived; wait only when nothing has.
                const auto frame = m_channel->next(m_session->timeout());
                if (!frame)
                    break; // no data in time: the destructor cancels
                if (frame->type != Type::DownloadData) {
                    m_open = false; // the end, or the daemon broke it off
                    break;
                }
                m_session->send(Type::DownloadAck, m_channel->tag(), {});
                m_chunk = std::move(frame->payload);
                m_at = 0;
            }
            // Limited by both the room left and the bytes left in the chunk. An empty data frame
            // gives 0 and the loop goes on to the next frame.
            const std::size_t n = std::min(buffer.size() - filled, m_chunk.size() - m_at);
            std::memcpy(buffer.data() + filled, m_chunk.data() + m_at, n);
            filled += n;
            m_at += n;
        }
        return filled;
    }

private:
    explicit NetSource(std::shared_ptr<NetSession> session)
        : m_session(std::move(session))
        , m_place(*m_session)
        , m_channel(m_session->openChannel())
    {
    }

    std::shared_ptr<NetSession> m_session;
    TransferPlace m_place;
    std::shared_ptr<NetSession::Channel> m_channel;
    std::int64_t m_size = 0;
    protocol::DosStamp m_stamp;
    // The payload of the last data frame, with m_at as its first unread byte. Equal size and m_at
    // mean it is used up, which also holds at the start and makes the first read() fetch a frame.
    std::string m_chunk;
    std::size_t m_at = 0;
    bool m_open = false;
};

} // namespace

// m_events belongs to the thread that constructs the host, and queued session events run there, so
// the host must be constructed on the GUI thread.
NetHost::NetHost(const HostSettings& settings, std::unique_ptr<NetHostUi> ui, FileTransfer::Params transferParams)
    : HostBase(settings)
    , m_ui(std::move(ui))
    , m_params(std::move(transferParams))
    , m_known(settings.knownServersFile)
    , m_events(std::make_unique<QObject>())
{
}

NetHost::~NetHost()
{
    // The transfers tell the program through m_events: they end before it goes.
    if (m_session)
        m_session->close();
    m_transfers.stop();
    m_events.reset();
    wipe(m_password);
}

bool NetHost::connected() { return m_session && m_session->alive(); }

void NetHost::disconnect()
{
    if (m_session)
        m_session->close();
    m_session.reset();
    wipe(m_password);
}

// A live session is kept whatever name is given; changing servers takes a disconnect() first.
bool NetHost::connect(const std::string& name)
{
    if (connected())
        return true;
    LogOnPrompt prompt;
    const std::string server = name == "default" ? m_settings.server : name;
    // An address that cannot be parsed is not an error: the host is left empty for the user to
    // fill in.
    if (!wire::parseAddress(server, prompt.host, prompt.port))
        prompt.host.clear();
    prompt.userId = user();
    for (;;) {
        auto entry = m_ui->askLogOn(prompt);
        if (!entry)
            return false;
        bool stop = false;
        const std::string error = tryLogOn(*entry, stop);
        wipe(entry->password);
        if (error.empty())
            return true;
        if (stop)
            return false;
        // The next prompt repeats what was typed together with the reason, but not the password,
        // which must be entered again.
        prompt = {entry->host, entry->port, entry->userId, error};
    }
}

std::string NetHost::tryLogOn(LogOnEntry& entry, bool& stop, bool again)
{
    if (entry.host.empty())
        return "Name the server.";
    if (entry.userId.empty() || entry.password.empty())
        return "Enter your User-ID and password.";
    const std::string server = wire::formatAddress(entry.host, entry.port);
    auto session = NetSession::create(std::chrono::seconds(m_settings.timeoutSeconds));
    NetSession::Peer peer;
    std::string error;
    if (!session->open(entry.host, entry.port, m_settings.caFile, peer, error))
        return server + ": " + error;
    // The certificate is checked before the password leaves this machine.
    bool pinTheKey = false;
    if (peer.wrongName) {
        session->close();
        return server + ": the server's certificate is not issued for " + entry.host
            + ", so the log-on was refused. Enter the server's name as its certificate gives it.";
    }
    if (!peer.verified) {
        if (const auto pinned = m_known.find(server)) {
            const bool byKey = pinned->kind == ServerPin::Kind::PublicKey;
            const std::string& offered = byKey ? peer.keyFingerprint : peer.certificateFingerprint;
            if (pinned->fingerprint != offered) {
                if (again) {
                    session->close();
                    stop = true;
                    return "the server shows another certificate than at the log-on";
                }
                if (!m_ui->trustChangedServer(server, *pinned, offered, m_known.file().string())) {
                    session->close();
                    stop = true;
                    return "certificate changed";
                }
                if (!m_known.remember(server, {ServerPin::Kind::PublicKey, peer.keyFingerprint})) {
                    session->close();
                    return "cannot keep the server's fingerprint in " + m_known.file().string();
                }
            } else {
                // A pin of the whole certificate becomes one of its key once it has let us in.
                pinTheKey = !byKey;
            }
        } else {
            if (again) {
                session->close();
                stop = true;
                return "the server's certificate is not the one trusted at the log-on";
            }
            if (!m_ui->trustNewServer(server, peer.keyFingerprint, peer.certificateFingerprint)) {
                session->close();
                stop = true;
                return "certificate not trusted";
            }
            if (!m_known.remember(server, {ServerPin::Kind::PublicKey, peer.keyFingerprint})) {
                session->close();
                return "cannot keep the server's fingerprint in " + m_known.file().string();
            }
        }
    }
    std::string storedUserId;
    std::string reason;
    bool refused = false;
    if (!session->logOn(entry.userId, entry.password, storedUserId, reason, refused)) {
        session->close();
        if (again && refused)
            stop = true;
        return reason;
    }
    if (pinTheKey)
        m_known.remember(server, {ServerPin::Kind::PublicKey, peer.keyFingerprint});
    setUser(storedUserId);
    QPointer<QObject> events = m_events.get();
    const std::uint64_t generation = ++m_generation;
    session->setEndHandler([events, this, generation](NetSession::End end) {
        // From the session's thread to the GUI thread; a host that is gone takes the event along.
        if (events)
            QMetaObject::invokeMethod(
                events, [this, generation, end] { sessionEnded(generation, end == NetSession::End::Shutdown); },
                Qt::QueuedConnection);
    });
    if (m_session)
        m_session->close();
    m_session = std::move(session);
    if (!again) {
        m_logOnHost = entry.host;
        m_logOnPort = entry.port;
        m_logOnUser = entry.userId;
        wipe(m_password);
        m_password = entry.password;
    }
    m_endReason.clear();
    return {};
}

bool NetHost::reconnect(bool shutdown)
{
    if (m_password.empty())
        return false;
    if (m_session)
        m_session->close();
    const std::string server = wire::formatAddress(m_logOnHost, m_logOnPort);
    for (int i = 0; i < reconnectTries; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(reconnectPause);
        LogOnEntry entry{m_logOnHost, m_logOnPort, m_logOnUser, m_password};
        bool stop = false;
        const std::string error = tryLogOn(entry, stop, true);
        wipe(entry.password);
        if (error.empty()) {
            notify(reconnectedNotice(server));
            return true;
        }
        const std::string said = error.starts_with(server + ": ") ? error.substr(server.size() + 2) : error;
        m_endReason = "The session with " + server + " ended and could not be made again: " + said;
        if (stop)
            break;
    }
    // Given up: the program ends, and nothing tries with this password again.
    wipe(m_password);
    endSession(shutdown);
    return false;
}

void NetHost::endSession(bool shutdown)
{
    // Once per session, whether its own end event or a failed reconnection says it first.
    if (m_endedGeneration == m_generation)
        return;
    m_endedGeneration = m_generation;
    m_transfers.cancelAll();
    notify(shutdown ? protocol::event::SessionShutdown : protocol::event::ConnectionDown);
}

bool NetHost::sessionReady() { return connected() || reconnect(); }

void NetHost::notify(std::string text)
{
    QPointer<QObject> events = m_events.get();
    if (events)
        QMetaObject::invokeMethod(
            events,
            [this, text = std::move(text)] {
                if (CallbackControl* control = registered())
                    control->deliver(QString::fromStdString(text));
            },
            Qt::QueuedConnection);
}

void NetHost::sessionEnded(std::uint64_t generation, bool shutdown)
{
    // A session that a request already replaced ended long ago.
    if (generation != m_generation || connected())
        return;
    m_transfers.cancelAll();
    if (m_password.empty())
        endSession(shutdown);
    else
        reconnect(shutdown);
}

std::optional<std::string> NetHost::serverRead(std::string_view request)
{
    if (!sessionReady())
        return std::nullopt;
    auto reply = m_session->call(Type::Read, requestPayload(request));
    // A read changes nothing: one cut off by a drop is asked again on the new session.
    if (!reply && reconnect())
        reply = m_session->call(Type::Read, requestPayload(request));
    if (!reply || reply->type != Type::Reply)
        return std::nullopt;
    wire::PayloadReader in(reply->payload);
    const auto bytes = in.bytes();
    return bytes ? std::optional<std::string>(std::string(*bytes)) : std::nullopt;
}

std::string NetHost::serverWrite(std::string_view request, std::string_view payload)
{
    if (!sessionReady())
        return {};
    const auto reply = m_session->call(Type::Write, wire::PayloadWriter().bytes(request).bytes(payload).take());
    if (!reply) {
        // The write may or may not have been made before the drop: it is not sent again.
        if (reconnect())
            noteRefusal("the connection to the server dropped during the change, which may not have been made; "
                        "the session was made again, so look and try again");
        return {};
    }
    if (reply->type != Type::Reply)
        return {};
    wire::PayloadReader in(reply->payload);
    std::string text(in.bytes().value_or(std::string_view()));
    // A refusal may carry its reason after the empty reply; a daemon that sends none is older.
    if (text.empty())
        if (const auto why = in.bytes())
            noteRefusal(std::string(*why));
    return text;
}

TransferHandle NetHost::readpk(std::string_view request, CallbackControl* notify)
{
    auto session = sessionReady() ? m_session : nullptr;
    const std::string name = Host::fnpart(FileTransfer::localFileOf(request));
    return m_transfers.start(false, keywordOf(request, "DL"), name, notify,
                             [this, session, name, text = std::string(request), params = m_params](FileTransfer& t) {
                                 if (!session)
                                     return std::string(protocol::event::RequestAborted);
                                 std::string end = t.download(
                                     text, [&]() -> std::unique_ptr<RemoteSource> { return NetSource::open(session, text); }, params);
                                 // Reported, not repeated: the program decides whether to copy it again.
                                 if (end != protocol::event::DynapakReceived && !session->alive())
                                     this->notify(interruptedNotice(name));
                                 return end;
                             });
}

TransferHandle NetHost::wrtdpk(std::string_view request, int length, const std::string& localFile,
                               CallbackControl* notify)
{
    auto session = sessionReady() ? m_session : nullptr;
    const std::string name = Host::fnpart(localFile);
    return m_transfers.start(true, keywordOf(request, "UL"), name, notify,
                             [this, session, name, text = std::string(request), file = localFile, length,
                              params = m_params](FileTransfer& t) {
                                 if (!session)
                                     return std::string(protocol::event::WriteDenied);
                                 std::string end = t.upload(
                                     file, length, [&]() -> std::unique_ptr<RemoteSink> { return NetSink::open(session, text); },
                                     params);
                                 // An upload that was not committed leaves the old file; the daemon drops the spool.
                                 if (end != protocol::event::WriteOk && !session->alive())
                                     this->notify(interruptedNotice(name));
                                 return end;
                             });
}

int NetHost::stsdpk(std::string_view request)
{
    const auto state = FileTransfer::localStateOf(request);
    if (!state || !sessionReady())
        return 0;
    auto reply = m_session->call(Type::Stat, requestPayload(request));
    if (!reply && reconnect())
        reply = m_session->call(Type::Stat, requestPayload(request));
    if (!reply || reply->type != Type::StatReply)
        return 0;
    wire::PayloadReader in(reply->payload);
    const auto found = in.u8();
    const auto size = in.i64();
    const auto date = in.u16();
    const auto time = in.u16();
    if (!found || !size || !date || !time || *found == 0)
        return 0;
    return *size == state->first && protocol::DosStamp{*date, *time} == state->second ? 1 : 0;
}

} // namespace host

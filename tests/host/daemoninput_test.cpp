// SPDX-License-Identifier: MIT
// Bad input against a running daemon: each bad connection is closed with a logged reason, while a
// well-behaved session is served throughout and the daemon's memory stays bounded.
#include "localhostfixture.h"

#include "support/daemonprocess.h"
#include "support/hostkinds.h"
#include "support/testdaemon.h"

#include "host/nethost.h"
#include "protocol/requests.h"
#include "protocol/usersite.h"
#include "protocol/wireframe.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "support/testfiles.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace wire = protocol::wire;
using larkloom::testing::DaemonProcess;
using larkloom::testing::ScriptedNetHostUi;
using larkloom::testing::TestDaemon;
using larkloom::testing::underAddressSanitizer;

// The bytes depend only on n and seed, so a failing input can be produced again exactly.
std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(random() & 0xFF);
    return s;
}

std::string logOnFrame(const std::string& user, const std::string& password)
{
    return wire::encodeFrame(wire::Type::LogOn, 0, wire::PayloadWriter().u16(wire::version).bytes(user).bytes(password).take());
}

/// A client that speaks raw bytes, over TLS or not.
class RawClient {
public:
    // Connects and, with TLS, shakes hands before returning. The handshake is skipped when the
    // connect failed, so m_error keeps the first failure and ok() covers both steps.
    RawClient(std::uint16_t port, bool tls)
        : m_tls(tls)
    {
        m_context.set_verify_mode(asio::ssl::verify_none);
        asio::ip::tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
        m_stream.lowest_layer().connect(server, m_error);
        if (!m_error && tls)
            m_stream.handshake(asio::ssl::stream_base::client, m_error);
    }
    bool ok() const { return !m_error; }

    void write(const std::string& bytes)
    {
        // A write error is not a failure here: the daemon may close the connection while bad bytes
        // are still on their way, and untilClosed() then sees the close.
        boost::system::error_code ec;
        if (m_tls)
            asio::write(m_stream, asio::buffer(bytes), ec);
        else
            asio::write(m_stream.next_layer(), asio::buffer(bytes), ec);
    }
    /// Reads until the daemon closes the connection; the frames it sent before. Nothing when it
    /// keeps the connection open for ten seconds.
    std::optional<std::string> untilClosed()
    {
        std::string got;
        bool closed = false;
        std::array<char, 4096> buffer{};
        std::function<void()> next = [&] {
            auto done = [&](const boost::system::error_code& ec, std::size_t n) {
                // A read can hand over bytes together with its error, so they are appended before
                // the error is looked at. Any error counts as the close, be it an end of stream or
                // a reset.
                got.append(buffer.data(), n);
                if (ec)
                    closed = true;
                else
                    next();
            };
            if (m_tls)
                m_stream.async_read_some(asio::buffer(buffer), done);
            else
                m_stream.next_layer().async_read_some(asio::buffer(buffer), done);
        };
        next();
        // The reads are asynchronous so that run_for() can bound them; a blocking read would hang
        // the test if the daemon kept the connection. Once the reads have ended, the context is
        // stopped and is not restarted, so this works once per client.
        m_io.run_for(std::chrono::seconds(10));
        if (!closed)
            return std::nullopt;
        return got;
    }

private:
    bool m_tls;
    // The order of declaration matters: the stream is built from m_io and m_context and must be
    // destroyed before them.
    asio::io_context m_io;
    asio::ssl::context m_context{asio::ssl::context::tls_client};
    asio::ssl::stream<asio::ip::tcp::socket> m_stream{m_io, m_context};
    boost::system::error_code m_error;
};

// Runs a daemon process next to one logged-on NetHost session, which the tests use to probe the
// daemon while RawClient connections misbehave. The constructor prepares the server folder, starts
// the daemon on it and then connects the session, each step needing the one before.
class DaemonInput : public host::testing::LocalHostTest {
protected:
    DaemonInput()
    {
        {
            // The inner block destroys the Application before the daemon process starts on the
            // same folder, so the two do not use it at the same time.
            server::Application app(root() / "server");
            server::setUpOwner(app, "ALICE");
            TestDaemon::setPassword(app, "ALICE", "secret");
        }
        m_daemon = std::make_unique<DaemonProcess>(root() / "server", std::vector<std::string>{}, log());
        EXPECT_TRUE(m_daemon->running()) << m_daemon->error();
        auto s = settings();
        s.server = m_daemon->server();
        s.knownServersFile = root() / "known_servers";
        m_good = std::make_unique<host::NetHost>(
            s, std::make_unique<ScriptedNetHostUi>(std::vector<host::LogOnEntry>{{"", 0, "ALICE", "secret"}}, true,
                                                   std::make_shared<ScriptedNetHostUi::Record>()));
        EXPECT_TRUE(m_good->connect("default"));
    }
    // The session closes while the daemon still runs. A test that has already reset it loses
    // nothing, as a second reset does nothing.
    ~DaemonInput() override { m_good.reset(); }

    fs::path log() const { return root() / "daemon.log"; }
    std::string logText() const
    {
        std::ifstream in(log());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /// The well-behaved session still gets its record.
    void expectServed()
    {
        protocol::UserSite site;
        EXPECT_EQ(m_good->sreadpk(protocol::request::WebAccess, site), 337);
    }

    std::unique_ptr<DaemonProcess> m_daemon;
    std::unique_ptr<host::NetHost> m_good;
};

TEST_F(DaemonInput, EachBadConnectionIsClosedWithItsReason)
{
    // The four length bytes read 4,294,967,295 and a single type byte follows. The client sends
    // nothing more, so the daemon has to refuse on the announced length alone.
    const std::string bigLength = std::string("\xFF\xFF\xFF\xFF", 4) + '\x01';
    const std::string truncated = logOnFrame("ALICE", "secret").substr(0, 12);
    struct Case {
        const char* what;
        bool tls;
        std::string bytes;
        const char* reason; ///< null: the client leaves, the daemon just goes on
    };
    // The unknown type is made from a Ping frame by overwriting offset 4, the type byte after the
    // four length bytes, which leaves the length as it was. Three cases put a good log-on in
    // front, so that it is the second frame the daemon objects to.
    const Case cases[] = {
        {"a frame announcing 4 GiB", true, bigLength, "malformed or oversize frame"},
        {"an unknown frame type", true, wire::encodeFrame(wire::Type::Ping, 0, "").replace(4, 1, "\xC8"), "malformed or oversize frame"},
        {"a length below the header", true, std::string("\x02\0\0\0\x01\0", 6), "malformed or oversize frame"},
        {"a request before log-on", true, wire::encodeFrame(wire::Type::Read, 1, wire::PayloadWriter().bytes("sa=LOOMSITE;u:WEB_ACCESS;").take()),
         "frame before log-on"},
        {"a log-on cut short inside its payload", true, wire::encodeFrame(wire::Type::LogOn, 0, "\x01\0\x05\0\0\0AL"), "malformed log-on"},
        {"upload data without an upload", true,
         logOnFrame("ALICE", "secret") + wire::encodeFrame(wire::Type::UploadData, 7, "bytes"), "data for no open upload"},
        {"a second log-on", true, logOnFrame("ALICE", "secret") + logOnFrame("ALICE", "secret"), "log-on twice"},
        {"a frame of the daemon's own kind", true, logOnFrame("ALICE", "secret") + wire::encodeFrame(wire::Type::Reply, 1, ""),
         "frame of the daemon's own kind"},
        {"a truncated frame, then the end", true, truncated, nullptr},
        {"a TLS handshake of garbage", false, randomBytes(2048, 7), "TLS handshake failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(m_daemon->port(), c.tls);
        ASSERT_TRUE(client.ok());
        client.write(c.bytes);
        // Without a reason there is no close to wait for: the connection stays open until client
        // goes out of scope at the end of the pass, after the session was checked.
        if (c.reason) {
            EXPECT_TRUE(client.untilClosed().has_value());
        }
        expectServed();
    }
    m_good.reset();
    m_daemon->stop(SIGTERM);
    const std::string text = logText();
    for (const Case& c : cases) {
        if (c.reason) {
            EXPECT_NE(text.find(std::string("closed: ") + c.reason), std::string::npos) << c.what << "\n" << text;
        }
    }
    // The password was sent by the good session and by several cases, so no log line about them
    // may quote it.
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST_F(DaemonInput, RandomFramesNeverTakeTheDaemonDown)
{
    std::mt19937 random(42);
    for (unsigned i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        RawClient client(m_daemon->port(), true);
        ASSERT_TRUE(client.ok());
        // Sometimes a good log-on first, so that the random bytes meet a logged-on session.
        std::string bytes = i % 2 == 0 ? logOnFrame("ALICE", "secret") : std::string();
        // A plausible header (a small length, a known type) now and then, so that decoding goes on.
        if (i % 3 == 0)
            bytes += wire::encodeFrame(static_cast<wire::Type>(1 + random() % 11), random() % 4,
                                       randomBytes(random() % 64, i));
        // The raw tail has 1 to 600 bytes, so no input is empty. The prefixes cover each mix: i =
        // 0 sends log-on and frame, 1 neither, 2 only the log-on, 3 only the frame.
        bytes += randomBytes(1 + random() % 600, i + 1000);
        client.write(bytes);
        EXPECT_TRUE(client.untilClosed().has_value());
    }
    expectServed();
}

TEST_F(DaemonInput, FiveHundredIdleConnectionsLeaveAWellBehavedSessionServedInBoundedMemory)
{
    expectServed();
    // Measured after a first served request, so that what the daemon allocates for that is not
    // counted against the idle connections.
    const long before = m_daemon->residentKiB();
    // Owns the clients and so keeps their connections open until clear(). They sit behind pointers
    // because a RawClient, holding an io_context, cannot be moved.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 500; ++i) {
        // Half of them stop after the TLS handshake, half never start it.
        idle.push_back(std::make_unique<RawClient>(m_daemon->port(), i % 2 == 0));
        ASSERT_TRUE(idle.back()->ok()) << i;
        if (i % 100 == 99)
            expectServed();
    }
    expectServed();
    const long during = m_daemon->residentKiB();
    // An idle connection costs its TLS state and a read buffer, far below 200 KiB. Under
    // AddressSanitizer (freed blocks held in quarantine, every block padded) the figure says nothing.
    if (!underAddressSanitizer) {
        EXPECT_LT(during - before, 500 * 200) << "before " << before << " KiB, with 500 idle connections " << during << " KiB";
    }
    idle.clear();
    expectServed();
}

} // namespace

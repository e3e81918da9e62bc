// SPDX-License-Identifier: MIT
// The daemon under abuse from outside, on loopback: floods of connections that never log on,
// guesses sent together, User-IDs that try to forge log lines, members who hold everything open.
// Other loopback addresses (127.0.0.2 and on) stand for other machines.
#include "support/daemonprocess.h"
#include "support/testdaemon.h"

#include "protocol/requests.h"
#include "protocol/wireframe.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/accounts.h"
#include "server/store/passwordhash.h"
#include "server/store/sites.h"
#include "support/testfiles.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace wire = protocol::wire;
using namespace std::chrono_literals;
using larkloom::testing::DaemonProcess;
using larkloom::testing::TestDaemon;
using larkloom::testing::underAddressSanitizer;

/// A connection from a chosen loopback address that speaks frames, or stops wherever the test says.
class Probe {
public:
    enum class Stop { BeforeHandshake, AfterHandshake };

    /// proxyHeader: bytes sent before the handshake, as a balancer does.
    Probe(std::uint16_t port, const std::string& from, Stop stop = Stop::AfterHandshake, const std::string& proxyHeader = {})
    {
        m_context.set_verify_mode(asio::ssl::verify_none);
        auto& socket = m_stream.lowest_layer();
        socket.open(asio::ip::tcp::v4(), m_error);
        if (!m_error)
            socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0), m_error);
        if (!m_error)
            socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), m_error);
        if (!m_error && !proxyHeader.empty())
            asio::write(m_stream.next_layer(), asio::buffer(proxyHeader), m_error);
        if (!m_error && stop == Stop::AfterHandshake) {
            m_stream.async_handshake(asio::ssl::stream_base::client, [this](const boost::system::error_code& ec) {
                m_error = ec;
                m_handshaken = true;
            });
            m_io.run_for(5s);
            m_io.restart();
            if (!m_handshaken)
                m_error = asio::error::timed_out;
        }
    }
    bool ok() const { return !m_error; }

    void send(const std::string& frame)
    {
        boost::system::error_code ec;
        asio::write(m_stream, asio::buffer(frame), ec);
    }
    void logOn(const std::string& user, const std::string& password)
    {
        send(wire::encodeFrame(wire::Type::LogOn, 0, wire::PayloadWriter().u16(wire::version).bytes(user).bytes(password).take()));
    }
    /// The next frame from the daemon; none when the connection ends or nothing comes in time.
    std::optional<wire::Frame> next(std::chrono::milliseconds within = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (true) {
            wire::Frame frame;
            std::size_t used = 0;
            const auto result = wire::decodeFrame(std::span<const std::uint8_t>(m_in.data(), m_in.size()), frame, used);
            if (result == wire::Decoded::Good) {
                m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(used));
                return frame;
            }
            if (result == wire::Decoded::Bad || m_closed || std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            bool done = false;
            m_stream.async_read_some(asio::buffer(m_buffer), [&](const boost::system::error_code& ec, std::size_t n) {
                m_in.insert(m_in.end(), m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(n));
                m_closed = m_closed || ec;
                done = true;
            });
            m_io.run_until(deadline);
            m_io.restart();
            if (!done) {
                boost::system::error_code ec;
                m_stream.lowest_layer().cancel(ec);
                m_io.run_for(1s);
                m_io.restart();
                return std::nullopt;
            }
        }
    }
    /// The reply to a log-on: its type and text.
    std::pair<wire::Type, std::string> answer(std::chrono::milliseconds within = 10s)
    {
        const auto frame = next(within);
        if (!frame)
            return {wire::Type::Shutdown, "(no answer)"};
        wire::PayloadReader in(frame->payload);
        const auto text = in.bytes();
        return {frame->type, text ? std::string(*text) : std::string()};
    }

private:
    asio::io_context m_io;
    asio::ssl::context m_context{asio::ssl::context::tls_client};
    asio::ssl::stream<asio::ip::tcp::socket> m_stream{m_io, m_context};
    boost::system::error_code m_error;
    bool m_handshaken = false;
    bool m_closed = false;
    std::array<std::uint8_t, 64 * 1024> m_buffer{};
    std::vector<std::uint8_t> m_in;
};

class DaemonAbuse : public ::testing::Test {
protected:
    DaemonAbuse()
        : m_app(std::make_shared<server::Application>(root() / "server"))
    {
        server::setUpOwner(*m_app, "ALICE");
        TestDaemon::setPassword(*m_app, "ALICE", "secret");
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()); }
    void start(server::daemon::DaemonOptions options = {}) { m_daemon = std::make_unique<TestDaemon>(m_app, std::move(options)); }
    /// Gives ALICE the password hash new accounts get, as slow to check as a real one.
    void realPassword() const
    {
        const std::string hash = server::hashPassword("secret");
        m_app->withDatabase([&](server::Database& db) { server::AccountStore(db).setPasswordHash("ALICE", hash); });
    }
    /// True when ALICE logs on from 127.0.0.1 within a second, beyond what checking her password
    /// costs in this build (a sanitizer's build checks it many times slower).
    ::testing::AssertionResult memberLogsOnAtOnce()
    {
        std::string hash;
        m_app->withDatabase([&](server::Database& db) {
            hash = server::AccountStore(db).passwordHash("ALICE");
        });
        const auto c0 = std::chrono::steady_clock::now();
        server::verifyPassword(hash, "secret");
        const auto check = std::chrono::steady_clock::now() - c0;
        const auto allowed = std::chrono::duration_cast<std::chrono::milliseconds>(1s + 2 * check);
        const auto t0 = std::chrono::steady_clock::now();
        Probe member(m_daemon->port(), "127.0.0.1");
        if (!member.ok())
            return ::testing::AssertionFailure() << "no handshake";
        member.logOn("ALICE", "secret");
        const auto [type, text] = member.answer(allowed);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        if (type != wire::Type::LogOnOk || took > allowed)
            return ::testing::AssertionFailure() << "answer " << static_cast<int>(type) << " '" << text << "' after " << took.count() << " ms";
        return ::testing::AssertionSuccess();
    }
    /// ALICE's site, empty; its folder.
    fs::path makeSite()
    {
        fs::path dir;
        m_app->withDatabase([&](server::Database& db) {
            server::SiteRow row;
            row.userId = "ALICE";
            row.siteDir = "ALICE";
            row.domain = "www.larkloom.local";
            server::SiteStore(db).put(row);
            dir = server::siteRoot(m_app->paths(), row);
        });
        fs::create_directories(dir);
        return dir;
    }
    bool eventually(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 500 && !condition(); ++i)
            std::this_thread::sleep_for(10ms);
        return condition();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<server::Application> m_app;
    std::unique_ptr<TestDaemon> m_daemon;
};

TEST_F(DaemonAbuse, HandshakesThatNeverFinishFromOneAddressOrManyNeverLockAMemberOut)
{
    server::daemon::DaemonOptions options;
    options.limits.maxSessions = 20;
    options.limits.maxPending = 40;
    options.limits.pendingPerAddress = 8;
    start(options);
    std::vector<std::unique_ptr<Probe>> flood;
    // From one address, then from many; more than the daemon has places for, in both ways.
    for (int i = 0; i < 60; ++i)
        flood.push_back(std::make_unique<Probe>(m_daemon->port(), "127.0.0.2", i % 2 ? Probe::Stop::BeforeHandshake
                                                                                      : Probe::Stop::AfterHandshake));
    EXPECT_TRUE(memberLogsOnAtOnce());
    for (int i = 0; i < 120; ++i)
        flood.push_back(std::make_unique<Probe>(m_daemon->port(), "127.0.1." + std::to_string(1 + i % 120),
                                                i % 2 ? Probe::Stop::BeforeHandshake : Probe::Stop::AfterHandshake));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(memberLogsOnAtOnce()) << i;
    EXPECT_LE(m_daemon->daemon().pendingSessions(), 40u);

    // A member whose password is being checked while the flood goes on keeps their place.
    realPassword();
    Probe member(m_daemon->port(), "127.0.0.1");
    ASSERT_TRUE(member.ok());
    member.logOn("ALICE", "secret");
    for (int i = 0; i < 200; ++i)
        flood.push_back(std::make_unique<Probe>(m_daemon->port(), "127.0.2." + std::to_string(1 + i % 200), Probe::Stop::BeforeHandshake));
    EXPECT_EQ(member.answer(5s).first, wire::Type::LogOnOk);
    flood.clear();
    EXPECT_TRUE(eventually([&] { return m_daemon->daemon().pendingSessions() == 0; }))
        << m_daemon->daemon().pendingSessions() << " connections still pending";
}

TEST_F(DaemonAbuse, GuessesSentTogetherAreCheckedAFewAtATimeAndTheRestMeetTheWait)
{
    realPassword();
    server::daemon::DaemonOptions options;
    options.limits.pendingPerAddress = 64; // all of them wait at once
    options.throttle.firstWait = 60s;      // however slow the checks, the wait outlasts them
    start(options);
    std::vector<std::unique_ptr<Probe>> guesses;
    for (int i = 0; i < 24; ++i) {
        guesses.push_back(std::make_unique<Probe>(m_daemon->port(), "127.0.0.3"));
        ASSERT_TRUE(guesses.back()->ok()) << i;
    }
    for (auto& g : guesses)
        g->logOn("ALICE", "guess");
    int refusedUnchecked = 0;
    for (auto& g : guesses) {
        const auto [type, text] = g->answer(20s);
        EXPECT_EQ(type, wire::Type::LogOnRefused) << text;
        refusedUnchecked += text.starts_with("Too many failed log-ons") ? 1 : 0;
    }
    int checked = 0;
    for (const auto& line : m_daemon->log())
        checked += line.find("failed log-on") != std::string::npos ? 1 : 0;
    // Four free tries, and at most one more that was in progress when the fourth failed.
    EXPECT_LE(checked, 5);
    EXPECT_EQ(checked + refusedUnchecked, 24);
    EXPECT_TRUE(memberLogsOnAtOnce()) << "another address is not held up";
}

/// A balancer's PROXY header (version 2) for a member at `member` (IPv4).
std::string proxyHeaderFor(const std::string& member)
{
    const auto a = asio::ip::make_address_v4(member).to_bytes();
    std::string h("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0C", 16);
    h.append(reinterpret_cast<const char*>(a.data()), a.size());
    return h + std::string("\x7f\0\0\x01\x9c\x40\x14\x32", 8);
}

TEST_F(DaemonAbuse, GuessesThroughABalancerAreThrottledByTheMembersAddressNotTheBalancers)
{
    server::daemon::DaemonOptions options;
    options.proxyFrom = {"127.0.0.9"};
    options.throttle.firstWait = 60s;
    start(options);
    for (int i = 0; i < 5; ++i) {
        Probe guess(m_daemon->port(), "127.0.0.9", Probe::Stop::AfterHandshake, proxyHeaderFor("198.51.100.7"));
        ASSERT_TRUE(guess.ok()) << i;
        guess.logOn("ALICE", "guess");
        const auto [type, text] = guess.answer();
        EXPECT_EQ(type, wire::Type::LogOnRefused);
        EXPECT_EQ(text.starts_with("Too many failed log-ons"), i == 4) << i << ": " << text;
    }
    EXPECT_TRUE(m_daemon->waitForLog("session 198.51.100.7: failed log-on as \"ALICE\" (4 in a row)"));
    // Another member behind the same balancer is not held up.
    Probe member(m_daemon->port(), "127.0.0.9", Probe::Stop::AfterHandshake, proxyHeaderFor("198.51.100.8"));
    member.logOn("ALICE", "secret");
    EXPECT_EQ(member.answer().first, wire::Type::LogOnOk);
}

TEST_F(DaemonAbuse, AProxyHeaderIsRefusedFromAnyPeerButAConfiguredBalancerAndRequiredFromOne)
{
    server::daemon::DaemonOptions options;
    options.proxyFrom = {"127.0.0.9/32"};
    start(options);
    EXPECT_FALSE(Probe(m_daemon->port(), "127.0.0.10", Probe::Stop::AfterHandshake, proxyHeaderFor("198.51.100.7")).ok());
    EXPECT_FALSE(Probe(m_daemon->port(), "127.0.0.9").ok());
    EXPECT_TRUE(m_daemon->waitForLog("session balancer 127.0.0.9 refused: no PROXY header"));
    EXPECT_TRUE(m_daemon->waitForLog("session 127.0.0.10 closed: TLS handshake failed"));
    for (const auto& line : m_daemon->log())
        EXPECT_EQ(line.find("198.51.100.7"), std::string::npos) << line;
    EXPECT_TRUE(memberLogsOnAtOnce()) << "a peer that is no balancer is served as itself";
}

TEST_F(DaemonAbuse, AnUnknownUserIdIsAnsweredNoFasterThanAKnownOne)
{
    realPassword();
    server::daemon::DaemonOptions options;
    options.throttle.freeTries = 100;
    start(options);
    const auto timed = [&](const std::string& user) {
        Probe probe(m_daemon->port(), "127.0.0.4");
        const auto t0 = std::chrono::steady_clock::now();
        probe.logOn(user, "guess");
        EXPECT_EQ(probe.answer().first, wire::Type::LogOnRefused);
        return std::chrono::steady_clock::now() - t0;
    };
    auto known = timed("ALICE");
    auto unknown = timed("NOBODY");
    auto invalid = timed(std::string(40, 'X'));
    for (int i = 0; i < 2; ++i) {
        known = std::min(known, timed("ALICE"));
        unknown = std::min(unknown, timed("NOBODY"));
        invalid = std::min(invalid, timed(std::string(40, 'X')));
    }
    EXPECT_GT(unknown, known / 2) << std::chrono::duration_cast<std::chrono::microseconds>(unknown).count() << " us against "
                                  << std::chrono::duration_cast<std::chrono::microseconds>(known).count();
    EXPECT_GT(invalid, known / 2);
}

TEST_F(DaemonAbuse, AUserIdFromOutsideNeitherForgesLogLinesNorFloodsTheLog)
{
    start();
    const std::string tries[] = {
        "X\nsession 10.1.2.3 (SYSOP): logged on",
        std::string(2u << 20, 'A').substr(0, wire::maxPayload - 64),
        "WHO\" (SYSOP): logged on",
        std::string("NUL\0BYTE", 8),
    };
    for (const std::string& user : tries) {
        Probe probe(m_daemon->port(), "127.0.0.5");
        ASSERT_TRUE(probe.ok());
        probe.logOn(user, "guess");
        EXPECT_EQ(probe.answer().first, wire::Type::LogOnRefused);
    }
    m_daemon->stop();
    int invalid = 0;
    for (const auto& line : m_daemon->log()) {
        EXPECT_LE(line.size(), 300u) << line.substr(0, 300);
        EXPECT_EQ(line.find_first_of(std::string("\n\r\0", 3)), std::string::npos) << line.substr(0, 300);
        EXPECT_FALSE(line.starts_with("session 10.1.2.3")) << line;
        EXPECT_FALSE(line.ends_with("logged on")) << line;
        invalid += line.find("failed log-on with an invalid User-ID") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(invalid, 3);
    EXPECT_TRUE(m_daemon->waitForLog("failed log-on as \"WHO\\x22 (SYSOP): logged on\""));
}

TEST_F(DaemonAbuse, AMemberHasABoundedNumberOfSessionsAndOfOpenTransfers)
{
    server::daemon::DaemonOptions options;
    options.limits.sessionsPerMember = 2;
    options.limits.transfersPerMember = 3;
    makeSite();
    start(options);
    std::vector<std::unique_ptr<Probe>> sessions;
    std::vector<wire::Type> logOns;
    for (int i = 0; i < 2; ++i) {
        sessions.push_back(std::make_unique<Probe>(m_daemon->port(), "127.0.0.6"));
        sessions.back()->logOn("ALICE", "secret");
        logOns.push_back(sessions.back()->answer().first);
    }
    EXPECT_EQ(logOns, (std::vector<wire::Type>{wire::Type::LogOnOk, wire::Type::LogOnOk}));
    Probe third(m_daemon->port(), "127.0.0.6");
    third.logOn("ALICE", "secret");
    const auto [type, text] = third.answer();
    EXPECT_EQ(type, wire::Type::LogOnRefused);
    EXPECT_NE(text.find("too many sessions"), std::string::npos) << text;

    // Uploads held open over both sessions count together.
    const std::string open = wire::PayloadWriter().bytes(protocol::request::UploadRequest("\\PAGE.HTM")).take();
    std::vector<wire::Type> answers;
    for (std::uint32_t tag = 1; tag <= 4; ++tag) {
        Probe& s = *sessions[tag % 2];
        s.send(wire::encodeFrame(wire::Type::UploadOpen, tag, open));
        const auto reply = s.next();
        answers.push_back(reply ? reply->type : wire::Type::Shutdown);
    }
    EXPECT_EQ(answers, (std::vector<wire::Type>{wire::Type::UploadReady, wire::Type::UploadReady, wire::Type::UploadReady,
                                               wire::Type::Refused}));
    // A place comes back when a transfer ends.
    sessions[1]->send(wire::encodeFrame(wire::Type::Cancel, 1, ""));
    sessions[1]->send(wire::encodeFrame(wire::Type::UploadOpen, 5, open));
    const auto again = sessions[1]->next();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->type, wire::Type::UploadReady);
}

TEST_F(DaemonAbuse, DownloadsThatAreNeverReadHoldABoundedBufferEach)
{
    if (underAddressSanitizer)
        GTEST_SKIP() << "resident memory says nothing under AddressSanitizer";
    const fs::path site = makeSite();
    std::ofstream(site / "BIG.BIN", std::ios::binary) << std::string(8u << 20, 'b');
    m_app.reset();
    DaemonProcess daemon(root() / "server", {}, root() / "daemon.log");
    ASSERT_TRUE(daemon.running()) << daemon.error();
    const long before = daemon.residentKiB();
    std::vector<std::unique_ptr<Probe>> readers;
    for (int i = 0; i < 6; ++i) {
        readers.push_back(std::make_unique<Probe>(daemon.port(), "127.0.0.7"));
        Probe& r = *readers.back();
        r.logOn("ALICE", "secret");
        ASSERT_EQ(r.answer().first, wire::Type::LogOnOk);
        for (std::uint32_t tag = 1; tag <= 8; ++tag)
            r.send(wire::encodeFrame(wire::Type::DownloadOpen, tag,
                                     wire::PayloadWriter().bytes(protocol::request::DownloadRequest("BIG.BIN", "\\BIG.BIN")).take()));
    }
    // Give the reads time to fill whatever the daemon lets them.
    std::this_thread::sleep_for(1500ms);
    const long during = daemon.residentKiB();
    // Each download's window alone is 4 MiB: 48 of them held over 100 MiB.
    EXPECT_LT(during - before, 64 * 1024) << "before " << before << " KiB, with 48 unread downloads " << during << " KiB";
    readers.clear();
}

} // namespace

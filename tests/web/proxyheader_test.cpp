// SPDX-License-Identifier: MIT
#include "webfixture.h"

#include "server/web/proxyheader.h"

#include <mutex>
#include <thread>

namespace {

using namespace webtest;
using Status = web::ProxyHeader::Status;

/// A binary header: signature, version/command, family/transport, length, then body.
std::string v2(std::uint8_t command, std::uint8_t familyTransport, const std::string& body)
{
    std::string h("\r\n\r\n\0\r\nQUIT\n", 12);
    h += static_cast<char>(0x20 | command);
    h += static_cast<char>(familyTransport);
    h += static_cast<char>(body.size() >> 8);
    h += static_cast<char>(body.size() & 0xFF);
    return h + body;
}

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// 198.51.100.7:40000 -> 10.0.0.1:5170
const std::string ipv4Body = bytes({198, 51, 100, 7, 10, 0, 0, 1, 0x9C, 0x40, 0x14, 0x32});
const std::string ipv6Body = bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5,
                                    0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                    0x01, 0xBB, 0x14, 0x32});

TEST(ProxyHeader, GoodAndBadHeadersReadAsTheProtocolSays)
{
    const std::string tlv = bytes({0x04, 0x00, 0x02, 'a', 'b'});
    struct Case {
        const char* name;
        std::string in;
        Status status;
        std::size_t size;     ///< Good: header length; NeedMore: bytes wanted
        std::string source;   ///< empty: none (LOCAL), or not checked
    };
    const std::string firstByteOfTls = "\x16\x03\x01";
    const Case cases[] = {
        {"v2 IPv4", v2(1, 0x11, ipv4Body) + "GET /", Status::Good, 28, "198.51.100.7"},
        {"v2 IPv6", v2(1, 0x21, ipv6Body), Status::Good, 52, "2001:db8::5"},
        {"v2 IPv4 with a TLV", v2(1, 0x11, ipv4Body + tlv), Status::Good, 33, "198.51.100.7"},
        {"v2 LOCAL, the balancer's check", v2(0, 0x00, ""), Status::Good, 16, ""},
        {"v2 LOCAL with addresses", v2(0, 0x11, ipv4Body), Status::Good, 28, ""},
        {"v1 TCP4", "PROXY TCP4 198.51.100.7 10.0.0.1 40000 5170\r\nGET", Status::Good, 45, "198.51.100.7"},
        {"v1 TCP6", "PROXY TCP6 2001:db8::5 2001:db8::1 443 5170\r\n", Status::Good, 45, "2001:db8::5"},
        {"v1 UNKNOWN", "PROXY UNKNOWN\r\n", Status::Good, 15, ""},
        {"nothing yet", "", Status::NeedMore, 1, ""},
        {"part of the signature", std::string("\r\n\r\n\0\r", 6), Status::NeedMore, 12, ""},
        {"truncated before the length", v2(1, 0x11, ipv4Body).substr(0, 14), Status::NeedMore, 16, ""},
        {"truncated addresses", v2(1, 0x11, ipv4Body).substr(0, 20), Status::NeedMore, 28, ""},
        {"v1 without its end yet", "PROXY TCP4 198.51", Status::NeedMore, 18, ""},
        {"wrong signature", std::string("\r\n\r\n\0\r\nQUIX\n\x21\x11\x00\x0C", 16) + ipv4Body, Status::Bad, 0, ""},
        {"no header at all: TLS", firstByteOfTls, Status::Bad, 0, ""},
        {"no header at all: HTTP", "GET / HTTP/1.1\r\n", Status::Bad, 0, ""},
        {"version 1 in binary", std::string("\r\n\r\n\0\r\nQUIT\n\x11\x11\x00\x0C", 16) + ipv4Body, Status::Bad, 0, ""},
        {"unknown command", std::string("\r\n\r\n\0\r\nQUIT\n\x22\x11\x00\x0C", 16) + ipv4Body, Status::Bad, 0, ""},
        {"unknown family", v2(1, 0x41, ipv4Body), Status::Bad, 0, ""},
        {"PROXY for an unspecified family", v2(1, 0x01, ""), Status::Bad, 0, ""},
        {"PROXY for a Unix socket", v2(1, 0x31, std::string(216, 'u')), Status::Bad, 0, ""},
        {"PROXY over datagrams", v2(1, 0x12, ipv4Body), Status::Bad, 0, ""},
        {"length shorter than the addresses", v2(1, 0x21, ipv4Body), Status::Bad, 0, ""},
        {"oversized TLVs", v2(1, 0x11, ipv4Body + std::string(web::proxyHeaderExtraLimit + 1, 'x')), Status::Bad, 0, ""},
        {"malformed TLV", v2(1, 0x11, ipv4Body + bytes({0x04, 0x00, 0x09, 'a'})), Status::Bad, 0, ""},
        {"v1 too long", "PROXY TCP4 " + std::string(120, '1'), Status::Bad, 0, ""},
        {"v1 wrong protocol", "PROXY UDP4 198.51.100.7 10.0.0.1 1 2\r\n", Status::Bad, 0, ""},
        {"v1 wrong address", "PROXY TCP4 198.51.100.300 10.0.0.1 1 2\r\n", Status::Bad, 0, ""},
        {"v1 IPv6 under TCP4", "PROXY TCP4 2001:db8::5 10.0.0.1 1 2\r\n", Status::Bad, 0, ""},
        {"v1 port out of range", "PROXY TCP4 198.51.100.7 10.0.0.1 70000 2\r\n", Status::Bad, 0, ""},
        {"v1 missing field", "PROXY TCP4 198.51.100.7 10.0.0.1 1\r\n", Status::Bad, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = web::parseProxyHeader(c.in);
        EXPECT_EQ(h.status, c.status);
        if (c.status == Status::Bad) {
            EXPECT_FALSE(h.reason.empty());
            continue;
        }
        EXPECT_EQ(h.size, c.size);
        if (c.status == Status::Good) {
            EXPECT_EQ(h.source ? h.source->to_string() : std::string(), c.source);
        }
    }
}

TEST(ProxyHeader, BalancersAreAddressesOrRanges)
{
    const web::ProxyPeers peers({"10.0.0.0/24", "192.0.2.9", "2001:db8::/32"});
    const auto at = [](const char* a) { return boost::asio::ip::make_address(a); };
    EXPECT_TRUE(peers.contains(at("10.0.0.200")));
    EXPECT_FALSE(peers.contains(at("10.0.1.1")));
    EXPECT_TRUE(peers.contains(at("192.0.2.9")));
    EXPECT_FALSE(peers.contains(at("192.0.2.10")));
    EXPECT_TRUE(peers.contains(at("::ffff:10.0.0.3")));
    EXPECT_TRUE(peers.contains(at("2001:db8:ffff::1")));
    EXPECT_FALSE(peers.contains(at("2001:db9::1")));
    EXPECT_TRUE(web::ProxyPeers().empty());
    for (const char* wrong : {"10.0.0.0/33", "10.0.0.0/", "balancer.example", "::1/129", "10.0.0.1/8x"})
        EXPECT_THROW(web::ProxyPeers({wrong}), std::invalid_argument) << wrong;
}

/// The web listener with a balancer on loopback in front.
class BalancedWebTest : public WebFixture {
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        put(john() / "INDEX.HTM", "john's page");
        options.log = [this](std::string_view line) {
            std::lock_guard lock(m_logMutex);
            m_log.emplace_back(line);
        };
    }

    std::vector<std::string> logged()
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }
    /// The log once it holds `count` lines (a refusal's line may follow the close by a moment),
    /// or as it is after two seconds.
    std::vector<std::string> loggedLines(std::size_t count)
    {
        auto lines = logged();
        for (int i = 0; i < 200 && lines.size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lines = logged();
        }
        return lines;
    }

    static constexpr const char* request = "GET /john/ HTTP/1.1\r\nHost: www.a.test\r\nConnection: close\r\n\r\n";

    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

TEST_F(BalancedWebTest, TheVisitorABalancerNamesIsTheOneLogged)
{
    options.proxyFrom = {"127.0.0.0/8"};
    startServer();
    EXPECT_NE(exchange(v2(1, 0x11, ipv4Body) + request).find("200 OK"), std::string::npos);
    EXPECT_NE(exchange("PROXY TCP6 2001:db8::5 2001:db8::1 443 80\r\n" + std::string(request)).find("200 OK"), std::string::npos);
    // The balancer's own check names nobody: its address stands.
    EXPECT_NE(exchange(v2(0, 0x00, "") + request).find("200 OK"), std::string::npos);
    const auto lines = logLines("www.a.test");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("198.51.100.7 - - [")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("2001:db8::5 - - [")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("127.0.0.1 - - [")) << lines[2];
}

TEST_F(BalancedWebTest, ABalancerConnectionWithoutAProxyHeaderIsRefused)
{
    options.proxyFrom = {"127.0.0.1"};
    startServer();
    EXPECT_EQ(exchange(request), "");
    // Connections run on threads of their own: the first refusal is logged before the second is tried.
    ASSERT_EQ(loggedLines(1).size(), 1u);
    EXPECT_EQ(exchange(v2(1, 0x41, ipv4Body) + request), "");
    EXPECT_TRUE(logLines("www.a.test").empty());
    const auto lines = loggedLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "web balancer 127.0.0.1 refused: no PROXY header");
    EXPECT_NE(lines[1].find("unknown address family"), std::string::npos) << lines[1];
}

TEST_F(BalancedWebTest, ABalancerThatStopsHalfWayThroughItsHeaderOrSendsNothingIsClosedInTime)
{
    options.proxyFrom = {"127.0.0.1"};
    options.idleTimeout = std::chrono::seconds(1);
    startServer();
    {
        boost::asio::io_context io;
        tcp::socket half(io);
        half.connect(endpoint);
        boost::asio::write(half, boost::asio::buffer(v2(1, 0x11, ipv4Body).substr(0, 20)));
        half.shutdown(tcp::socket::shutdown_send);
        boost::system::error_code ec;
        char c;
        half.read_some(boost::asio::buffer(&c, 1), ec);
        EXPECT_EQ(ec, boost::asio::error::eof);
    }
    const auto t0 = std::chrono::steady_clock::now();
    Connection silent(endpoint);
    EXPECT_TRUE(silent.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    const auto lines = loggedLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("web balancer 127.0.0.1 refused: closed before its PROXY header ended")) << lines[0];
    EXPECT_EQ(lines[1], "web balancer 127.0.0.1 refused: no PROXY header in time");
}

TEST_F(BalancedWebTest, AProxyHeaderFromAnotherPeerIsNotBelieved)
{
    options.proxyFrom = {"192.0.2.1"};
    startServer();
    EXPECT_EQ(exchange(v2(1, 0x11, ipv4Body) + request).find("200 OK"), std::string::npos);
    EXPECT_EQ(exchange("PROXY TCP4 198.51.100.7 10.0.0.1 40000 80\r\n" + std::string(request)).find("200 OK"), std::string::npos);
    for (const auto& line : logLines("www.a.test"))
        EXPECT_EQ(line.find("198.51.100.7"), std::string::npos) << line;
    // Without a balancer the listener reads no header at all.
    EXPECT_NE(exchange(request).find("200 OK"), std::string::npos);
}

} // namespace

// SPDX-License-Identifier: MIT
#include "protocol/wireframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

namespace wire = protocol::wire;
using wire::Decoded;

// Returns a view into the string, not a copy, so the string must live as long as the span is used.
// A temporary passed inside a call lasts until the end of that full expression.
std::span<const std::uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(WireFrame, AFrameDecodesBackWhateverFollowsIt)
{
    const std::string payload = wire::PayloadWriter().bytes("sa=LOOMSITE;u:WEB_ACCESS;").u16(7).i64(-2).take();
    // The four extra bytes stand for the start of a following frame in the stream. The check on
    // used below shows that decodeFrame stops before them, so a caller can go on from there.
    const std::string stream = wire::encodeFrame(wire::Type::Read, 0x01020304, payload) + "next";
    wire::Frame f;
    std::size_t used = 0;
    ASSERT_EQ(wire::decodeFrame(bytesOf(stream), f, used), Decoded::Good);
    EXPECT_EQ(used, stream.size() - 4);
    EXPECT_EQ(f.type, wire::Type::Read);
    EXPECT_EQ(f.tag, 0x01020304u);
    wire::PayloadReader in(f.payload);
    EXPECT_EQ(in.bytes(), "sa=LOOMSITE;u:WEB_ACCESS;");
    EXPECT_EQ(in.u16(), 7);
    EXPECT_EQ(in.i64(), -2);
    EXPECT_TRUE(in.complete());
}

TEST(WireFrame, EveryCutOfAGoodFrameNeedsMore)
{
    // With 300 payload bytes the length no longer fits in one byte, so the cuts also fall between
    // length bytes that matter. The loop runs from no bytes at all to one byte short of the whole
    // frame.
    const std::string frame = wire::encodeFrame(wire::Type::UploadData, 9, std::string(300, 'x'));
    for (std::size_t n = 0; n < frame.size(); ++n) {
        wire::Frame f;
        // Starts at 1 so that the check for 0 proves decodeFrame resets the count even when it
        // only asks for more.
        std::size_t used = 1;
        EXPECT_EQ(wire::decodeFrame(bytesOf(frame.substr(0, n)), f, used), Decoded::NeedMore) << n;
        EXPECT_EQ(used, 0u);
    }
}

TEST(WireFrame, BadHeadersAreRefusedBeforeTheirBytesArrive)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The length counts the bytes after itself: type, tag and payload. Type and tag take 5 bytes,
    // so a length of 4 is too small. Each row holds just enough bytes to be judged, four for a bad
    // length and five for a bad type; the answer must be Bad, not NeedMore, or a receiver would
    // wait for data it will refuse.
    const Case cases[] = {
        {"4 GiB announced", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"one byte over the maximum", [] {
             std::string s = wire::encodeFrame(wire::Type::Ping, 0, "");
             // headerSize includes the 4 length bytes, which the length itself does not count,
             // hence the subtraction.
             const std::uint32_t length = static_cast<std::uint32_t>(wire::headerSize - 4 + wire::maxPayload + 1);
             // The length is written lowest byte first over the one that encodeFrame produced.
             for (int i = 0; i < 4; ++i)
                 s[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
             return s.substr(0, 4);
         }()},
        {"no room for type and tag", std::string("\x04\0\0\0", 4)},
        {"unknown type 0", std::string("\x05\0\0\0\0", 5)},
        {"unknown type 12", std::string("\x05\0\0\0\x0C", 5)},
        {"unknown type 200", std::string("\x05\0\0\0\xC8", 5)},
    };
    for (const Case& c : cases) {
        wire::Frame f;
        std::size_t used = 0;
        EXPECT_EQ(wire::decodeFrame(bytesOf(c.bytes), f, used), Decoded::Bad) << c.what;
    }
    // Exactly the maximum is still a frame.
    const std::string largest = wire::encodeFrame(wire::Type::DownloadData, 1, std::string(wire::maxPayload, 'd'));
    wire::Frame f;
    std::size_t used = 0;
    EXPECT_EQ(wire::decodeFrame(bytesOf(largest), f, used), Decoded::Good);
}

// Receives the stream in pieces of at most `piece` bytes, taking frames both before and after
// the bytes land in the space asked for, as a session does while its read is under way.
// Where each frame of the stream ends; a reader must never wait for bytes past the end of the
// frame under way, which the peer may not send until it has an answer.
std::vector<std::size_t> frameEnds(const std::vector<wire::Frame>& frames)
{
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    for (const auto& f : frames)
        ends.push_back(at += wire::headerSize + f.payload.size());
    return ends;
}

std::vector<wire::Frame> receivedInPieces(const std::string& stream, std::size_t piece, bool direct, bool& bad,
                                          const std::vector<std::size_t>& ends = {})
{
    wire::FrameReader reader;
    reader.receiveDirect(direct);
    std::vector<wire::Frame> frames;
    bad = false;
    const auto take = [&] {
        for (;;) {
            wire::Frame f;
            const auto r = reader.next(f);
            if (r == Decoded::Bad)
                bad = true;
            if (r != Decoded::Good)
                return;
            frames.push_back(std::move(f));
        }
    };
    for (std::size_t at = 0; at < stream.size() && !bad;) {
        const auto space = reader.space();
        EXPECT_FALSE(space.empty());
        take();
        if (const auto end = std::upper_bound(ends.begin(), ends.end(), at); end != ends.end()) {
            EXPECT_LE(at + reader.expected(), *end) << "at " << at;
        }
        const std::size_t n = std::min({piece, space.size(), stream.size() - at});
        std::copy_n(stream.data() + at, n, reinterpret_cast<char*>(space.data()));
        reader.received(n);
        at += n;
        take();
    }
    return frames;
}

TEST(WireFrame, TheReaderGivesBackEveryFrameHoweverTheBytesArriveAndWaitsForNoneBeyondIt)
{
    std::mt19937 random(3);
    const auto bytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(random());
        return s;
    };
    const std::vector<wire::Frame> sent = {
        {wire::Type::LogOn, 0, wire::PayloadWriter().u16(1).bytes("ALICE").bytes("secret").take()},
        {wire::Type::UploadData, 7, bytes(wire::chunkSize + 3)},
        {wire::Type::Ping, 0, ""},
        {wire::Type::UploadData, 8, bytes(40 << 10)}, // large, but below the buffer's doubling
        {wire::Type::UploadEnd, 7, bytes(4)},
        {wire::Type::DownloadData, 9, bytes(wire::maxPayload)},
        {wire::Type::UploadData, 8, bytes(31 << 10)},
        {wire::Type::Cancel, 8, ""},
    };
    std::string stream;
    for (const auto& f : sent)
        stream += wire::encodeFrame(f.type, f.tag, f.payload);
    for (const bool direct : {false, true}) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, wire::headerSize, std::size_t{16 << 10},
                                        std::size_t{100000}, stream.size()}) {
            if (piece == 1 && !direct)
                continue; // one byte at a time through the buffer only repeats the case of 5
            bool bad = false;
            const auto got = receivedInPieces(stream, piece, direct, bad, frameEnds(sent));
            EXPECT_FALSE(bad);
            ASSERT_EQ(got.size(), sent.size()) << "piece " << piece << (direct ? " direct" : "");
            for (std::size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(got[i].type, sent[i].type) << i;
                EXPECT_EQ(got[i].tag, sent[i].tag) << i;
                EXPECT_TRUE(got[i].payload == sent[i].payload) << "frame " << i << ", piece " << piece;
            }
        }
    }
}

TEST(WireFrame, TheReaderRefusesABadHeaderBehindGoodFrames)
{
    const std::string good = wire::encodeFrame(wire::Type::UploadData, 1, std::string(64 << 10, 'u'));
    const std::string over = [] {
        std::string s = wire::encodeFrame(wire::Type::UploadData, 1, "");
        const auto length = static_cast<std::uint32_t>(wire::headerSize - 4 + wire::maxPayload + 1);
        for (int i = 0; i < 4; ++i)
            s[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
        return s;
    }();
    for (const bool direct : {false, true}) {
        bool bad = false;
        const auto got = receivedInPieces(good + over + good, 4096, direct, bad);
        EXPECT_TRUE(bad);
        EXPECT_EQ(got.size(), 1u);
    }
}

TEST(WireFrame, ReadsPastThePayloadFailAndStayFailed)
{
    // bytes() reads a 32-bit count first, so writing 100 by hand and adding five characters makes
    // a count that the payload cannot satisfy.
    const std::string p = wire::PayloadWriter().u32(100).take() + "short";
    wire::PayloadReader in(p);
    EXPECT_EQ(in.bytes(), std::nullopt); // announces 100 bytes, has 5
    EXPECT_FALSE(in.ok());
    // There are bytes left over, but an earlier failure makes every later read fail, so callers
    // may check once after a series of reads.
    EXPECT_EQ(in.u8(), std::nullopt);
    const std::string one = wire::PayloadWriter().u8(1).take(); // the reader keeps a view of it
    wire::PayloadReader rest(one);
    EXPECT_EQ(rest.u8(), 1);
    EXPECT_TRUE(rest.complete());
    EXPECT_EQ(rest.u16(), std::nullopt);
    // All bytes were consumed and complete() was true, yet one read too many turns it false.
    EXPECT_FALSE(rest.complete());
}

TEST(WireFrame, RandomBytesAreDecodedWithoutReadingPastThem)
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(1);
    for (int i = 0; i < 20000; ++i) {
        std::string s(random() % 40, '\0');
        for (char& c : s)
            c = static_cast<char>(random());
        // Four random length bytes nearly always announce too much and are refused at once.
        // Writing a length below 40 in every second round lets some inputs reach the type check
        // and decode as frames.
        if (i % 2 == 0 && s.size() >= 5) { // a small length, so that some decode
            s[0] = static_cast<char>(random() % 40);
            s[1] = s[2] = s[3] = 0;
        }
        wire::Frame f;
        std::size_t used = 0;
        const auto r = wire::decodeFrame(bytesOf(s), f, used);
        if (r == Decoded::Good) {
            ASSERT_LE(used, s.size());
            // A good frame uses its header and payload and nothing else, even if more bytes follow
            // in s.
            ASSERT_EQ(used, wire::headerSize + f.payload.size());
        } else {
            ASSERT_EQ(used, 0u);
        }
    }
}

TEST(WireFrame, ServerAddresses)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    // An IPv6 address needs brackets, since in "::1" the colons could not be told from the one
    // before a port. A colon must be followed by a port that is all digits and fits 16 bits:
    // "host:", "host:12x" and "host:70000" are refused rather than given the default port.
    const Case cases[] = {
        {"bbs.example.org:6000", true, "bbs.example.org", 6000},
        {"bbs.example.org", true, "bbs.example.org", wire::defaultPort},
        {"[::1]:7000", true, "::1", 7000},
        {"[::1]", true, "::1", wire::defaultPort},
        {"::1", false, "", 0},
        {"host:", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:12x", false, "", 0},
        {":80", false, "", 0},
        {"", false, "", 0},
        // No host name or address holds these; they would not come back the same either.
        {"[[x]:80", false, "", 0},
        {"[a b]", false, "", 0},
        {"bad host:80", false, "", 0},
        {"host/x:80", false, "", 0},
        {"h\x01st", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        std::uint16_t port = 0;
        EXPECT_EQ(wire::parseAddress(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
            std::string again;
            std::uint16_t againPort = 0;
            // Formatting and parsing must be inverse. For the host "::1" this works only if
            // formatAddress puts back the brackets that parseAddress removed.
            EXPECT_TRUE(wire::parseAddress(wire::formatAddress(host, port), again, againPort));
            EXPECT_EQ(again, host);
        }
    }
}

} // namespace

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// The programs' network protocol between a host and the daemon, over TLS. Every message is one
/// frame: a 4-byte little-endian length (of what follows), a type byte, a 4-byte tag and the
/// payload. A tag pairs a request with its reply and names a transfer; 0 is the session itself.
namespace protocol::wire {

/// The version a host announces when it logs on.
inline constexpr std::uint16_t version = 1;
/// The daemon's port when none is given.
inline constexpr std::uint16_t defaultPort = 5170;
/// Type byte and tag.
inline constexpr std::size_t headerSize = 4 + 1 + 4;
/// The largest payload either side accepts; a longer frame closes the session.
inline constexpr std::size_t maxPayload = (2u << 20);
/// Bytes of a file per data frame.
inline constexpr std::size_t chunkSize = 1u << 20;
/// Transfers a session may have open at once; the daemon refuses more, so a host waits for one to end.
inline constexpr std::size_t maxTransfers = 16;
/// Data frames of a download the daemon may send before the host has acknowledged them.
inline constexpr std::uint32_t downloadWindow = 4;

enum class Type : std::uint8_t {
    // host to daemon
    LogOn = 1,        ///< version, User-ID, password
    Read = 2,         ///< request text
    Write = 3,        ///< request text, payload
    Stat = 4,         ///< download request text: the remote file's size, date and time
    UploadOpen = 5,   ///< upload request text
    UploadData = 6,   ///< bytes
    UploadEnd = 7,    ///< the local file's DOS date and time
    DownloadOpen = 8, ///< download request text
    DownloadAck = 9,  ///< one data frame written
    Cancel = 10,      ///< ends a transfer; an upload is not stored
    Ping = 11,
    // daemon to host
    LogOnOk = 64,       ///< the User-ID as stored
    LogOnRefused = 65,  ///< the reason, for the user
    Reply = 66,         ///< reply bytes; a refused write may add its reason as second bytes
    StatReply = 67,     ///< found byte, size, date, time
    UploadReady = 68,
    UploadDone = 69,    ///< stored byte
    DownloadStart = 70, ///< size, date, time
    DownloadData = 71,  ///< bytes
    DownloadEnd = 72,
    Refused = 73,       ///< a transfer refused or broken
    Shutdown = 74,      ///< the daemon stops
    Pong = 75,
};

/// Whether a type byte names a frame type.
bool knownType(std::uint8_t type);

struct Frame {
    Type type = Type::Ping;
    std::uint32_t tag = 0;
    std::string payload;
};

enum class Decoded { Good, Bad, NeedMore };

/// Takes one frame from the front of the bytes received so far, without any I/O. Good: `frame`
/// holds it and `used` the bytes it took. NeedMore: the bytes are a frame's beginning. Bad: a
/// length below the header, above the maximum, or an unknown type; the session must end.
Decoded decodeFrame(std::span<const std::uint8_t> bytes, Frame& frame, std::size_t& used,
                    std::size_t maxPayloadSize = maxPayload);

/// A frame's bytes.
std::string encodeFrame(Type type, std::uint32_t tag, std::string_view payload);

/// Writes the header into the first headerSize bytes of frame, whose payload follows them, so a
/// payload read straight into place needs no second copy.
void sealFrame(std::string& frame, Type type, std::uint32_t tag);

/// The frames of a byte stream as it arrives, with no I/O of its own: the caller receives into
/// space() and tells received(). A large payload, once its header is in, is received straight
/// into the frame that carries it rather than through the buffer, which saves two copies of
/// every data byte.
class FrameReader {
public:
    explicit FrameReader(std::size_t maxPayloadSize = maxPayload)
        : m_max(maxPayloadSize)
    {
    }
    /// Whether a large payload is made room for as soon as its header is in. Off, the room grows
    /// only with the bytes received (a peer not yet logged on).
    void receiveDirect(bool on) { m_direct = on; }
    /// Where the next bytes go: never empty, never past the frame that is being received. It
    /// stays valid until received(); next() may be called meanwhile.
    std::span<std::uint8_t> space();
    void received(std::size_t n);
    /// Bytes that must still arrive before the frame being received is whole (at least 1), so
    /// that a reader may wait for all of them at once without waiting for more than the peer sends.
    std::size_t expected() const;
    /// Takes the next whole frame; Bad as decodeFrame says it.
    Decoded next(Frame& frame);

private:
    std::size_t m_max;
    bool m_direct = false;
    std::string m_buffer;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    std::optional<Frame> m_body; ///< the frame whose payload is received in place
    std::size_t m_bodyFilled = 0;
};

/// "HOST:PORT", "[IPV6]:PORT" or "HOST" (then the default port); false when it is none of them.
bool parseAddress(std::string_view text, std::string& host, std::uint16_t& port);
/// The address as parseAddress reads it back.
std::string formatAddress(std::string_view host, std::uint16_t port);

/// Builds a payload of fields: integers little-endian, texts and bytes with a 4-byte length.
class PayloadWriter {
public:
    PayloadWriter& u8(std::uint8_t v);
    PayloadWriter& u16(std::uint16_t v);
    PayloadWriter& u32(std::uint32_t v);
    PayloadWriter& i64(std::int64_t v);
    PayloadWriter& bytes(std::string_view v);
    const std::string& data() const { return m_data; }
    std::string take() { return std::move(m_data); }

private:
    std::string m_data;
};

/// Reads the fields of a payload in order; every read past the end fails, and ok() stays false
/// from then on.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view payload)
        : m_rest(payload)
    {
    }
    // The reader keeps a view: a temporary string would be gone before the first read.
    explicit PayloadReader(std::string&&) = delete;
    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<std::int64_t> i64();
    std::optional<std::string_view> bytes();
    /// True while every read succeeded.
    bool ok() const { return m_ok; }
    /// True when every read succeeded and nothing is left.
    bool complete() const { return m_ok && m_rest.empty(); }

private:
    std::optional<std::uint64_t> unsignedOf(std::size_t width);

    std::string_view m_rest;
    bool m_ok = true;
};

} // namespace protocol::wire

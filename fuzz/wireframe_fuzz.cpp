// SPDX-License-Identifier: MIT
// The network protocol's frame decoder over a stream of received bytes, the payload reader over
// each frame, and the address parser.
#include "protocol/wireframe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Reads the same input twice: first as a run of frames, each decoded, encoded again and compared,
// then as an address. The frame loop ends at the first part that doesn't decode to a good frame,
// and the address is tried in either case.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace wire = protocol::wire;
    std::span<const std::uint8_t> rest(data, size);
    while (!rest.empty()) {
        wire::Frame frame;
        std::size_t used = 0;
        const wire::Decoded d = wire::decodeFrame(rest, frame, used, 4096);
        if (d != wire::Decoded::Good)
            break;
        // A good frame that used no bytes would keep this loop from ever ending.
        if (used == 0 || used > rest.size() || frame.payload.size() > 4096)
            std::abort();
        // A frame read back encodes to the bytes it came from.
        const std::string again = wire::encodeFrame(frame.type, frame.tag, frame.payload);
        if (again.size() != used || again.compare(0, used, reinterpret_cast<const char*>(rest.data()), used) != 0)
            std::abort();
        wire::PayloadReader r(frame.payload);
        while (r.ok() && !r.complete()) {
            // The payload's length picks the reads: 7 bytes give 7 % 5 = 2, a u32 followed by
            // bytes.
            switch (frame.payload.size() % 5) {
            case 0: (void)r.u8(); break;
            case 1: (void)r.u16(); break;
            case 2: (void)r.u32(); break;
            case 3: (void)r.i64(); break;
            default: (void)r.bytes(); break;
            }
            if (r.ok() && frame.payload.size() % 5 != 4)
                (void)r.bytes();
        }
        rest = rest.subspan(used);
    }
    std::string host;
    std::uint16_t port = 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (wire::parseAddress(text, host, port)) {
        std::string host2;
        std::uint16_t port2 = 0;
        // Formatting and parsing again must give the same host and port.
        if (!wire::parseAddress(wire::formatAddress(host, port), host2, port2) || host2 != host || port2 != port)
            std::abort();
    }
    return 0;
}

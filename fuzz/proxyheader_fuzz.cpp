// SPDX-License-Identifier: MIT
// A balancer's PROXY header as the listeners read it: a verdict for any bytes, a length within
// them, the same verdict on the header alone, and "need more" only for a true beginning.
#include "server/web/proxyheader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Status = web::ProxyHeader::Status;
    const std::span<const std::uint8_t> in(data, size);
    const auto h = web::parseProxyHeader(in);
    switch (h.status) {
    case Status::Bad:
        if (h.reason.empty() || h.reason.size() > 200)
            std::abort();
        break;
    case Status::NeedMore:
        if (h.size <= size)
            std::abort();
        break;
    case Status::Good: {
        if (h.size == 0 || h.size > size)
            std::abort();
        const auto alone = web::parseProxyHeader(in.first(h.size));
        if (alone.status != Status::Good || alone.size != h.size || alone.source != h.source)
            std::abort();
        // One byte short of the header is a beginning, not a verdict.
        if (web::parseProxyHeader(in.first(h.size - 1)).status != Status::NeedMore)
            std::abort();
        break;
    }
    }
    return 0;
}

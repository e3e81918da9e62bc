// SPDX-License-Identifier: MIT
// One access-log line as the import reads it.
#include "server/stats/logline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const auto parsed = server::LogLine::parse(line)) {
        if (parsed->host.size() > size || parsed->target.size() > size || parsed->bytes < 0)
            std::abort();
    }
    return 0;
}

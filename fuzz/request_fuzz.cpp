// SPDX-License-Identifier: MIT
// The request parser and the text helpers every receiver runs over a request's argument.
#include "protocol/parsedrequest.h"
#include "protocol/remotepath.h"
#include "protocol/tablist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = protocol::parseRequest(text);
    if (parsed) {
        // What was parsed must be made of the text's own bytes.
        if (parsed->keyword.size() > size || parsed->argument.size() > size)
            std::abort();
        (void)parsed->option("f");
        const std::string argument = protocol::trim(parsed->argument);
        if (const auto local = protocol::localPathFor("/base", argument)) {
            if (!local->starts_with("/base") || local->find("/../") != std::string::npos)
                std::abort();
        }
        (void)protocol::remoteParent(argument);
        (void)protocol::remoteName(argument);
    }
    (void)protocol::splitTabs(text);
    (void)protocol::CleanReply(text);
    (void)protocol::tabField(text, size % 7);
    return 0;
}

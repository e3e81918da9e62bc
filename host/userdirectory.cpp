// SPDX-License-Identifier: MIT
#include "userdirectory.h"

#include "host/host.h"

#include "protocol/requests.h"
#include "protocol/tablist.h"

namespace host {

// Collects the users by asking for one page after another, each request carrying the last
// non-blank User-ID seen so far. A page is a flat run of tab-separated pairs, so a missing last
// second field becomes an empty string.
std::vector<ListedUser> readUserList(Host& host)
{
    std::vector<ListedUser> users;
    std::string key = protocol::request::UserListFirstKey();
    for (;;) {
        const std::string reply = protocol::CleanReply(host.sreadpkv(protocol::request::UserListRequest(key)));
        if (reply.empty())
            break;
        const auto fields = protocol::splitTabs(reply);
        const std::string before = key;
        for (std::size_t i = 0; i < fields.size(); i += 2) {
            const std::string id = protocol::trimRight(fields[i]);
            if (id.empty())
                continue;
            key = id;
            users.push_back({id, i + 1 < fields.size() ? fields[i + 1] : std::string()});
        }
        // Keys are compared bytewise; a page of blank IDs leaves the key unchanged and stops here
        // too.
        if (key <= before)
            break;
    }
    return users;
}

} // namespace host

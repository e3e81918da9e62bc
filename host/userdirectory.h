// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace host {

class Host;

/// One user as the server's user list names it.
struct ListedUser {
    std::string userId;  ///< without trailing blanks
    std::string second;  ///< the list's second field (the site directory), as sent
};

/// Every user of the user list (USRLST), page by page: the first key is ten characters of code 1,
/// each next key the last User-ID of the page before; an empty page ends the list. A page that
/// does not move past its key also ends it, so a confused server cannot keep the caller looping.
std::vector<ListedUser> readUserList(Host& host);

} // namespace host

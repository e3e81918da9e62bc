// SPDX-License-Identifier: MIT
#pragma once

#include "server/sites/nameindex.h"
#include "server/sites/usage.h"
#include "server/store/caller.h"
#include "server/store/database.h"
#include "server/store/paths.h"

#include "protocol/parsedrequest.h"

#include <ctime>
#include <string>
#include <string_view>

namespace server {

/// Everything one request handler sees. Handlers run with the application's lock held.
struct RequestContext {
    Database& db;
    const Paths& paths;
    const Caller& caller;
    const protocol::ParsedRequest& request;
    std::string_view payload; ///< the bytes of a write; empty for reads
    std::time_t now;
    SiteUsage& usage; ///< the sites' space in use; a handler that changes files keeps it right
    NameIndex& names; ///< the folders' names without regard to case
    /// Where a write that answers the failure form says why, in words for the user; may be null.
    std::string* refusal = nullptr;
};

} // namespace server

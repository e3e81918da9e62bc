// SPDX-License-Identifier: MIT
#pragma once

#include "context.h"

#include <string>

/// Statistics requests.
namespace server::handlers {

// Four handlers share one shape: each takes the request's context by reference and returns a
// string.
std::string statOwn(RequestContext& ctx);
std::string statDomain(RequestContext& ctx);
std::string statUser(RequestContext& ctx);
std::string traffic(RequestContext& ctx);

} // namespace server::handlers

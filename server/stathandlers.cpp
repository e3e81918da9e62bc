// SPDX-License-Identifier: MIT
#include "stathandlers.h"

namespace server::handlers {

// Answers each of the four statistics requests with an empty string, without reading its context.
std::string statOwn(RequestContext&) { return {}; }
std::string statDomain(RequestContext&) { return {}; }
std::string statUser(RequestContext&) { return {}; }
std::string traffic(RequestContext&) { return {}; }

} // namespace server::handlers

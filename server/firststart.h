// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace server {

class Application;

/// Makes a data directory ready for the one user of an embedded server: stores the default
/// configuration when none is stored (with multi-homing on and, when no host is stored yet, a host
/// 127.0.0.1 "localhost"), and creates the User-ID's account as sysop with every key the
/// configuration names except the "NOT" key (which takes rights away). An existing account is left
/// as it is. Throws when the store cannot be written.
void setUpOwner(Application& app, std::string_view userId);

} // namespace server

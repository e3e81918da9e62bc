// SPDX-License-Identifier: MIT
#pragma once

#include "daemon.h"

#include <memory>

namespace server::daemon {

/// The daemon's web listener (WebSites) at the address of DaemonOptions::web, on the daemon's
/// application; it is stopped with the daemon. Throws std::runtime_error as WebSites does.
std::unique_ptr<Listener> makeWebListener(Daemon& daemon);

} // namespace server::daemon

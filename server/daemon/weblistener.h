// SPDX-License-Identifier: MIT
#pragma once

#include "daemon.h"

#include <memory>

namespace server::daemon {

/// The daemon's web listener: the sites of the daemon's application over HTTP at the address of
/// DaemonOptions::web, on the daemon's io_context, while it lives (the programs on the same data
/// directory find its address in server::Paths::webListener()); it is stopped with the daemon.
/// Throws std::runtime_error with a reason for the user when the address is wrong or cannot be
/// bound.
std::unique_ptr<Listener> makeWebListener(Daemon& daemon);

} // namespace server::daemon

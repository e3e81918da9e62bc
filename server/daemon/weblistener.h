// SPDX-License-Identifier: MIT
#pragma once

#include "daemon.h"

#include <memory>

namespace server::daemon {

/// The daemon's web listener: the sites of the daemon's application over HTTP at the address of
/// DaemonOptions::web, accepted on the daemon's io_context and served by as many threads of its
/// own (each with a context of its own) as the daemon's io_context has, while it lives (the
/// programs on the same data directory find its address in server::Paths::webListener()); it is
/// stopped with the daemon.
/// Throws std::runtime_error with a reason for the user when the address is wrong or cannot be
/// bound.
std::unique_ptr<Listener> makeWebListener(Daemon& daemon);

} // namespace server::daemon

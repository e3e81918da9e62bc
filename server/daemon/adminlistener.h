// SPDX-License-Identifier: MIT
#pragma once

#include "daemon.h"

#include <memory>

namespace server::daemon {

/// The administrative address (DaemonOptions::adminListen): GET /metrics answers the daemon's
/// Metrics in Prometheus's text format; GET /healthz, the balancer's check, answers 200 "ready",
/// or 503 while the daemon drains or its store cannot be read; anything else is 404. Off unless configured, since it
/// tells anyone who reaches it how busy the server is. Throws std::runtime_error with a reason
/// when the address is wrong or cannot be bound.
std::unique_ptr<Listener> makeAdminListener(Daemon& daemon);

} // namespace server::daemon

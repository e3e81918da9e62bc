// SPDX-License-Identifier: MIT
#pragma once

#include "host/host.h"

#include <memory>

namespace host {

class HostSettings;

/// The host a program runs on when nothing else is chosen: the embedded server on the data
/// directory of the host settings, wrapped in the request trace when the trace setting is on. A
/// host that cannot start refuses regapp(), so the program ends quietly; the reason goes to the
/// standard error stream.
std::unique_ptr<Host> makeDefaultHost();
/// The same for given settings.
std::unique_ptr<Host> makeDefaultHost(const HostSettings& settings);

} // namespace host

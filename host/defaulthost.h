// SPDX-License-Identifier: MIT
#pragma once

#include "host/host.h"

#include <memory>

namespace host {

class HostSettings;

/// The host a program runs on: the network host when the settings name a server, else the embedded
/// server on the data directory of the settings; wrapped in the request trace when the trace
/// setting is on. An embedded host that cannot start refuses regapp(), so the program ends
/// quietly; the reason goes to the standard error stream.
std::unique_ptr<Host> makeDefaultHost();
/// The same for given settings.
std::unique_ptr<Host> makeDefaultHost(const HostSettings& settings);

} // namespace host

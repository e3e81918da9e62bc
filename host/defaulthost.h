// SPDX-License-Identifier: MIT
#pragma once

#include "host/host.h"

#include <memory>

namespace host {

/// The host a program runs on when nothing else is chosen: the embedded server on the data
/// directory of the host settings. A host that cannot start refuses regapp(), so the program ends
/// quietly; the reason goes to the standard error stream.
std::unique_ptr<Host> makeDefaultHost();

} // namespace host

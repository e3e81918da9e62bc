// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/dosname.h"

namespace server {
/// The DOS name rules, shared with the programs.
namespace dosname = protocol::dosname;
} // namespace server

// SPDX-License-Identifier: MIT
#pragma once

#include "daemon.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace server::daemon {

/// The command line of `loomsited`. Returns the options to serve with, or nothing when the
/// program should end with `status` (0 after --help, 2 for a wrong command line, with a message on
/// `err`).
std::optional<DaemonOptions> parseCommandLine(const std::vector<std::string>& args,
                                              const std::filesystem::path& defaultDataDir, std::ostream& out,
                                              std::ostream& err, int& status);

} // namespace server::daemon

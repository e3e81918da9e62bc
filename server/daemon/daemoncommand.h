// SPDX-License-Identifier: MIT
#pragma once

#include "daemon.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::daemon {

/// The command line of `loomsited`. Returns the options to serve with, or nothing when the
/// program should end with `status` (0 after --help, 2 for a wrong command line, with a message on
/// `err`).
std::optional<DaemonOptions> parseCommandLine(const std::vector<std::string>& args,
                                              const std::filesystem::path& defaultDataDir, std::ostream& out,
                                              std::ostream& err, int& status);

/// The options of `loomsited`: those of the configuration file (--config FILE, else
/// `defaultConfig` when it exists), overridden by the command line; what parseCommandLine()
/// does otherwise. A mistake in the file is named by its line.
std::optional<DaemonOptions> loadOptions(std::vector<std::string> args, const std::filesystem::path& defaultDataDir,
                                        std::string_view defaultConfig, std::ostream& out, std::ostream& err,
                                        int& status);

} // namespace server::daemon

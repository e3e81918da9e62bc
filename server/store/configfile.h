// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// The configuration file that loomsited and loomsite-admin read when no --config names another.
inline constexpr std::string_view defaultConfigFile = "/etc/loomsite/loomsited.conf";

/// A configuration file as command-line options. Each line is "key = value" and becomes the
/// option "--key=value" (so every option of the program has a key without code of its own; an
/// underscore in a key stands for a dash); a key alone is the option without a value. Blank lines
/// and lines starting with '#' are skipped, and " #" after a value starts a comment; a value in
/// double quotes keeps '#' and spaces, with \" and \\ inside.
struct ConfigFile {
    std::filesystem::path file;
    /// False when the file does not exist (the default one may be missing).
    bool found = false;
    std::vector<std::string> options;
    /// The line number of each option, for messages.
    std::vector<int> lines;
    /// "FILE:LINE: what is wrong", or empty.
    std::string error;
};

ConfigFile readConfigFile(const std::filesystem::path& file);

/// Takes "--config FILE" (or --config=FILE) out of args: the file it names, else `fallback`.
/// `named` tells whether the command line gave one; a missing value is an error text.
struct ConfigChoice {
    std::filesystem::path file;
    bool named = false;
    std::string error;
};
ConfigChoice takeConfigOption(std::vector<std::string>& args, std::string_view fallback);

/// The name of an option ("--listen" of "--listen=x").
std::string_view optionName(std::string_view arg);

/// The file's options first, each left out when the command line gives the same option (so the
/// command line overrides a key, a repeatable one as a whole), then the command line.
std::vector<std::string> mergeOptions(const std::vector<std::string>& fromFile, const std::vector<std::string>& args);

} // namespace server

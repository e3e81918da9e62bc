// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server::admin {

/// A command line taken apart: positional arguments and the values of named options; an error
/// text for an unknown option or a missing value.
struct Parsed {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::string error;

    std::optional<std::string> option(std::string_view name) const;
    bool flag(std::string_view name) const { return option(name).has_value(); }
};

/// Parses args from index `from`: options in `withValue` take a value ("--x V" or "--x=V"), those
/// in `flags` none; after "--" everything is positional.
Parsed parseArgs(const std::vector<std::string>& args, std::size_t from, std::vector<std::string_view> withValue,
                 std::vector<std::string_view> flags);

} // namespace server::admin

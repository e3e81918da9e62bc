// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace protocol {

/// A request text taken apart, for the receiving side (the programs only assemble requests).
///
/// Server requests read "sa=" app ";" qualifier ["(" key "=" value ")"]... ":" keyword [";" [" "] argument].
/// A value that starts with a double quote runs to the next double quote; the local path of a
/// download travels that way and may itself hold ":" or parentheses.
struct ParsedRequest {
    enum class Kind { Server, UserInfo, UserItem };

    Kind kind = Kind::Server;
    std::string app;       ///< "LOOMSITE"
    std::string qualifier; ///< "u", "ul", "uf"
    std::vector<std::pair<std::string, std::string>> options;
    std::string keyword;  ///< "WEB_ACCESS", "DL", ...; for a user item, its key
    std::string argument; ///< the text after "; " (one blank dropped)

    /// The value of an option group such as (f=...), without its quotes.
    std::optional<std::string> option(std::string_view key) const;
};

/// Parses a request text; nothing when it follows none of the known forms.
std::optional<ParsedRequest> parseRequest(std::string_view text);

} // namespace protocol

// SPDX-License-Identifier: MIT
#include "arguments.h"

#include <algorithm>

namespace server::admin {

// Splits a command line in one pass into positional arguments and name/value pairs, then answers
// lookups by name. A lookup returns the first match, so the earliest value of a repeated option
// wins. Parsing stops at the first error, so callers test the error text before they use the rest.
std::optional<std::string> Parsed::option(std::string_view name) const
{
    for (const auto& [k, v] : options)
        if (k == name)
            return v;
    return std::nullopt;
}

Parsed parseArgs(const std::vector<std::string>& args, std::size_t from, std::vector<std::string_view> withValue,
                 std::vector<std::string_view> flags)
{
    Parsed p;
    bool onlyPositional = false;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyPositional || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            p.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyPositional = true;
            continue;
        }
        const auto eq = a.find('=');
        // Without '=' the whole argument is the name. "--x=a=b" splits at the first '=' into "--x"
        // and "a=b".
        const std::string name = a.substr(0, eq);
        if (std::find(withValue.begin(), withValue.end(), name) != withValue.end()) {
            if (eq != std::string::npos)
                p.options.emplace_back(name, a.substr(eq + 1));
            else if (i + 1 < args.size())
                p.options.emplace_back(name, args[++i]);
            else
                p.error = name + " needs a value";
        } else if (eq == std::string::npos && std::find(flags.begin(), flags.end(), name) != flags.end()) {
            // A flag is stored with an empty value; its presence is what counts.
            p.options.emplace_back(name, "");
        } else {
            p.error = "unknown option " + a;
        }
        if (!p.error.empty())
            break;
    }
    return p;
}

} // namespace server::admin

// SPDX-License-Identifier: MIT
#include "parsedrequest.h"

#include "requests.h"

namespace protocol {

// Searches in the order of the text, so the first of two groups with the same key wins. A group
// with an empty value gives an empty string, not nullopt.
std::optional<std::string> ParsedRequest::option(std::string_view key) const
{
    for (const auto& [k, v] : options)
        if (k == key)
            return v;
    return std::nullopt;
}

std::optional<ParsedRequest> parseRequest(std::string_view text)
{
    ParsedRequest r;
    // The two forms without "sa=" are tested first, since the check for that prefix below would
    // refuse them. This one must match whole.
    if (text == request::UserInfo) {
        r.kind = ParsedRequest::Kind::UserInfo;
        return r;
    }
    if (text.starts_with(request::UserItemPrefix)) {
        r.kind = ParsedRequest::Kind::UserItem;
        r.keyword = std::string(text.substr(request::UserItemPrefix.size()));
        if (r.keyword.empty())
            return std::nullopt;
        return r;
    }
    if (!text.starts_with("sa="))
        return std::nullopt;
    text.remove_prefix(3);
    // The app name ends at the first semicolon and may not be empty.
    const auto semi = text.find(';');
    if (semi == std::string_view::npos || semi == 0)
        return std::nullopt;
    r.app = std::string(text.substr(0, semi));
    text.remove_prefix(semi + 1);

    std::size_t i = 0;
    // The qualifier is the run of lower-case letters: "uf(o=u)" gives "uf" and leaves the option
    // groups.
    while (i < text.size() && text[i] >= 'a' && text[i] <= 'z')
        ++i;
    if (i == 0)
        return std::nullopt;
    r.qualifier = std::string(text.substr(0, i));
    text.remove_prefix(i);

    while (!text.empty() && text.front() == '(') {
        // Finds the next "=" anywhere in the rest, even beyond this group; the key check at the
        // end of the loop catches that.
        const auto eq = text.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        std::string key(text.substr(1, eq - 1));
        text.remove_prefix(eq + 1);
        std::string value;
        if (!text.empty() && text.front() == '"') {
            // Only the next quote ends the value, and ")" must follow it directly, so
            // (f="/a(1):b") keeps its parentheses and colon.
            const auto close = text.find('"', 1);
            if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ')')
                return std::nullopt;
            value = std::string(text.substr(1, close - 1));
            // Skips the closing quote and the parenthesis after it.
            text.remove_prefix(close + 2);
        } else {
            const auto close = text.find(')');
            if (close == std::string_view::npos)
                return std::nullopt;
            value = std::string(text.substr(0, close));
            text.remove_prefix(close + 1);
        }
        // In "(c)(o=u)" the first "=" lies in the second group, which makes the key "c)(o"; its
        // parentheses get the request refused.
        if (key.empty() || key.find_first_of("()\"") != std::string::npos)
            return std::nullopt;
        r.options.emplace_back(std::move(key), std::move(value));
    }

    if (text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    // Without a semicolon, end is npos, the keyword takes the whole rest and the argument stays
    // empty.
    const auto end = text.find(';');
    r.keyword = std::string(text.substr(0, end));
    if (r.keyword.empty())
        return std::nullopt;
    if (end != std::string_view::npos) {
        text.remove_prefix(end + 1);
        // Drops a single blank; further blanks and semicolons belong to the argument.
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        r.argument = std::string(text);
    }
    return r;
}

} // namespace protocol

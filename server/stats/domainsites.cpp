// SPDX-License-Identifier: MIT
#include "domainsites.h"

#include "protocol/asciicase.h"
#include "protocol/tablist.h"

namespace server {

namespace {

// Decides which site of a domain a request target belongs to. The target is cut down to its path
// and percent-decoded, then its first component is looked up among the upper-case directory names
// collected by add. The helpers at the end judge the path left inside a site, for index pages and
// protected folders.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void DomainSites::add(std::string_view siteDir)
{
    // Stored in upper case because siteFor looks up an upper-case component; a directory added
    // twice is kept once.
    const std::string dir = protocol::trim(protocol::toUpper(siteDir));
    if (dir.empty())
        m_hasRoot = true;
    else
        m_dirs.insert(dir);
}

namespace {

constexpr std::string_view reservedDir = "TEMPLATE";

// The decoded path of a request's target, an absolute URL taken by its path, the query dropped.
std::optional<std::string> targetPath(std::string_view target)
{
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() >= scheme.size() && protocol::equalsIgnoreCase(target.substr(0, scheme.size()), scheme)) {
            target.remove_prefix(scheme.size());
            const auto slash = target.find('/');
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
    }
    // The query is cut before decoding, so an escaped question mark stays in the path:
    // "/a%3Fb?c=1" gives "/a?b".
    target = target.substr(0, target.find_first_of("?#"));
    if (target.empty() || target.front() != '/')
        return std::nullopt;
    return percentDecoded(target);
}

} // namespace

std::optional<DomainSites::Match> DomainSites::siteFor(std::string_view target) const
{
    auto path = targetPath(target);
    if (!path)
        return std::nullopt;
    // Searching from 1 skips the leading slash. "/Bob/pics/a.gif" gives the component "BOB" and
    // the rest "/pics/a.gif"; "/Bob" has no second slash and leaves an empty rest.
    const auto end = path->find('/', 1);
    const std::string first = protocol::toUpper(std::string_view(*path).substr(1, end == std::string::npos ? std::string::npos : end - 1));
    // Tested before the directories, so neither a site of that name nor the root site can claim
    // the folder.
    if (first == reservedDir)
        return std::nullopt;
    if (const auto it = m_dirs.find(first); it != m_dirs.end())
        return Match{*it, end == std::string::npos ? std::string() : path->substr(end)};
    if (!m_hasRoot)
        return std::nullopt;
    // The root site gets the whole path, since no component was used up to find it.
    return Match{std::string(), std::move(*path)};
}

std::optional<std::string> DomainSites::reservedPath(std::string_view target)
{
    auto path = targetPath(target);
    if (!path)
        return std::nullopt;
    const auto end = path->find('/', 1);
    if (!protocol::equalsIgnoreCase(std::string_view(*path).substr(1, end == std::string::npos ? std::string::npos : end - 1), reservedDir))
        return std::nullopt;
    return end == std::string::npos ? std::string() : path->substr(end);
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%41" passes, "%4" does not.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // "%4a" becomes 4 * 16 + 10 = 74, the letter J. The result is not decoded again, so
            // "%2541" ends as "%41".
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0')
            return std::nullopt;
        out += c;
    }
    return out;
}

bool isDefaultPage(std::string_view rest)
{
    if (rest.empty() || rest.back() == '/')
        return true;
    // Without a slash, npos + 1 wraps to 0 and the whole text is the name.
    const std::string name = protocol::toUpper(rest.substr(rest.find_last_of('/') + 1));
    return name == "INDEX.HTM" || name == "INDEX.HTML" || name == "DEFAULT.HTM" || name == "DEFAULT.HTML";
}

bool isProtectedPath(std::string_view rest)
{
    // Any folder named PROTECT protects what is in it, as the web listener serves it.
    while (true) {
        const auto first = rest.find_first_not_of('/');
        if (first == std::string_view::npos)
            return false;
        rest.remove_prefix(first);
        const auto end = rest.find('/');
        if (end == std::string_view::npos)
            return false;
        // Something must follow the folder: "/a/protect/x.gif" is protected, "/a/protect/" is not.
        if (protocol::equalsIgnoreCase(rest.substr(0, end), "PROTECT") && rest.find_first_not_of('/', end) != std::string_view::npos)
            return true;
        rest.remove_prefix(end);
    }
}

} // namespace server

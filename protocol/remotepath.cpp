// SPDX-License-Identifier: MIT
#include "remotepath.h"

#include "asciicase.h"
#include "requests.h"

#include <vector>

namespace protocol {

namespace {

// The parts are views into path, so the text behind it must outlive them. "\SUB\\A" gives "SUB"
// and "A"; an empty path, or one of separators alone, gives no parts at all.
std::vector<std::string_view> split(std::string_view path, char sep)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = path.find(sep, start);
        const std::string_view part = path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        // Empty pieces come from the leading separator, a trailing one, or a doubled one.
        if (!part.empty())
            parts.push_back(part);
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Every component must be safe; a path that holds the other side's separator is refused whole.
std::optional<std::vector<std::string_view>> safeComponents(std::string_view path, char sep)
{
    auto parts = split(path, sep);
    for (const auto part : parts)
        if (!isSafeRemoteName(part))
            return std::nullopt;
    return parts;
}

} // namespace

bool isSafeRemoteName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length 5 keeps the NUL in the searched set; built from the bare literal, the
    // view would end before it.
    return name.find_first_of(std::string_view("\\/:\"\0", 5)) == std::string_view::npos;
}

std::optional<std::string> localPathFor(std::string_view localBase, std::string_view remoteRelative)
{
    const auto parts = safeComponents(remoteRelative, RemoteSeparator);
    if (!parts)
        return std::nullopt;
    // A remote path without components, such as "\", skips the loop and returns localBase
    // unchanged.
    std::string local(localBase);
    for (const auto part : *parts) {
        // The separator is added only where one is missing, so the base "/" gives "/A" and not
        // "//A". An empty base gets none, which leaves the result a relative path.
        if (!local.empty() && local.back() != '/')
            local += '/';
        local.append(part);
    }
    return local;
}

std::optional<std::string> remotePathFor(std::string_view remoteFolder, std::string_view localRelative)
{
    const auto parts = safeComponents(localRelative, '/');
    if (!parts)
        return std::nullopt;
    // Starting from "\" makes an empty folder with an empty relative path come out as the root and
    // not as an empty text. Only localRelative is checked for unsafe components; remoteFolder is
    // taken as given.
    std::string remote = remoteFolder.empty() ? std::string(1, RemoteSeparator) : std::string(remoteFolder);
    for (const auto part : *parts)
        remote = remoteJoin(remote, part);
    return remote;
}

std::string remoteJoin(std::string_view remoteFolder, std::string_view name)
{
    std::string joined(remoteFolder);
    const bool folderEnds = !joined.empty() && joined.back() == RemoteSeparator;
    const bool nameBegins = !name.empty() && name.front() == RemoteSeparator;
    // One separator is dropped when both sides bring one and added when neither does: "\SUB\" with
    // "\A" and "\SUB" with "A" both give "\SUB\A".
    if (folderEnds && nameBegins)
        joined.pop_back();
    else if (!folderEnds && !nameBegins)
        joined += RemoteSeparator;
    joined.append(name);
    return joined;
}

bool isListedFolder(std::string_view remoteFolder)
{
    // Stripping the final separators makes "\SUB\" and "\SUB" count alike, and leaves the root
    // empty.
    while (!remoteFolder.empty() && remoteFolder.back() == RemoteSeparator)
        remoteFolder.remove_suffix(1);
    // The listing's path begins with "\" whether or not the request's did.
    const std::size_t lead = !remoteFolder.empty() && remoteFolder.front() != RemoteSeparator ? 1 : 0;
    // The + 1 is the final "\" of the request. Dir has 19 characters, so a folder of 22 with its
    // leading "\" gives 19 + 0 + 22 + 1 = 42 and just fits.
    return request::Dir.size() + lead + remoteFolder.size() + 1 <= MaxDirRequest;
}

std::string remoteParent(std::string_view remotePath)
{
    const std::size_t last = remotePath.rfind(RemoteSeparator);
    if (last == std::string_view::npos)
        return std::string(1, RemoteSeparator);
    // The cut keeps the last separator, so "SUB\A" becomes "SUB\" and then "\SUB\". A path that
    // already ends in "\" is returned as its own parent, and remoteName gives an empty text for
    // it.
    std::string parent(remotePath.substr(0, last + 1));
    if (parent.front() != RemoteSeparator)
        parent.insert(parent.begin(), RemoteSeparator);
    return parent;
}

std::string remoteName(std::string_view remotePath)
{
    const std::size_t last = remotePath.rfind(RemoteSeparator);
    return std::string(last == std::string_view::npos ? remotePath : remotePath.substr(last + 1));
}

bool sameRemoteName(std::string_view a, std::string_view b) { return equalsIgnoreCase(a, b); }

} // namespace protocol

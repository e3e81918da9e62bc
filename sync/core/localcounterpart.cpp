// SPDX-License-Identifier: MIT
#include "localcounterpart.h"

#include "protocol/remotepath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace synccore {

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of a folder that spells name in another letter case; several spellings give the
// same pick every time.
std::optional<std::string> otherCase(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> matches;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (protocol::sameRemoteName(entry, name))
            matches.push_back(entry);
    }
    ::closedir(dir);
    if (matches.empty())
        return std::nullopt;
    return *std::min_element(matches.begin(), matches.end());
}

} // namespace

std::optional<QString> localCounterpart(const QString& localBase, const QString& remoteRelative)
{
    const std::string base = localBase.toStdString();
    const std::string relative = remoteRelative.toStdString();
    // The one module that turns remote paths into local ones decides what is safe.
    if (!protocol::localPathFor(base, relative))
        return std::nullopt;

    std::string local = base;
    bool matching = true; // below a component that does not exist, nothing else can
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find(protocol::RemoteSeparator, start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        const std::string folder = local;
        if (!local.empty() && local.back() != '/')
            local += '/';
        std::string chosen = part;
        if (matching && !exists(local + part)) {
            if (const auto found = otherCase(folder, part))
                chosen = *found;
            else
                matching = false;
        }
        local += chosen;
    }
    return QString::fromStdString(local);
}

bool hasLocalCounterpart(const QString& localBase, const QString& remoteRelative)
{
    const auto local = localCounterpart(localBase, remoteRelative);
    return local && exists(local->toStdString());
}

} // namespace synccore

// SPDX-License-Identifier: MIT
#include "folderlisting.h"

#include "host/host.h"
#include "protocol/asciicase.h"
#include "protocol/directorylisting.h"
#include "protocol/remotepath.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <algorithm>
#include <memory>

namespace synccore {

std::optional<std::optional<FileState>> FolderListing::state(const QString& name) const
{
    if (!m_read)
        return std::nullopt;
    if (const auto it = m_files.find(name.toUpper()); it != m_files.end())
        return std::optional<FileState>(it->second.state);
    if (m_complete || protocol::toUpper(name.toStdString()) < m_last)
        return std::optional<FileState>();
    return std::nullopt;
}

FolderListing listFolder(host::Host& host, const QString& remoteFolder)
{
    // One listing answers the up-to-date question for every file of the folder, where the INF
    // request costs a round trip per file.
    FolderListing out;
    auto listing = std::make_unique<protocol::DirectoryListing>();
    const std::string folder = remoteFolder.toStdString();
    // A bound on what a site may send: past it, the files left are asked for one by one.
    constexpr int maxPages = 1000;
    for (int page = 0; page < maxPages; ++page) {
        const std::string request = page == 0 ? protocol::request::FilRequest(folder)
                                              : protocol::request::FilAfterRequest(folder, out.m_last);
        if (host.sreadpk(request, *listing) != static_cast<int>(listing->size))
            return out;
        const std::size_t count = std::min(listing->entryCount(), protocol::DirectoryListing::capacity);
        out.m_read = true;
        std::string last;
        for (std::size_t i = 1; i <= count; ++i) {
            if (listing->entryEmpty(i))
                continue;
            const protocol::FileEntry e = listing->entry(i);
            const std::string name = protocol::trim(e.name);
            const QString shown = QString::fromStdString(name);
            out.m_files[shown.toUpper()] = FolderListing::File{shown, FileState{e.fileSize, {e.date, e.time}}};
            last = std::max(last, protocol::toUpper(name));
        }
        if (count < protocol::DirectoryListing::capacity) {
            out.m_complete = true;
            return out;
        }
        // A full listing: the site lists by name, so the next page starts after its last name. A
        // page that does not get past it (a site that ignores the page asked for) ends the
        // listing; the files after it are asked for one by one.
        if (last <= out.m_last)
            return out;
        out.m_last = last;
    }
    return out;
}

QStringList listSubfolders(host::Host& host, const QString& remoteFolder)
{
    const std::string reply = host.sreadpkv(protocol::request::DirRequest(remoteFolder.toStdString()));
    QStringList names;
    for (const std::string& piece : protocol::splitTabs(protocol::TrimNulls(reply))) {
        const std::string name = protocol::trim(piece);
        if (!name.empty() && protocol::isSafeRemoteName(name))
            names << QString::fromStdString(name);
    }
    return names;
}

} // namespace synccore

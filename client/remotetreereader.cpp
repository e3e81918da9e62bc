// SPDX-License-Identifier: MIT
#include "remotetreereader.h"

#include "clienthelpers.h"
#include "remotetreemodel.h"
#include "sessionstate.h"

#include "host/host.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <algorithm>
#include <numeric>

namespace client {

namespace {
Picture folderPictureFor(const QString& name)
{
    return name.toUpper() == QLatin1String("PROTECT") ? Picture::ProtectedFolder : Picture::Folder;
}

// Reads a whole tree into the model as one change.
class Batch {
public:
    explicit Batch(RemoteTreeModel& tree)
        : m_tree(tree)
    {
        m_tree.beginBatch();
    }
    ~Batch() { m_tree.endBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    RemoteTreeModel& m_tree;
};

RemoteItem folderItem(const QString& name, int level, const QString& path)
{
    RemoteItem item;
    item.text = name;
    item.level = level;
    item.picture = folderPictureFor(name);
    item.openPicture = openPictureOf(item.picture);
    item.path = path;
    return item;
}
} // namespace

RemoteTreeReader::RemoteTreeReader(host::Host& host, SessionState& state, RemoteTreeModel& tree, Hooks hooks)
    : m_host(host)
    , m_state(state)
    , m_tree(tree)
    , m_hooks(std::move(hooks))
{
}

RemoteTreeReader::~RemoteTreeReader() = default;

protocol::DirectoryListing& RemoteTreeReader::listingBuffer(int level)
{
    const auto at = static_cast<std::size_t>(std::max(level, 0));
    while (m_buffers.size() <= at)
        m_buffers.push_back(std::make_unique<protocol::DirectoryListing>());
    return *m_buffers[at];
}

void RemoteTreeReader::addRoot()
{
    RemoteItem root = folderItem(
        QString::fromStdString(protocol::trim(m_state.site.get(protocol::UserSite::HostName))).toUpper(), 1, {});
    root.picture = Picture::Folder;
    root.openPicture = Picture::FolderOpen;
    root.expanded = true;
    m_tree.append(std::move(root));
}

void RemoteTreeReader::RefreshRemoteTree()
{
    if (!m_state.siteExists())
        return;
    m_state.totalRemoteBytes = 0;
    if (m_hooks.beforeRefresh)
        m_hooks.beforeRefresh();
    m_tree.clear();
    const Batch batch(m_tree);
    addRoot();
    ReadRemoteDir(1, QStringLiteral("\\"));
}

void RemoteTreeReader::OpenSingleDirectory()
{
    m_state.totalRemoteBytes = 0;
    m_tree.clear();
    const Batch batch(m_tree);
    addRoot();
    const QString name = m_state.openedSubdir.mid(1);
    RemoteItem opened = folderItem(name, 2, m_state.openedSubdir);
    opened.expanded = true; // the user asked to see this directory's contents
    m_tree.append(std::move(opened));
    ReadRemoteDir(2, m_state.openedSubdir + RemoteSep);
}

void RemoteTreeReader::ReadRemoteDir(int level, const QString& path)
{
    const std::string pathText = path.toStdString();
    if (protocol::request::Dir.size() + pathText.size() > MaxDirRequest)
        return;
    if (!m_state.siteExists())
        return;
    const QString host = QString::fromStdString(protocol::trim(m_state.site.get(protocol::UserSite::HostName)));
    if (m_hooks.addHistory)
        m_hooks.addHistory(QStringLiteral("Reading Web Directory ") + (host + path + QStringLiteral("*.*")).toLower(),
                           m_state.showHistoryTab());

    const std::string dirs = protocol::TrimNulls(m_host.sreadpkv(protocol::request::DirRequest(pathText)));
    if (!dirs.empty()) {
        std::vector<std::string> names = protocol::splitTabs(dirs);
        names.pop_back(); // only a name followed by a TAB counts
        for (std::string& n : names)
            n = protocol::trim(n);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            const QString name = QString::fromStdString(n);
            if (name.isEmpty() || !isListedNameSafe(name))
                continue;
            m_tree.append(folderItem(name, level + 1, path + name));
            if (!m_state.flatTree || !m_state.openedSubdir.isEmpty())
                ReadRemoteDir(level + 1, path + name + RemoteSep);
        }
    }

    protocol::DirectoryListing& listing = listingBuffer(level);
    // A reply of the wrong length is not copied in; the buffer must not still hold the last
    // directory read at this level.
    listing.set(protocol::DirectoryListing::Count, 0);
    if (m_host.sreadpk(protocol::request::FilRequest(pathText), listing) <= 0)
        return;
    const auto count = static_cast<std::size_t>(
        std::clamp<int>(listing.get(protocol::DirectoryListing::Count), 0,
                        static_cast<int>(protocol::DirectoryListing::capacity)));
    std::vector<protocol::FileEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        if (!listing.entryEmpty(i))
            entries.push_back(listing.entry(i));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const protocol::FileEntry& a, const protocol::FileEntry& b) { return a.name < b.name; });
    for (const protocol::FileEntry& e : entries) {
        const QString name = QString::fromStdString(protocol::trim(e.name));
        if (name.startsWith(u'.') || !isListedNameSafe(name))
            continue;
        RemoteItem item;
        item.text = name;
        item.level = level + 1;
        item.picture = pictureForFileName(name);
        item.openPicture = item.picture;
        item.date = DosDateToDate(e.date);
        item.time = DosTimeToTime(e.time);
        item.size = e.fileSize;
        item.path = path + name;
        m_state.totalRemoteBytes += e.fileSize;
        m_tree.append(std::move(item));
    }
}

} // namespace client

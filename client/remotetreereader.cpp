// SPDX-License-Identifier: MIT
#include "remotetreereader.h"

#include "clienthelpers.h"
#include "remotetreemodel.h"
#include "sessionstate.h"

#include "host/host.h"
#include "protocol/remotepath.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <algorithm>
#include <numeric>

namespace client {

namespace {
// Fills the remote tree model from the server's directory and file listings, depth first: each
// folder is appended, then everything below it, then the files beside it. A full refresh or a
// single opened directory reads every level it shows through readDir. RefreshFolders instead keeps
// a copy of the present entries and lets rebuild and readDir call each other, so that only changed
// or new folders cost requests. All these paths recount the session's total of remote bytes from 0
// and append inside a Batch, so the model shows the result in one step.
Picture folderPictureFor(const QString& name)
{
    return name.toUpper() == QLatin1String("PROTECT") ? Picture::ProtectedFolder : Picture::Folder;
}

// Reads a whole tree into the model as one change.
class Batch {
public:
    // Declare it after clear(): clearing takes effect at once, while appended entries wait until
    // this object goes out of scope. The destructor ends the batch on every way out, early returns
    // included.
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

// Each level has its own buffer, made on first use and kept for later reads; asking for level 3
// first creates 0 to 3. The listings live on the heap, so a reference stays good when a deeper
// level makes m_buffers grow.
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
    // Set again because folderItem goes by name, and a host called PROTECT would otherwise get the
    // protected picture. The root's path is empty, which is also its folder key.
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
    // Called before the tree is cleared, so the hook can still look at the old entries.
    if (m_hooks.beforeRefresh)
        m_hooks.beforeRefresh();
    m_tree.clear();
    const Batch batch(m_tree);
    addRoot();
    ReadRemoteDir(1, QStringLiteral("\\"));
}

// Shows the root with just one directory under it: root at level 1, the directory at 2, its
// contents from 3. A set openedSubdir also makes readDir go into subfolders when flatTree is on.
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

// One spelling per folder for the sets and maps: "\Sub\" and "\SUB" both give "\SUB", and the root
// "\" gives "".
QString RemoteTreeReader::folderKey(const QString& path)
{
    QString key = path.toUpper();
    while (key.endsWith(RemoteSep))
        key.chop(1);
    return key;
}

// "\SUB\PAGE.HTM" gives "\SUB"; "\SUB" has its only separator at 0 and gives "", the root.
QString RemoteTreeReader::parentKey(const QString& path)
{
    const QString key = folderKey(path);
    const qsizetype at = key.lastIndexOf(RemoteSep);
    return at <= 0 ? QString() : key.left(at);
}

// Works in three steps: note which folders are held and open, work out which must be read, then
// copy the entries by parent and build the tree again from both. Folders in `changed` are read
// themselves; those in `made` only cause their parent to be read, and only when the tree lacks
// them.
void RemoteTreeReader::RefreshFolders(const std::set<QString>& changed, const std::set<QString>& made)
{
    if (!m_state.siteExists())
        return;
    if (m_tree.count() == 0) {
        RefreshRemoteTree();
        return;
    }
    Held held;
    // The root counts as held under the empty key, and the loops over the entries start at 1 to
    // leave it out.
    held.folders.insert(QString());
    for (int i = 1; i < m_tree.count(); ++i) {
        const RemoteItem& item = m_tree.item(i);
        if (isFolderPicture(item.picture)) {
            held.folders.insert(folderKey(item.path));
            if (item.expanded)
                held.expanded.insert(folderKey(item.path));
        }
    }
    // A folder new to the tree is read with its parent, which lists it; so is its parent's
    // parent when that is new too.
    const auto withNewParents = [&](QString key) {
        // With only "\A" held and "\A\B\C" changed, this adds "\A\B" and then "\A", where it
        // stops. Reading "\A" lists B, and B, being new, is read in turn.
        while (!key.isEmpty() && !held.folders.contains(key)) {
            key = parentKey(key);
            held.changed.insert(key);
        }
    };
    for (const QString& path : changed) {
        held.changed.insert(folderKey(path));
        withNewParents(folderKey(path));
    }
    for (const QString& path : made)
        withNewParents(folderKey(path));
    // Nothing to read again (a copy that found everything up to date): the tree stays as it is,
    // however large the site.
    if (held.changed.empty())
        return;
    // The entries are copied because the tree is cleared before they are used again.
    for (int i = 1; i < m_tree.count(); ++i) {
        const RemoteItem& item = m_tree.item(i);
        held.children[parentKey(item.path)].push_back(item);
    }
    // The reading order of ReadRemoteDir: folders by name, then files by name, as bytes.
    for (auto& [key, items] : held.children) {
        // The tree may be sorted by a column, so the reading order is restored here. The leading
        // digit puts folders first: "0ZOO" comes before "1ABC".
        std::vector<std::pair<std::string, std::size_t>> order;
        order.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            order.emplace_back((isFolderPicture(items[i].picture) ? '0' : '1') + items[i].text.toStdString(), i);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<RemoteItem> sorted;
        sorted.reserve(items.size());
        for (const auto& [name, i] : order)
            sorted.push_back(std::move(items[i]));
        items = std::move(sorted);
    }

    // A copy, since clear() would destroy the entry; it keeps the root's name and open state.
    RemoteItem root = m_tree.item(0);
    m_state.totalRemoteBytes = 0;
    if (m_hooks.beforeRefresh)
        m_hooks.beforeRefresh();
    m_tree.clear();
    const Batch batch(m_tree);
    m_tree.append(std::move(root));
    rebuild(1, QStringLiteral("\\"), held);
}

// Puts back a folder's contents from the held copy without asking the server, or passes to readDir
// when the folder changed or is new. readDir comes back here for each subfolder, so an unchanged
// folder below a changed one is still reused.
void RemoteTreeReader::rebuild(int level, const QString& path, const Held& held)
{
    const QString key = folderKey(path);
    if (held.changed.contains(key) || !held.folders.contains(key)) {
        readDir(level, path, &held);
        return;
    }
    const auto it = held.children.find(key);
    // A held folder without an entry in the map was empty, and nothing has to be read for it.
    if (it == held.children.end())
        return;
    for (const RemoteItem& old : it->second) {
        RemoteItem item = old;
        item.level = level + 1;
        const bool folder = isFolderPicture(item.picture);
        // The total was set to 0 before the rebuild, so files taken from the copy must be counted
        // again like those read anew.
        if (!folder)
            m_state.totalRemoteBytes += item.size;
        // Built before the item is moved into the tree, which may leave its path empty.
        const QString sub = item.path + RemoteSep;
        m_tree.append(std::move(item));
        if (folder)
            rebuild(level + 1, sub, held);
    }
}

void RemoteTreeReader::ReadRemoteDir(int level, const QString& path) { readDir(level, path, nullptr); }

// Expects a path ending in the separator, as names are joined straight onto it. Without `held` it
// reads on into subfolders itself; with it, each subfolder goes to rebuild, which decides whether
// to read.
void RemoteTreeReader::readDir(int level, const QString& path, const Held* held)
{
    const std::string pathText = path.toStdString();
    if (!protocol::isListedFolder(pathText))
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
            RemoteItem folder = folderItem(name, level + 1, path + name);
            // A folder the tree held stays open or closed as it was.
            if (held)
                folder.expanded = held->expanded.contains(folderKey(folder.path));
            m_tree.append(std::move(folder));
            // Runs right after the folder is appended, because the model takes entries as children
            // by their position. In a flat tree with no opened directory the subfolders are listed
            // but not read.
            if (held)
                rebuild(level + 1, path + name + RemoteSep, *held);
            else if (!m_state.flatTree || !m_state.openedSubdir.isEmpty())
                ReadRemoteDir(level + 1, path + name + RemoteSep);
        }
    }

    protocol::DirectoryListing& listing = listingBuffer(level);
    // A reply of the wrong length is not copied in; the buffer must not still hold the last
    // directory read at this level.
    listing.set(protocol::DirectoryListing::Count, 0);
    // On failure only this directory's files are left out; the folders added above stay.
    if (m_host.sreadpk(protocol::request::FilRequest(pathText), listing) <= 0)
        return;
    // The count comes from the reply, so it is held between 0 and the buffer's capacity: -3
    // becomes 0, and a count above the capacity stops at the last entry. Entries are numbered from
    // 1.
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
        // Names starting with a dot are passed over before their size is added, so the total
        // covers listed files only.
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

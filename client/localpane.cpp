// SPDX-License-Identifier: MIT
#include "localpane.h"

#include "clienthelpers.h"
#include "pictureset.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace client {

LocalPane::LocalPane(const PictureSet* pictures, QObject* parent)
    : QAbstractListModel(parent)
    , m_pictures(pictures)
{
}

void LocalPane::setEntries(std::vector<LocalEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void LocalPane::removeAt(int i)
{
    if (i < 0 || i >= count())
        return;
    beginRemoveRows({}, i, i);
    m_entries.erase(m_entries.begin() + i);
    endRemoveRows();
}

int LocalPane::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant LocalPane::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const LocalEntry& e = entry(index.row());
    if (role == Qt::DisplayRole)
        return e.name;
    if (role == Qt::DecorationRole && m_pictures)
        return m_pictures->icon(e.picture);
    return {};
}

Qt::ItemFlags LocalPane::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

std::vector<LocalEntry> systemListing(const QString& path)
{
    std::vector<LocalEntry> listing;
    QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return listing;
    const bool atRoot = QDir(path).isRoot();
    const QDir::Filters dirFilter = QDir::Dirs | QDir::NoDot | (atRoot ? QDir::NoDotDot : QDir::Filters());
    for (const QString& name : dir.entryList(dirFilter, QDir::Name | QDir::IgnoreCase))
        listing.push_back({name, true, Picture::Folder});
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        listing.push_back({name, false, pictureForFileName(name)});
    return listing;
}

std::vector<LocalEntry> paneEntries(const std::vector<LocalEntry>& listing)
{
    std::vector<LocalEntry> entries;
    entries.reserve(listing.size());
    for (const LocalEntry& e : listing) {
        if (e.directory)
            entries.push_back({e.name, true, Picture::Folder});
    }
    for (const LocalEntry& e : listing) {
        if (!e.directory)
            entries.push_back({e.name, false, pictureForFileName(e.name)});
    }
    return entries;
}

QString parentDirectory(const QString& path)
{
    QString p = path;
    while (!p.isEmpty() && !p.endsWith(LocalSep))
        p.chop(1);
    p.chop(1);
    if (!p.contains(LocalSep))
        p += LocalSep;
    return p;
}

QString childDirectory(const QString& path, const QString& name) { return AddBS(path, LocalSep) + name; }

QStringList localRoots()
{
    QStringList roots{QStringLiteral("/")};
    const QString home = QDir::homePath();
    if (!roots.contains(home))
        roots << home;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (!volume.isValid() || !volume.isReady() || roots.contains(root) || !QFileInfo(root).isDir())
            continue;
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys"))
            || root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/run")))
            continue;
        roots << root;
    }
    return roots;
}

QString rootOf(const QString& path, const QStringList& roots)
{
    QString best;
    for (const QString& root : roots) {
        const bool inside = path == root || path.startsWith(AddBS(root, LocalSep));
        if (inside && root.size() > best.size())
            best = root;
    }
    return best.isEmpty() ? QStringLiteral("/") : best;
}

} // namespace client

// SPDX-License-Identifier: MIT
#include "localpane.h"

#include "clienthelpers.h"
#include "pictureset.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace client {

// Lists a local directory as a sortable table model and supplies the path helpers for moving
// between directories. Entries come from systemListing or are rebuilt by paneEntries, and
// setEntries puts them into the model, where data turns them into texts and icons. The chosen sort
// column and order are kept in the model, so each new set of entries is arranged like the last
// one. The picture set is only pointed to, not owned, and may be null, which leaves the rows
// without icons.
LocalPane::LocalPane(const PictureSet* pictures, QObject* parent)
    : QAbstractTableModel(parent)
    , m_pictures(pictures)
{
}

// Sorting happens inside the reset, so views never see the new entries in their unsorted order.
void LocalPane::setEntries(std::vector<LocalEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    applySort();
    endResetModel();
}

// A column outside the table, such as -1, is ignored and the previous order stays in force.
void LocalPane::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= PaneColumns)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutAboutToBeChanged();
    applySort();
    emit layoutChanged();
}

void LocalPane::applySort()
{
    if (m_sortColumn < 0)
        return;
    // Rank is compared before the column and ignores the direction: ".." stays on top and
    // directories stay ahead of files in a descending sort too.
    const auto rank = [](const LocalEntry& e) { return e.name == QLatin1String("..") ? 0 : e.directory ? 1 : 2; };
    const int column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(m_entries.begin(), m_entries.end(), [&](const LocalEntry& a, const LocalEntry& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        int c = 0;
        if (column == SizeColumn && a.size != b.size)
            c = a.size < b.size ? -1 : 1;
        else if (column == ModifiedColumn && a.modified != b.modified)
            c = a.modified < b.modified ? -1 : 1;
        else if (column == NameColumn)
            c = a.name.compare(b.name, Qt::CaseInsensitive);
        // Equal sizes or times keep the names in ascending order whichever way the column goes.
        if (c != 0)
            return descending ? c > 0 : c < 0;
        // With b.txt and a.txt of 10 bytes and c.txt of 20, size descending gives c.txt, a.txt,
        // b.txt. Names that differ only in letter case compare equal here, and the stable sort
        // leaves them in the order they had.
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
}

QModelIndex LocalPane::index(int row, int column, const QModelIndex& parent) const
{
    return QAbstractTableModel::index(row, column, parent);
}

int LocalPane::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : PaneColumns; }

QVariant LocalPane::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return paneColumnTitle(section);
}

// An index out of range is ignored. Taking an entry out cannot disturb the order, so no new sort
// is needed.
void LocalPane::removeAt(int i)
{
    if (i < 0 || i >= count())
        return;
    beginRemoveRows({}, i, i);
    m_entries.erase(m_entries.begin() + i);
    endRemoveRows();
}

int LocalPane::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

// Directories show no size and ".." shows no time, but both values stay in the entry and still
// count when sorting.
QVariant LocalPane::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const LocalEntry& e = entry(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case SizeColumn:
            return e.directory ? QString() : sizeText(e.size);
        case ModifiedColumn:
            return e.name == QLatin1String("..") ? QString() : modifiedText(e.modified);
        default:
            return e.name;
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::DecorationRole && m_pictures && index.column() == NameColumn)
        return m_pictures->icon(e.picture);
    return {};
}

Qt::ItemFlags LocalPane::flags(const QModelIndex& index) const
{
    // The invalid index stands for the empty area of the view. Drops are accepted there and not on
    // a row, so a drop is aimed at the listed directory as a whole.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

std::vector<LocalEntry> systemListing(const QString& path)
{
    std::vector<LocalEntry> listing;
    QDir dir(path);
    // An empty path is tested by itself because QDir takes it for the current directory, which
    // would exist and be listed.
    if (path.isEmpty() || !dir.exists())
        return listing;
    // The root has no parent to go to, so ".." is left out there and kept everywhere else. Hidden
    // entries are not asked for in either listing.
    const bool atRoot = QDir(path).isRoot();
    const QDir::Filters dirFilter = QDir::Dirs | QDir::NoDot | (atRoot ? QDir::NoDotDot : QDir::Filters());
    for (const QFileInfo& info : dir.entryInfoList(dirFilter, QDir::Name | QDir::IgnoreCase))
        listing.push_back({info.fileName(), true, Picture::Folder, 0, info.lastModified()});
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        listing.push_back({info.fileName(), false, pictureForFileName(info.fileName()), info.size(), info.lastModified()});
    return listing;
}

// Two passes put directories before files while each group keeps its order from the listing.
// Pictures are worked out again from the names, so those in the listing are not used.
std::vector<LocalEntry> paneEntries(const std::vector<LocalEntry>& listing)
{
    std::vector<LocalEntry> entries;
    entries.reserve(listing.size());
    for (const LocalEntry& e : listing) {
        if (e.directory)
            entries.push_back({e.name, true, Picture::Folder, e.size, e.modified});
    }
    for (const LocalEntry& e : listing) {
        if (!e.directory)
            entries.push_back({e.name, false, pictureForFileName(e.name), e.size, e.modified});
    }
    return entries;
}

// Cuts back to the last separator and then drops it: "/home/ann" becomes "/home/" and then
// "/home". For "/home" nothing is left after the cut, so the separator is put back and the answer
// is "/"; "/" itself and an empty path also give "/".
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
        // The contains test keeps out "/" and the home directory when they are mounts of their
        // own. A mount point can also be a single file, which isDir rejects.
        if (!volume.isValid() || !volume.isReady() || roots.contains(root) || !QFileInfo(root).isDir())
            continue;
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys"))
            || root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/run")))
            continue;
        roots << root;
    }
    return roots;
}

// The longest matching root wins: with "/" and "/home" as roots, "/home/ann" belongs to "/home".
// Comparing with the separator added keeps "/home2" from counting as inside "/home". A path under
// none of the roots gets "/".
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

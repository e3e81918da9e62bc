// SPDX-License-Identifier: MIT
#pragma once

#include "picture.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace client {

class PictureSet;

/// One name of a local directory listing.
struct LocalEntry {
    QString name;
    bool directory = false;
    Picture picture = Picture::OtherFile;
    qint64 size = 0;
    QDateTime modified{};
    /// The same entry: name, kind and picture (size and time are what it shows).
    friend bool operator==(const LocalEntry& a, const LocalEntry& b)
    {
        return a.name == b.name && a.directory == b.directory && a.picture == b.picture;
    }
};

/// The columns both panes show.
enum PaneColumn { NameColumn = 0, SizeColumn = 1, ModifiedColumn = 2, PaneColumns = 3 };

/// The entries of the current local directory as the local pane shows them: by default in the
/// system's order; sorted by a column once the user asks (".." first, directories before files).
class LocalPane : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LocalPane(const PictureSet* pictures = nullptr, QObject* parent = nullptr);

    void setEntries(std::vector<LocalEntry> entries);
    const std::vector<LocalEntry>& entries() const { return m_entries; }
    int count() const { return static_cast<int>(m_entries.size()); }
    const LocalEntry& entry(int i) const { return m_entries.at(static_cast<std::size_t>(i)); }
    void removeAt(int i);

    QModelIndex index(int row, int column = NameColumn, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void applySort();

    const PictureSet* m_pictures;
    std::vector<LocalEntry> m_entries;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

/// The system's listing of a directory: its subdirectories (".." included except at "/") and its
/// files, each group by name without regard to case; hidden entries are left out.
std::vector<LocalEntry> systemListing(const QString& path);
/// The pane's order: every directory first, then every file, each group as listed.
std::vector<LocalEntry> paneEntries(const std::vector<LocalEntry>& listing);

/// The directory above a local path: "/home/web" gives "/home", "/home" and "/" give "/".
QString parentDirectory(const QString& path);
/// A subdirectory of a local path.
QString childDirectory(const QString& path, const QString& name);

/// The roots the drive selector offers: "/", the home directory and the mounted volumes.
QStringList localRoots();
/// The root of a path among the given roots (the longest that contains it).
QString rootOf(const QString& path, const QStringList& roots);

} // namespace client

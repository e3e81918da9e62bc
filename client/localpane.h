// SPDX-License-Identifier: MIT
#pragma once

#include "picture.h"

#include <QAbstractListModel>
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
    friend bool operator==(const LocalEntry&, const LocalEntry&) = default;
};

/// The entries of the current local directory as the local pane shows them.
class LocalPane : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LocalPane(const PictureSet* pictures = nullptr, QObject* parent = nullptr);

    void setEntries(std::vector<LocalEntry> entries);
    const std::vector<LocalEntry>& entries() const { return m_entries; }
    int count() const { return static_cast<int>(m_entries.size()); }
    const LocalEntry& entry(int i) const { return m_entries.at(static_cast<std::size_t>(i)); }
    void removeAt(int i);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const PictureSet* m_pictures;
    std::vector<LocalEntry> m_entries;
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

// SPDX-License-Identifier: MIT
#pragma once

#include "picture.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <vector>

namespace client {

class PictureSet;

/// One entry of the remote tree.
struct RemoteItem {
    QString text;
    int level = 1; ///< the root is 1, its children 2, ...
    Picture picture = Picture::OtherFile;
    Picture openPicture = Picture::OtherFile;
    bool expanded = false;
    QDate date;
    QTime time;
    std::int32_t size = 0;
    QString path; ///< relative to the site root ("\SUB\PAGE.HTM"); "" for the root
};

/// The remote site as the tree shows it: a flat list of entries in reading order, each with its
/// level, presented to the view as a tree (an entry's parent is the nearest entry before it with
/// a lower level). Entry numbers are the flat indices the rest of the client works with.
class RemoteTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit RemoteTreeModel(const PictureSet* pictures = nullptr, QObject* parent = nullptr);

    int count() const { return static_cast<int>(m_items.size()); }
    const RemoteItem& item(int i) const { return m_items.at(static_cast<std::size_t>(i)); }
    const std::vector<RemoteItem>& items() const { return m_items; }

    void clear();
    /// Adds an entry at the end; returns its index.
    int append(RemoteItem item);
    /// Holds appended entries back until endBatch, which shows them all in one reset: a view
    /// told of each insertion on its own spends more on that than on the entries. Until then
    /// the model shows what it held before.
    void beginBatch();
    void endBatch();
    /// What the tree shows below an entry.
    struct Contents {
        int files = 0;
        int folders = 0;
    };
    Contents contentsOf(int i) const;
    /// Removes an entry together with the entries below it.
    void removeAt(int i);
    void setText(int i, const QString& text);
    /// The entry's path relative to the site root, after a rename.
    void setPath(int i, const QString& path);
    void setExpanded(int i, bool expanded);
    bool isFolder(int i) const { return isFolderPicture(item(i).picture); }

    QModelIndex indexOf(int i) const;
    /// The flat index of a model index, -1 for none.
    int flatIndex(const QModelIndex& index) const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Sorts the entries of every folder by a column, folders before files, each subtree staying
    /// right after its folder; refreshes keep the order until another column is chosen.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void applySort();
    /// The nearest entry before `before` with a lower level, -1 for none.
    int parentOf(int level, int before) const;
    void rebuildStructure();
    const std::vector<int>& childrenOf(int parent) const;

    const PictureSet* m_pictures;
    std::vector<RemoteItem> m_items;
    bool m_batching = false;
    std::vector<RemoteItem> m_pending; // appended during a batch
    std::vector<int> m_parent;                // flat index of each entry's parent, -1 for top level
    std::vector<int> m_row;                   // row of each entry among its parent's children
    std::vector<std::vector<int>> m_children; // children of each entry
    std::vector<int> m_topLevel;
    int m_sortColumn = -1; ///< -1: the order the site was read in
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace client

// SPDX-License-Identifier: MIT
#include "remotetreemodel.h"

#include "clienthelpers.h"
#include "pictureset.h"

#include <QDateTime>

#include <algorithm>

namespace client {

// Keeps the remote site as one flat vector in depth-first order, where a folder's subtree is the
// unbroken run of deeper levels after it, and derives the tree Qt asks for from that. Parent, row
// and child lists are parallel structures indexed by flat number; each change either extends them
// or has rebuildStructure make them anew. Model indices carry the flat number as internal id, so
// they go stale whenever entries move. Bulk loading goes through beginBatch, append and endBatch,
// which shows and sorts everything in a single reset.
RemoteTreeModel::RemoteTreeModel(const PictureSet* pictures, QObject* parent)
    : QAbstractItemModel(parent)
    , m_pictures(pictures)
{
}

// The chosen sort column survives, so a tree filled again by a batch comes up in the same order.
// Entries waiting in an open batch are not touched either.
void RemoteTreeModel::clear()
{
    beginResetModel();
    m_items.clear();
    m_parent.clear();
    m_row.clear();
    m_children.clear();
    m_topLevel.clear();
    endResetModel();
}

// Climbs the chain of parents instead of scanning back over every entry; the entries it jumps over
// are at least as deep as the one it leaves, so none can be the answer. With levels 1, 2, 3, 3 and
// a new entry of level 2, it goes from entry 3 to 1 to 0 and returns 0. m_parent must already be
// filled for all entries before `before`.
int RemoteTreeModel::parentOf(int level, int before) const
{
    for (int j = before - 1; j >= 0; j = m_parent[static_cast<std::size_t>(j)]) {
        if (m_items[static_cast<std::size_t>(j)].level < level)
            return j;
    }
    return -1;
}

const std::vector<int>& RemoteTreeModel::childrenOf(int parent) const
{
    return parent < 0 ? m_topLevel : m_children[static_cast<std::size_t>(parent)];
}

void RemoteTreeModel::beginBatch()
{
    m_batching = true;
    m_pending.clear();
}

// Sorting here may move entries, so the numbers append returned during the batch hold afterwards
// only when no sort column was chosen. An empty batch causes no reset, which leaves the view's
// selection and open folders alone.
void RemoteTreeModel::endBatch()
{
    if (!m_batching)
        return;
    m_batching = false;
    if (m_pending.empty())
        return;
    beginResetModel();
    // Grown by the batch exactly, and the batch's own list let go: a site of many files would
    // otherwise hold up to twice its entries, and the emptied list its pages, for as long as the
    // window is open.
    m_items.reserve(m_items.size() + m_pending.size());
    for (RemoteItem& it : m_pending)
        m_items.push_back(std::move(it));
    std::vector<RemoteItem>().swap(m_pending);
    rebuildStructure();
    applySort();
    endResetModel();
}

// During a batch the result is the number the entry will have before any sorting: with 10 entries
// shown, the third one held back gets 10 + 3 - 1 = 12. Outside a batch the entry is shown at once
// as its parent's last child, even when a sort column is set.
int RemoteTreeModel::append(RemoteItem item)
{
    if (m_batching) {
        m_pending.push_back(std::move(item));
        return count() + static_cast<int>(m_pending.size()) - 1;
    }
    const int n = count();
    const int parent = parentOf(item.level, n);
    const int row = static_cast<int>(childrenOf(parent).size());
    beginInsertRows(parent < 0 ? QModelIndex() : indexOf(parent), row, row);
    m_items.push_back(std::move(item));
    m_parent.push_back(parent);
    m_row.push_back(row);
    // Files get an empty child list too, since m_children is indexed by flat number. It is added
    // before the parent's list is looked up, because growing the outer vector may move the inner
    // ones.
    m_children.emplace_back();
    (parent < 0 ? m_topLevel : m_children[static_cast<std::size_t>(parent)]).push_back(n);
    endInsertRows();
    return n;
}

RemoteTreeModel::Contents RemoteTreeModel::contentsOf(int i) const
{
    Contents contents;
    if (i < 0 || i >= count())
        return contents;
    // Counts at every depth, up to the first entry that is no deeper. For a folder of level 2
    // followed by levels 3, 4 and 2, the entries of level 3 and 4 count.
    for (int below = i + 1; below < count() && item(below).level > item(i).level; ++below)
        ++(isFolder(below) ? contents.folders : contents.files);
    return contents;
}

// The view is told of one row, as the entries below vanish with it, while the vector loses the
// whole run. Later entries move down: after removing 3 to 5, the former entry 6 is entry 3, so
// flat numbers kept from before must be looked up again.
void RemoteTreeModel::removeAt(int i)
{
    if (i < 0 || i >= count())
        return;
    int end = i + 1;
    while (end < count() && m_items[static_cast<std::size_t>(end)].level > m_items[static_cast<std::size_t>(i)].level)
        ++end;
    const int parent = m_parent[static_cast<std::size_t>(i)];
    const int row = m_row[static_cast<std::size_t>(i)];
    beginRemoveRows(parent < 0 ? QModelIndex() : indexOf(parent), row, row);
    m_items.erase(m_items.begin() + i, m_items.begin() + end);
    rebuildStructure();
    endRemoveRows();
}

void RemoteTreeModel::rebuildStructure()
{
    // The entries stay where they are; only what links them is made again.
    const std::size_t n = m_items.size();
    m_parent.clear();
    m_row.clear();
    m_children.clear();
    m_topLevel.clear();
    m_parent.reserve(n);
    m_row.reserve(n);
    m_children.reserve(n);
    // Goes strictly forward, because parentOf follows m_parent of the entries already done. The
    // reserve above keeps the siblings reference valid while m_children grows.
    for (std::size_t i = 0; i < n; ++i) {
        const int parent = parentOf(m_items[i].level, static_cast<int>(i));
        auto& siblings = parent < 0 ? m_topLevel : m_children[static_cast<std::size_t>(parent)];
        m_parent.push_back(parent);
        m_row.push_back(static_cast<int>(siblings.size()));
        siblings.push_back(static_cast<int>(i));
        m_children.emplace_back();
    }
}

void RemoteTreeModel::setText(int i, const QString& text)
{
    if (i < 0 || i >= count())
        return;
    m_items[static_cast<std::size_t>(i)].text = text;
    const QModelIndex at = indexOf(i);
    emit dataChanged(at, at);
}

// Changes this entry alone; entries below a folder keep the paths they had.
void RemoteTreeModel::setPath(int i, const QString& path)
{
    if (i < 0 || i >= count())
        return;
    m_items[static_cast<std::size_t>(i)].path = path;
    const QModelIndex at = indexOf(i);
    emit dataChanged(at, at, {Qt::ToolTipRole});
}

// Records the state and switches the folder picture; it does not open or close the branch in a
// view. An unchanged state sends no signal.
void RemoteTreeModel::setExpanded(int i, bool expanded)
{
    if (i < 0 || i >= count() || m_items[static_cast<std::size_t>(i)].expanded == expanded)
        return;
    m_items[static_cast<std::size_t>(i)].expanded = expanded;
    const QModelIndex at = indexOf(i);
    emit dataChanged(at, at, {Qt::DecorationRole});
}

QModelIndex RemoteTreeModel::indexOf(int i) const
{
    if (i < 0 || i >= count())
        return {};
    return createIndex(m_row[static_cast<std::size_t>(i)], 0, static_cast<quintptr>(i));
}

int RemoteTreeModel::flatIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    return static_cast<int>(index.internalId());
}

QModelIndex RemoteTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= 3 || row < 0)
        return {};
    const int p = parent.isValid() ? flatIndex(parent) : -1;
    const auto& children = childrenOf(p);
    if (row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, column, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

QModelIndex RemoteTreeModel::parent(const QModelIndex& child) const
{
    const int i = flatIndex(child);
    if (i < 0)
        return {};
    return indexOf(m_parent[static_cast<std::size_t>(i)]);
}

// Only column 0 has children, as is usual for Qt tree models; otherwise the Size and Modified
// cells would each claim the same subtree.
int RemoteTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(childrenOf(parent.isValid() ? flatIndex(parent) : -1).size());
}

int RemoteTreeModel::columnCount(const QModelIndex&) const { return 3; }

QVariant RemoteTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return paneColumnTitle(section);
}

// A full reset is used because sorting changes the flat numbers inside existing indices. Views
// drop their open branches on it, but each item's expanded flag moves along with the item. Qt's -1
// for "no column" is ignored, so the last choice stays.
void RemoteTreeModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= 3)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    beginResetModel();
    applySort();
    endResetModel();
}

// Must run inside a model reset, with the links up to date, since it walks m_topLevel and
// m_children.
void RemoteTreeModel::applySort()
{
    if (m_sortColumn < 0 || m_items.empty())
        return;
    const auto before = [this](int a, int b) {
        const RemoteItem& x = item(a);
        const RemoteItem& y = item(b);
        // Decided before the direction is looked at, so folders come first in descending order
        // too.
        if (isFolder(a) != isFolder(b))
            return isFolder(a);
        int c = 0;
        if (m_sortColumn == 1 && x.size != y.size)
            c = x.size < y.size ? -1 : 1;
        else if (m_sortColumn == 2 && (x.date != y.date || x.time != y.time))
            c = std::pair(x.date, x.time) < std::pair(y.date, y.time) ? -1 : 1;
        else if (m_sortColumn == 0)
            c = x.text.compare(y.text, Qt::CaseInsensitive);
        // Equal sizes or times keep the names in ascending order whichever way the column goes.
        if (c != 0)
            return m_sortOrder == Qt::DescendingOrder ? c > 0 : c < 0;
        return x.text.compare(y.text, Qt::CaseInsensitive) < 0;
    };
    // Depth first over sorted siblings: every subtree stays right after its folder. The order is
    // worked out as indices and the entries moved into it in place, so that a large site is never
    // held twice.
    std::vector<int> order;
    order.reserve(m_items.size());
    std::vector<int> stack;
    // Siblings go on the stack in reverse, so the first is popped first: A, B, C are pushed as C,
    // B, A, and A's children then land above B. The list is taken by value, which leaves
    // m_children intact.
    const auto pushSorted = [&](std::vector<int> siblings) {
        std::stable_sort(siblings.begin(), siblings.end(), before);
        for (auto it = siblings.rbegin(); it != siblings.rend(); ++it)
            stack.push_back(*it);
    };
    pushSorted(m_topLevel);
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        order.push_back(i);
        pushSorted(m_children[static_cast<std::size_t>(i)]);
    }
    // Entry k of the sorted tree is entry order[k] of the present one: each cycle of the
    // permutation is followed once.
    std::vector<bool> placed(order.size());
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (placed[start])
            continue;
        // Lifting out the first entry frees a slot that each move fills and passes on. For order
        // 2, 0, 1: slot 0 takes entry 2, slot 2 takes entry 1, and slot 1 gets the lifted entry 0.
        // An entry already in place is a cycle of one.
        RemoteItem first = std::move(m_items[start]);
        for (std::size_t k = start;;) {
            placed[k] = true;
            const auto from = static_cast<std::size_t>(order[k]);
            if (from == start) {
                m_items[k] = std::move(first);
                break;
            }
            m_items[k] = std::move(m_items[from]);
            k = from;
        }
    }
    rebuildStructure();
}

QVariant RemoteTreeModel::data(const QModelIndex& index, int role) const
{
    const int i = flatIndex(index);
    if (i < 0)
        return {};
    const RemoteItem& it = item(i);
    const bool folder = isFolderPicture(it.picture);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 1)
            return folder ? QString() : sizeText(it.size);
        if (index.column() == 2)
            return folder || !it.date.isValid() ? QString() : modifiedText(QDateTime(it.date, it.time));
        return it.text;
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::DecorationRole:
        if (!m_pictures || index.column() != 0)
            return {};
        // The open picture needs both the flag and a folder picture, so a file marked expanded
        // keeps its own icon.
        return m_pictures->icon(it.expanded && isFolderPicture(it.openPicture) ? it.openPicture : it.picture);
    case Qt::ToolTipRole:
        if (isFolderPicture(it.picture))
            return it.path.isEmpty() ? it.text : it.path;
        return QStringLiteral("%1\n%2 bytes, %3 %4")
            .arg(it.path)
            .arg(it.size)
            .arg(shortDateText(it.date), longTimeText(it.time));
    default:
        return {};
    }
}

// An invalid index stands for the root, the empty space around the entries, and it alone carries
// the drop flag. Entries can be selected but have no drag or drop flag of their own.
Qt::ItemFlags RemoteTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace client

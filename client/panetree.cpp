// SPDX-License-Identifier: MIT
#include "panetree.h"

#include "clienthelpers.h"
#include "draggate.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

namespace client {

// Turns mouse, keyboard, focus and drop events of a tree view into signals, and leaves acting on
// them to whoever is connected. A left press on an entry arms a drag if the gate agrees, a far
// enough move starts it, and a release disarms it. The drag carries the pane's tag, and the
// receiving pane checks its format and source on enter, on move and again on drop.
PaneTree::PaneTree(const QString& name, const QString& tag, DragGate& gate, QWidget* parent)
    : QTreeView(parent)
    , m_tag(tag)
    , m_gate(gate)
{
    setObjectName(name);
    setProperty("tag", tag);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setAcceptDrops(true);
    setDragEnabled(false); // drags start here, under the gate's rule
    setDropIndicatorShown(false);
    setEditTriggers(NoEditTriggers);
}

void PaneTree::showColumns()
{
    setHeaderHidden(false);
    QHeaderView* top = header();
    top->setStretchLastSection(false);
    top->setSectionResizeMode(QHeaderView::Interactive);
    top->setSortIndicatorShown(true);
    // Enabling sorting sorts at once by the indicated section. Section -1 stands for no column, so
    // this must come before setSortingEnabled to keep the order the entries were read in.
    top->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
}

PaneTree::ColumnWidths PaneTree::columnWidths() const
{
    const QFontMetrics metrics(font());
    const int pad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    // A size is at most "1023 bytes" or four digits, a decimal and a unit; the date is the
    // locale's short form with the time.
    int size = 0;
    for (const qint64 bytes : {qint64(1023), qint64(1023) * 1024 + 1000, qint64(1000) * 1024 * 1024 * 1024})
        size = std::max(size, metrics.horizontalAdvance(sizeText(bytes)));
    const int modified = metrics.horizontalAdvance(modifiedText(QDateTime(QDate(2026, 12, 28), QTime(23, 58))));
    // An 8.3 name of average letters behind its picture, two levels in.
    const int name = metrics.averageCharWidth() * 12 + iconSize().width() + 2 * indentation() + pad;
    return {name, size + pad, modified + pad};
}

int PaneTree::widthForAllColumns() const
{
    const ColumnWidths w = columnWidths();
    return w.name + w.size + w.modified + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)
        + 2 * frameWidth();
}

void PaneTree::fitColumns()
{
    if (isHeaderHidden() || header()->count() < 3)
        return;
    // The name takes what the size and the date leave; a pane too narrow for all three keeps the
    // name readable and the date is reached by scrolling sideways.
    const ColumnWidths w = columnWidths();
    header()->resizeSection(1, w.size);
    header()->resizeSection(2, w.modified);
    header()->resizeSection(0, std::max(w.name, viewport()->width() - w.size - w.modified));
}

void PaneTree::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    fitColumns();
}

bool PaneTree::viewportEvent(QEvent* event)
{
    // The viewport narrows without the view's own size changing when a scroll bar comes.
    const bool handled = QTreeView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        fitColumns();
    return handled;
}

int PaneTree::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void PaneTree::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    m_dragArmed = event->button() == Qt::LeftButton && m_gate.mayStartDrag() && indexAt(event->pos()).isValid();
    m_pressPos = event->pos();
}

void PaneTree::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragArmed && (event->buttons() & Qt::LeftButton)
        && (event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed first, because exec runs its own event loop and the release that ends the drag
        // may not reach mouseReleaseEvent.
        m_dragArmed = false;
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(MimeType), m_tag.toUtf8());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
        return;
    }
    // Small moves of an armed press are held back from the base class, so they don't alter the
    // selection before the drag starts.
    if (!m_dragArmed)
        QTreeView::mouseMoveEvent(event);
}

void PaneTree::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragArmed = false;
    QTreeView::mouseReleaseEvent(event);
    emit buttonReleased(event->button());
}

bool PaneTree::acceptsDrag(const QDropEvent* event) const
{
    return event->mimeData()->hasFormat(QString::fromLatin1(MimeType)) && event->source() != this;
}

void PaneTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PaneTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PaneTree::dropEvent(QDropEvent* event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit dropReceived(qobject_cast<PaneTree*>(event->source()), indexAt(event->position().toPoint()));
}

void PaneTree::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // Only the keyboard's own moves count: focus that comes back with the window (a message box
    // closed) or with a tab is no choice of the user's, and a click reports itself.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        emit keyboardEntered();
}

void PaneTree::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_F2:
        // Enter on the numeric keypad arrives with KeypadModifier. Other combinations, such as
        // Ctrl+Delete, go to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            // The pane is announced before the command, so a listener can make it active first.
            emit keyboardEntered();
            emit commandKey(event->key());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
    // Sent after the base class has handled the key, so listeners already see the entry an arrow
    // key moved to.
    emit keyboardEntered();
}

} // namespace client

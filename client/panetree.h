// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTreeView>

namespace client {

class DragGate;

/// The list with levels and pictures that both file panes use. It reports button releases and
/// drops of the other pane's entries; a press arms a drag only when the gate allows it.
class PaneTree : public QTreeView {
    Q_OBJECT
public:
    /// The drag format; its data is the tag of the pane the drag came from.
    static constexpr const char* MimeType = "application/x-larkloom-pane";

    PaneTree(const QString& name, const QString& tag, DragGate& gate, QWidget* parent = nullptr);

    QString tag() const { return m_tag; }
    /// The current entry's row in a flat list, -1 when none is current.
    int currentRow() const;
    /// After the model is set: the Name, Size and Modified headings, sorted by a click on one;
    /// until then the entries keep the order they were read in.
    void showColumns();
    /// The width the pane needs to show a short name, the widest size and the date side by side.
    int widthForAllColumns() const;

signals:
    void buttonReleased(Qt::MouseButton button);
    /// Entries of another pane were dropped here; source is the pane they came from, onto the entry
    /// under the drop (invalid when none is).
    void dropReceived(PaneTree* source, const QModelIndex& onto);
    /// The user turned to this pane with the keyboard: it took the focus, or a key was pressed in it.
    void keyboardEntered();
    /// A key that stands for a button or a step: Enter, Backspace, Delete or F2.
    void commandKey(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool acceptsDrag(const QDropEvent* event) const;
    struct ColumnWidths {
        int name, size, modified;
    };
    ColumnWidths columnWidths() const;
    void fitColumns();

    QString m_tag;
    DragGate& m_gate;
    bool m_dragArmed = false;
    QPoint m_pressPos;
};

} // namespace client

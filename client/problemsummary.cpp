// SPDX-License-Identifier: MIT
#include "problemsummary.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace client {

namespace {
// Sizes each row for its text wrapped at the width of its column.
class WrappingDelegate : public QStyledItemDelegate {
public:
    // The view is also handed on as the QObject parent: setItemDelegate takes no ownership, so
    // this is what deletes the delegate, and it keeps m_view valid for the delegate's lifetime.
    explicit WrappingDelegate(QTreeWidget* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The option is const and goes on to other users, so the rectangle is changed in a copy. A
        // column squeezed to 0 still gets width 1, because a zero-width QRect counts as invalid.
        QStyleOptionViewItem wrapped(option);
        // The style wraps the text only within a valid rectangle: the column's width.
        wrapped.rect = QRect(0, 0, std::max(m_view->columnWidth(index.column()), 1), 1);
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeWidget* m_view;
};
} // namespace

ProblemSummary::ProblemSummary(const CopyProblems& problems, QWidget* parent)
    : QDialog(parent)
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("ProblemSummary"));
    setWindowTitle(QStringLiteral("Files Left Alone"));
    auto* text = new QLabel(problems.size() == 1 ? QStringLiteral("One file was left alone:")
                                                 : QStringLiteral("%1 files were left alone:").arg(problems.size()),
                            this);
    text->setObjectName(QStringLiteral("ProblemText"));
    m_list->setObjectName(QStringLiteral("ProblemList"));
    m_list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Reason")});
    m_list->setRootIsDecorated(false);
    // Reasons are sentences: they wrap rather than run off the window.
    m_list->setWordWrap(true);
    for (const CopyProblem& p : problems) {
        auto* row = new QTreeWidgetItem(m_list, {p.file, p.reason});
        row->setToolTip(0, p.file);
        row->setToolTip(1, p.reason);
    }
    m_list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_list->resizeColumnToContents(0);
    // Starts the File column at 300 pixels or less, so that one long name cannot squeeze out the
    // reasons. The full name stays in the tooltip, and the user can still drag the column wider.
    m_list->setColumnWidth(0, std::min(m_list->columnWidth(0), 300));
    m_list->header()->setStretchLastSection(true);
    // A wrapped reason needs taller rows than the view gives by itself; they follow the column.
    m_list->setItemDelegate(new WrappingDelegate(m_list));
    // Dragging the File column also changes the stretched Reason column, and row heights computed
    // for the old widths would cut text off or leave gaps. The new layout asks the delegate for
    // every height again.
    connect(m_list->header(), &QHeaderView::sectionResized, m_list, [this] { m_list->doItemsLayout(); });
    int longest = 0;
    for (const CopyProblem& p : problems)
        longest = std::max(longest, m_list->fontMetrics().horizontalAdvance(p.reason));
    // The width at which the longest reason would fit on one line, with room for the scroll bar,
    // the frame and the margins.
    const int wanted = m_list->columnWidth(0) + longest + 4 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin)
        + 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width()
        + 2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) + 8;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBut"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : wanted;
    // On a screen with 1920 usable pixels room is 1728: a wanted width of 2000 becomes 1728 and
    // one of 500 becomes 720. The inner max matters on small screens, since std::clamp is
    // undefined when its upper bound lies below the lower one.
    resize(std::clamp(wanted, 720, std::max(room, 720)), 320);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

} // namespace client

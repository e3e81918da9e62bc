// SPDX-License-Identifier: MIT
#include "problemsummary.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace client {

// Builds a finished dialog from the list of problems: a counting sentence, a two-column table and
// an OK button that closes it. Everything happens in the constructor, which copies the texts into
// the rows, so the problems need not outlive it. The child widgets belong to the dialog.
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
        // The tooltips give the full text where a column is too narrow for it.
        row->setToolTip(0, p.file);
        row->setToolTip(1, p.reason);
    }
    m_list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    // Measured after the rows are in, then capped: a file column needing 450 pixels gets 300, one
    // needing 180 keeps 180, and the reasons take the rest.
    m_list->resizeColumnToContents(0);
    m_list->setColumnWidth(0, std::min(m_list->columnWidth(0), 300));
    m_list->header()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBut"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(720, 320);
    // Centring uses the dialog's own size, so it must follow resize.
    if (parent)
        move(parent->geometry().center() - rect().center());
}

} // namespace client

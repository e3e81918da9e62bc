// SPDX-License-Identifier: MIT
#include "matchpreview.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace client {

// Builds the list with every file ticked and reports the rows left ticked, while accept or reject
// tells the caller whether to delete at all. Rows keep the order of the files given, which lets
// the caller map them back.
MatchPreview::MatchPreview(const QString& question, const QStringList& files, QWidget* parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("MatchPreview"));
    setWindowTitle(QStringLiteral("Match: Remote Files To Delete"));
    auto* text = new QLabel(question.trimmed() + QStringLiteral("\n\nClear the tick of a file to keep it."), this);
    text->setObjectName(QStringLiteral("MatchQuestion"));
    m_list->setObjectName(QStringLiteral("MatchList"));
    for (const QString& f : files) {
        auto* item = new QListWidgetItem(f, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* del = buttons->addButton(QStringLiteral("&Delete"), QDialogButtonBox::AcceptRole);
    del->setObjectName(QStringLiteral("DeleteBut"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("CancelBut"));
    // Enter pressed on opening cancels, so deleting takes a deliberate choice.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(520, 380);
    // Needs the size set just above: at 520 by 380 the dialog's centre is (259, 189), so a parent
    // centred on (800, 500) puts its corner at (541, 311).
    if (parent)
        move(parent->geometry().center() - rect().center());
}

// With the second of three files cleared, this gives 0 and 2.
std::vector<int> MatchPreview::ticked() const
{
    std::vector<int> rows;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            rows.push_back(i);
    }
    return rows;
}

} // namespace client

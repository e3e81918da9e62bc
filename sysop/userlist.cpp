// SPDX-License-Identifier: MIT
#include "userlist.h"

#include "sysopstate.h"
#include "tables.h"

#include "host/userdirectory.h"
#include "ui/namedwidget.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sysop {

using ui::named;

// Lets the sysop pick a user and hands the choice back through the current User-ID in the shared
// state. fill() turns each user into a row that shows trimmed text but keeps the full line under
// Qt::UserRole; selecting and rows() both read that stored line, not the visible columns. The
// Select button follows the selection, so it works only while a row is marked.
UserList::UserList(SysopContext& ctx)
    : m_ctx(ctx)
{
    setObjectName(QStringLiteral("UserList"));
    setWindowTitle(QStringLiteral("User List"));
    m_list = named<QTreeWidget>(QStringLiteral("usrlist"), this);
    m_list->setHeaderLabels({QStringLiteral("User-ID"), QStringLiteral("Site Directory")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(320, 300);
    auto* refresh = named<QPushButton>(QStringLiteral("SSCommand3"), QStringLiteral("Refresh"), this);
    m_select = named<QPushButton>(QStringLiteral("SSCommand2"), QStringLiteral("Select"), this);
    auto* exit = named<QPushButton>(QStringLiteral("SSCommand1"), QStringLiteral("Exit"), this);
    m_select->setEnabled(false);
    m_select->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(m_select);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &UserList::usrlist_selectionChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &UserList::SSCommand2_clicked);
    connect(refresh, &QPushButton::clicked, this, &UserList::SSCommand3_clicked);
    connect(m_select, &QPushButton::clicked, this, &UserList::SSCommand2_clicked);
    connect(exit, &QPushButton::clicked, this, &UserList::SSCommand1_clicked);

    m_ctx.state.currentUserId.clear();
    fill();
}

void UserList::centreOnce(QWidget* over)
{
    // A call without a widget does not use up the one chance to centre; after a successful call, a
    // position the user has moved the window to is kept.
    if (m_centred || over == nullptr)
        return;
    m_centred = true;
    // The size must be settled first, because the centre of rect() is used to work out the
    // position.
    adjustSize();
    move(over->geometry().center() - rect().center());
}

QStringList UserList::rows() const
{
    QStringList rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        rows << m_list->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return rows;
}

// Also serves Refresh: the old rows go first, so reading again replaces the list instead of adding
// to it.
void UserList::fill()
{
    m_list->clear();
    for (const host::ListedUser& u : host::readUserList(m_ctx.host)) {
        const QString id = QString::fromStdString(u.userId);
        const QString second = QString::fromStdString(u.second);
        auto* item = new QTreeWidgetItem(m_list, {id, trimRight(second)});
        // The second field is stored untrimmed although its column shows it trimmed, so rows()
        // returns it as the host gave it.
        item->setData(0, Qt::UserRole, id + QLatin1Char('\t') + second);
    }
    m_list->resizeColumnToContents(0);
    // A freshly filled list has no selection, so this switches Select off until a row is picked.
    usrlist_selectionChanged();
}

void UserList::usrlist_selectionChanged() { m_select->setEnabled(!m_list->selectedItems().isEmpty()); }

void UserList::SSCommand3_clicked() { fill(); }

void UserList::SSCommand2_clicked()
{
    const auto selected = m_list->selectedItems();
    // A double-click arrives here as well as the button, so the selection is checked rather than
    // assumed.
    if (selected.isEmpty())
        return;
    m_ctx.state.currentUserId = rowField(selected.front()->data(0, Qt::UserRole).toString(), 0);
    // Accepting hides the dialog without destroying it, and the rows stay for the next showing.
    accept();
}

void UserList::SSCommand1_clicked() { reject(); }

} // namespace sysop

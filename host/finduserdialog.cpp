// SPDX-License-Identifier: MIT
#include "finduserdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace host {

namespace {

// Lets the user pick one entry of a user list by typing or by clicking. Typed text drives a proxy
// filter over the list's first column, and a clicked row is copied back into the edit, so both
// routes pass through the same text handler. Accepting looks the resulting name up in the stored
// list, and the dialog closes only on a match; otherwise the status label tells why it stays open.
QString noList() { return QStringLiteral("No users could be listed: only the sysop may list the BBS's users."); }

} // namespace

FindUserDialog::FindUserDialog(std::vector<ListedUser> users, const QString& initialText, QWidget* parent)
    : QDialog(parent)
    , m_users(std::move(users))
{
    setObjectName(QStringLiteral("gcsfuser"));
    setWindowTitle(QStringLiteral("Find User"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&User-ID:"), this);
    m_edit = new QLineEdit(initialText, this);
    m_edit->setObjectName(QStringLiteral("userIdEdit"));
    label->setBuddy(m_edit);

    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("User-ID"), QStringLiteral("Site Directory")});
    // The model holds copies for display only; accept() looks names up in m_users.
    for (const ListedUser& u : m_users)
        m_model->appendRow({new QStandardItem(QString::fromStdString(u.userId)),
                            new QStandardItem(QString::fromStdString(u.second).trimmed())});
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    m_filter->setFilterKeyColumn(0);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);

    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("userList"));
    m_list->setModel(m_filter);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_status->setWordWrap(true);
    if (m_users.empty())
        m_status->setText(noList());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes to the override, so OK closes the dialog only after the name has been checked.
    connect(buttons, &QDialogButtonBox::accepted, this, &FindUserDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::textChanged, this, &FindUserDialog::userIdEdit_textChanged);
    connect(m_list, &QTreeView::clicked, this, &FindUserDialog::userList_clicked);
    connect(m_list, &QTreeView::doubleClicked, this, &FindUserDialog::accept);

    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(360, 420);
    // The edit got its text before textChanged was connected, so the first filtering is done by
    // hand. It needs the model, the list and the status label to exist.
    userIdEdit_textChanged(initialText);
}

void FindUserDialog::userIdEdit_textChanged(const QString& text)
{
    // A fixed string takes characters such as "." or "*" literally. Blank text matches every row.
    m_filter->setFilterFixedString(text.trimmed());
    // accept() prefers a selected row to the text, so a row picked earlier must not outlive an
    // edit.
    m_list->clearSelection();
    m_status->setText(m_users.empty() ? noList() : QString());
}

void FindUserDialog::userList_clicked()
{
    const QModelIndex current = m_list->currentIndex();
    // The row counts in the filtered view, hence the lookup through m_filter; column 0 gives the
    // User-ID even when the directory was clicked.
    if (current.isValid())
        m_edit->setText(m_filter->index(current.row(), 0).data().toString());
}

void FindUserDialog::accept()
{
    const QModelIndexList selected = m_list->selectionModel()->selectedRows(0);
    // Moving through the list by keyboard leaves the edit unchanged, so the selection is asked
    // first.
    QString id = selected.isEmpty() ? m_edit->text().trimmed() : selected.front().data().toString();
    if (id.isEmpty()) {
        m_status->setText(QStringLiteral("Type a User-ID or pick one from the list."));
        return;
    }
    // The whole name must match, not a part as in the filter: with "Smith" listed, "smith" is
    // accepted and gives "Smith", while "smi" is refused.
    for (const ListedUser& u : m_users) {
        if (QString::fromStdString(u.userId).compare(id, Qt::CaseInsensitive) == 0) {
            m_chosen = QString::fromStdString(u.userId);
            QDialog::accept();
            return;
        }
    }
    m_status->setText(m_users.empty() ? noList() : QStringLiteral("There is no user \"%1\".").arg(id));
    m_edit->selectAll();
    m_edit->setFocus();
}

} // namespace host

// SPDX-License-Identifier: MIT
#pragma once

#include "host/userdirectory.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;

namespace host {

/// The find-user dialog: the BBS's users with their site directories, narrowed to those whose
/// User-ID contains what is typed. OK takes the selected user, or the typed User-ID when the list
/// has it; a User-ID the list does not have is refused in the dialog.
class FindUserDialog : public QDialog {
    Q_OBJECT
public:
    FindUserDialog(std::vector<ListedUser> users, const QString& initialText, QWidget* parent = nullptr);

    /// The User-ID chosen, as the list spells it; "" until OK succeeded.
    QString chosen() const { return m_chosen; }

    void accept() override;

private:
    void userIdEdit_textChanged(const QString& text);
    void userList_clicked();

    std::vector<ListedUser> m_users;
    QLineEdit* m_edit = nullptr;
    QTreeView* m_list = nullptr;
    QLabel* m_status = nullptr;
    QStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
    QString m_chosen;
};

} // namespace host

// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTreeWidget;

namespace sysop {

struct SysopContext;

/// The "User List" window (`UserList`): every user of the server's user list with the list's
/// second field. Loaded once; hidden, not closed, so the next showing keeps its rows.
class UserList : public QDialog {
    Q_OBJECT
public:
    /// Loading empties `CurrentUserId` and fills the list.
    explicit UserList(SysopContext& ctx);

    /// Centres the window over the editor the first time only.
    void centreOnce(QWidget* over);
    /// The rows: User-ID, TAB, the second field.
    QStringList rows() const;

private:
    void fill();
    void usrlist_selectionChanged();
    void SSCommand3_clicked();
    void SSCommand2_clicked();
    void SSCommand1_clicked();

    SysopContext& m_ctx;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_select = nullptr;
    bool m_centred = false;
};

} // namespace sysop

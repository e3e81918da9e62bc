// SPDX-License-Identifier: MIT
#pragma once

#include "editorview.h"
#include "taskwindow.h"

#include "protocol/usersite.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sysop {

/// The "User Editor" (`UserFrm`): one user's site record, picked by User-ID, from the find-user
/// dialog, the user list or by stepping; Save writes it back (creating a new site), Delete removes it.
class UserFrm : public TaskWindow {
    Q_OBJECT
public:
    explicit UserFrm(SysopContext& ctx);

    /// Empties the boxes and hides what belongs to a shown user.
    void ClearEditor();
    /// Reads and shows the site of `CurrentUserId`.
    void ShowUser();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showView(const EditorView& v);
    EditorInput input() const;
    void Userid_LostFocus();
    void SSCommand1_clicked();
    void SSCommand2_clicked();
    void nextbut_clicked();
    void prevbut_clicked();
    void step(std::string request);
    void SavBut_clicked();
    void DelBut_clicked();
    void Cancbut_clicked();

    protocol::UserSite m_site;
    QLineEdit* m_userid = nullptr;
    QComboBox* m_domain = nullptr;
    QLineEdit* m_userDir = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_maxSpace = nullptr;
    QLabel* m_spaceUsed = nullptr;
    QCheckBox* m_inDirectory = nullptr;
    QCheckBox* m_inUserlist = nullptr;
    QCheckBox* m_allowEmail = nullptr;
    QCheckBox* m_allowDirs = nullptr;
    QCheckBox* m_isActive = nullptr;
    QLabel* m_outOfSpace = nullptr;
    QLabel* m_dirMissing = nullptr;
    QLabel* m_lostAccess = nullptr;
    QLabel* m_created = nullptr;
    QLabel* m_updated = nullptr;
    QLabel* m_dateDisabled = nullptr;
    QLabel* m_expire = nullptr;
    QGroupBox* m_newFrame = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_prev = nullptr;
};

} // namespace sysop

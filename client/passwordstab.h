// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>
#include <QString>

#include <functional>
#include <vector>

class QDialog;
class QListWidget;
class QPushButton;

namespace host {
class DialogKit;
class Host;
} // namespace host

namespace client {

struct SessionState;

/// The Passwords tab's frame: the protected files of the site with their passwords, edited here
/// and sent to the server by Save.
class PasswordsTab : public QGroupBox {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(int)> selectTab;
        std::function<int(QDialog&)> runModal;
    };

    PasswordsTab(host::Host& host, host::DialogKit& kit, SessionState& state, Hooks hooks, QWidget* parent = nullptr);

    /// Entering the tab: the list is read from the server.
    void load();
    /// The lines of the list, name TAB password.
    QStringList lines() const;

    QListWidget* list() const { return m_passwordList; }
    /// The buttons in their order from the list's right edge leftwards.
    const std::vector<QPushButton*>& buttons() const { return m_buttons; }

    void PasswordList_selectionChanged();
    void ProtAddbut_clicked();
    void ProtEditBut_clicked();
    void ProtDeletebut_clicked();
    void ProtSavebut_clicked();
    void ProtExit_clicked();
    void ProtHelp_clicked();

private:
    QString editRow(const QString& row);
    void updateButtons();

    host::Host& m_host;
    host::DialogKit& m_kit;
    SessionState& m_state;
    Hooks m_hooks;

    QListWidget* m_passwordList;
    QPushButton* m_protAddbut;
    QPushButton* m_protEditBut;
    QPushButton* m_protDeletebut;
    QPushButton* m_protSavebut;
    QPushButton* m_protExit;
    QPushButton* m_protHelp;
    std::vector<QPushButton*> m_buttons;
};

} // namespace client

// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace host {
class DialogKit;
}

namespace client {

/// The window "Password Protect A File": one protected name and its password.
class ProtForm : public QDialog {
    Q_OBJECT
public:
    /// Edits a line of the list (name, TAB, password); a single TAB for a new entry.
    ProtForm(host::DialogKit& kit, const QString& passwordRow, QWidget* parent = nullptr);

    /// The edited line in upper case, or "" when the user cancelled.
    QString passwordRow() const { return m_row; }

    void SavBut_clicked();
    void CancBut_clicked();
    void boxes_changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    host::DialogKit& m_kit;
    QString m_row;
    bool m_placed = false;
    QLineEdit* m_fnameBox;
    QLineEdit* m_passwordBox;
    QPushButton* m_savBut;
    QPushButton* m_cancBut;
};

} // namespace client

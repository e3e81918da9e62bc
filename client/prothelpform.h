// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace client {

/// The window "Help" of the Passwords tab: what protected files are and what they cost.
class ProtHelpForm : public QDialog {
    Q_OBJECT
public:
    /// Takes the owner window's place and size.
    ProtHelpForm(const QString& text, QWidget* owner);

    void exitbut_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label1;
    QPushButton* m_exitbut;
};

} // namespace client

// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace client {

/// "Welcome to Larkloom": the welcome text file, shown to a user who has no site yet.
class WelcomeForm : public QDialog {
    Q_OBJECT
public:
    /// Shows the text of the file when it exists.
    explicit WelcomeForm(const QString& textFile, QWidget* parent = nullptr);

    QString text() const;

private:
    QPlainTextEdit* m_text;
};

} // namespace client

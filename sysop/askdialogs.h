// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;

namespace sysop {

/// The host entry dialog `AskIP`: edits one row (IP TAB domain) in place; Cancel leaves it.
class AskIP : public QDialog {
    Q_OBJECT
public:
    AskIP(QString& dialogRow, QWidget* parent);

private:
    void SSCommand2_clicked();
    void SSCommand1_clicked();

    QString& m_row;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_domain = nullptr;
};

/// The directory entry dialog `AskUserdir`: edits one row (name TAB key TAB site) in place; the
/// site list offers the hosts' domains.
class AskUserdir : public QDialog {
    Q_OBJECT
public:
    AskUserdir(QString& dialogRow, const QStringList& domains, QWidget* parent);

private:
    void SSCommand2_clicked();
    void SSCommand1_clicked();

    QString& m_row;
    QLineEdit* m_dir = nullptr;
    QLineEdit* m_key = nullptr;
    QComboBox* m_domain = nullptr;
};

} // namespace sysop

// SPDX-License-Identifier: MIT
#include "protform.h"

#include "passwordlist.h"

#include "host/dialogkit.h"
#include "protocol/passwordrecord.h"
#include "ui/namedwidget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace client {

using ui::named;

// Splits the row at its first TAB: "A.HTM", TAB, "XY" fills the boxes with "A.HTM" and "XY", and a
// lone TAB leaves both empty.
ProtForm::ProtForm(host::DialogKit& kit, const QString& passwordRow, QWidget* parent)
    : QDialog(parent)
    , m_kit(kit)
{
    setObjectName(QStringLiteral("ProtForm"));
    setWindowTitle(QStringLiteral("Password Protect A File"));
    setModal(true);

    m_fnameBox = named<QLineEdit>(QStringLiteral("FnameBox"), passwordRow.section(u'\t', 0, 0), this);
    m_passwordBox = named<QLineEdit>(QStringLiteral("PasswordBox"), passwordRow.section(u'\t', 1), this);
    // Also cuts a longer password that came with the row, since the text is already in the box.
    m_passwordBox->setMaxLength(static_cast<int>(protocol::PasswordEntry::passwordWidth));
    m_savBut = named<QPushButton>(QStringLiteral("SavBut"), QStringLiteral("Save"), this);
    m_cancBut = named<QPushButton>(QStringLiteral("CancBut"), QStringLiteral("Cancel"), this);
    m_savBut->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(named<QLabel>(QStringLiteral("FnameLabel"), QStringLiteral("File or Directory"), this), m_fnameBox);
    form->addRow(named<QLabel>(QStringLiteral("PasswordLabel"), QStringLiteral("Password"), this), m_passwordBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_savBut);
    buttons->addWidget(m_cancBut);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(m_fnameBox, &QLineEdit::textChanged, this, &ProtForm::boxes_changed);
    connect(m_passwordBox, &QLineEdit::textChanged, this, &ProtForm::boxes_changed);
    connect(m_savBut, &QPushButton::clicked, this, &ProtForm::SavBut_clicked);
    connect(m_cancBut, &QPushButton::clicked, this, &ProtForm::CancBut_clicked);
    // The texts were set before the connects, so no signal has yet given Save its first state.
    boxes_changed();
}

void ProtForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred at its first showing; shown again, it stays where the user moved it.
    if (m_placed)
        return;
    m_placed = true;
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
}

void ProtForm::boxes_changed() { m_savBut->setEnabled(!m_fnameBox->text().isEmpty() && !m_passwordBox->text().isEmpty()); }

void ProtForm::SavBut_clicked()
{
    // The slot is public and can be called without a click, so the rule of boxes_changed, two
    // non-empty boxes, is checked here too.
    if (!m_savBut->isEnabled())
        return;
    // The server serves only the plain names of its PROTECT directory; a path would protect nothing.
    if (const QString problem = protectedNameProblem(m_fnameBox->text()); !problem.isEmpty()) {
        m_kit.msgbox(problem, host::MsgStyle::Exclamation, QString());
        m_fnameBox->setFocus();
        m_fnameBox->selectAll();
        return;
    }
    // Stored before accept, so that passwordRow is ready when the dialog closes: "a.htm" and "xy"
    // become "A.HTM", TAB, "XY".
    m_row = (m_fnameBox->text() + u'\t' + m_passwordBox->text()).toUpper();
    accept();
}

void ProtForm::CancBut_clicked()
{
    // Drops a row left by an earlier Save on the same form.
    m_row.clear();
    reject();
}

} // namespace client

// SPDX-License-Identifier: MIT
#include "askdialogs.h"

#include "tables.h"

#include "ui/namedwidget.h"

#include "protocol/tableentries.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sysop {

using ui::named;

namespace {

// The Save and Cancel buttons of both dialogs, under the form.
void addButtons(QDialog& dialog, QFormLayout* form, QPushButton* save, QPushButton* cancel)
{
    // Save is the default button, so Enter in a text box presses it.
    save->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    // Constructing the layout on the dialog installs it, and a widget takes just one, so call this
    // once per dialog. Adding the form also gives the labels that QFormLayout made their parent,
    // the dialog.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
    dialog.setMinimumWidth(360);
}

} // namespace

// Keeps a reference to the caller's row, not a copy, so that string must outlive the dialog. The
// boxes start from its fields 0 and 1, and the row itself changes only in SSCommand2_clicked().
AskIP::AskIP(QString& dialogRow, QWidget* parent)
    : QDialog(parent)
    , m_row(dialogRow)
{
    setObjectName(QStringLiteral("AskIP"));
    setWindowTitle(QStringLiteral(" "));
    m_ip = named<QLineEdit>(QStringLiteral("IPBox"), rowField(m_row, 0), this);
    // QLineEdit also cuts text it already holds to the maximum, so this limits the loaded field as
    // well as typing.
    m_ip->setMaxLength(static_cast<int>(protocol::HostEntry::ipWidth));
    m_domain = named<QLineEdit>(QStringLiteral("Domain"), rowField(m_row, 1), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("IP Number"), m_ip);
    form->addRow(QStringLiteral("Domain"), m_domain);
    auto* save = named<QPushButton>(QStringLiteral("SSCommand2"), QStringLiteral("Save"), this);
    auto* cancel = named<QPushButton>(QStringLiteral("SSCommand1"), QStringLiteral("Cancel"), this);
    addButtons(*this, form, save, cancel);
    connect(save, &QPushButton::clicked, this, &AskIP::SSCommand2_clicked);
    connect(cancel, &QPushButton::clicked, this, &AskIP::SSCommand1_clicked);
}

void AskIP::SSCommand2_clicked()
{
    // The row is rebuilt whole from both boxes, and before accept(), so the caller finds the new
    // text once the dialog reports acceptance.
    m_row = askIpRow(m_ip->text(), m_domain->text());
    accept();
}

void AskIP::SSCommand1_clicked() { reject(); }

// Works on the caller's row by reference, as AskIP does. Fields 0, 1 and 2 are name, key and site,
// and SSCommand2_clicked() must hand them to askUserdirRow() in the same order.
AskUserdir::AskUserdir(QString& dialogRow, const QStringList& domains, QWidget* parent)
    : QDialog(parent)
    , m_row(dialogRow)
{
    setObjectName(QStringLiteral("AskUserdir"));
    setWindowTitle(QStringLiteral(" "));
    m_dir = named<QLineEdit>(QStringLiteral("Dirbox"), rowField(m_row, 0), this);
    m_dir->setMaxLength(13);
    m_key = named<QLineEdit>(QStringLiteral("Keybox"), rowField(m_row, 1), this);
    m_key->setMaxLength(16);
    m_domain = named<QComboBox>(QStringLiteral("Domain"), this);
    m_domain->setEditable(true);
    // A site that is not in the list may be typed; NoInsert keeps Enter from adding it to the
    // list.
    m_domain->setInsertPolicy(QComboBox::NoInsert);
    m_domain->addItems(domains);
    // This must follow addItems(): filling an empty combo box selects its first item, which would
    // replace the row's own site in the edit field.
    m_domain->setEditText(rowField(m_row, 2));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Directory Name"), m_dir);
    form->addRow(QStringLiteral("List Key"), m_key);
    form->addRow(QStringLiteral("Located at WEB Site"), m_domain);
    auto* save = named<QPushButton>(QStringLiteral("SSCommand2"), QStringLiteral("Save"), this);
    auto* cancel = named<QPushButton>(QStringLiteral("SSCommand1"), QStringLiteral("Cancel"), this);
    addButtons(*this, form, save, cancel);
    connect(save, &QPushButton::clicked, this, &AskUserdir::SSCommand2_clicked);
    connect(cancel, &QPushButton::clicked, this, &AskUserdir::SSCommand1_clicked);
}

void AskUserdir::SSCommand2_clicked()
{
    // currentText() is the edit field's text, so a typed site counts just like a picked one.
    m_row = askUserdirRow(m_dir->text(), m_key->text(), m_domain->currentText());
    accept();
}

void AskUserdir::SSCommand1_clicked() { reject(); }

} // namespace sysop

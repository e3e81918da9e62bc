// SPDX-License-Identifier: MIT
#include "passwordstab.h"

#include "passwordlist.h"
#include "protform.h"
#include "prothelpform.h"
#include "sessionstate.h"
#include "tabcolumnsdelegate.h"

#include "host/dialogkit.h"
#include "host/host.h"
#include "protocol/asciicase.h"
#include "protocol/requests.h"
#include "protocol/usersite.h"
#include "ui/namedwidget.h"

#include <QListWidget>
#include <QPushButton>

namespace client {

using protocol::PasswordRecord;
using protocol::UserSite;
using ui::named;

namespace {
// Lets the user edit the site's password list in a list widget and exchanges it with the server as
// one whole record. load fills the widget, Add, Edit and Delete change only its rows, and Save
// packs all rows into a record and sends it. The widget is the only store of unsaved edits.
// Dialogs and tab changes go through the two hooks, which are called without a test and so must
// both be set.
constexpr int MainTabIndex = 0;
} // namespace

// The host, the dialog kit and the session state are kept as references and must outlive the tab.
PasswordsTab::PasswordsTab(host::Host& host, host::DialogKit& kit, SessionState& state, Hooks hooks, QWidget* parent)
    : QGroupBox(QStringLiteral("Password Protected Files And Directories"), parent)
    , m_host(host)
    , m_kit(kit)
    , m_state(state)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("SSFrame13"));
    m_passwordList = named<QListWidget>(QStringLiteral("PasswordList"), this);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with the list.
    m_passwordList->setItemDelegate(new TabColumnsDelegate(m_passwordList));
    m_protHelp = named<QPushButton>(QStringLiteral("ProtHelp"), QStringLiteral("Help"), this);
    m_protExit = named<QPushButton>(QStringLiteral("ProtExit"), QStringLiteral("Exit"), this);
    m_protSavebut = named<QPushButton>(QStringLiteral("ProtSavebut"), QStringLiteral("Save"), this);
    m_protDeletebut = named<QPushButton>(QStringLiteral("ProtDeletebut"), QStringLiteral("Delete"), this);
    m_protEditBut = named<QPushButton>(QStringLiteral("ProtEditBut"), QStringLiteral("Edit"), this);
    m_protAddbut = named<QPushButton>(QStringLiteral("ProtAddbut"), QStringLiteral("Add"), this);
    m_buttons = {m_protHelp, m_protExit, m_protSavebut, m_protDeletebut, m_protEditBut, m_protAddbut};
    m_protEditBut->setEnabled(false);
    m_protDeletebut->setEnabled(false);

    connect(m_passwordList, &QListWidget::itemSelectionChanged, this, &PasswordsTab::PasswordList_selectionChanged);
    connect(m_passwordList, &QListWidget::itemDoubleClicked, this, &PasswordsTab::ProtEditBut_clicked);
    connect(m_protAddbut, &QPushButton::clicked, this, &PasswordsTab::ProtAddbut_clicked);
    connect(m_protEditBut, &QPushButton::clicked, this, &PasswordsTab::ProtEditBut_clicked);
    connect(m_protDeletebut, &QPushButton::clicked, this, &PasswordsTab::ProtDeletebut_clicked);
    connect(m_protSavebut, &QPushButton::clicked, this, &PasswordsTab::ProtSavebut_clicked);
    connect(m_protExit, &QPushButton::clicked, this, &PasswordsTab::ProtExit_clicked);
    connect(m_protHelp, &QPushButton::clicked, this, &PasswordsTab::ProtHelp_clicked);
}

QStringList PasswordsTab::lines() const
{
    QStringList out;
    for (int i = 0; i < m_passwordList->count(); ++i)
        out << m_passwordList->item(i)->text();
    return out;
}

void PasswordsTab::load()
{
    m_passwordList->clear();
    PasswordRecord record;
    // Only a reply of exactly the record's size is shown; after any other result the list stays
    // empty.
    if (m_host.sreadpk(protocol::request::Password, record) == static_cast<int>(PasswordRecord::size))
        m_passwordList->addItems(passwordLines(record));
    // Add depends on the number of rows, which no connected signal reports, so the buttons are
    // refreshed by hand here and after Add and Delete.
    updateButtons();
}

void PasswordsTab::updateButtons()
{
    const bool selected = !m_passwordList->selectedItems().isEmpty();
    m_protEditBut->setEnabled(selected);
    m_protDeletebut->setEnabled(selected);
    m_protAddbut->setEnabled(mayAddPassword(m_passwordList->count()));
}

void PasswordsTab::PasswordList_selectionChanged() { updateButtons(); }

QString PasswordsTab::editRow(const QString& row)
{
    // The form lives on the stack, so its row is read after the modal run and before it goes out
    // of scope. The run's return value is not used: an empty row tells the callers to change
    // nothing.
    ProtForm form(m_kit, row, window());
    m_hooks.runModal(form);
    return form.passwordRow();
}

void PasswordsTab::ProtAddbut_clicked()
{
    if (!mayAddPassword(m_passwordList->count()))
        return;
    // A lone TAB is a row with an empty name and an empty password, in the same layout as the rows
    // of the list.
    const QString row = editRow(QStringLiteral("\t"));
    if (!row.isEmpty())
        m_passwordList->addItem(row);
    updateButtons();
}

void PasswordsTab::ProtEditBut_clicked()
{
    QListWidgetItem* item = m_passwordList->currentItem();
    // The current item can be unselected, so both are tested; a double click also arrives here.
    if (!item || !item->isSelected())
        return;
    const QString row = editRow(item->text());
    if (!row.isEmpty())
        item->setText(row);
}

void PasswordsTab::ProtDeletebut_clicked()
{
    QListWidgetItem* item = m_passwordList->currentItem();
    // takeItem only detaches the item and hands over ownership, so it has to be deleted here.
    if (item && item->isSelected())
        delete m_passwordList->takeItem(m_passwordList->row(item));
    updateButtons();
}

void PasswordsTab::ProtSavebut_clicked()
{
    // An empty list is sent too: it is how the server learns that no file is protected any more.
    const std::string reply = m_host.swrtdpkv(protocol::request::Password, passwordRecord(lines()));
    // The reply is compared without regard to case, so "ok" counts as success; anything else, an
    // empty reply included, brings the message.
    if (protocol::toUpper(reply) != "OK")
        m_kit.msgbox(QStringLiteral("An Unknown Error Occurd!\nPlease Notify Sysop"), host::MsgStyle::Exclamation,
                     QString());
    m_hooks.selectTab(MainTabIndex);
}

// Nothing is sent: edits not saved stay in the widget until the next load clears it.
void PasswordsTab::ProtExit_clicked() { m_hooks.selectTab(MainTabIndex); }

void PasswordsTab::ProtHelp_clicked()
{
    // The charges are read at each click, so the text follows the session state.
    ProtHelpForm help(protectionHelpText(m_state.site.get(UserSite::ProtectedHitCredits),
                                         m_state.site.get(UserSite::ProtectedByteCredits)),
                      window());
    m_hooks.runModal(help);
}

} // namespace client

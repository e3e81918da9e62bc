// SPDX-License-Identifier: MIT
#include "domainfrm.h"

#include "host/dialogkit.h"
#include "host/host.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"
#include "ui/namedwidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace stats {

using ui::named;

// Lets the user pick whose statistics to show, requests them while the dialog is closing and
// leaves them in m_result. The constructor asks the host for the caller's user id and fills
// m_entries and the list side by side, so the list's index selects the entry. Both the OK and the
// User handler go through fetch, then accept whether or not it succeeded; the opener must
// therefore test result() and not the dialog's return code.
DomainFrm::DomainFrm(host::Host& host, host::DialogKit& kit, const QStringList& domains, int year, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
    , m_kit(kit)
    , m_year(year)
{
    setObjectName(QStringLiteral("DomainFrm"));
    setWindowTitle(QString());
    setModal(true);
    m_domainList = named<QComboBox>(QStringLiteral("DomainList"));
    m_uidbox = named<QLineEdit>(QStringLiteral("uidbox"));
    m_uidbox->setReadOnly(true);
    auto* user = named<QPushButton>(QStringLiteral("SSCommand3"), QStringLiteral("User"));
    auto* ok = named<QPushButton>(QStringLiteral("SSCommand2"), QStringLiteral("OK"));
    auto* cancel = named<QPushButton>(QStringLiteral("SSCommand1"), QStringLiteral("Cancel"));
    ok->setDefault(true);

    auto* label = new QLabel(QStringLiteral("Domain"));
    label->setBuddy(m_domainList);
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_domainList, 0, 1, 1, 2);
    grid->addWidget(m_uidbox, 1, 1);
    grid->addWidget(user, 1, 2);
    grid->addWidget(ok, 2, 1);
    grid->addWidget(cancel, 2, 2);
    m_domainList->setMinimumWidth(260);

    connect(cancel, &QPushButton::clicked, this, &DomainFrm::SSCommand1_clicked);
    connect(ok, &QPushButton::clicked, this, &DomainFrm::SSCommand2_clicked);
    connect(user, &QPushButton::clicked, this, &DomainFrm::SSCommand3_clicked);

    m_userId = QString::fromStdString(protocol::trimRight(m_host.sreadpkv(protocol::request::UserInfo)));
    m_entries = scopeEntries(m_userId, domains);
    for (const ScopeEntry& e : m_entries)
        m_domainList->addItem(e.text);
    m_domainList->setCurrentIndex(0);
}

void DomainFrm::SSCommand1_clicked() { reject(); }

void DomainFrm::SSCommand2_clicked()
{
    const int i = m_domainList->currentIndex();
    // An empty list gives index -1; the dialog then closes without a result.
    if (i >= 0 && i < static_cast<int>(m_entries.size()))
        fetch(scopeRequest(m_entries[static_cast<std::size_t>(i)]), scopeCaption(m_entries[static_cast<std::size_t>(i)], m_userId));
    accept();
}

void DomainFrm::SSCommand3_clicked()
{
    m_uidbox->clear();
    m_uidbox->setText(m_kit.gcsfuser(m_uidbox->text()));
    const QString userId = QString::fromStdString(protocol::trimRight(m_uidbox->text().toStdString()));
    // An id that is empty after trimming requests nothing, so the opener finds no result and can
    // keep what it shows.
    if (!userId.isEmpty())
        fetch(protocol::request::StatUserRequest(userId.toStdString()), userCaption(userId));
    accept();
}

void DomainFrm::fetch(const std::string& request, const QString& caption)
{
    protocol::StatRecord record;
    // The reply goes into a local record and counts only at its full size, so a failed or short
    // one never reaches m_result.
    if (m_host.sreadpk(protocol::request::StatForYear(request, m_year), record) != static_cast<int>(protocol::StatRecord::size)) {
        m_kit.msgbox(QStringLiteral("Can't retrieve Statistics"), host::MsgStyle::Exclamation, QString());
        return;
    }
    // The request is kept without the year that StatForYear added, so the opener can ask for the
    // same scope in another year.
    m_result = Result{record, caption, request};
}

} // namespace stats

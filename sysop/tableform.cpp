// SPDX-License-Identifier: MIT
#include "tableform.h"

#include "askdialogs.h"
#include "sysopstate.h"

#include "host/dialogkit.h"
#include "host/host.h"
#include "ui/namedwidget.h"

#include "protocol/asciicase.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sysop {

using ui::named;

namespace {

// Sites stay where they are when their host goes; the sysop hears which before they lose their
// place in every list.
bool sitesMayLoseTheirDomain(SysopContext& c, const QStringList& rows)
{
    // The default site stays on offer without a host row, so its domain is not reported as
    // dropped.
    const QString defaultSite = QString::fromStdString(c.state.config.get(protocol::WebConfig::DefaultSite));
    QStringList lines;
    for (const QString& domain : domainsNoLongerListed(c.state.hosts, rows, defaultSite)) {
        // The server is asked once for each dropped domain. If b.com is dropped and the reply is
        // "USER1<TAB>USER2", the line reads "b.com: USER1, USER2"; an empty reply means no site to
        // warn about.
        const std::string reply =
            protocol::CleanReply(c.host.sreadpkv(protocol::request::DomainSitesRequest(domain.toStdString())));
        if (reply.empty())
            continue;
        QStringList users;
        for (const std::string& user : protocol::splitTabs(reply))
            users << QString::fromStdString(user);
        lines << domain + QStringLiteral(": ") + users.join(QStringLiteral(", "));
    }
    // With no site affected the save goes ahead without a question.
    if (lines.isEmpty())
        return true;
    const QString text = QStringLiteral("Once the hosts are saved, no list offers the domain of these sites:\n\n") +
                         lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nSave anyway?");
    return c.kit.msgbox(text, host::MsgStyle::YesNo + host::MsgStyle::Exclamation, QString()) == host::MsgResult::Yes;
}

} // namespace

// Fills the Kind by position, so the values must keep the order of the struct's fields. The
// functions look at the context's state when they are called, not now, so rows gives the new table
// after a reload.
TableForm* TableForm::hosts(SysopContext& ctx)
{
    return new TableForm(
        ctx, {QStringLiteral("Hostsfrm"), QStringLiteral("Multi Homing Setup"), QStringLiteral("hostfrm"),
              QStringLiteral("IPLIst"), {QStringLiteral("IP Number"), QStringLiteral("Domain")}, EmptyHostRow,
              protocol::request::Hosts, [](const SysopContext& c) { return hostRows(c.state.hosts); },
              [](SysopContext& c) { LoadHostTable(c.host, c.state.hosts); },
              [](SysopContext& c, QWidget* owner, QString& row) {
                  // The dialog works on the caller's row and its result is not used: the caller
                  // sees from the row itself whether something was entered.
                  AskIP dialog(row, owner);
                  c.runModal(dialog);
              },
              sitesMayLoseTheirDomain});
}

// Same window with three columns and the directory table behind it. It passes no confirmSave, so
// Save sends the rows without a question first.
TableForm* TableForm::directories(SysopContext& ctx)
{
    return new TableForm(
        ctx, {QStringLiteral("DirFrm"), QStringLiteral("Directories"), QStringLiteral("dirfrm"),
              QStringLiteral("Userdirlist"),
              {QStringLiteral("Directory Name"), QStringLiteral("List Key"), QStringLiteral("Located at WEB Site")},
              EmptyUserDirRow, protocol::request::UserDirs,
              [](const SysopContext& c) { return userDirRows(c.state.userDirs); },
              [](SysopContext& c) { LoadUserDirTable(c.host, c.state.userDirs); },
              [](SysopContext& c, QWidget* owner, QString& row) {
                  // The sites offered come from the host table as it is when the dialog opens, so
                  // hosts saved earlier in the run are among them.
                  AskUserdir dialog(row, hostDomains(c.state.hosts), owner);
                  c.runModal(dialog);
              },
              nullptr});
}

// The base class is built first and reads its names from kind; only then is kind moved into
// m_kind. Further down, use m_kind, because kind has been emptied by the move.
TableForm::TableForm(SysopContext& ctx, Kind kind)
    : TaskWindow(ctx, kind.objectName, kind.caption, kind.placementKey)
    , m_kind(std::move(kind))
{
    m_list = named<QTreeWidget>(m_kind.listName, this);
    m_list->setColumnCount(static_cast<int>(m_kind.headings.size()));
    m_list->setHeaderLabels(m_kind.headings);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);
    m_list->setMinimumSize(420, 220);

    auto* add = named<QPushButton>(QStringLiteral("addbut"), QStringLiteral("Add"), this);
    m_edit = named<QPushButton>(QStringLiteral("editbut"), QStringLiteral("Edit"), this);
    m_delete = named<QPushButton>(QStringLiteral("delbut"), QStringLiteral("Delete"), this);
    auto* save = named<QPushButton>(QStringLiteral("savbut"), QStringLiteral("Save"), this);
    auto* cancel = named<QPushButton>(QStringLiteral("cancbut"), QStringLiteral("Cancel"), this);
    auto* buttons = new QVBoxLayout;
    for (auto* b : {add, m_edit, m_delete, save, cancel})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    // The rows come from the table kept in the state; opening the window does not ask the server
    // again.
    for (const QString& row : m_kind.rows(m_ctx))
        appendRow(row);
    // The last column stretches to fill the list, so the loop stops before it: with two headings
    // only column 0 is sized, to its contents but at least 130 pixels.
    for (int c = 0; c + 1 < m_list->columnCount(); ++c) {
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, std::max(m_list->columnWidth(c), 130));
    }
    // Nothing is selected yet; list_selectionChanged turns both buttons on and off from here on.
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TableForm::list_selectionChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TableForm::editbut_clicked);
    connect(add, &QPushButton::clicked, this, &TableForm::addbut_clicked);
    connect(m_edit, &QPushButton::clicked, this, &TableForm::editbut_clicked);
    connect(m_delete, &QPushButton::clicked, this, &TableForm::delbut_clicked);
    connect(save, &QPushButton::clicked, this, &TableForm::savbut_clicked);
    connect(cancel, &QPushButton::clicked, this, &TableForm::cancbut_clicked);
}

// Reads the whole row stored with each item rather than putting it together from the cells, so the
// text sent is exactly the text the dialog or the table gave.
QStringList TableForm::rows() const
{
    QStringList rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        rows << m_list->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return rows;
}

void TableForm::appendRow(const QString& row)
{
    // Constructing the item with the list as parent already appends it, so it has an index that
    // setRow can use.
    auto* item = new QTreeWidgetItem(m_list);
    item->setData(0, Qt::UserRole, row);
    setRow(m_list->indexOfTopLevelItem(item), row);
}

void TableForm::setRow(int index, const QString& row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(index);
    // The full row is kept under UserRole of column 0 and the cells are only its display; both
    // must change together, because rows reads the stored text and not the cells.
    item->setData(0, Qt::UserRole, row);
    for (int c = 0; c < m_list->columnCount(); ++c)
        item->setText(c, rowField(row, c));
    // A longer entry (an IPv6 number) widens its column rather than being shown cut.
    for (int c = 0; c + 1 < m_list->columnCount(); ++c) {
        // Fitting to the contents could also narrow a column, so the wider of the two widths wins:
        // 130 before and 90 needed stays 130, while 210 needed becomes 210.
        const int before = m_list->columnWidth(c);
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, std::max(before, m_list->columnWidth(c)));
    }
}

void TableForm::list_selectionChanged()
{
    const bool selected = !m_list->selectedItems().isEmpty();
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
}

void TableForm::addbut_clicked()
{
    QString row = m_kind.emptyRow;
    m_kind.ask(m_ctx, this, row);
    // An unchanged row means the dialog was cancelled. A saved host row is joined with one TAB by
    // askIpRow while EmptyHostRow has two, so the two can be told apart.
    if (row != m_kind.emptyRow)
        appendRow(row);
}

void TableForm::editbut_clicked()
{
    const auto selected = m_list->selectedItems();
    // A double click comes here without passing the Edit button, so the enabled state of the
    // button is not enough.
    if (selected.isEmpty())
        return;
    const int index = m_list->indexOfTopLevelItem(selected.front());
    QString row = selected.front()->data(0, Qt::UserRole).toString();
    m_kind.ask(m_ctx, this, row);
    // After Cancel the row is unchanged and this writes the same text back.
    setRow(index, row);
}

void TableForm::delbut_clicked()
{
    const auto selected = m_list->selectedItems();
    // Deleting the item also takes it out of the tree. The server and the state's table keep the
    // row until Save.
    if (!selected.isEmpty())
        delete selected.front();
}

void TableForm::savbut_clicked()
{
    // One snapshot serves the question, the sending and the comparison, so all three speak of the
    // same rows.
    const QStringList sent = rows();
    if (m_kind.confirmSave && !m_kind.confirmSave(m_ctx, sent))
        return;
    const std::string reply = m_ctx.host.swrtdpkv(m_kind.request, joinRows(sent).toStdString());
    // The table is read back whatever the reply was, so the state holds what the server really
    // has, and the comparison shows which rows it dropped or changed.
    m_kind.reload(m_ctx);
    const QStringList lost = rowsNotKept(sent, m_kind.rows(m_ctx));
    // A reason is a refusal even when the rows read back look like those sent.
    const bool refused = !reply.empty() && !protocol::equalsIgnoreCase(reply, "OK");
    // The window closes only when every row came back and the reply is empty or "OK" in any letter
    // case. A reply such as "Denied" keeps it open even if no row is lost.
    if (lost.isEmpty() && !refused) {
        close();
        return;
    }
    // The rows stay in the window, so a bad one can be mended and saved again.
    QString text = lost.isEmpty() ? QStringLiteral("The server did not store the list.")
                                  : QStringLiteral("The server did not keep these rows:\n");
    // TABs would not show as column borders in a message, so "X<TAB>y" is written as "X  |  y".
    for (const QString& row : lost)
        text += QStringLiteral("\n") + QString(row).replace(QLatin1Char('\t'), QStringLiteral("  |  "));
    if (refused)
        text += QStringLiteral("\n\nThe server said: ") + QString::fromStdString(reply);
    m_ctx.kit.msgbox(text, host::MsgStyle::Exclamation, QString());
}

// Changes not yet saved go with the window; the state's table was never touched by them.
void TableForm::cancbut_clicked() { close(); }

} // namespace sysop

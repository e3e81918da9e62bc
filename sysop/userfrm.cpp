// SPDX-License-Identifier: MIT
#include "userfrm.h"

#include "sysopstate.h"
#include "tables.h"
#include "userlist.h"

#include "host/dialogkit.h"
#include "host/host.h"
#include "ui/namedwidget.h"

#include "protocol/asciicase.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sysop {

using protocol::UserSite;
using ui::named;

namespace {

// Shows and edits one site record at a time. Each way of choosing a user, by typing, finding,
// listing or stepping, puts a User-ID into the shared state and calls ShowUser, which reads the
// record into m_site and fills the boxes through editorView. Save goes the other way: input
// gathers the boxes, applyEditor puts them into m_site, and the whole record is sent. Save, Next
// and Prev. stay hidden until a record has been read, so m_site holds a read record when they are
// used.
QLabel* statusLabel(const QString& name, const QString& text)
{
    auto* l = named<QLabel>(name, text);
    l->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    return l;
}

} // namespace

// Builds the controls first, then lays them out, then hides what needs a record, and connects the
// signals last. Most controls are made without a parent and get one when their layout is placed in
// the frame, the status column or the window.
UserFrm::UserFrm(SysopContext& ctx)
    : TaskWindow(ctx, QStringLiteral("UserFrm"), QStringLiteral("User Editor"), QStringLiteral("usrfrm"))
{
    auto* frame = named<QGroupBox>(QStringLiteral("Frame1"), QStringLiteral("Home Page"), this);
    m_userid = named<QLineEdit>(QStringLiteral("Userid"));
    m_userid->setMaxLength(44);
    auto* list = named<QPushButton>(QStringLiteral("SSCommand2"), QStringLiteral("List"));
    auto* find = named<QPushButton>(QStringLiteral("SSCommand1"), QStringLiteral("Find"));
    m_domain = named<QComboBox>(QStringLiteral("Domain"));
    m_domain->setEditable(true);
    // A domain that is not in the host table can be typed, but it is not added to the choices.
    m_domain->setInsertPolicy(QComboBox::NoInsert);
    m_domain->addItems(hostDomains(m_ctx.state.hosts));
    // Filling the box makes its first entry current; the text is cleared so that no domain appears
    // before a user is shown.
    m_domain->setEditText(QString());
    m_userDir = named<QLineEdit>(QStringLiteral("UserDir"));
    m_userDir->setMaxLength(8);
    m_title = named<QLineEdit>(QStringLiteral("PageTitle"));
    m_description = named<QLineEdit>(QStringLiteral("PageDescription"));
    m_email = named<QLineEdit>(QStringLiteral("EMailAddress"));
    m_inDirectory = named<QCheckBox>(QStringLiteral("InDirectory"), QStringLiteral("Show WEB page in the Directory"));
    m_inUserlist = named<QCheckBox>(QStringLiteral("InUserlist"), QStringLiteral("Show WEB page on the Userlist"));
    m_allowEmail = named<QCheckBox>(QStringLiteral("AllowEmail"), QStringLiteral("Let users send Email from the Userlist"));
    m_allowDirs = named<QCheckBox>(QStringLiteral("AllowDirs"), QStringLiteral("Can create subdirectories"));
    m_isActive = named<QCheckBox>(QStringLiteral("IsActive"), QStringLiteral("Page currently active"));
    m_maxSpace = named<QLineEdit>(QStringLiteral("MaxSpace"));
    m_maxSpace->setMaxLength(MaxSpaceLength);
    m_spaceUsed = named<QLabel>(QStringLiteral("SpaceUsed"), QStringLiteral("bytes"));
    m_outOfSpace = statusLabel(QStringLiteral("OutOfSpace"), QStringLiteral("Out Of Space!"));
    m_dirMissing = statusLabel(QStringLiteral("DirMissing"), QStringLiteral("Directory is Missing!"));
    m_lostAccess = statusLabel(QStringLiteral("LostAccess"), QStringLiteral("User Lost Access!"));
    m_created = named<QLabel>(QStringLiteral("Created"));
    m_updated = named<QLabel>(QStringLiteral("Updated"));
    m_dateDisabled = named<QLabel>(QStringLiteral("DateDisabled"));
    m_expire = named<QLabel>(QStringLiteral("Expire"));
    m_newFrame = named<QGroupBox>(QStringLiteral("NewFrame"));
    auto* newText = new QLabel(QStringLiteral("N E W"), m_newFrame);
    QFont big = newText->font();
    big.setBold(true);
    // Scaled from the label's own font, so the text follows the system's font size: 9 points
    // become 13.5.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    newText->setFont(big);
    (new QHBoxLayout(m_newFrame))->addWidget(newText, 0, Qt::AlignCenter);

    m_delete = named<QPushButton>(QStringLiteral("DelBut"), QStringLiteral("Delete"));
    auto* cancel = named<QPushButton>(QStringLiteral("Cancbut"), QStringLiteral("Cancel"));
    m_save = named<QPushButton>(QStringLiteral("SavBut"), QStringLiteral("Save"));
    m_next = named<QPushButton>(QStringLiteral("nextbut"), QStringLiteral("Next"));
    m_prev = named<QPushButton>(QStringLiteral("prevbut"), QStringLiteral("Prev."));

    auto* grid = new QGridLayout(frame);
    int row = 0;
    // Adds one labelled line and moves row on, which it holds by reference; the lines added by
    // hand must therefore advance the same counter. A control spans three columns unless told
    // otherwise, and the buddy gives a label's shortcut, if it has one, to its control.
    const auto add = [&](const QString& label, QWidget* w, int span = 3) {
        auto* l = new QLabel(label, frame);
        l->setBuddy(w);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row++, 1, 1, span);
    };
    // The User-ID line holds a box and two buttons, so it goes in as a layout of its own and does
    // not use add.
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(m_userid, 1);
    idRow->addWidget(list);
    idRow->addWidget(find);
    auto* idLabel = new QLabel(QStringLiteral("User-ID"), frame);
    idLabel->setBuddy(m_userid);
    grid->addWidget(idLabel, row, 0);
    grid->addLayout(idRow, row++, 1, 1, 3);
    add(QStringLiteral("Located on WEB Site:"), m_domain);
    add(QStringLiteral("Directory of Home Page:"), m_userDir, 1);
    add(QStringLiteral("Title of home page:"), m_title);
    add(QStringLiteral("Description of home page:"), m_description);
    add(QStringLiteral("Email Address:"), m_email);
    for (auto* box : {m_inDirectory, m_inUserlist, m_allowEmail, m_allowDirs, m_isActive})
        grid->addWidget(box, row++, 1, 1, 3);
    auto* spaceLabel = new QLabel(QStringLiteral("Maximum disk space"), frame);
    spaceLabel->setBuddy(m_maxSpace);
    grid->addWidget(spaceLabel, row, 0);
    grid->addWidget(m_maxSpace, row, 1);
    // The label, the box and the used space share one grid line, so row moves on only with the
    // last of them.
    grid->addWidget(m_spaceUsed, row++, 2, 1, 2);
    // Spare width goes to the last column, which keeps the directory and space boxes short while
    // the boxes spanning it grow.
    grid->setColumnStretch(3, 1);

    // The status column keeps its width, so the form does not jump when a label appears.
    auto* statusColumn = new QWidget(this);
    statusColumn->setMinimumWidth(220);
    auto* status = new QVBoxLayout(statusColumn);
    status->setContentsMargins(0, 0, 0, 0);
    // Hidden widgets take no room in this layout, so the labels that are shown move up together.
    for (QWidget* w : std::initializer_list<QWidget*>{m_newFrame, m_outOfSpace, m_dirMissing, m_lostAccess, m_created,
                                                      m_updated, m_dateDisabled, m_expire})
        status->addWidget(w);
    status->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(frame, 1);
    middle->addWidget(statusColumn);
    auto* buttons = new QHBoxLayout;
    for (auto* b : {m_prev, m_next})
        buttons->addWidget(b);
    buttons->addStretch();
    for (auto* b : {m_delete, m_save, cancel})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    setMinimumWidth(640);

    // Before a record is read there is nothing to save, delete or step from, and no status to
    // show.
    for (QWidget* w : std::initializer_list<QWidget*>{m_delete, m_save, m_next, m_prev, m_newFrame, m_outOfSpace,
                                                      m_dirMissing, m_lostAccess, m_created, m_updated, m_dateDisabled,
                                                      m_expire})
        w->hide();

    // A filter is used because the reason for losing the focus is carried by the event itself.
    m_userid->installEventFilter(this);
    connect(find, &QPushButton::clicked, this, &UserFrm::SSCommand1_clicked);
    connect(list, &QPushButton::clicked, this, &UserFrm::SSCommand2_clicked);
    connect(m_next, &QPushButton::clicked, this, &UserFrm::nextbut_clicked);
    connect(m_prev, &QPushButton::clicked, this, &UserFrm::prevbut_clicked);
    connect(m_save, &QPushButton::clicked, this, &UserFrm::SavBut_clicked);
    connect(m_delete, &QPushButton::clicked, this, &UserFrm::DelBut_clicked);
    connect(cancel, &QPushButton::clicked, this, &UserFrm::Cancbut_clicked);
}

bool UserFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the box for another control; a window that only loses the focus to another keeps it.
    if (watched == m_userid && event->type() == QEvent::FocusOut) {
        // Tab or a click on another control looks the user up. Switching to another window or
        // opening the box's context menu does not, so a half-typed User-ID is not sent.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Userid_LostFocus();
    }
    // The event is passed on in either case, so the box still does its own work on losing the
    // focus.
    return TaskWindow::eventFilter(watched, event);
}

// Empties the form and hides what belongs to a record, but leaves m_site and the state's
// currentUserId alone. ShowUser can therefore follow it directly; a caller that needs the text of
// the User-ID box must take it before this call.
void UserFrm::ClearEditor()
{
    for (QLineEdit* box : {m_userid, m_userDir, m_title, m_description, m_email, m_maxSpace})
        box->clear();
    m_domain->setEditText(QString());
    m_spaceUsed->setText(QStringLiteral("bytes"));
    m_isActive->setChecked(false);
    for (QLabel* l : {m_created, m_updated, m_dateDisabled, m_expire})
        l->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{m_outOfSpace, m_dirMissing, m_lostAccess, m_created, m_updated,
                                                      m_dateDisabled, m_expire, m_newFrame, m_delete, m_save, m_next,
                                                      m_prev})
        w->hide();
}

void UserFrm::ShowUser()
{
    const QString id = m_ctx.state.currentUserId;
    // No User-ID, for instance after a cancelled search, means there is nothing to look up: no
    // request and no message, and the form stays as the caller left it.
    if (id.isEmpty())
        return;
    // The record is read straight into m_site, which Save later changes and sends. Only a return
    // value of the full record size counts as found.
    if (m_ctx.host.sreadpk(protocol::request::SysUserRequest(id.toStdString()), m_site) !=
        static_cast<int>(UserSite::size)) {
        // Clearing also hides Save, so the contents of m_site after a failed read cannot be sent.
        // The message uses the local id, not the box just emptied.
        ClearEditor();
        m_ctx.kit.msgbox(QStringLiteral("There is no user with the User-ID %1.").arg(id), host::MsgStyle::Information,
                         QString());
        return;
    }
    showView(editorView(m_site));
}

// Puts a finished view into the controls; what is shown or hidden was decided by editorView, so
// rules about the record belong there.
void UserFrm::showView(const EditorView& v)
{
    m_save->show();
    m_next->show();
    m_prev->show();
    m_userid->setText(v.userId);
    m_userDir->setText(v.dir);
    m_domain->setEditText(v.domain);
    m_title->setText(v.title);
    m_description->setText(v.description);
    m_email->setText(v.email);
    m_maxSpace->setText(v.maxSpace);
    m_spaceUsed->setText(v.spaceUsed);
    m_inDirectory->setChecked(v.inDirectory);
    m_inUserlist->setChecked(v.inUserlist);
    m_allowEmail->setChecked(v.allowEmail);
    m_allowDirs->setChecked(v.allowDirs);
    m_newFrame->setVisible(v.newShown);
    m_delete->setVisible(v.deleteShown);
    m_isActive->setChecked(v.active);
    if (v.newShown)
        return;
    m_outOfSpace->setVisible(v.outOfSpace);
    m_dirMissing->setVisible(v.dirMissing);
    m_lostAccess->setVisible(v.lostAccess);
    // Pairs each label with a pointer to its text in v, which outlives the loop, so no text is
    // copied.
    const std::pair<QLabel*, const QString*> dates[] = {
        {m_created, &v.created}, {m_updated, &v.updated}, {m_dateDisabled, &v.disabled}, {m_expire, &v.expire}};
    for (const auto& [label, text] : dates) {
        label->setText(*text);
        // A label without a date is hidden, not just blank, so it leaves no gap in the column.
        label->setVisible(!text->isEmpty());
    }
}

// Takes the boxes as they stand, without trimming or changing case; applyEditor does the
// conversions. The User-ID is not part of it, so Save keeps the one in the record read.
EditorInput UserFrm::input() const
{
    EditorInput in;
    in.dir = m_userDir->text();
    in.domain = m_domain->currentText();
    in.title = m_title->text();
    in.description = m_description->text();
    in.email = m_email->text();
    in.maxSpace = m_maxSpace->text();
    in.inDirectory = m_inDirectory->isChecked();
    in.inUserlist = m_inUserlist->isChecked();
    in.allowEmail = m_allowEmail->isChecked();
    in.allowDirs = m_allowDirs->isChecked();
    in.active = m_isActive->isChecked();
    return in;
}

void UserFrm::Userid_LostFocus()
{
    // Trailing blanks are cut before the ID goes into the state, where Next and Prev. also start
    // from it.
    m_ctx.state.currentUserId = trimRight(m_userid->text());
    ShowUser();
}

void UserFrm::SSCommand1_clicked()
{
    // The form is emptied before the host's user search runs, so after a cancelled search that
    // gives an empty ID it stays empty.
    ClearEditor();
    const QString id = m_ctx.kit.gcsfuser(QString());
    m_userid->setText(id);
    m_ctx.state.currentUserId = trimRight(id);
    ShowUser();
}

void UserFrm::SSCommand2_clicked()
{
    ClearEditor();
    UserList& list = m_ctx.userList();
    list.centreOnce(this);
    m_ctx.runModal(list);
    // The ID is taken from the state after the list has closed. If it was not changed meanwhile,
    // the same user is read and shown again.
    ShowUser();
}

// Shared by Next and Prev., which differ only in the request. It is built from the current ID by
// the caller, before this method replaces that ID.
void UserFrm::step(std::string request)
{
    ClearEditor();
    const std::string reply = protocol::CleanReply(m_ctx.host.sreadpkv(request));
    // The first TAB field of the reply is the neighbour's User-ID: "USER2<TAB>x" gives USER2. An
    // empty reply gives an empty ID, and ShowUser then leaves the form cleared.
    m_ctx.state.currentUserId = QString::fromStdString(protocol::tabField(reply, 0));
    ShowUser();
}

// Steps from the ID in the state, not from the text in the box.
void UserFrm::nextbut_clicked() { step(protocol::request::NextUserRequest(m_ctx.state.currentUserId.toStdString())); }
void UserFrm::prevbut_clicked() { step(protocol::request::PrevUserRequest(m_ctx.state.currentUserId.toStdString())); }

void UserFrm::SavBut_clicked()
{
    // The boxes are put into the record that was read, so the parts the editor does not show go
    // back to the server unchanged.
    applyEditor(m_site, input());
    const std::string reply = m_ctx.host.swrtdpkv(protocol::request::SysUserSave, m_site);
    // Only "OK", in any letter case, is success; an empty reply is an error too, just without a
    // reason to add. The boxes keep their contents, so the entry can be corrected and saved again.
    if (!protocol::equalsIgnoreCase(reply, "OK")) {
        QString text = QStringLiteral("Error Creating/Updating record");
        if (!reply.empty())
            text += QStringLiteral("\n\n") + QString::fromStdString(reply);
        m_ctx.kit.msgbox(text, host::MsgStyle::Exclamation, QString());
        return;
    }
    // Must come before ClearEditor, which empties the box it reads.
    m_ctx.state.currentUserId = trimRight(m_userid->text());
    ClearEditor();
    // The record is read again, so the form shows what the server stored and not what was typed.
    ShowUser();
}

void UserFrm::DelBut_clicked()
{
    // Taken once, so the question and the request name the same user.
    const QString user = trimRight(m_userid->text());
    const QString question =
        QStringLiteral("Delete the site of %1? Its files and statistics go with it.\n\nAre you Sure?").arg(user);
    if (m_ctx.kit.msgbox(question, host::MsgStyle::YesNo + host::MsgStyle::Exclamation, QString()) != host::MsgResult::Yes)
        return;
    // Here an empty reply means failure and any text counts as done, unlike Save, which wants
    // "OK". On failure the form keeps showing the user.
    if (m_ctx.host.swrtdpkv(protocol::request::UserDelete, user.toStdString()).empty()) {
        m_ctx.kit.msgbox(QStringLiteral("Error Deleting User"), host::MsgStyle::Exclamation, QString());
        return;
    }
    // The record is gone, so the form is left empty and nothing is read again.
    ClearEditor();
}

// Sends nothing; boxes not saved are lost, and the closed signal of the base class brings the main
// window back.
void UserFrm::Cancbut_clicked() { close(); }

} // namespace sysop

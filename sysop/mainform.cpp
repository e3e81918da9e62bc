// SPDX-License-Identifier: MIT
#include "mainform.h"

#include "aboutfrm.h"
#include "config1frm.h"
#include "config2frm.h"
#include "tableform.h"
#include "userfrm.h"
#include "userlist.h"

#include "host/callbackcontrol.h"
#include "host/dialogkit.h"
#include "host/host.h"
#include "ui/namedwidget.h"
#include "ui/programversion.h"

#include "protocol/requests.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace sysop {

using ui::named;

namespace {

// Runs the program from start-up to end. load registers with the host, checks that it is online,
// reads the configuration and both tables, and only then shows the window. A button click hides
// this window and opens one task window, whose closed signal brings it back. Once registration has
// succeeded, the ways out meet in shutDown, which m_unloaded lets run a single time. The captions
// stand in the order of the Button enum, because one index picks both caption and action.
constexpr std::array<const char*, 7> captions = {
    "About Larkloom",      "Configuration Screen 1", "Configuration Screen 2",    "User Directories",
    "Edit User",           "Configuration Multi Homing", "Exit",
};

} // namespace

MainForm::MainForm(host::Host& host, host::DialogKit& kit, MainFormOptions options, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_kit(kit)
    , m_options(std::move(options))
    , m_session(host, kit, QString::fromLatin1(AppName))
    , m_ctx{host, kit, m_session, m_state, {}, {}}
{
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(QStringLiteral("LLM Sysop Client"));
    m_ctx.runModal = [this](QDialog& d) { return m_options.runModal ? m_options.runModal(d) : d.exec(); };
    m_ctx.userList = [this]() -> UserList& { return userList(); };
    m_callBack1 = new host::CallbackControl(QStringLiteral("CallBack1"), this);

    auto* layout = new QVBoxLayout(this);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = named<QPushButton>(QStringLiteral("SSCommand1(%1)").arg(i), QString::fromLatin1(captions[i]), this);
        m_buttons[i]->setMinimumWidth(260);
        layout->addWidget(m_buttons[i]);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { SSCommand1_clicked(static_cast<int>(i)); });
    }
    layout->addStretch();
    connect(m_callBack1, &host::CallbackControl::notified, this, &MainForm::CallBack1_notified);
}

MainForm::~MainForm()
{
    // TaskWindow takes no parent, so an open one is deleted here, while the session and state it
    // reaches through m_ctx still exist.
    delete m_task.data();
    shutDown();
}

bool MainForm::load()
{
    m_session.setHourglass(true);
    if (!m_session.registerApp(m_callBack1)) {
        // Nothing is registered or placed yet, so the flag is set by hand: a later shutDown then
        // does nothing, and programEnded is emitted here instead.
        m_unloaded = true;
        m_session.setHourglass(false);
        emit programEnded();
        return false;
    }
    m_kit.setOwner(this);
    m_kit.setDefaultTitle(QStringLiteral("LLM Sysop Client"));
    if (!m_session.requireOnline(ui::OnlineCheck::ConnectDefault)) {
        unloadForm();
        return false;
    }
    m_session.setHourglass(true);
    adjustSize();
    m_session.placeWindow(*this, QString::fromLatin1(PlacementKey));
    m_placed = true;

    // StartAllowed is looked at only when the whole record arrived; a return value other than the
    // record's size ends the program just as a zero StartAllowed does.
    if (m_host.sreadpk(protocol::request::WebConfig, m_state.config) != static_cast<int>(protocol::WebConfig::size) ||
        m_state.config.get(protocol::WebConfig::StartAllowed) == 0) {
        unloadForm();
        return false;
    }
    m_buttons[MultiHoming]->setVisible(m_state.config.get(protocol::WebConfig::MultiHoming) != 0);
    // Both tables must be loaded before a task window opens: the editor and the directory dialog
    // take their domain choices from them.
    LoadHostTable(m_host, m_state.hosts);
    LoadUserDirTable(m_host, m_state.userDirs);

    const QString program = m_options.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.programFile;
    setWindowTitle(QStringLiteral("LLM Sysop Client V.") + ui::ClientVersion(program));
    m_session.setHourglass(false);
    show();
    return true;
}

void MainForm::SSCommand1_clicked(int index)
{
    hide();
    if (index == Exit) {
        unloadForm();
        return;
    }
    TaskWindow* w = nullptr;
    switch (index) {
    case About:
        w = new AboutFrm(m_ctx, this);
        break;
    case Config1:
        w = new Config1Frm(m_ctx);
        break;
    case Config2:
        w = new Config2Frm(m_ctx);
        break;
    case UserDirs:
        w = TableForm::directories(m_ctx);
        break;
    case EditUser:
        w = new UserFrm(m_ctx);
        break;
    default:
        w = TableForm::hosts(m_ctx);
        break;
    }
    m_task = w;
    // Connected before open, so a window that closes at once still brings the main window back,
    // unless the program has ended meanwhile.
    connect(w, &TaskWindow::closed, this, [this] {
        m_task = nullptr;
        if (!m_unloaded)
            show();
    });
    w->open();
}

void MainForm::CallBack1_notified(const QString& text)
{
    m_host.namdpk();
    m_host.freeup();
    if (ui::ProgramSession::endsSession(text)) {
        // The reason is told before unloadForm, which unregisters the session.
        ui::ProgramSession::sayWhyTheSessionEnded(m_host, m_kit);
        unloadForm();
    }
}

UserList& MainForm::userList()
{
    if (!m_userList)
        m_userList = std::make_unique<UserList>(m_ctx);
    return *m_userList;
}

void MainForm::unloadForm()
{
    if (m_unloaded)
        return;
    if (m_task) {
        // Disconnected first; otherwise closing the task window would show the main window again
        // in the middle of the shutdown.
        disconnect(m_task, nullptr, this, nullptr);
        m_task->close();
        m_task = nullptr;
    }
    close();
    // close normally reaches shutDown through closeEvent; this repeat then finds m_unloaded set
    // and returns.
    shutDown();
}

void MainForm::closeEvent(QCloseEvent* event)
{
    shutDown();
    event->accept();
}

void MainForm::shutDown()
{
    if (m_unloaded)
        return;
    // Set before the steps below, so that a call coming back in through a closing window or a
    // programEnded handler stops at the check above.
    m_unloaded = true;
    if (m_userList) {
        m_userList->close();
        m_userList.reset();
    }
    // A window never placed in this run would overwrite the saved placement with a default one.
    if (m_placed)
        m_session.savePlacement(*this, QString::fromLatin1(PlacementKey));
    m_session.setHourglass(false);
    m_session.unregister();
    emit programEnded();
}

} // namespace sysop

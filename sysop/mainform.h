// SPDX-License-Identifier: MIT
#pragma once

#include "sysopstate.h"
#include "taskwindow.h"

#include "ui/programsession.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QDialog;
class QPushButton;

namespace host {
class CallbackControl;
}

namespace sysop {

class UserList;

/// What tests replace.
struct MainFormOptions {
    /// The program file whose name carries the version; "" is the running program.
    QString programFile;
    /// Runs one of the program's modal dialogs; "" runs QDialog::exec.
    std::function<int(QDialog&)> runModal;
};

/// The sysop manager's main window `mainform`: start-up, the button column `SSCommand1` that opens
/// one task window at a time (hiding itself meanwhile), the host's notifications and the close.
class MainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* AppName = "LOOMMGMT";
    static constexpr const char* PlacementKey = "SysMain";

    /// The buttons of SSCommand1, top to bottom.
    enum Button { About = 0, Config1 = 1, Config2 = 2, UserDirs = 3, EditUser = 4, MultiHoming = 5, Exit = 6 };

    MainForm(host::Host& host, host::DialogKit& kit, MainFormOptions options = {}, QWidget* parent = nullptr);
    ~MainForm() override;

    /// The window load: the start-up sequence. False when the program ended during it.
    bool load();
    bool unloaded() const { return m_unloaded; }
    /// Closes the main window: the close sequence, then the program ends.
    void unloadForm();

    SysopState& state() { return m_state; }
    /// The task window open now, if any.
    TaskWindow* taskWindow() const { return m_task; }
    /// The user list while it is loaded.
    UserList* loadedUserList() const { return m_userList.get(); }

signals:
    /// The program has ended: its windows are closed and it has unregistered.
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SSCommand1_clicked(int index);
    void CallBack1_notified(const QString& text);
    void shutDown();
    UserList& userList();

    host::Host& m_host;
    host::DialogKit& m_kit;
    MainFormOptions m_options;
    ui::ProgramSession m_session;
    SysopState m_state;
    SysopContext m_ctx;
    host::CallbackControl* m_callBack1 = nullptr;
    std::array<QPushButton*, 7> m_buttons{};
    QPointer<TaskWindow> m_task;
    std::unique_ptr<UserList> m_userList;
    bool m_placed = false;
    bool m_unloaded = false;
};

} // namespace sysop

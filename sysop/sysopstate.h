// SPDX-License-Identifier: MIT
#pragma once

#include "tables.h"

#include "protocol/webconfig.h"

#include <QString>

#include <functional>

class QDialog;

namespace host {
class DialogKit;
class Host;
} // namespace host

namespace ui {
class ProgramSession;
}

namespace sysop {

class UserList;

/// What the manager keeps for its whole run: the configuration read at start, the two tables and
/// the User-ID last asked for in the User Editor.
struct SysopState {
    protocol::WebConfig config;
    HostTable hosts;
    UserDirTable userDirs;
    QString currentUserId;
};

/// What every window of the manager works with. The main window owns it.
struct SysopContext {
    host::Host& host;
    host::DialogKit& kit;
    ui::ProgramSession& session;
    SysopState& state;
    /// Runs one of the program's modal dialogs; returns its result.
    std::function<int(QDialog&)> runModal;
    /// The user list window, loaded on first use and kept (hidden) until the main window closes.
    std::function<UserList&()> userList;
};

} // namespace sysop

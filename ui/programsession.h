// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace host {
class CallbackControl;
class DialogKit;
class Host;
} // namespace host

class QWidget;

namespace ui {

/// How a program makes sure that the host is online before it reads anything.
enum class OnlineCheck {
    ConnectedOnly,  ///< only asks whether the host is connected
    ConnectDefault, ///< asks the host to connect to "default" first when it is not
};

/// The steps that every program takes with the host at start and at close: registration under the
/// program's name, the online check, the window's placement, the hourglass and the unregistering.
class ProgramSession {
public:
    ProgramSession(host::Host& host, host::DialogKit& kit, QString appName);
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    /// Registers with callback as the notification window. False when the host refuses or has no
    /// home directory; the program then ends, with the host's startError() as a warning when it
    /// gives one, else without a message.
    bool registerApp(host::CallbackControl* callback);
    bool registered() const { return m_registered; }
    /// Unregisters, once, when registered.
    void unregister();

    /// True when the host is online. Otherwise warns "You can't use this option Offline." and
    /// returns false.
    bool requireOnline(OnlineCheck check);

    /// Centres the window on its screen, then restores the placement saved under key.
    void placeWindow(QWidget& window, const QString& key);
    /// Saves the window's placement under key.
    void savePlacement(QWidget& window, const QString& key);

    /// Shows or clears the application-wide hourglass; repeated calls with the same state do nothing.
    void setHourglass(bool on);

    /// True for the notification texts after which the program must close: "Session shutdown",
    /// "Switching to ASCII/ANSI" and "Connection down".
    static bool endsSession(const QString& eventText);
    /// True for what the host says of its session while the program goes on (connected again, a
    /// copy that a drop interrupted).
    static bool isSessionNotice(const QString& eventText);
    /// Before a program ends with its session: why the host could not make the session again,
    /// when it says.
    static void sayWhyTheSessionEnded(host::Host& host, host::DialogKit& kit);

private:
    host::Host& m_host;
    host::DialogKit& m_kit;
    QString m_appName;
    bool m_registered = false;
    bool m_hourglass = false;
};

} // namespace ui

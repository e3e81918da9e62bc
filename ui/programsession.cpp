// SPDX-License-Identifier: MIT
#include "programsession.h"

#include "host/dialogkit.h"
#include "host/host.h"
#include "protocol/events.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace ui {

// Ties one program to its host: it registers the program, checks that the host is online, places
// windows and shows the wait cursor. A registration made by registerApp() is given back by
// unregister(), and two flags keep registration and cursor changes paired. The destructor takes
// back the cursor only.
ProgramSession::ProgramSession(host::Host& host, host::DialogKit& kit, QString appName)
    : m_host(host)
    , m_kit(kit)
    , m_appName(std::move(appName))
{
}

ProgramSession::~ProgramSession() { setHourglass(false); }

bool ProgramSession::registerApp(host::CallbackControl* callback)
{
    if (m_host.regapp(m_appName.toStdString(), callback) == 0) {
        // A host that says why it cannot serve (an unknown User-ID, a data directory it cannot
        // open) is heard; a plain refusal stays silent.
        if (const std::string why = m_host.startError(); !why.empty()) {
            setHourglass(false);
            m_kit.msgbox(QString::fromStdString(why), host::MsgStyle::Exclamation, QString());
        }
        return false;
    }
    m_registered = true;
    if (m_host.homedir().empty()) {
        unregister();
        return false;
    }
    return true;
}

void ProgramSession::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    m_host.unrapp();
}

bool ProgramSession::requireOnline(OnlineCheck check)
{
    if (m_host.connected())
        return true;
    // A successful connect() is not enough; the host must also report that it is connected.
    if (check == OnlineCheck::ConnectDefault && m_host.connect("default") && m_host.connected())
        return true;
    // The wait cursor goes first, so that it does not stay over the message box.
    setHourglass(false);
    m_kit.msgbox(QStringLiteral("You can't use this option Offline."), host::MsgStyle::Exclamation, QString());
    return false;
}

void ProgramSession::placeWindow(QWidget& window, const QString& key)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen)
        window.move(screen->availableGeometry().center() - window.rect().center());
    // Comes after the centring, so that a restored placement replaces it.
    m_kit.restorePlacement(&window, key);
}

void ProgramSession::savePlacement(QWidget& window, const QString& key) { m_kit.savePlacement(&window, key); }

void ProgramSession::setHourglass(bool on)
{
    // Tests run the windows under a plain QCoreApplication at times, which has no cursor.
    if (on == m_hourglass || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Qt stacks override cursors, so repeated calls with the same value must not push or pop
    // again.
    m_hourglass = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool ProgramSession::endsSession(const QString& eventText)
{
    namespace event = protocol::event;
    for (const char* text : {event::SessionShutdown, event::SwitchingToAscii, event::ConnectionDown}) {
        if (eventText == QLatin1String(text))
            return true;
    }
    return false;
}

bool ProgramSession::isSessionNotice(const QString& eventText)
{
    return eventText.startsWith(QLatin1String(protocol::event::ConnectedAgainPrefix))
        || eventText.startsWith(QLatin1String(protocol::event::InterruptedPrefix));
}

void ProgramSession::sayWhyTheSessionEnded(host::Host& host, host::DialogKit& kit)
{
    if (const std::string why = host.startError(); !why.empty())
        kit.msgbox(QString::fromStdString(why), host::MsgStyle::Exclamation, QString());
}

} // namespace ui

// SPDX-License-Identifier: MIT
#include "taskwindow.h"

#include "sysopstate.h"

#include "ui/programsession.h"

#include <QCloseEvent>

namespace sysop {

// Gives a top-level window one placement on opening and one farewell on closing. An empty
// placement key changes both ends: open() centres the window over the given widget, if there is
// one, instead of asking the session, and closeEvent() saves nothing. The window deletes itself
// once closed, so it must be created on the heap.
TaskWindow::TaskWindow(SysopContext& ctx, const QString& objectName, const QString& caption,
                       const QString& placementKey, QWidget* centreOver)
    : QWidget(nullptr, Qt::Window)
    , m_ctx(ctx)
    , m_placementKey(placementKey)
    , m_centreOver(centreOver)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
}

void TaskWindow::open()
{
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    if (m_placementKey.isEmpty()) {
        if (m_centreOver != nullptr)
            move(m_centreOver->geometry().center() - rect().center());
    } else {
        m_ctx.session.placeWindow(*this, m_placementKey);
    }
    show();
}

void TaskWindow::closeEvent(QCloseEvent* event)
{
    // A repeated close event is accepted without saving or signalling again, so listeners hear
    // closed() once.
    if (!m_closed) {
        m_closed = true;
        if (!m_placementKey.isEmpty())
            m_ctx.session.savePlacement(*this, m_placementKey);
        emit closed();
    }
    event->accept();
}

} // namespace sysop

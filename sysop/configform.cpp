// SPDX-License-Identifier: MIT
#include "configform.h"

#include "sysopstate.h"

#include "host/dialogkit.h"
#include "host/host.h"
#include "ui/namedwidget.h"

#include "protocol/asciicase.h"
#include "protocol/requests.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace sysop {

// Lays out a configuration window and saves what it edits. The constructor installs a scrolling
// grid above a button row; addRow() and addWide() each take the next grid row, and finish()
// measures the result, so it comes after all rows and buttons. saveConfiguration() is separate
// from the layout: it compares the server's record with the one in memory, applies the screen's
// values and writes the whole record.
ConfigForm::ConfigForm(QWidget& window)
    : m_window(window)
{
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_grid = new QGridLayout(m_body);
    m_grid->setColumnStretch(1, 1);
    scroll->setWidget(m_body);
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch();
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(scroll, 1);
    layout->addLayout(m_buttons);
}

void ConfigForm::addRow(const QString& label, QWidget* control, const QString& unit)
{
    auto* l = new QLabel(label, m_body);
    l->setBuddy(control);
    m_grid->addWidget(l, m_row, 0);
    m_grid->addWidget(control, m_row, 1);
    if (!unit.isEmpty())
        m_grid->addWidget(new QLabel(unit, m_body), m_row, 2);
    ++m_row;
}

// The minimum width includes a scroll bar even when none shows, so its appearance does not cover
// the controls.
void ConfigForm::finish()
{
    const int scrollBar = m_window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QMargins margins = m_window.layout()->contentsMargins();
    const int width = m_body->minimumSizeHint().width() + scrollBar + margins.left() + margins.right() + 4;
    m_window.setMinimumSize(width, 300);
    int height = m_body->sizeHint().height() + m_buttons->sizeHint().height() + margins.top() + margins.bottom() + 16;
    // The rows may take four fifths of the usable screen height: with 1000 pixels available, a
    // form needing 1200 opens at 800 and scrolls.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() * 4 / 5);
    m_window.resize(std::max(width, m_body->sizeHint().width() + scrollBar + margins.left() + margins.right() + 4), height);
}

void ConfigForm::addWide(QWidget* control)
{
    control->setParent(m_body);
    m_grid->addWidget(control, m_row++, 0, 1, 3);
}

QLineEdit* ConfigForm::textBox(int index, int limit)
{
    auto* box = ui::named<QLineEdit>(QStringLiteral("Text1(%1)").arg(index), m_body);
    // A limit of 0 must skip the call, because setMaxLength(0) would allow no text at all.
    if (limit > 0)
        box->setMaxLength(limit);
    return box;
}

bool saveConfiguration(SysopContext& ctx, const std::function<void(protocol::WebConfig&)>& applyScreen)
{
    using protocol::WebConfig;
    WebConfig stored;
    // Only a reply of exactly the record's size counts as read. Otherwise there is no comparison
    // or question, and the edit starts from the record in memory.
    const bool readAgain = ctx.host.sreadpk(protocol::request::WebConfig, stored) == static_cast<int>(WebConfig::size);
    WebConfig edited = ctx.state.config;
    if (readAgain && !(stored == ctx.state.config)) {
        const int answer = ctx.kit.msgbox(
            QStringLiteral("The configuration was changed elsewhere since this screen opened. Save over it?"),
            host::MsgStyle::YesNo + host::MsgStyle::Question, QString());
        if (answer != host::MsgResult::Yes) {
            // Nothing written; the screen keeps what was typed, and opens next with what is stored.
            ctx.state.config = stored;
            return false;
        }
        edited = stored;
    }
    applyScreen(edited);
    const std::string reply = ctx.host.swrtdpkv(protocol::request::WebConfig, edited);
    // Any reply other than "OK", in either case, is a refusal, and its text is shown as the
    // reason; an empty one adds nothing.
    if (protocol::equalsIgnoreCase(reply, "OK")) {
        ctx.state.config = edited;
        return true;
    }
    QString text = QStringLiteral("The server did not store the configuration.");
    if (!reply.empty())
        text += QStringLiteral("\n\n") + QString::fromStdString(reply);
    ctx.kit.msgbox(text, host::MsgStyle::Exclamation, QString());
    // A refused write changes nothing on the server.
    if (readAgain)
        ctx.state.config = stored;
    return false;
}

} // namespace sysop

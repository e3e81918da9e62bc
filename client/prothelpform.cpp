// SPDX-License-Identifier: MIT
#include "prothelpform.h"

#include "ui/namedwidget.h"

#include <QLabel>
#include <QPushButton>

namespace client {

using ui::named;

ProtHelpForm::ProtHelpForm(const QString& text, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("ProtHelpForm"));
    setWindowTitle(QStringLiteral("Help"));
    setModal(true);
    m_label1 = named<QLabel>(QStringLiteral("Label1"), text, this);
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setContentsMargins(12, 12, 12, 0);
    m_exitbut = named<QPushButton>(QStringLiteral("exitbut"), QStringLiteral("Exit"), this);
    m_exitbut->setDefault(true);
    connect(m_exitbut, &QPushButton::clicked, this, &ProtHelpForm::exitbut_clicked);
    // geometry() and setGeometry both leave out the window frame, so the dialog covers the owner's
    // window. Without an owner the default size stays.
    if (owner) {
        const QWidget* main = owner->window();
        setGeometry(main->geometry());
    }
}

// Places both children by hand, as there is no layout. In a window of 400 by 300 with a button of
// 96 by 24, the label is 300 - 48 = 252 high and the button stands at x 152, y 264, with 12 pixels
// left below it.
void ProtHelpForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Widens a narrow button to 96 pixels; the height stays as hinted.
    const QSize button = m_exitbut->sizeHint().expandedTo(QSize(96, 0));
    // The label leaves a strip twice the button's height; the button stands half its height below it.
    const int labelHeight = std::max(0, height() - 2 * button.height());
    m_label1->setGeometry(0, 0, width(), labelHeight);
    m_exitbut->setGeometry((width() - button.width()) / 2, labelHeight + button.height() / 2, button.width(),
                           button.height());
}

void ProtHelpForm::exitbut_clicked() { accept(); }

} // namespace client

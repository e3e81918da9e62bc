// SPDX-License-Identifier: MIT
#include "elidedbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace client {

// Draws a shortened caption while text() and the tooltip keep the whole one.
ElidedButton::ElidedButton(const QString& name, QWidget* parent)
    : QPushButton(parent)
{
    setObjectName(name);
}

void ElidedButton::setCaption(const QString& caption)
{
    setText(caption);
    setToolTip(caption);
}

QString ElidedButton::shownText() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The two factors cancel out, leaving the contents width less one margin: 100 with a margin of
    // 6 gives 94.
    const int room = inner.width() - 2 * style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) / 2;
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, room));
}

void ElidedButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the style option is changed; calling setText here would lose the full caption.
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace client

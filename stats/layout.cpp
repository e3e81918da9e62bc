// SPDX-License-Identifier: MIT
#include "layout.h"

#include <algorithm>

namespace stats {

// Works out the main window's geometry from its inner size. buttonOrder() decides which buttons
// appear and in what order, and computeLayout() spreads them evenly beside the chart, the last one
// level with its bottom.
QStringList buttonOrder(bool privileged)
{
    QStringList names{QStringLiteral("Aboutbut"), QStringLiteral("SelMonth"),  QStringLiteral("GraphType"),
                      QStringLiteral("HitsBut"),  QStringLiteral("TrafficBut"), QStringLiteral("Credsbut"),
                      QStringLiteral("PrintBut")};
    if (privileged)
        names << QStringLiteral("UpdServer") << QStringLiteral("SitesBut");
    names << QStringLiteral("SaveBut") << QStringLiteral("ChartExitBut");
    return names;
}

MainLayout computeLayout(QSize inner, bool privileged, const LayoutMeasures& m)
{
    // Raises width and height separately, so a wide but low window keeps its width.
    inner = inner.expandedTo(minimumWindowTwips);
    MainLayout l;
    // Three margins: left, between the frames, and right. At 6000 wide this leaves 6000 - 360 -
    // 1500 = 4140.
    const int frameWidth = inner.width() - 3 * m.frameLeft - m.butFrameWidth;
    const int frameHeight = inner.height() - 2 * m.frameTop;
    l.frame = QRect(m.frameLeft, m.frameTop, frameWidth, frameHeight);
    l.chart = QRect(120, 240, frameWidth - 240, frameHeight - 360);
    l.butFrame = QRect(frameWidth + 2 * m.frameLeft, m.frameTop, m.butFrameWidth, frameHeight);

    const QStringList names = buttonOrder(privileged);
    const int aboutTop = l.chart.top();
    const int exitTop = l.chart.top() + l.chart.height() - m.buttonHeight;
    const int gaps = static_cast<int>(names.size()) - 1;
    const int width = m.butFrameWidth - 2 * m.buttonLeft;
    for (int i = 0; i < names.size(); ++i) {
        // Multiplying before dividing keeps rounding from adding up. With tops from 240 to 4220
        // and 8 gaps, button 1 lands at 240 + 3980 / 8 = 737.
        const int top = i == gaps ? exitTop : aboutTop + (exitTop - aboutTop) * i / gaps;
        l.buttons.push_back({names[i], QRect(m.buttonLeft, top, width, m.buttonHeight)});
    }
    return l;
}

} // namespace stats

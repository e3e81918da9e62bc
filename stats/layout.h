// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace stats {

/// The design-time measures of the main window, in twips.
struct LayoutMeasures {
    int frameLeft = 120;      ///< m: the chart frame's left offset
    int frameTop = 120;       ///< t: the chart frame's top offset
    int butFrameWidth = 1500; ///< the button frame's width
    int buttonLeft = 120;     ///< a button's left inside the button frame
    int buttonHeight = 420;
};

/// Where everything of the main window goes, in twips: the frame and the button frame in the
/// window, the charts in the frame, the buttons in the button frame.
struct MainLayout {
    QRect frame;
    QRect chart;
    QRect butFrame;
    struct Button {
        QString name;
        QRect rect;
    };
    std::vector<Button> buttons; ///< the visible buttons, top to bottom
};

/// The smallest window: 6000 wide and 5000 high.
inline constexpr QSize minimumWindowTwips{6000, 5000};

/// The visible buttons' names, top to bottom: eleven for a privileged user, nine otherwise.
QStringList buttonOrder(bool privileged);

/// The layout of a window whose inner size is given in twips (raised to the smallest window).
MainLayout computeLayout(QSize inner, bool privileged, const LayoutMeasures& measures = {});

} // namespace stats

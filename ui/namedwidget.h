// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <utility>

namespace ui {

/// Makes a widget and gives it the name the window knows it by (its objectName).
template <class Widget, class... Args>
Widget* named(const QString& objectName, Args&&... args)
{
    auto* w = new Widget(std::forward<Args>(args)...);
    w->setObjectName(objectName);
    return w;
}

} // namespace ui

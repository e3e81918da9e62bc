// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/webconfig.h"

#include <QString>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace sysop {

struct SysopContext;

/// The body of a configuration screen: rows of label, box and unit in a scrolling area above the
/// buttons, so that every row can be reached at the window's smallest size.
class ConfigForm {
public:
    explicit ConfigForm(QWidget& window);

    /// A row: the label (its text exactly as given), the control, and an optional unit after it.
    void addRow(const QString& label, QWidget* control, const QString& unit = {});
    /// A control across the whole row (a check box, a group of options).
    void addWide(QWidget* control);
    /// A text box named `Text1(index)` with an input limit (0 = none).
    QLineEdit* textBox(int index, int limit);
    QHBoxLayout& buttons() { return *m_buttons; }
    /// Sizes the window once every row is in: never narrower than the rows need (so only the
    /// height scrolls), as tall as the rows where the screen allows.
    void finish();

private:
    QWidget& m_window;
    QWidget* m_body = nullptr;
    QGridLayout* m_grid = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    int m_row = 0;
};

/// Saves a screen: reads the record again and, when it changed since the screen opened, asks
/// before writing over it (the screen's values then go onto the record read, so the other
/// screen's fields keep that change). On success the record sent becomes the one in memory and
/// true is returned; a refusal says "The server did not store the configuration." with the
/// server's reason, and memory holds what the server has.
bool saveConfiguration(SysopContext& ctx, const std::function<void(protocol::WebConfig&)>& applyScreen);

} // namespace sysop

// SPDX-License-Identifier: MIT
#pragma once

#include "configscreens.h"
#include "taskwindow.h"

#include <array>

class QCheckBox;
class QLineEdit;

namespace sysop {

/// "Configuration Screen 1" (`Config1Frm`): the keys, the HTML list files and four option bits.
class Config1Frm : public TaskWindow {
    Q_OBJECT
public:
    explicit Config1Frm(SysopContext& ctx);

    /// What the boxes hold now.
    Screen1Values values() const;

private:
    void fill(const Screen1Values& v);
    void CNF1Save_clicked();
    void SSCommand1_clicked();

    std::array<QLineEdit*, 10> m_text{};
    std::array<QCheckBox*, 4> m_check{};
    std::array<QCheckBox*, 2> m_logan{};
};

} // namespace sysop

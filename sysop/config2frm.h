// SPDX-License-Identifier: MIT
#pragma once

#include "configscreens.h"
#include "taskwindow.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace sysop {

/// "Configuration Screen 2" (`config2frm`): the default site, space, charges, counting and audit.
class Config2Frm : public TaskWindow {
    Q_OBJECT
public:
    explicit Config2Frm(SysopContext& ctx);

    Screen2Values values() const;

private:
    void fill(const Screen2Values& v);
    void SSCommand1_clicked();
    void SSCommand2_clicked();

    QComboBox* m_domain = nullptr;
    std::array<QLineEdit*, 16> m_text{};
    std::array<QCheckBox*, 6> m_check{};
    QButtonGroup* m_audit = nullptr;
};

} // namespace sysop

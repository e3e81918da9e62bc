// SPDX-License-Identifier: MIT
#pragma once

#include "taskwindow.h"

namespace sysop {

/// The About window `Aboutfrm`: a picture, "Worldgroup Client" with the credit lines, and OK.
class AboutFrm : public TaskWindow {
    Q_OBJECT
public:
    AboutFrm(SysopContext& ctx, QWidget* centreOver);

private:
    void OKBUT_clicked();
};

} // namespace sysop

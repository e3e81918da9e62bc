// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/statrecord.h"

#include <QDialog>

#include <vector>

class QCheckBox;

namespace stats {

/// The month window `Calendar` ("Select Months"): a check box `SSCheck1(0)` (January) to
/// `SSCheck1(11)` (December), set from the month flags; however it closes, the flags take the
/// boxes' states.
class Calendar : public QDialog {
    Q_OBJECT
public:
    explicit Calendar(const protocol::ChartSettings& settings, QWidget* parent = nullptr);

    /// The month flags as the boxes say: -1 ticked, 0 not.
    void applyTo(protocol::ChartSettings& settings) const;
    QCheckBox* box(int index) const { return m_boxes[static_cast<std::size_t>(index)]; }

    void SelectBut_clicked();

private:
    std::vector<QCheckBox*> m_boxes;
};

} // namespace stats

// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/statrecord.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;

namespace stats {

/// The month window `Calendar` ("Select Months"): a check box `SSCheck1(0)` (January) to
/// `SSCheck1(11)` (December), set from the month flags; however it closes, the flags take the
/// boxes' states. The list `YearList` chooses between this year and the last, whose months are
/// gone from this year's statistics at New Year.
class Calendar : public QDialog {
    Q_OBJECT
public:
    /// shownYear 0 is the current year.
    Calendar(const protocol::ChartSettings& settings, int currentYear, int shownYear, QWidget* parent = nullptr);

    /// The month flags as the boxes say: -1 ticked, 0 not.
    void applyTo(protocol::ChartSettings& settings) const;
    QCheckBox* box(int index) const { return m_boxes[static_cast<std::size_t>(index)]; }
    /// The year chosen: 0 for the current one.
    int chosenYear() const;

    void SelectBut_clicked();

private:
    std::vector<QCheckBox*> m_boxes;
    QComboBox* m_yearList = nullptr;
};

} // namespace stats

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

namespace stats {

/// How a chart draws its grid: days as categories, months as series.
enum class ChartForm {
    Bars,
    HorizontalBars,
    Lines,
    PointLines,
    Areas,
    StackedAreas,
    Steps,
    StepAreas,
    BarsWithAverage,
    StackedBars,
    HorizontalStackedBars,
    PercentBars,
    SmoothLines,
    Points,
    RunningTotals,
};

/// One chart-type code and the form it draws.
struct ChartTypeInfo {
    int code;
    ChartForm form;
    QString name;
};

/// Every chart-type code of the "Graph Type" cycle, in cycle order.
const std::vector<ChartTypeInfo>& chartTypes();
/// The entry of a code; a code outside the table draws as code 0.
const ChartTypeInfo& chartTypeInfo(int code);

} // namespace stats

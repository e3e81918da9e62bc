// SPDX-License-Identifier: MIT
#include "charttypes.h"

namespace stats {

// Holds the table of chart types and looks entries up by code. The table is built once, on the
// first call, and lives until the program ends, so references to it or its entries stay valid.
const std::vector<ChartTypeInfo>& chartTypes()
{
    // Codes have gaps, so a position is not a code: 18 stands at index 13 and 20 at index 14.
    static const std::vector<ChartTypeInfo> table{
        {0, ChartForm::Bars, QStringLiteral("Bars")},
        {1, ChartForm::HorizontalBars, QStringLiteral("Horizontal bars")},
        {2, ChartForm::Lines, QStringLiteral("Lines")},
        {3, ChartForm::PointLines, QStringLiteral("Lines with points")},
        {4, ChartForm::Areas, QStringLiteral("Areas")},
        {5, ChartForm::StackedAreas, QStringLiteral("Stacked areas")},
        {6, ChartForm::Steps, QStringLiteral("Steps")},
        {7, ChartForm::StepAreas, QStringLiteral("Step areas")},
        {8, ChartForm::BarsWithAverage, QStringLiteral("Bars with the average")},
        {9, ChartForm::StackedBars, QStringLiteral("Stacked bars")},
        {10, ChartForm::HorizontalStackedBars, QStringLiteral("Horizontal stacked bars")},
        {11, ChartForm::PercentBars, QStringLiteral("Percent bars")},
        {12, ChartForm::SmoothLines, QStringLiteral("Smooth lines")},
        {18, ChartForm::Points, QStringLiteral("Points")},
        {20, ChartForm::RunningTotals, QStringLiteral("Running totals")},
    };
    return table;
}

const ChartTypeInfo& chartTypeInfo(int code)
{
    for (const ChartTypeInfo& info : chartTypes())
        if (info.code == code)
            return info;
    // Unknown codes such as 13 end here, so the entry for code 0 must stay first.
    return chartTypes().front();
}

} // namespace stats

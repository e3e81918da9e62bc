// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/statrecord.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace stats {

/// The three charts, in the order the window checks which one is visible.
enum class ChartId { Hits, Traffic, Credits };
inline constexpr std::array<ChartId, 3> allCharts{ChartId::Hits, ChartId::Traffic, ChartId::Credits};

/// "Jan" to "Dec", index 1 to 12 (index 0 is empty).
const std::array<QString, 13>& MonthNames();

/// The series of the statistics record a chart draws.
protocol::StatRecord::Series seriesOf(ChartId chart);
/// The chart's definition file name in lower case ("hitgraph.vtc"): the name Update uploads under.
QString definitionName(ChartId chart);
/// What the value axis counts: "Hits", "Kilobytes", "Credits".
QString unitOf(ChartId chart);

/// The value a chart shows for a stored one; nothing for -1 (no value that day). Bytes become
/// whole kilobytes rounded down; credits are shown as their absolute value.
std::optional<double> chartedValue(ChartId chart, std::int32_t stored);

/// The chart component's data grid: 31 rows (the days), one column per month shown, and a value
/// or none in each cell.
struct ChartGrid {
    QStringList rowLabels;    ///< "1" to "31"
    QStringList columnLabels; ///< the shown months' names, in calendar order
    std::vector<int> columnMonths; ///< the month (1 to 12) of each column
    std::vector<std::vector<std::optional<double>>> cells; ///< [column][row]

    int rowCount() const { return static_cast<int>(rowLabels.size()); }
    int columnCount() const { return static_cast<int>(columnLabels.size()); }
};

/// What hovering over a cell shows: "Mar 10: 5 Hits", or "Mar 11: no value"; "" outside the grid.
QString hoverText(const ChartGrid& grid, ChartId chart, int column, int row);

/// The months shown: flag i (0 = January) nonzero.
std::vector<int> shownMonths(const protocol::ChartSettings& settings);

/// Fills the grid of a chart from the record: one column for each shown month, the days as rows,
/// and every cell written, so that a day without a value is empty whatever the grid held before.
ChartGrid buildGrid(const protocol::StatRecord& record, ChartId chart, const protocol::ChartSettings& settings);

/// Defaults for a user without stored settings: only the current month (1 to 12) is shown.
void setDefaultMonths(protocol::ChartSettings& settings, int currentMonth);

/// The chart type after t: t + 1 up to 12, then 18, then 20, then 0 (also for any other value).
int nextChartType(int type);

/// The chart-type field of ChartSettings for a chart.
protocol::IntegerField chartTypeField(ChartId chart);

/// One entry of the scope window's list and what choosing it asks for.
struct ScopeEntry {
    enum class Kind { Personal, WholeSystem, Domain };
    Kind kind = Kind::WholeSystem;
    QString text;    ///< as listed
    QString domain;  ///< Domain entries: the domain, trailing blanks removed
};

/// The scope window's list: "<user-id>'s Personal" when the user-id is known, "Whole System",
/// then each host table domain in table order, trailing blanks removed.
std::vector<ScopeEntry> scopeEntries(const QString& userId, const QStringList& domains);
/// The statistics request of an entry.
std::string scopeRequest(const ScopeEntry& entry);
/// The main window's caption once an entry's statistics have come.
QString scopeCaption(const ScopeEntry& entry, const QString& userId);
/// The caption for another user's statistics.
QString userCaption(const QString& userId);

/// The domains of the HOSTS reply, pairs of IP number and domain: NULs read as blanks, trailing
/// blanks removed, and a pair whose IP is blank skipped.
QStringList hostDomains(const std::string& hostsReply);

} // namespace stats

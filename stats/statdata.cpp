// SPDX-License-Identifier: MIT
#include "statdata.h"

#include "protocol/requests.h"
#include "protocol/tablist.h"

#include <cstdlib>

namespace stats {

using protocol::ChartSettings;
using protocol::StatRecord;

// Turns a statistics record and the user's chart settings into what the charts and the scope
// window show. buildGrid is the centre: shownMonths picks the months, seriesOf picks the series
// and chartedValue converts each stored number, so the grid already holds values in the chart's
// unit and hoverText only formats them. The scope functions form a chain from the HOSTS reply
// through hostDomains and scopeEntries to the request and caption of an entry. No state is kept
// between calls except the month names, which are built once.
const std::array<QString, 13>& MonthNames()
{
    static const std::array<QString, 13> names{
        QString(),           QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
        QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return names;
}

StatRecord::Series seriesOf(ChartId chart)
{
    switch (chart) {
    case ChartId::Hits: return StatRecord::Series::Hits;
    case ChartId::Traffic: return StatRecord::Series::Bytes;
    case ChartId::Credits: return StatRecord::Series::Credits;
    }
    return StatRecord::Series::Hits;
}

QString definitionName(ChartId chart)
{
    switch (chart) {
    case ChartId::Hits: return QStringLiteral("hitgraph.vtc");
    case ChartId::Traffic: return QStringLiteral("bytgraph.vtc");
    case ChartId::Credits: return QStringLiteral("crdgraph.vtc");
    }
    return {};
}

QString unitOf(ChartId chart)
{
    switch (chart) {
    case ChartId::Hits: return QStringLiteral("Hits");
    case ChartId::Traffic: return QStringLiteral("Kilobytes");
    case ChartId::Credits: return QStringLiteral("Credits");
    }
    return {};
}

std::optional<double> chartedValue(ChartId chart, std::int32_t stored)
{
    // Tested before the switch because the conversions would turn the marker into a number; for
    // Credits, -1 would come out as 1.
    if (stored == StatRecord::noValue)
        return std::nullopt;
    // Widened to 64 bits because the lowest 32-bit value has no positive counterpart, so -v and
    // llabs would overflow on it.
    const std::int64_t v = stored;
    // Integer division cuts toward zero, so negative byte counts need their own branch: 2047 gives
    // 1, and -1025 gives -((1025 + 1023) / 1024) = -2.
    switch (chart) {
    case ChartId::Hits: return static_cast<double>(v);
    // Int(): rounded down, also below zero.
    case ChartId::Traffic: return static_cast<double>(v >= 0 ? v / 1024 : -((-v + 1023) / 1024));
    case ChartId::Credits: return static_cast<double>(std::llabs(v));
    }
    return std::nullopt;
}

QString hoverText(const ChartGrid& grid, ChartId chart, int column, int row)
{
    // The labels set the bounds, so cells must have as many columns and rows as there are labels,
    // as buildGrid leaves them.
    if (column < 0 || column >= grid.columnCount() || row < 0 || row >= grid.rowCount())
        return {};
    const auto& v = grid.cells[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
    const QString value = v ? QString::number(*v, 'f', 0) + u' ' + unitOf(chart) : QStringLiteral("no value");
    return grid.columnLabels[column] + u' ' + grid.rowLabels[row] + QStringLiteral(": ") + value;
}

std::vector<int> shownMonths(const ChartSettings& settings)
{
    std::vector<int> months;
    for (int m = 1; m <= 12; ++m)
        if (settings.monthFlag(static_cast<std::size_t>(m - 1)) != 0)
            months.push_back(m);
    return months;
}

ChartGrid buildGrid(const StatRecord& record, ChartId chart, const ChartSettings& settings)
{
    ChartGrid grid;
    for (int d = 1; d <= 31; ++d)
        grid.rowLabels << QString::number(d);
    // Label, month number and cells are appended in the same pass, so one column index fits all
    // three lists.
    for (int m : shownMonths(settings)) {
        grid.columnLabels << MonthNames()[static_cast<std::size_t>(m)];
        grid.columnMonths.push_back(m);
        std::vector<std::optional<double>> column;
        // Short months get 31 cells too, which keeps the column as long as rowLabels.
        for (int d = 1; d <= 31; ++d)
            column.push_back(chartedValue(chart, record.value(seriesOf(chart), m, d)));
        grid.cells.push_back(std::move(column));
    }
    return grid;
}

void setDefaultMonths(ChartSettings& settings, int currentMonth)
{
    for (std::size_t i = 0; i < 12; ++i)
        settings.setMonthFlag(i, 0);
    // A month outside 1 to 12 leaves all flags cleared, so no column is shown; March (3) sets flag
    // 2.
    if (currentMonth >= 1 && currentMonth <= 12)
        settings.setMonthFlag(static_cast<std::size_t>(currentMonth - 1), -1);
}

int nextChartType(int type)
{
    if (type >= 0 && type <= 11)
        return type + 1;
    // 13 to 17 and 19 are never returned: stepping goes 11, 12, 18, 20, 0, where 20 falls through
    // to the final return.
    if (type == 12)
        return 18;
    if (type == 18)
        return 20;
    return 0;
}

protocol::IntegerField chartTypeField(ChartId chart)
{
    switch (chart) {
    case ChartId::Hits: return ChartSettings::HitChartType;
    case ChartId::Traffic: return ChartSettings::ByteChartType;
    case ChartId::Credits: return ChartSettings::CreditChartType;
    }
    return ChartSettings::HitChartType;
}

std::vector<ScopeEntry> scopeEntries(const QString& userId, const QStringList& domains)
{
    std::vector<ScopeEntry> entries;
    if (!userId.isEmpty())
        entries.push_back({ScopeEntry::Kind::Personal, userId + QStringLiteral("'s Personal"), {}});
    entries.push_back({ScopeEntry::Kind::WholeSystem, QStringLiteral("Whole System"), {}});
    for (const QString& d : domains) {
        const QString domain = QString::fromStdString(protocol::trimRight(d.toStdString()));
        entries.push_back({ScopeEntry::Kind::Domain, domain, domain});
    }
    return entries;
}

std::string scopeRequest(const ScopeEntry& entry)
{
    switch (entry.kind) {
    case ScopeEntry::Kind::Personal: return std::string(protocol::request::StatOwn);
    case ScopeEntry::Kind::WholeSystem: return protocol::request::StatDomainRequest(protocol::request::WholeSystem);
    // Trimmed again because an entry can be filled in without scopeEntries.
    case ScopeEntry::Kind::Domain: return protocol::request::StatDomainRequest(protocol::trimRight(entry.domain.toStdString()));
    }
    return {};
}

QString scopeCaption(const ScopeEntry& entry, const QString& userId)
{
    switch (entry.kind) {
    case ScopeEntry::Kind::Personal: return userCaption(userId);
    case ScopeEntry::Kind::WholeSystem: return QStringLiteral("Larkloom Statistics (Whole System)");
    case ScopeEntry::Kind::Domain: return QStringLiteral("Larkloom Statistics (Domain: ") + entry.text + u')';
    }
    return {};
}

QString userCaption(const QString& userId) { return QStringLiteral("Larkloom Statistics (Userid: ") + userId + u')'; }

QStringList hostDomains(const std::string& hostsReply)
{
    // The table's fields come blank- or NUL-padded to their widths; a domain sent with its fill
    // names no site on the server. Rows without an IP are no hosts at all.
    const auto fields = protocol::splitTabs(protocol::CleanReply(hostsReply));
    QStringList domains;
    // Steps by pairs and stops when no partner is left: of five fields, the fifth is ignored.
    // Adding 1 to i, not subtracting it from size(), avoids an unsigned wrap on an empty list.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (protocol::trim(fields[i]).empty())
            continue;
        domains << QString::fromStdString(protocol::trimRight(fields[i + 1]));
    }
    return domains;
}

} // namespace stats

// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>

namespace ui {

/// The date of a packed DOS date word; an invalid QDate when it names no date.
QDate DosDateToDate(std::uint16_t word);
/// The time of a packed DOS time word; an invalid QTime when it names no time.
QTime DosTimeToTime(std::uint16_t word);

/// "Short Date", "Long Time" and "General Date" in the user's locale; "" for an invalid value.
QString shortDateText(const QDate& date);
QString longTimeText(const QTime& time);
QString generalDateText(const QDateTime& moment);

} // namespace ui

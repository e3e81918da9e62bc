// SPDX-License-Identifier: MIT
#include "dostexts.h"

#include <QLocale>

namespace ui {

QDate DosDateToDate(std::uint16_t word)
{
    return QDate(1980 + (word >> 9), (word >> 5) & 0x0F, word & 0x1F);
}

QTime DosTimeToTime(std::uint16_t word)
{
    return QTime(word >> 11, (word >> 5) & 0x3F, 2 * (word & 0x1F));
}

QString shortDateText(const QDate& date)
{
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
}

QString longTimeText(const QTime& time)
{
    if (!time.isValid())
        return {};
    // The long format may name the time zone; the time of a file or a log line does without it.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(u't');
    return QLocale().toString(time, format.trimmed());
}

QString generalDateText(const QDateTime& moment)
{
    return shortDateText(moment.date()) + u' ' + longTimeText(moment.time());
}

} // namespace ui

// SPDX-License-Identifier: MIT
#include "programversion.h"

#include <algorithm>

namespace ui {

QString ClientVersion(const QString& programFile)
{
    QString name = programFile.mid(programFile.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name = name.left(dot);
    const QString digits = name.right(3);
    if (digits.size() < 3 || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return QStringLiteral("0.00");
    return digits.left(1) + u'.' + digits.mid(1);
}

QString versionDigits(const QString& clientVersion)
{
    QString digits = clientVersion;
    digits.remove(u'.');
    return digits;
}

} // namespace ui

// SPDX-License-Identifier: MIT
#include "dialogkit.h"

namespace host {

QString adaptHelpFileName(const QString& fileName, const QString& versionDigits)
{
    const qsizetype at = fileName.indexOf(QStringLiteral("000."));
    if (at < 0)
        return fileName;
    return fileName.left(at) + versionDigits + QStringLiteral(".HLP");
}

} // namespace host

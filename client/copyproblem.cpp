// SPDX-License-Identifier: MIT
#include "copyproblem.h"

#include "clienthelpers.h"

namespace client {

namespace {
// Tests whether names fit the 8.3 DOS pattern and explains the first part of a remote path that
// does not.
bool dosChar(QChar c)
{
    if (c.unicode() > 127)
        return false;
    const char a = static_cast<char>(c.unicode());
    return (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9')
        || QByteArrayView("!#$%&'()-@^_`{}~").contains(a);
}

bool dosPart(QStringView part, qsizetype longest)
{
    return !part.isEmpty() && part.size() <= longest && std::all_of(part.begin(), part.end(), dosChar);
}
} // namespace

// Splits at the first period, so "A.B.C" fails on the extension "B.C", and "README." fails on its
// empty one.
bool isDosName(const QString& name)
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return dosPart(name, 8);
    return dosPart(QStringView(name).left(dot), 8) && dosPart(QStringView(name).mid(dot + 1), 3);
}

// Empty parts are skipped, so leading or doubled separators raise no complaint and an empty path
// has no problem.
QString remotePathProblem(const QString& remotePath)
{
    const QStringList parts = remotePath.split(RemoteSep, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!isDosName(part))
            return QStringLiteral("\"%1\" is not a DOS name (up to 8 letters or digits, a period and up to 3 more)")
                .arg(part);
    }
    return {};
}

} // namespace client

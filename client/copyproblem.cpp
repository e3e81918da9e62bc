// SPDX-License-Identifier: MIT
#include "copyproblem.h"

#include "clienthelpers.h"

#include "protocol/remotepath.h"
#include "protocol/requests.h"

namespace client {

namespace {
// Explains in words why a remote path cannot be used, with an empty string meaning no problem.
// remotePathProblem checks the parts between separators through isDosName, which builds on dosPart
// and dosChar, and reports the first bad one. unlistedFolderProblem covers folders whose contents
// the site cannot list.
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

bool isDosName(const QString& name)
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return dosPart(name, 8);
    // The split is at the first period, and dosChar refuses a period, so "A.B.C" fails on "B.C".
    // "README." fails on its empty second part.
    return dosPart(QStringView(name).left(dot), 8) && dosPart(QStringView(name).mid(dot + 1), 3);
}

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

QString unlistedFolderProblem(const QString& remoteFolder)
{
    if (protocol::isListedFolder(remoteFolder.toStdString()))
        return {};
    QString folder = remoteFolder;
    // Trailing separators are dropped so that the message names the folder alone.
    while (folder.endsWith(RemoteSep))
        folder.chop(1);
    return QStringLiteral("the site cannot list what is in the folder %1 (a folder's path there has at most %2 "
                          "characters)")
        .arg(folder.toUpper())
        .arg(protocol::MaxDirRequest - protocol::request::Dir.size() - 1);
}

} // namespace client

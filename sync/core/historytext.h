// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/// The history lines of the copies and of Match, one place for lmclient and lmsync: the History
/// tab shows what either did in the same words.
namespace synccore::historytext {

/// A file whose site copy (or local copy) was already current.
inline QString skipped(const QString& shownFrom)
{
    return QStringLiteral("Skipped ") + shownFrom + QStringLiteral(" (Already up to date)");
}
inline QString fileCopy(const QString& shownFrom, const QString& shownTo)
{
    return QStringLiteral("File Copy From ") + shownFrom + QStringLiteral(" To ") + shownTo;
}
inline QString directoryCopy(const QString& shownFrom, const QString& shownTo)
{
    return QStringLiteral("Directory Copy From ") + shownFrom + QStringLiteral(" To ") + shownTo;
}
/// A remote path longer than the site takes.
inline QString pathTooLong(const QString& remotePath)
{
    return QStringLiteral("Skipping File ") + remotePath.toLower() + QStringLiteral(". Path to long");
}
/// A remote folder too deep for the site to list.
inline QString folderTooDeep(const QString& remotePath)
{
    return QStringLiteral("Skipping File ") + remotePath.toLower() + QStringLiteral(". Folder too deep");
}
inline QString remoteDirectoryCreated(const QString& shown)
{
    return QStringLiteral("Remote Directory ") + shown.toLower() + QStringLiteral(" Created");
}
inline QString siteRefusedFile(const QString& remotePath)
{
    return QStringLiteral("Web Site Refused File ") + remotePath.toLower();
}
inline QString fileDeleted(const QString& shown)
{
    return QStringLiteral("File ") + shown.toLower() + QStringLiteral(" Deleted From Web Site");
}
inline QString directoryRemoved(const QString& shown)
{
    return QStringLiteral("Directory ") + shown.toLower() + QStringLiteral(" Removed From Web Site");
}
inline QString fileDeleteError(const QString& shown)
{
    return QStringLiteral("Error Deleting File ") + shown.toLower() + QStringLiteral(" From Web Site");
}
inline QString readLocalDirectoryError(const QString& localDir, const QString& why)
{
    return QStringLiteral("Error Reading Local Directory ") + localDir + QStringLiteral(" (") + why + u')';
}
inline QString unreadableFile(const QString& localFile, const QString& why)
{
    return QStringLiteral("File Copy Failed: ") + localFile + QStringLiteral(" cannot be read (") + why + u')';
}

} // namespace synccore::historytext

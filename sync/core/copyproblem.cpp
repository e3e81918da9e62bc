// SPDX-License-Identifier: MIT
#include "copyproblem.h"

#include "historytext.h"
#include "paths.h"

#include "protocol/remotepath.h"
#include "protocol/requests.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace synccore {

namespace {
// Checks whether a file can be copied, answering with a reason in words or with an empty result
// when there is no objection. The path checks look only at text: isDosName splits a name and tests
// its parts, and uploadRefusal joins the length limit with unlistedFolderProblem. The two local
// checks ask the file system and take system wording from errno through systemError, so errno has
// to be read before another call can change it.
bool dosChar(QChar c)
{
    // Tested before the narrowing to char, which would otherwise turn U+0141 into 'A' (0x41).
    if (c.unicode() > 127)
        return false;
    const char a = static_cast<char>(c.unicode());
    return (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9')
        || QByteArrayView("!#$%&'()-@^_`{}~").contains(a);
}

bool dosPart(QStringView part, qsizetype longest)
{
    // all_of is true for an empty range, hence the separate emptiness test.
    return !part.isEmpty() && part.size() <= longest && std::all_of(part.begin(), part.end(), dosChar);
}
} // namespace

bool isDosName(const QString& name)
{
    // Splits at the first period; a later one lands in the extension, where dosChar refuses it, so
    // "a.b.c" fails, as does "name." with its empty extension.
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return dosPart(name, 8);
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
    while (folder.endsWith(RemoteSep))
        folder.chop(1);
    return QStringLiteral("the site cannot list what is in the folder %1 (a folder's path there has at most %2 "
                          "characters)")
        .arg(folder.toUpper())
        .arg(protocol::MaxDirRequest - protocol::request::Dir.size() - 1);
}

QString scaledBytes(qint64 bytes, const std::array<const char*, 5>& units)
{
    if (bytes < 1024)
        return QStringLiteral("%1 %2").arg(bytes).arg(QLatin1String(units[0]));
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 1;
    // Stops at the last unit however large the value. With sizeText's units, 5000 bytes never
    // enter the loop and give 4.9 KB; 1048576 starts as 1024.0 and passes once to give 1.0 MB.
    while (value >= 1024.0 && unit < units.size() - 1) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString sizeText(qint64 bytes) { return scaledBytes(bytes, {"bytes", "KB", "MB", "GB", "TB"}); }

QString spaceLimitReason(std::int64_t used, std::int64_t limit, std::int64_t fileSize)
{
    if (limit <= 0 || used + fileSize <= limit)
        return {};
    // Rounded alike, the two figures would hide how little room is left: say it exactly.
    QString room = sizeText(used) + QStringLiteral(" in use of ") + sizeText(limit);
    // For example, 10485000 of 10485760 bytes: both read "10.0 MB", so "760 bytes free" is added.
    // The floor of 0 covers a site already over its limit.
    if (sizeText(used) == sizeText(limit))
        room += QStringLiteral(", %1 bytes free").arg(std::max<std::int64_t>(limit - used, 0));
    return QStringLiteral("the site's space limit would be exceeded (%1; the file has %2)").arg(room, sizeText(fileSize));
}

std::optional<UploadRefusal> uploadRefusal(const QString& remotePath)
{
    if (remotePath.size() > MaxUploadPath)
        return UploadRefusal{QStringLiteral("its path on the site (%1) is longer than %2 characters").arg(remotePath).arg(MaxUploadPath),
                             historytext::pathTooLong(remotePath)};
    if (const QString deep = unlistedFolderProblem(QString::fromStdString(protocol::remoteParent(remotePath.toStdString())));
        !deep.isEmpty())
        return UploadRefusal{deep, historytext::folderTooDeep(remotePath)};
    return std::nullopt;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString localReadProblem(const QString& file)
{
    // O_NONBLOCK: a named pipe must not hold the window while nobody writes to it.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return systemError(errno);
    struct stat st {};
    // A directory can be opened read-only too, so the type is checked, and on the descriptor
    // rather than by name, so that it concerns the very file opened.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? QString() : QStringLiteral("it is not a regular file");
}

QString localWriteProblem(const QString& file)
{
    const QByteArray target = QFile::encodeName(file);
    struct stat st {};
    // A failing stat is passed over, since the target may not exist yet; the folder checks below
    // then decide.
    if (::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return systemError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const QByteArray folder = QFile::encodeName(QFileInfo(file).path());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    ::close(fd);
    // Creating a file needs both write and search permission on its folder.
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return systemError(errno);
    return {};
}

} // namespace synccore

// SPDX-License-Identifier: MIT
#include "fileoperations.h"

#include "clienthelpers.h"

#include "protocol/remotepath.h"
#include "protocol/tablist.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace client {

// Helpers for acting on local and remote entries: they clean up typed names, build remote paths,
// choose an editor by file name, and delete, rename or create local entries. The functions that
// change the disk return the reason for a failure as text, and an empty string for success.
// mayDeleteLocalIn and localNameProblem are checks for the caller to make first, since the disk
// functions do not call them. removeLocalTree hands files, links and vanished paths to
// removeLocalFile.
bool mayDeleteLocalIn(const QString& localPath)
{
    const QString trimmed = localPath.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(trimmed).absolutePath());
    // Counted after ".." is resolved: "/home" has one part and is refused, "/home/user" has two
    // and is allowed, and "/home/user/.." is "/home" again.
    return clean.split(LocalSep, Qt::SkipEmptyParts).size() >= 2;
}

DirectoryName directoryNameFrom(const QString& answer)
{
    DirectoryName d;
    // The cut comes before the check, and a period counts among the 8 characters: "photos.1999"
    // becomes "PHOTOS.1".
    d.name = answer.left(8).trimmed().toUpper();
    const qsizetype dot = d.name.indexOf(u'.');
    d.dosStyle = !(dot >= 8 || d.name.contains(u' ') || d.name.count(u'.') > 1);
    return d;
}

QString fileNameFrom(const QString& answer) { return answer.left(13).trimmed().toUpper(); }

QString localNameFrom(const QString& answer) { return answer.trimmed(); }

QString localNameProblem(const QString& name)
{
    if (name.contains(LocalSep))
        return QStringLiteral("a name cannot hold \"/\"");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" names a folder, not an entry of this one").arg(name);
    if (name.contains(QChar(0)))
        return QStringLiteral("a name cannot hold a NUL character");
    return {};
}

EditClass editClassOf(const QString& fileName)
{
    static const QStringList graphic{QStringLiteral(".BMP"), QStringLiteral(".GIF"), QStringLiteral(".JPG"),
                                     QStringLiteral(".PNG"), QStringLiteral(".ICO"), QStringLiteral(".WBT")};
    static const QStringList text{QStringLiteral(".TXT"), QStringLiteral(".ASC"), QStringLiteral(".DOC"),
                                  QStringLiteral(".RLN"), QStringLiteral(".BBS"), QStringLiteral(".DIZ"),
                                  QStringLiteral(".LNK"), QStringLiteral(".LOG")};
    // Local names here are often lower case, and web pages end in ".html" as often as in ".htm".
    const QString kind = fileName.right(4).toUpper();
    if (graphic.contains(kind))
        return EditClass::Graphic;
    // The last four characters of "page.html" are "html" without the period, so the long ending
    // needs its own test of five.
    if (kind == QLatin1String(".HTM") || fileName.right(5).toUpper() == QLatin1String(".HTML"))
        return EditClass::Html;
    if (text.contains(kind))
        return EditClass::Text;
    return EditClass::None;
}

QString editorFor(const QString& fileName, const protocol::LocalConfig& config)
{
    std::string editor;
    switch (editClassOf(fileName)) {
    case EditClass::Graphic:
        editor = config.get(protocol::LocalConfig::GraphicEditor);
        break;
    case EditClass::Html:
        editor = config.get(protocol::LocalConfig::HtmlEditor);
        break;
    case EditClass::Text:
        editor = config.get(protocol::LocalConfig::TextEditor);
        break;
    // No class gives an empty string, the same result as a blank setting.
    case EditClass::None:
        break;
    }
    return QString::fromStdString(protocol::trim(editor));
}

QString browseAddress(const QString& remotePathOf)
{
    QString address = remotePathOf.trimmed().toLower();
    address.replace(RemoteSep, u'/');
    return address;
}

QString announcedAddress(const QString& address, std::string_view siteUrls)
{
    const auto fields = protocol::splitTabs(protocol::CleanReply(siteUrls));
    const qsizetype slash = address.indexOf(u'/');
    const QString domain = slash < 0 ? address : address.left(slash);
    // Fields are read in pairs of domain and base; an odd one at the end is ignored. For the
    // address "host/a", a pair "HOST" and "base" gives "base/a".
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        const QString base = QString::fromStdString(protocol::trim(fields[i + 1]));
        if (!base.isEmpty() && QString::fromStdString(protocol::trim(fields[i])).compare(domain, Qt::CaseInsensitive) == 0)
            return base + (slash < 0 ? QStringLiteral("/") : address.mid(slash));
    }
    return address;
}

QString newRemoteDirectory(const QString& entryPath, bool entryIsFile, const QString& name)
{
    QString p = entryPath.trimmed();
    if (entryIsFile) {
        const qsizetype last = p.lastIndexOf(RemoteSep);
        p = last < 0 ? QString() : p.left(last);
    }
    // A file whose path has no separator leaves p empty, and AddBS then makes the result start
    // with a separator.
    return AddBS(p) + name;
}

QString renamedRemotePath(const QString& oldPath, const QString& newName)
{
    return QString::fromStdString(protocol::remoteParent(oldPath.toStdString())) + newName;
}

namespace {
QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
QString reasonOf(const std::error_code& ec) { return QString::fromStdString(ec.message()); }
std::filesystem::path native(const QString& path) { return std::filesystem::path(path.toStdString()); }
} // namespace

QString removeLocalTree(const QString& path)
{
    const QFileInfo top(path);
    // isDir follows links, so links need their own test: a link to a folder is removed as a link,
    // and the folder it points at keeps its contents.
    if (top.isSymLink() || !top.isDir())
        return removeLocalFile(path);
    // The owner needs all three on a folder to list it and remove its entries.
    const auto writable = QFileDevice::WriteOwner | QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(path, QFile::permissions(path) | writable);
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (entry.isSymLink())
            continue; // setPermissions would change the link's target
        const QString p = entry.filePath();
        QFile::setPermissions(p, QFile::permissions(p) | (entry.isDir() ? writable : QFileDevice::WriteOwner));
    }
    std::error_code ec;
    // Failures of setPermissions above are not reported by themselves; an entry that cannot be
    // removed shows up in ec. Entries removed before an error stay removed.
    std::filesystem::remove_all(native(path), ec); // removes links, never what they point at
    return ec ? reasonOf(ec) : QString();
}

QString removeLocalFile(const QString& path)
{
    std::error_code ec;
    // remove also returns false, with ec clear, when the path does not exist.
    if (!std::filesystem::remove(native(path), ec))
        return ec ? reasonOf(ec) : QStringLiteral("it no longer exists");
    return {};
}

QString renameLocalEntry(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // RENAME_NOREPLACE: rename(2) alone would replace an existing entry of the new name.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return {};
    // Saved at once, because later library calls may overwrite errno.
    const int error = errno;
    if (error == EEXIST)
        return QStringLiteral("a file or folder of that name already exists");
    return reasonOf(error);
}

QString makeLocalDirectory(const QString& path)
{
    // The process's umask narrows 0777, and only the last folder of the path is made: a missing
    // parent is a failure.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST)
        return QStringLiteral("a folder of that name already exists");
    return reasonOf(error);
}

} // namespace client

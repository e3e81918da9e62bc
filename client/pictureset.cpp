// SPDX-License-Identifier: MIT
#include "pictureset.h"

#include <QPainter>
#include <QPixmap>

#include <array>
#include <initializer_list>

namespace client {

namespace {

// Chooses one icon for each picture category when a PictureSet is built, and afterwards only looks
// icons up. A table ties each category to its artwork name and to the theme names to try in order.
// The constructor takes the first theme icon found, or else the artwork, and then replaces the two
// protected folders with locked copies of the theme's own folders. The desktop theme is read only
// during construction, so a later theme change needs a new PictureSet.
struct Source {
    Picture picture;
    const char* artwork;
    std::initializer_list<const char*> themeNames;
};

// Theme names follow the freedesktop icon naming; the first one the theme has wins.
const std::array<Source, 29>& sources()
{
    // An empty name list means the theme is not asked and the artwork is used. The array's size is
    // fixed at 29, so a new category needs a row here and a larger count.
    static const std::array<Source, 29> table{{
        {Picture::Folder, "folder", {"folder"}},
        {Picture::FolderOpen, "folderopen", {"folder-open"}},
        {Picture::ProtectedFolder, "protectedfolder", {}},
        {Picture::ProtectedFolderOpen, "protectedfolderopen", {}},
        {Picture::OtherFolder, "otherfolder", {}},
        {Picture::OtherFolderOpen, "otherfolderopen", {}},
        {Picture::HelpFile, "help", {"help-browser", "help-contents"}},
        {Picture::Fax, "fax", {"printer"}},
        {Picture::Message, "message", {"mail-unread", "mail-message-new"}},
        {Picture::CommandProgram, "command", {"text-x-script", "application-x-shellscript"}},
        {Picture::WebPage, "webpage", {"text-html"}},
        {Picture::Link, "link", {"inode-symlink", "emblem-symbolic-link"}},
        {Picture::Text, "text", {"text-x-generic"}},
        {Picture::Archive, "archive", {"package-x-generic", "application-x-archive"}},
        {Picture::WordProcessor, "wordprocessor", {"x-office-document"}},
        {Picture::Image, "image", {"image-x-generic"}},
        {Picture::Video, "video", {"video-x-generic"}},
        {Picture::Sound, "sound", {"audio-x-generic"}},
        {Picture::BasSource, "bassource", {"text-x-basic"}},
        {Picture::CppSource, "cppsource", {"text-x-c++src"}},
        {Picture::CSource, "csource", {"text-x-csrc"}},
        {Picture::Library, "library", {"application-x-sharedlib"}},
        {Picture::ClassFile, "classfile", {"application-x-java"}},
        {Picture::RegistryFile, "registry", {}},
        {Picture::Program, "program", {"application-x-executable"}},
        {Picture::ProjectFile, "project", {}},
        {Picture::CustomControl, "customcontrol", {"application-x-addon"}},
        {Picture::WriteDocument, "writedocument", {"x-office-document-template"}},
        {Picture::OtherFile, "otherfile", {"application-x-generic", "text-x-generic-template"}},
    }};
    return table;
}

QIcon fromTheme(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return {};
}

// The protected folder is the folder with a lock on it, so it matches the theme's folders.
QIcon withLock(const QIcon& folder)
{
    // The lock too comes from the theme if possible, with the shipped drawing as the fallback.
    QIcon lock = fromTheme({"emblem-readonly", "changes-prevent"});
    if (lock.isNull())
        lock = QIcon(QStringLiteral(":/pictures/lock.svg"));
    QIcon result;
    // The lock is painted into a separate pixmap for each size, so it keeps its proportion at
    // every one of them.
    for (const int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap = folder.pixmap(size, size);
        if (pixmap.isNull())
            continue;
        QPainter painter(&pixmap);
        // The lock covers a little over half the side and sits in the lower right corner: at size
        // 16 it is 9 pixels wide and starts at 7, 7.
        const int emblem = size / 2 + 1;
        painter.drawPixmap(size - emblem, size - emblem, lock.pixmap(emblem, emblem));
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace

PictureSet::PictureSet()
{
    for (const Source& s : sources()) {
        QIcon icon = fromTheme(s.themeNames);
        if (icon.isNull())
            icon = QIcon(artwork(s.picture));
        m_icons[s.picture] = icon;
    }
    // This has to follow the loop, which has already stored the artwork for both protected
    // folders. Each is replaced only if the theme has the matching plain folder, so one can be a
    // locked theme icon while the other remains artwork.
    const QIcon closed = fromTheme({"folder"});
    const QIcon open = fromTheme({"folder-open"});
    if (!closed.isNull())
        m_icons[Picture::ProtectedFolder] = withLock(closed);
    if (!open.isNull())
        m_icons[Picture::ProtectedFolderOpen] = withLock(open);
}

QIcon PictureSet::icon(Picture picture) const
{
    const auto it = m_icons.find(picture);
    // A value without a table row, such as Picture::None, gets the OtherFile icon. That entry must
    // stay in the table, because at throws when the key is absent.
    return it != m_icons.end() ? it->second : m_icons.at(Picture::OtherFile);
}

QString PictureSet::artwork(Picture picture)
{
    for (const Source& s : sources()) {
        if (s.picture == picture)
            return QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(s.artwork));
    }
    // The same fallback as in icon, for a value the table does not list.
    return QStringLiteral(":/pictures/otherfile.svg");
}

} // namespace client

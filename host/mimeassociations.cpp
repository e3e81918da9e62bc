// SPDX-License-Identifier: MIT
#include "mimeassociations.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace host {

namespace {

// The desktop ids listed for any of the types in one section of an association file.
QStringList entries(const QString& file, const QString& section, const QStringList& mimeTypes)
{
    // A file that cannot be opened counts as one without entries, so hasApplication() can try many
    // possible paths without testing them first.
    QStringList ids;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return ids;
    QTextStream in(&f);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every header sets the flag anew: another section ends the wanted one, and a section
            // that occurs twice is read both times.
            inSection = line == QLatin1Char('[') + section + QLatin1Char(']');
            continue;
        }
        if (!inSection || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" or with nothing before it are skipped. For "text/plain =
        // a.desktop;b.desktop;" eq is 11, the trimmed key is "text/plain" and two ids follow.
        if (eq <= 0 || !mimeTypes.contains(line.left(eq).trimmed()))
            continue;
        for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ids << id.trimmed();
    }
    return ids;
}

} // namespace

// Nothing is read here. Each hasApplication() call reads the files again and so sees later
// changes.
MimeAssociations::MimeAssociations(QStringList configDirs, QStringList applicationDirs, QStringList desktops)
    : m_configDirs(std::move(configDirs))
    , m_applicationDirs(std::move(applicationDirs))
    , m_desktops(std::move(desktops))
{
}

MimeAssociations MimeAssociations::fromSystem()
{
    QStringList desktops;
    // The variable holds names separated by colons: "ubuntu:GNOME" becomes "ubuntu" and "gnome",
    // which leads to "gnome-mimeapps.list". Unset, it gives no names and just the general lists
    // are read.
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();
    return MimeAssociations(QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation),
                            QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation), desktops);
}

bool MimeAssociations::installed(const QString& desktopId) const
{
    // The id is appended to a folder path, so one with ".." is refused before it can climb out of
    // that folder.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1String("..")))
        return false;
    // A desktop id "kde-foo.desktop" may live in a sub-folder as "kde/foo.desktop".
    QStringList names{desktopId};
    // Each further name has one dash replaced: "a-b-c.desktop" adds "a/b-c.desktop" and
    // "a-b/c.desktop".
    for (qsizetype dash = desktopId.indexOf(QLatin1Char('-')); dash > 0; dash = desktopId.indexOf(QLatin1Char('-'), dash + 1)) {
        QString nested = desktopId;
        nested[dash] = QLatin1Char('/');
        names << nested;
    }
    for (const QString& dir : m_applicationDirs)
        for (const QString& name : names)
            if (QFileInfo(dir + QLatin1Char('/') + name).isFile())
                return true;
    return false;
}

// Gathers removed ids and candidate ids from the lists first, then looks for one candidate that is
// not removed and has a desktop file. An association whose application was uninstalled therefore
// does not count.
bool MimeAssociations::hasApplication(const QStringList& mimeTypes) const
{
    QStringList lists;
    for (const QString& dir : m_configDirs) {
        for (const QString& desktop : m_desktops)
            lists << dir + QLatin1Char('/') + desktop + QLatin1String("-mimeapps.list");
        lists << dir + QLatin1String("/mimeapps.list");
    }
    for (const QString& dir : m_applicationDirs) {
        for (const QString& desktop : m_desktops)
            lists << dir + QLatin1Char('/') + desktop + QLatin1String("-mimeapps.list");
        lists << dir + QLatin1String("/mimeapps.list") << dir + QLatin1String("/defaults.list");
    }

    // Removals from all the lists are known before a candidate is judged, so an id removed in one
    // list is refused even if another list or the cache names it.
    QSet<QString> removed;
    QStringList candidates;
    for (const QString& list : lists) {
        for (const QString& id : entries(list, QStringLiteral("Removed Associations"), mimeTypes))
            removed.insert(id);
        candidates << entries(list, QStringLiteral("Default Applications"), mimeTypes)
                   << entries(list, QStringLiteral("Added Associations"), mimeTypes);
    }
    // The cache is looked for in the application folders alone and adds candidates, never
    // removals.
    for (const QString& dir : m_applicationDirs)
        candidates << entries(dir + QLatin1String("/mimeinfo.cache"), QStringLiteral("MIME Cache"), mimeTypes);

    for (const QString& id : candidates)
        if (!removed.contains(id) && installed(id))
            return true;
    return false;
}

} // namespace host

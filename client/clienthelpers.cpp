// SPDX-License-Identifier: MIT
#include "clienthelpers.h"

#include "protocol/remotepath.h"

#include <QLocale>

#include <algorithm>

#include <array>

namespace client {

// Small stateless helpers that join paths, replace and find text, choose an entry's picture and
// column texts, and pick a default editor. PathJoin builds on AddBS and StripBS, which add or
// remove a single trailing separator, and defaultEditor uses it to turn program names into
// candidate paths. Pictures depend on the last three characters of a name alone, not on the file's
// content. The existence test for an editor is left to the caller's function.
QString AddBS(const QString& path, QChar sep)
{
    return path.endsWith(sep) ? path : path + sep;
}

QString StripBS(const QString& path, QChar sep)
{
    return path.endsWith(sep) ? path.left(path.size() - 1) : path;
}

QString PathJoin(const QString& a, const QString& b, QChar sep)
{
    // With "/" as separator, "a/" and "/b" give "a/b", and so do "a" and "b". An empty a gives
    // "/b".
    return b.startsWith(sep) ? StripBS(a, sep) + b : AddBS(a, sep) + b;
}

QString Replace(QString text, const QString& find, const QString& replacement)
{
    // indexOf finds an empty string at 0, so without this the replacement would be inserted at the
    // front.
    if (find.isEmpty())
        return text;
    const qsizetype limit = 2 * text.size();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype previous = pos;
        const qsizetype lengthBefore = text.size();
        const qsizetype at = text.indexOf(find);
        pos = at + 1; // 1-based, 0 when not found
        if (at >= 0)
            text = text.left(at) + replacement + text.mid(at + find.size());
        // The tests come after the replacement, so the match that ends the loop is still replaced.
        // Replacing "a" by "aa" in "a" gives "aa" at position 1, then "aaa" at position 1 again,
        // which is not past the previous match, and stops.
        if (!(pos > 0 && pos > previous && lengthBefore < limit))
            return text;
    }
}

bool ContainsText(const QString& needle, const QString& haystack)
{
    return haystack.contains(needle, Qt::CaseSensitive);
}

Picture IconForExt(const QString& lastThree)
{
    struct Row {
        const char* ext;
        Picture picture;
    };
    // The count must equal the number of rows: a spare row would hold a null ext, which compares
    // equal to an empty name.
    static constexpr std::array<Row, 38> table{{
        {"HLP", Picture::HelpFile},      {"FAX", Picture::Fax},          {"MSG", Picture::Message},
        {"COM", Picture::CommandProgram}, {"BAT", Picture::CommandProgram}, {"HTM", Picture::WebPage},
        {"LNK", Picture::Link},          {"TXT", Picture::Text},         {"DOC", Picture::Text},
        {"INI", Picture::Text},          {"WBT", Picture::Text},         {"ARC", Picture::Archive},
        {"ZOO", Picture::Archive},       {"ARJ", Picture::Archive},      {"ZIP", Picture::Archive},
        {"LHA", Picture::Archive},       {"LZH", Picture::Archive},      {".WP", Picture::WordProcessor},
        {"BMP", Picture::Image},         {"GIF", Picture::Image},        {"TIF", Picture::Image},
        {"JPG", Picture::Image},         {"PNG", Picture::Image},        {"PCX", Picture::Image},
        {"ICO", Picture::Image},         {"AVI", Picture::Video},        {"WAV", Picture::Sound},
        {"MID", Picture::Sound},         {"SND", Picture::Sound},        {"BAS", Picture::BasSource},
        {"CPP", Picture::CppSource},     {"DLL", Picture::Library},      {"CLA", Picture::ClassFile},
        {"REG", Picture::RegistryFile},  {"EXE", Picture::Program},      {"VBP", Picture::ProjectFile},
        {"VBX", Picture::CustomControl}, {"WRI", Picture::WriteDocument},
    }};
    Picture picture = Picture::OtherFile;
    for (const Row& row : table) {
        if (lastThree == QLatin1String(row.ext)) {
            picture = row.picture;
            break;
        }
    }
    // A one-letter extension leaves a character of the name in front: "main.c" arrives as "N.C",
    // which matches no table row.
    if (lastThree.mid(1, 2) == QLatin1String(".C"))
        picture = Picture::CSource;
    return picture;
}

Picture pictureForFileName(const QString& name)
{
    return IconForExt(name.right(3).toUpper());
}

bool isListedNameSafe(const QString& name) { return protocol::isSafeRemoteName(name.toStdString()); }

QString modifiedText(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    // The date follows the locale, while the time is written in 24-hour form everywhere.
    return QLocale().toString(moment.date(), QLocale::ShortFormat) + u' ' + moment.time().toString(QStringLiteral("HH:mm"));
}

QString paneColumnTitle(int column)
{
    switch (column) {
    case 0:
        return QStringLiteral("Name");
    case 1:
        return QStringLiteral("Size");
    case 2:
        return QStringLiteral("Modified");
    default:
        return {};
    }
}

QString WindowsDir() { return QStringLiteral("/usr/bin"); }

QString defaultEditor(EditorKind kind, const std::function<bool(const QString&)>& exists)
{
    static const QStringList textEditors{
        QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("kate"),
        QStringLiteral("kwrite"), QStringLiteral("mousepad"), QStringLiteral("pluma"),
        QStringLiteral("xed"), QStringLiteral("featherpad"), QStringLiteral("leafpad"),
    };
    static const QStringList htmlEditors = QStringList{QStringLiteral("bluefish")} + textEditors;
    static const QStringList graphicEditors{
        QStringLiteral("gimp"), QStringLiteral("kolourpaint"), QStringLiteral("pinta"),
        QStringLiteral("krita"), QStringLiteral("mtpaint"),
    };
    // The order within a list is the order of preference, since the loop returns the first program
    // that exists.
    const QStringList& candidates =
        kind == EditorKind::Html ? htmlEditors : kind == EditorKind::Graphic ? graphicEditors : textEditors;
    for (const QString& name : candidates) {
        const QString path = PathJoin(WindowsDir(), name, LocalSep);
        if (exists(path))
            return path;
    }
    return {};
}

} // namespace client

// SPDX-License-Identifier: MIT
#include "clienthelpers.h"

#include "protocol/remotepath.h"

#include <QLocale>

#include <algorithm>

#include <array>

namespace client {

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
    return b.startsWith(sep) ? StripBS(a, sep) + b : AddBS(a, sep) + b;
}

QString Replace(QString text, const QString& find, const QString& replacement)
{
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
        if (!(pos > 0 && pos > previous && lengthBefore < limit))
            return text;
    }
}

bool ContainsText(const QString& needle, const QString& haystack)
{
    return haystack.contains(needle, Qt::CaseSensitive);
}

QDate DosDateToDate(std::uint16_t word)
{
    return QDate(1980 + (word >> 9), (word >> 5) & 0x0F, word & 0x1F);
}

QTime DosTimeToTime(std::uint16_t word)
{
    return QTime(word >> 11, (word >> 5) & 0x3F, 2 * (word & 0x1F));
}

Picture IconForExt(const QString& lastThree)
{
    struct Row {
        const char* ext;
        Picture picture;
    };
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
    if (lastThree.mid(1, 2) == QLatin1String(".C"))
        picture = Picture::CSource;
    return picture;
}

Picture pictureForFileName(const QString& name)
{
    return IconForExt(name.right(3).toUpper());
}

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

bool isListedNameSafe(const QString& name) { return protocol::isSafeRemoteName(name.toStdString()); }

QString shortDateText(const QDate& date)
{
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
}

QString longTimeText(const QTime& time)
{
    if (!time.isValid())
        return {};
    // The long format may name the time zone; the time of a file or a log line does without it.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(u't');
    return QLocale().toString(time, format.trimmed());
}

QString generalDateText(const QDateTime& moment)
{
    return shortDateText(moment.date()) + u' ' + longTimeText(moment.time());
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

// SPDX-License-Identifier: MIT
#pragma once

#include "picture.h"

#include "sync/core/copyproblem.h"
#include "sync/core/paths.h"
#include "ui/dostexts.h"
#include "ui/programversion.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <functional>

/// The site client's small path, text and date helpers.
namespace client {

// The programs' shared date and version helpers, used unqualified throughout the site client.
using ui::ClientVersion;
using ui::DosDateToDate;
using ui::DosTimeToTime;
using ui::generalDateText;
using ui::longTimeText;
using ui::shortDateText;
using ui::versionDigits;

using synccore::LocalSep;
using synccore::RemoteSep;

/// The path with one trailing separator added when it has none.
QString AddBS(const QString& path, QChar sep = RemoteSep);
/// The path with one trailing separator removed when it has one.
QString StripBS(const QString& path, QChar sep = RemoteSep);
/// StripBS(a) & b when b begins with a separator, else AddBS(a) & b.
QString PathJoin(const QString& a, const QString& b, QChar sep = RemoteSep);

/// Replaces occurrences of find, searching from the start each time; stops when a match no longer
/// lies right of the previous one or the text has doubled, so a replacement containing find ends.
QString Replace(QString text, const QString& find, const QString& replacement);
/// True when needle occurs in haystack (case-sensitive).
bool ContainsText(const QString& needle, const QString& haystack);

/// The picture category of a file by the upper-case last three characters of its name.
Picture IconForExt(const QString& lastThree);
/// IconForExt of a whole file name (its last three characters, upper-cased).
Picture pictureForFileName(const QString& name);

/// False for a name the server lists that must never become part of a path (empty, ".", "..", or
/// holding "\", "/", ":", a NUL or a double quote); such a name is not shown.
bool isListedNameSafe(const QString& name);

using synccore::sizeText;

/// The Modified column's text: the locale's short date and the time to the minute.
QString modifiedText(const QDateTime& moment);
/// The heading of a pane column (0 name, 1 size, 2 modified).
QString paneColumnTitle(int column);

/// The system's program directory, where the default editors are looked for.
QString WindowsDir();

/// The editors the defaults are taken from.
enum class EditorKind { Html, Graphic, Text };
/// The first editor of the platform's usual ones that exists, or "" when none does.
QString defaultEditor(EditorKind kind, const std::function<bool(const QString&)>& exists);

} // namespace client

// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/passwordrecord.h"

#include <QString>
#include <QStringList>

#include <cstdint>

/// The list of password-protected files as data: the lines of `PasswordList`, the record Save
/// sends, the names an entry may have and the help text.
namespace client {

/// One line per entry with a name: trimmed name, TAB, trimmed password.
QStringList passwordLines(const protocol::PasswordRecord& record);
/// The record for the lines: entry i + 1 from line i (name before the first TAB, password up to
/// the next), names cut to 14 and passwords to 17 characters, the other entries blank.
protocol::PasswordRecord passwordRecord(const QStringList& lines);
/// Add is offered while the list has fewer lines than the record has entries.
bool mayAddPassword(qsizetype lines);

/// The message for a name that is not a plain 8.3 name of the PROTECT directory, or "".
QString protectedNameProblem(const QString& name);

/// The text of the help window; the charges paragraph only when a charge is not 0.
QString protectionHelpText(std::int32_t hitCredits, std::int32_t byteCredits);

} // namespace client

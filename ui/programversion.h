// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace ui {

/// "d.dd" from the three digits that end the program file's name (before any extension);
/// "0.00" for a development build, whose name does not end in three digits.
QString ClientVersion(const QString& programFile);
/// The three version digits ("203" for "2.03").
QString versionDigits(const QString& clientVersion);

} // namespace ui

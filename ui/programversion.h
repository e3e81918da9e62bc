// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace ui {

/// The program's version in the windows' "d.dd" form. A file name that ends in digits (before any
/// extension) keeps the windows' rule: three digits give "d.dd" ("lmclient203" is "2.03"), fewer give
/// "0.00". A name without digits ("lmclient") has the suite's version; an unknown name has "0.00".
QString ClientVersion(const QString& programFile);
/// The three version digits ("203" for "2.03").
QString versionDigits(const QString& clientVersion);

/// Answers --version and --help, the only options of the programs besides Qt's own, before any
/// window exists (so both work without a display). Nothing when neither is the first argument.
std::optional<int> answerInfoOption(int argc, const char* const* argv, std::string_view program,
                                    std::string_view summary);

} // namespace ui

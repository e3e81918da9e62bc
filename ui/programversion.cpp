// SPDX-License-Identifier: MIT
#include "programversion.h"

#include "larkloom/suite.h"

#include <algorithm>
#include <iostream>

namespace ui {

// Derives version text from a program's file name and answers the two informational options on
// standard output. The string helpers keep no state; the option check looks at the first argument
// alone and leaves the exit to its caller.
QString ClientVersion(const QString& programFile)
{
    // Without a slash, lastIndexOf gives -1, so mid(0) keeps the whole name.
    QString name = programFile.mid(programFile.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension goes, and a leading dot stays: "lmclient2.03" becomes "lmclient2"
    // and ends as "0.00".
    if (dot > 0)
        name = name.left(dot);
    // A path ending in a slash lands here; back() below needs a non-empty string.
    if (name.isEmpty())
        return QStringLiteral("0.00");
    if (!name.back().isDigit())
        return QString::fromLatin1(larkloom::clientVersion);
    // Longer digit runs count by their last three: "lmclient1203" gives "203", then "2.03".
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

std::optional<int> answerInfoOption(int argc, const char* const* argv, std::string_view program,
                                    std::string_view summary)
{
    if (argc < 2)
        return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "--version") {
        std::cout << larkloom::versionLine(program) << '\n';
        return 0;
    }
    if (option == "--help" || option == "-h") {
        std::cout << "Usage: " << program << " [--version | --help]\n"
                  << summary << "\n\n"
                  << "Options:\n"
                  << "  --version  print the version and exit\n"
                  << "  --help     print this text and exit\n\n"
                  << "Qt's own options (-platform, -style, -display, ...) are taken as well.\n";
        return 0;
    }
    // An empty result means carry on starting; 0 above is an exit code.
    return std::nullopt;
}

} // namespace ui

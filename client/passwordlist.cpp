// SPDX-License-Identifier: MIT
#include "passwordlist.h"

#include "protocol/dosname.h"
#include "protocol/numbers.h"
#include "protocol/tablist.h"

namespace client {

using protocol::PasswordEntry;
using protocol::PasswordRecord;

// Converts between the fixed-size password record and the TAB-separated lines of the list, and
// supplies the texts that go with them. passwordLines unpacks a record and passwordRecord packs
// the lines again, closing gaps: if only entries 1 and 3 have names, they become two lines and
// return as entries 1 and 2. The functions keep no state.
QStringList passwordLines(const PasswordRecord& record)
{
    QStringList lines;
    // Entries are numbered from 1, so the loop includes capacity itself.
    for (std::size_t i = 1; i <= PasswordRecord::capacity; ++i) {
        const PasswordEntry e = record.entry(i);
        const std::string name = protocol::trim(e.name);
        if (!name.empty())
            lines << QString::fromStdString(name) + u'\t' + QString::fromStdString(protocol::trim(e.password));
    }
    return lines;
}

PasswordRecord passwordRecord(const QStringList& lines)
{
    PasswordRecord record = PasswordRecord::blank();
    // Lines beyond the record's capacity are dropped without notice; mayAddPassword is the check
    // that keeps a list from growing that long.
    for (qsizetype i = 0; i < lines.size() && i < static_cast<qsizetype>(PasswordRecord::capacity); ++i) {
        const QString name = lines[i].section(u'\t', 0, 0);
        // A line without a TAB gives an empty password, since section returns an empty string for
        // a missing field.
        const QString password = lines[i].section(u'\t', 1, 1);
        record.setEntry(static_cast<std::size_t>(i) + 1, {name.toStdString(), password.toStdString()});
    }
    return record;
}

bool mayAddPassword(qsizetype lines) { return lines < static_cast<qsizetype>(PasswordRecord::capacity); }

QString protectedNameProblem(const QString& name)
{
    // The check sees the name in capitals, so secret.htm is judged as SECRET.HTM, while the
    // message below quotes it as typed.
    if (protocol::dosname::isFileName(name.toUpper().toStdString()))
        return {};
    return QStringLiteral("\"") + name
        + QStringLiteral("\" is not a name of the PROTECT directory.\nEnter the name of a file or directory in "
                         "PROTECT itself, such as SECRET.HTM: up to 8 letters or digits, a dot and up to 3 more, "
                         "with no path, no \\ or / and no \"..\".");
}

QString protectionHelpText(std::int32_t hitCredits, std::int32_t byteCredits)
{
    // The figure 30 is fixed text and does not follow PasswordRecord::capacity.
    QString text = QStringLiteral(
        "Password Protected Files\n\n"
        "Larkloom allows you to protect files on your WEB site with a password.\n"
        "To use this function you have to create a directory called PROTECT. All protected files should be "
        "located in this directory.\n"
        "After you created the PROTECT directory you can copy the files you want to protect to it.\n\n"
        "In the Password Configuration screen you can enter up to 30 files and their passwords. When people hit "
        "one of those files with their Web-Browser, Larkloom will ask them to enter the password.\n\n"
        "Note that due to this function the PROTECT directory is handled special. You can only put files in this "
        "directory which you mention in the Password Configuration Screen. If the file is not in the list you've "
        "created, it will be unaccessable.\n\n");
    // One charge other than 0 is enough to show both, so charges of 5 and 0 still name the second.
    if (hitCredits != 0 || byteCredits != 0)
        text += QStringLiteral("The System will charge you ") + QString::fromStdString(protocol::numberText(hitCredits))
            + QStringLiteral(" credits extra for each hit of a protected file and ")
            + QString::fromStdString(protocol::numberText(byteCredits))
            + QStringLiteral(" credits for each byte transferred.\n\n");
    return text;
}

} // namespace client

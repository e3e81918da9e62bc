// SPDX-License-Identifier: MIT
#include "dialogkit.h"

namespace host {

// Holds the dialog answers and texts that need no window: the way out of a message box, file
// dialog error texts and the help file's name.
int escapeAnswer(int style)
{
    // The low three bits hold the buttons: 4 + 32 + 256 = 292 gives 4, so the answer is No.
    switch (style & 7) {
    case MsgStyle::OkCancel:
    case MsgStyle::YesNoCancel:
        return MsgResult::Cancel;
    case MsgStyle::YesNo:
    case MsgStyle::YesNoToAll:
        return MsgResult::No;
    default:
        return MsgResult::Ok;
    }
}

QString DialogKit::errorText(int error) const
{
    switch (error) {
    case CancelError:
        return QStringLiteral("Cancel was selected.");
    case FileDialogError:
        return QStringLiteral("The file dialog could not be shown.");
    default:
        return QStringLiteral("Error %1").arg(error);
    }
}

QString adaptHelpFileName(const QString& fileName, const QString& versionDigits)
{
    const qsizetype at = fileName.indexOf(QStringLiteral("000."));
    if (at < 0)
        return fileName;
    // With the digits "123", "APP000.HLP" becomes "APP123.HLP"; whatever followed the dot is
    // replaced.
    return fileName.left(at) + versionDigits + QStringLiteral(".HLP");
}

} // namespace host

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace host {

/// Message box styles: buttons + icon + default button, added together.
namespace MsgStyle {
inline constexpr int Ok = 0;
inline constexpr int OkCancel = 1;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
/// Yes, Yes to All, No, No to All: for a question asked once per item of a selection.
inline constexpr int YesNoToAll = 7;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48; ///< the warning style
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;
} // namespace MsgStyle

/// The button a message box was closed with.
namespace MsgResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
inline constexpr int YesToAll = 14;
inline constexpr int NoToAll = 15;
} // namespace MsgResult

/// The shared record that drives the file dialogs.
struct FileDialogRecord {
    QString title;
    QString fileName;  ///< in: proposed name; out: the full path chosen
    QString fileTitle; ///< out: the chosen file's name without its folder
    QString filter;    ///< "|"-separated pairs: description|patterns|...
    int filterIndex = 0;
    int flags = 0;
    QString initialFolder;

    static constexpr int ConfirmOverwrite = 2;
    static constexpr int ConfirmCreate = 0x2000;
    /// The dialog offers only the files the user may run, whatever their names.
    static constexpr int ProgramsOnly = 0x1000000;
};

/// What a file dialog reports when the user cancels it.
inline constexpr int CancelError = 25002;
/// What a file dialog reports when it cannot be shown (a malformed filter).
inline constexpr int FileDialogError = 25001;

/// The host's standard dialogs. Every dialog is modal and centred over its owner; "" as a title
/// gives the program's default caption.
class DialogKit {
public:
    virtual ~DialogKit() = default;

    /// The program's default caption, used when a title is "".
    virtual void setDefaultTitle(const QString& title) = 0;
    /// The window over which dialogs are centred.
    virtual void setOwner(QWidget* owner) = 0;

    /// A message box; returns a MsgResult.
    virtual int msgbox(const QString& text, int style, const QString& title) = 0;
    /// An input box; "" on Cancel. x and y < 0 centre it.
    virtual QString inputbox(const QString& prompt, const QString& title, const QString& defaultText, int x = -1,
                             int y = -1) = 0;
    /// Open and save dialogs; 0 when a file was chosen, CancelError on Cancel. The folder last used
    /// under the key is offered again.
    virtual int fdlgopen(FileDialogRecord& record, const QString& key) = 0;
    virtual int fdlgsave(FileDialogRecord& record, const QString& key) = 0;
    /// The find-user dialog; the User-ID chosen, "" on Cancel.
    virtual QString gcsfuser(const QString& initialText) = 0;
    /// The text of an error a file dialog reported.
    virtual QString errorText(int error) const;

    /// Window placement kept under a key in the user's store.
    virtual void restorePlacement(QWidget* window, const QString& key) = 0;
    virtual void savePlacement(QWidget* window, const QString& key) = 0;

    /// Whether a file is a program or has an application for its type, and its launch.
    virtual bool canLaunch(const QString& path) = 0;
    virtual bool launch(const QString& path) = 0;
    /// Whether the desktop has an application for the file's type, and the file's opening with it;
    /// the file itself is never run, whatever its rights.
    virtual bool canOpenDocument(const QString& path) = 0;
    virtual bool openDocument(const QString& path) = 0;
    /// Starts a program with arguments, never through a shell.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;

    /// The program's help file, its adaptation to the version and the help window.
    virtual void setHelpFile(const QString& fileName) = 0;
    virtual QString helpFile() const = 0;
    virtual void helpOpen(int command) = 0;
    virtual void helpClose() = 0;
};

/// The button a message box of this style answers when it is closed without one: its way out.
int escapeAnswer(int style);

/// The help-file rule: a name containing "000." gets the three version digits in that place.
QString adaptHelpFileName(const QString& fileName, const QString& versionDigits);

} // namespace host

// SPDX-License-Identifier: MIT
#pragma once

#include "host/dialogkit.h"
#include "host/mimeassociations.h"

#include <QPointer>
#include <QString>

#include <string_view>

class QFileInfo;

namespace host {

class Host;
class HelpWindow;

/// The dialog kit for people, on Qt widgets. Every dialog is modal and centred over the owner.
///
/// What the kit remembers lives in the host's per-user store, so it follows the user on every
/// host: a window placement under "saul:" + PlacementPrefix + key (a PlacementRecord), the folder
/// a file dialog last used under "saul:" + FolderPrefix + key (a text).
class QtDialogKit : public DialogKit {
public:
    static constexpr std::string_view PlacementPrefix = "WNDPOS_";
    static constexpr std::string_view FolderPrefix = "DLGDIR_";

    explicit QtDialogKit(Host& host);
    ~QtDialogKit() override;
    QtDialogKit(const QtDialogKit&) = delete;
    QtDialogKit& operator=(const QtDialogKit&) = delete;

    void setDefaultTitle(const QString& title) override { m_defaultTitle = title; }
    void setOwner(QWidget* owner) override { m_owner = owner; }

    /// Buttons by style & 7 (0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, 7 Yes/Yes to All/No/No
    /// to All), icon by 16/32/48/64,
    /// 256 makes the second button the default.
    int msgbox(const QString& text, int style, const QString& title) override;
    /// x and y, when not negative, place the box's top-left corner in screen pixels.
    QString inputbox(const QString& prompt, const QString& title, const QString& defaultText, int x = -1,
                     int y = -1) override;
    /// The record's filterIndex counts from 1 (0 also picks the first filter) and reports the
    /// filter chosen; flags 2 and 0x2000 ask before replacing and before creating a file.
    int fdlgopen(FileDialogRecord& record, const QString& key) override;
    int fdlgsave(FileDialogRecord& record, const QString& key) override;
    /// Lists the users of the server's user list (USRLST); the typed text filters them.
    QString gcsfuser(const QString& initialText) override;

    void restorePlacement(QWidget* window, const QString& key) override;
    void savePlacement(QWidget* window, const QString& key) override;

    /// A file can be launched when it is a program (executable, and a binary or a "#!" script) or
    /// when an installed application is associated with its type.
    bool canLaunch(const QString& path) override;
    bool launch(const QString& path) override;
    /// Asks the same associations as canLaunch, without the program test.
    bool canOpenDocument(const QString& path) override;
    bool openDocument(const QString& path) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;

    /// Adapts the name to the program's version digits.
    void setHelpFile(const QString& fileName) override;
    QString helpFile() const override { return m_helpFile; }
    /// Command 2 closes the help window; any other shows the help file's page from its start.
    void helpOpen(int command) override;
    void helpClose() override;

    /// The three version digits in a program's file name ("LMCLIENT010.EXE" gives "010"), "000"
    /// when it has none.
    static QString versionDigits(const QString& programPath);
    void setVersionDigits(const QString& digits) { m_versionDigits = digits; }
    /// Replaces the system's file associations (for tests).
    void setAssociations(MimeAssociations associations) { m_associations = std::move(associations); }
    /// The help window while it exists.
    HelpWindow* helpWindow() const;

private:
    QString titleOr(const QString& title) const;
    int fileDialog(bool save, FileDialogRecord& record, const QString& key);
    bool isProgram(const QString& path) const;
    bool hasApplication(const QFileInfo& file) const;

    Host& m_host;
    QPointer<QWidget> m_owner;
    QPointer<HelpWindow> m_help;
    QString m_defaultTitle;
    QString m_helpFile;
    QString m_versionDigits;
    MimeAssociations m_associations;
};

} // namespace host

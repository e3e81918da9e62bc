// SPDX-License-Identifier: MIT
#pragma once

#include "host/dialogkit.h"

#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace host::testing {

/// One prompt the program showed.
struct Prompt {
    enum class Kind { Message, Input, FileOpen, FileSave, FindUser };
    Kind kind = Kind::Message;
    QString text;  ///< the message, the input prompt, or the file dialog's title
    int style = 0; ///< message boxes only
    QString title; ///< as the program passed it ("" = default caption)
    QString defaultText;
    FileDialogRecord fileRecord; ///< file dialogs: the record as the program filled it
    QString key;                 ///< file dialogs: the last-folder key
};

/// A dialog kit that answers from a queue of expected prompts and records every prompt.
///
/// Each prompt must match the next expectation by kind and exact text; a prompt that was not
/// expected fails the running test (and is answered with Cancel, No or ""). Expectations left
/// over when the kit is destroyed fail the test too.
class ScriptedDialogKit : public DialogKit {
public:
    ScriptedDialogKit() = default;
    ~ScriptedDialogKit() override;

    ScriptedDialogKit& expectMessage(const QString& text, int answer = MsgResult::Ok);
    ScriptedDialogKit& expectInput(const QString& prompt, const QString& answer);
    /// A file dialog answered with a path ("" = the user cancels).
    ScriptedDialogKit& expectFileOpen(const QString& title, const QString& path);
    ScriptedDialogKit& expectFileSave(const QString& title, const QString& path);
    /// A save dialog answered with a path and the filter the user chose (1 = the first).
    ScriptedDialogKit& expectFileSave(const QString& title, const QString& path, int filterIndex);
    ScriptedDialogKit& expectFindUser(const QString& answer);
    /// A file dialog that fails with an error other than Cancel.
    ScriptedDialogKit& expectFileOpenError(const QString& title, int error);
    ScriptedDialogKit& expectFileSaveError(const QString& title, int error);

    /// Every prompt shown, in order.
    const std::vector<Prompt>& prompts() const { return m_prompts; }
    /// True when every expectation has been met.
    bool done() const { return m_expected.empty(); }

    // What the program asked of the kit besides prompts.
    QStringList launched;                        ///< paths given to launch()
    std::vector<QStringList> started;            ///< program followed by its arguments
    QStringList launchable;                      ///< paths canLaunch() says yes to
    QStringList openable;                        ///< paths canOpenDocument() says yes to
    QStringList opened;                          ///< paths given to openDocument()
    QMap<QString, QRect> placements;             ///< saved placements by key
    std::vector<int> helpCommands;               ///< helpOpen() commands
    int helpCloses = 0;
    QStringList restoredKeys;                    ///< keys restorePlacement() was asked for
    bool launchResult = true;                    ///< what launch() reports
    bool startResult = true;                     ///< what startProgram() reports

    // DialogKit.
    void setDefaultTitle(const QString& title) override { m_defaultTitle = title; }
    void setOwner(QWidget* owner) override { m_owner = owner; }
    int msgbox(const QString& text, int style, const QString& title) override;
    QString inputbox(const QString& prompt, const QString& title, const QString& defaultText, int x = -1,
                     int y = -1) override;
    int fdlgopen(FileDialogRecord& record, const QString& key) override;
    int fdlgsave(FileDialogRecord& record, const QString& key) override;
    QString gcsfuser(const QString& initialText) override;
    void restorePlacement(QWidget* window, const QString& key) override;
    void savePlacement(QWidget* window, const QString& key) override;
    bool canLaunch(const QString& path) override;
    bool launch(const QString& path) override;
    bool canOpenDocument(const QString& path) override { return openable.contains(path); }
    bool openDocument(const QString& path) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    void setHelpFile(const QString& fileName) override { m_helpFile = fileName; }
    QString helpFile() const override { return m_helpFile; }
    void helpOpen(int command) override;
    void helpClose() override;

    QString defaultTitle() const { return m_defaultTitle; }
    QWidget* owner() const { return m_owner; }

private:
    struct Expected {
        Prompt::Kind kind;
        QString text;
        int answer = 0;
        QString answerText;
        int filterIndex = -1; ///< file dialogs: the filter chosen; -1 leaves the record's
    };
    const Expected* take(const Prompt& shown);
    int fileDialog(Prompt::Kind kind, FileDialogRecord& record, const QString& key);

    std::deque<Expected> m_expected;
    Expected m_current;
    std::vector<Prompt> m_prompts;
    QString m_defaultTitle;
    QString m_helpFile;
    QWidget* m_owner = nullptr;
};

} // namespace host::testing

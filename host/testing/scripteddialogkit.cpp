// SPDX-License-Identifier: MIT
#include "scripteddialogkit.h"

#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace host::testing {

namespace {

// Gives the words for a prompt kind in failure messages. The switch has no default label, so a
// compiler that checks enum switches can point out a new Kind that has no name yet; the return
// after it covers values outside the enum.
const char* kindName(Prompt::Kind kind)
{
    switch (kind) {
    case Prompt::Kind::Message:
        return "message box";
    case Prompt::Kind::Input:
        return "input box";
    case Prompt::Kind::FileOpen:
        return "open dialog";
    case Prompt::Kind::FileSave:
        return "save dialog";
    case Prompt::Kind::FindUser:
        return "find-user dialog";
    }
    return "prompt";
}

} // namespace

ScriptedDialogKit::~ScriptedDialogKit()
{
    // ADD_FAILURE records a failure and carries on, so each leftover expectation gets its own
    // message. The kit has to be destroyed while its test is still running for the failures to
    // count against that test.
    for (const auto& e : m_expected)
        ADD_FAILURE() << "expected " << kindName(e.kind) << " \"" << e.text.toStdString() << "\" was never shown";
}

// Expectations of all kinds go into one queue, so the order of the expect calls is the order in
// which the prompts must appear, even between a message box and a file dialog. Returning the kit
// lets the calls be chained.
ScriptedDialogKit& ScriptedDialogKit::expectMessage(const QString& text, int answer)
{
    m_expected.push_back({Prompt::Kind::Message, text, answer, {}});
    return *this;
}

ScriptedDialogKit& ScriptedDialogKit::expectInput(const QString& prompt, const QString& answer)
{
    m_expected.push_back({Prompt::Kind::Input, prompt, 0, answer});
    return *this;
}

ScriptedDialogKit& ScriptedDialogKit::expectFileOpen(const QString& title, const QString& path)
{
    // For file dialogs the answer is an error code, with 0 meaning that a path was chosen. An
    // empty path is turned into CancelError here, so fileDialog() returns before it touches the
    // record.
    m_expected.push_back({Prompt::Kind::FileOpen, title, path.isEmpty() ? CancelError : 0, path});
    return *this;
}

ScriptedDialogKit& ScriptedDialogKit::expectFileSave(const QString& title, const QString& path)
{
    m_expected.push_back({Prompt::Kind::FileSave, title, path.isEmpty() ? CancelError : 0, path});
    return *this;
}

ScriptedDialogKit& ScriptedDialogKit::expectFileSave(const QString& title, const QString& path, int filterIndex)
{
    m_expected.push_back({Prompt::Kind::FileSave, title, path.isEmpty() ? CancelError : 0, path, filterIndex});
    return *this;
}

ScriptedDialogKit& ScriptedDialogKit::expectFileOpenError(const QString& title, int error)
{
    // The path can stay empty because fileDialog() returns a non-zero error without reading it. An
    // error of 0 would count as success with an empty file name.
    m_expected.push_back({Prompt::Kind::FileOpen, title, error, {}});
    return *this;
}

ScriptedDialogKit& ScriptedDialogKit::expectFileSaveError(const QString& title, int error)
{
    m_expected.push_back({Prompt::Kind::FileSave, title, error, {}});
    return *this;
}

ScriptedDialogKit& ScriptedDialogKit::expectFindUser(const QString& answer)
{
    m_expected.push_back({Prompt::Kind::FindUser, {}, 0, answer});
    return *this;
}

const ScriptedDialogKit::Expected* ScriptedDialogKit::take(const Prompt& shown)
{
    // Recorded before the match is tested, so prompts() also holds the prompts that fail the test.
    m_prompts.push_back(shown);
    // The find-user dialog is matched by kind alone: its text is only the initial User-ID.
    const bool matches = !m_expected.empty() && m_expected.front().kind == shown.kind &&
                         (shown.kind == Prompt::Kind::FindUser || m_expected.front().text == shown.text);
    // The expectation that did not match stays at the front. With "Save?" queued, an unexpected
    // "Retry?" fails the test, but a "Save?" shown after it is still answered as scripted; if none
    // follows, the destructor reports it too.
    if (!matches) {
        std::string next = "nothing";
        if (!m_expected.empty())
            next = std::string(kindName(m_expected.front().kind)) + " \"" + m_expected.front().text.toStdString() + "\"";
        ADD_FAILURE() << "unexpected " << kindName(shown.kind) << " \"" << shown.text.toStdString()
                      << "\" (expected " << next << ")";
        return nullptr;
    }
    // The entry is copied because pop_front() destroys it. The returned pointer refers to
    // m_current, so it must be read before the next matching prompt overwrites it.
    m_current = m_expected.front();
    m_expected.pop_front();
    return &m_current;
}

int ScriptedDialogKit::msgbox(const QString& text, int style, const QString& title)
{
    Prompt p;
    p.kind = Prompt::Kind::Message;
    p.text = text;
    p.style = style;
    p.title = title;
    const Expected* e = take(p);
    return e != nullptr ? e->answer : escapeAnswer(style);
}

QString ScriptedDialogKit::inputbox(const QString& prompt, const QString& title, const QString& defaultText, int, int)
{
    Prompt p;
    p.kind = Prompt::Kind::Input;
    p.text = prompt;
    p.title = title;
    p.defaultText = defaultText;
    const Expected* e = take(p);
    return e != nullptr ? e->answerText : QString();
}

int ScriptedDialogKit::fileDialog(Prompt::Kind kind, FileDialogRecord& record, const QString& key)
{
    Prompt p;
    p.kind = kind;
    p.text = record.title;
    p.title = record.title;
    // The record is copied before an answer is written into it, so the stored prompt keeps what
    // the program passed in.
    p.fileRecord = record;
    p.key = key;
    const Expected* e = take(p);
    if (e == nullptr)
        return CancelError;
    if (e->answer != 0)
        return e->answer;
    record.fileName = e->answerText;
    record.fileTitle = QFileInfo(e->answerText).fileName();
    // Only a negative index means that no filter was scripted; 0 is written to the record like any
    // other choice.
    if (e->filterIndex >= 0)
        record.filterIndex = e->filterIndex;
    return 0;
}

int ScriptedDialogKit::fdlgopen(FileDialogRecord& record, const QString& key)
{
    return fileDialog(Prompt::Kind::FileOpen, record, key);
}

int ScriptedDialogKit::fdlgsave(FileDialogRecord& record, const QString& key)
{
    return fileDialog(Prompt::Kind::FileSave, record, key);
}

QString ScriptedDialogKit::gcsfuser(const QString& initialText)
{
    Prompt p;
    p.kind = Prompt::Kind::FindUser;
    p.text = initialText;
    p.defaultText = initialText;
    const Expected* e = take(p);
    return e != nullptr ? e->answerText : QString();
}

void ScriptedDialogKit::restorePlacement(QWidget* window, const QString& key)
{
    // The key is noted even when the window is null or nothing is stored for it.
    restoredKeys << key;
    const auto it = placements.constFind(key);
    if (window != nullptr && it != placements.constEnd() && it->isValid())
        window->setGeometry(*it);
}

void ScriptedDialogKit::savePlacement(QWidget* window, const QString& key)
{
    // A null window stores a default QRect, which is not valid, so restorePlacement() will skip
    // it. For a real window geometry() leaves out the frame, as setGeometry() does, so a saved
    // placement can be restored unchanged.
    placements.insert(key, window != nullptr ? window->geometry() : QRect());
}

bool ScriptedDialogKit::canLaunch(const QString& path) { return launchable.contains(path); }

bool ScriptedDialogKit::openDocument(const QString& path)
{
    opened << path;
    // The same flag answers launch(), so setting it to false makes both calls fail. The path is
    // recorded either way.
    return launchResult;
}

bool ScriptedDialogKit::launch(const QString& path)
{
    launched << path;
    return launchResult;
}

bool ScriptedDialogKit::startProgram(const QString& program, const QStringList& arguments)
{
    started.push_back(QStringList{program} + arguments);
    return startResult;
}

void ScriptedDialogKit::helpOpen(int command) { helpCommands.push_back(command); }

void ScriptedDialogKit::helpClose() { ++helpCloses; }

} // namespace host::testing

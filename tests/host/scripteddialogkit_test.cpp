// SPDX-License-Identifier: MIT
#include "host/testing/scripteddialogkit.h"

#include <QWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using host::CancelError;
using host::FileDialogRecord;
using host::testing::Prompt;
using host::testing::ScriptedDialogKit;
namespace MsgResult = host::MsgResult;
namespace MsgStyle = host::MsgStyle;

// Expectations are queued, and each prompt takes the next one, which must fit in kind and text.
// The kit also records what the program passed in, so a test can look at it afterwards.
TEST(ScriptedDialogKit, AnswersExpectedPromptsInOrderAndRecordsThem)
{
    ScriptedDialogKit kit;
    kit.expectMessage("Are you Sure?", MsgResult::Yes)
        .expectInput("Enter Directory to Create", "images")
        .expectFileSave("Save Graph", "/tmp/out/chart.bmp")
        .expectFileOpen("Browse", "")
        .expectFindUser("BOB");

    EXPECT_EQ(kit.msgbox("Are you Sure?", MsgStyle::YesNo + MsgStyle::Exclamation, ""), MsgResult::Yes);
    EXPECT_EQ(kit.inputbox("Enter Directory to Create", "Larkloom", ""), "images");
    // Two sides of the save are checked: the caller's record receives the scripted path and its
    // file title, while the recorded prompt keeps the record as it was before the answer.
    FileDialogRecord save;
    save.title = "Save Graph";
    save.fileName = "untitled.bmp";
    save.flags = FileDialogRecord::ConfirmOverwrite + FileDialogRecord::ConfirmCreate;
    EXPECT_EQ(kit.fdlgsave(save, "qrgform"), 0);
    EXPECT_EQ(save.fileName, "/tmp/out/chart.bmp");
    EXPECT_EQ(save.fileTitle, "chart.bmp");
    FileDialogRecord open;
    open.title = "Browse";
    open.fileName = "keep";
    // The empty path scripted for "Browse" stands for a cancelled dialog, so the call returns
    // CancelError and leaves the file name alone.
    EXPECT_EQ(kit.fdlgopen(open, "editor"), CancelError);
    EXPECT_EQ(open.fileName, "keep");
    EXPECT_EQ(kit.gcsfuser(""), "BOB");

    EXPECT_TRUE(kit.done());
    const auto& p = kit.prompts();
    ASSERT_EQ(p.size(), 5u);
    // 52 is the sum YesNo + Exclamation passed to msgbox, recorded unchanged; the empty title is
    // likewise recorded as given, with no default put in.
    EXPECT_EQ(p[0].style, 52);
    EXPECT_EQ(p[0].title, "");
    EXPECT_EQ(p[1].title, "Larkloom");
    EXPECT_EQ(p[2].key, "qrgform");
    EXPECT_EQ(p[2].fileRecord.fileName, "untitled.bmp") << "the record as the program filled it";
    EXPECT_EQ(p[2].fileRecord.flags, 0x2002);
    EXPECT_EQ(p[4].kind, Prompt::Kind::FindUser);
}

TEST(ScriptedDialogKit, UnexpectedPromptFailsTheTestAndIsAnsweredWithTheWayOut)
{
    struct Case {
        int style;
        int answer;
    };
    // The answer given is the least committing button the style has: Cancel where there is one, No
    // for YesNo, and Ok when nothing else is offered.
    for (const Case c : {Case{MsgStyle::Ok + MsgStyle::Exclamation, MsgResult::Ok}, Case{MsgStyle::OkCancel, MsgResult::Cancel},
                         Case{MsgStyle::YesNoCancel, MsgResult::Cancel}, Case{MsgStyle::YesNo + 48, MsgResult::No}}) {
        ScriptedDialogKit kit;
        int answer = 0;
        // The macro expects exactly one non-fatal failure containing this text and keeps it from
        // failing the test itself.
        EXPECT_NONFATAL_FAILURE(answer = kit.msgbox("Editor not Found", c.style, ""),
                                "unexpected message box \"Editor not Found\"");
        EXPECT_EQ(answer, c.answer) << "style " << c.style;
    }

    ScriptedDialogKit kit;
    // The scripted message box doesn't fit the input box that comes. The failure names what was
    // expected, and the expectation stays in the queue.
    kit.expectMessage("Error Deleting User");
    QString text = "x";
    EXPECT_NONFATAL_FAILURE(text = kit.inputbox("Enter Directory to Create", "", "d"),
                            "(expected message box \"Error Deleting User\")");
    EXPECT_EQ(text, "");
    FileDialogRecord record;
    record.title = "Browse";
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = kit.fdlgopen(record, "k"), "unexpected open dialog \"Browse\"");
    EXPECT_EQ(result, CancelError);
    // Uses up the expectation still waiting; otherwise the kit's destructor would report it and
    // fail this test.
    kit.msgbox("Error Deleting User", MsgStyle::Exclamation, "");
}

TEST(ScriptedDialogKit, ExpectationLeftOverAtDestructionFailsTheTest)
{
    // The kit lives in a block of its own, so its destructor, which reports the leftover, runs
    // while the macro is still catching failures.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogKit kit;
            kit.expectMessage("Directory Seems to be empty");
        },
        "expected message box \"Directory Seems to be empty\" was never shown");
}

TEST(ScriptedDialogKit, FileDialogErrorOtherThanCancelIsReportedWithItsText)
{
    ScriptedDialogKit kit;
    // Scripts a failing dialog, as opposed to a cancelled one. The code comes back unchanged, and
    // its text must differ from the one for CancelError.
    kit.expectFileOpenError("Browse", host::FileDialogError);
    FileDialogRecord record;
    record.title = "Browse";
    const int error = kit.fdlgopen(record, "");
    EXPECT_EQ(error, host::FileDialogError);
    EXPECT_FALSE(kit.errorText(error).isEmpty());
    EXPECT_NE(kit.errorText(error), kit.errorText(CancelError));
}

TEST(ScriptedDialogKit, SavedPlacementIsRestoredUnderItsKeyOnly)
{
    ScriptedDialogKit kit;
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    kit.savePlacement(&window, "mainform");
    QWidget other;
    other.setGeometry(1, 2, 30, 40);
    // Nothing was saved under "never", so the window keeps its geometry; with "mainform" the same
    // window takes over 10, 20, 300, 200.
    kit.restorePlacement(&other, "never");
    EXPECT_EQ(other.geometry(), QRect(1, 2, 30, 40));
    kit.restorePlacement(&other, "mainform");
    EXPECT_EQ(other.geometry(), QRect(10, 20, 300, 200));
    // Both attempts are recorded in call order, including the one that found nothing.
    EXPECT_EQ(kit.restoredKeys, (QStringList{"never", "mainform"}));
}

// SPDX-License-Identifier: MIT
#include "clientfixture.h"

#include "client/passwordlist.h"
#include "client/protform.h"

#include "protocol/passwordrecord.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

namespace client {
namespace {

using protocol::PasswordEntry;
using protocol::PasswordRecord;
using protocol::UserSite;
namespace request = protocol::request;
using testing::ClientTest;
using testing::siteRecord;

// Exercises the list of protected files from the record up to the tab and its edit window.
// recordOf builds a record with numbered entries; the tab fixture scripts it as the host's reply,
// opens the tab and reads the rows back. The onModal hook plays the user in a dialog, and
// sentRecords decodes what Save wrote. Data thus goes from record to lines, is edited locally, and
// returns to the host as a record only on Save. Replies and dialog answers must be set before the
// action that uses them.
PasswordRecord recordOf(int entries)
{
    auto r = PasswordRecord::blank();
    // Entries count from 1, so recordOf(2) holds FILE1.HTM with PW1 and FILE2.HTM with PW2.
    for (int i = 1; i <= entries; ++i)
        r.setEntry(static_cast<std::size_t>(i), {"FILE" + std::to_string(i) + ".HTM", "PW" + std::to_string(i)});
    return r;
}

TEST(PasswordData, TheRecordAndTheLinesOfTheList)
{
    auto r = PasswordRecord::blank();
    // Entry 1 stays blank and entry 5 has a password but no name. Neither gives a line, so one
    // line is left and gaps in the record do not show.
    r.setEntry(2, {"SECRET.HTM", "OPEN SESAME"});
    r.setEntry(5, {"", "ORPHAN"});
    EXPECT_EQ(passwordLines(r), QStringList{QStringLiteral("SECRET.HTM\tOPEN SESAME")});

    // Line n becomes entry n. The 20 letters of the first name are cut to 14 and the 21 digits of
    // the password to 17, while the text after the second TAB is dropped.
    const PasswordRecord sent = passwordRecord(
        {QStringLiteral("ABCDEFGHIJKLMNOPQRST\tPW"), QStringLiteral("A.HTM\t123456789012345678901\textra")});
    EXPECT_EQ(sent.entry(1), (PasswordEntry{"ABCDEFGHIJKLMN", "PW"})) << "a name is cut to 14 characters";
    EXPECT_EQ(sent.entry(2), (PasswordEntry{"A.HTM", "12345678901234567"})) << "a password to 17, up to a next TAB";
    EXPECT_EQ(sent.entry(3), PasswordEntry{});
    // An empty list equals the blank record, which is what lets a user remove the last entry.
    EXPECT_EQ(passwordRecord({}).toString(), PasswordRecord::blank().toString());
}

TEST(PasswordData, OnlyPlainNamesOfTheProtectDirectoryAreAccepted)
{
    // An empty result means that the name is accepted.
    for (const char* name : {"SECRET.HTM", "secret.htm", "PRIVATE", "A"})
        EXPECT_EQ(protectedNameProblem(QString::fromLatin1(name)), QString()) << name;
    // Besides paths and drive letters, the refused names break the 8.3 form (nine characters
    // before the dot, four after it), contain a space, or are a DOS device name such as CON.
    for (const char* name : {"..", ".", "SUB\\X.HTM", "\\SECRET.HTM", "A/B", "C:X", "NINECHARS.HTM", "X.HTML", "CON",
                             "TWO WORDS"})
        EXPECT_TRUE(protectedNameProblem(QString::fromLatin1(name)).contains(QStringLiteral("PROTECT"))) << name;
}

TEST(PasswordData, TheHelpTextNamesTheChargesOnlyWhenThereAreAny)
{
    const QString plain = protectionHelpText(0, 0);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Password Protected Files\n\nLarkloom allows you to protect files")));
    EXPECT_TRUE(plain.endsWith(QStringLiteral("If the file is not in the list you've created, it will be "
                                              "unaccessable.\n\n")));
    EXPECT_FALSE(plain.contains(QStringLiteral("charge")));
    // A number that is not negative keeps a blank where the minus sign would stand, so 5 follows
    // two spaces and -2 only one.
    EXPECT_EQ(protectionHelpText(5, 0),
              plain + QStringLiteral("The System will charge you  5 credits extra for each hit of a protected file "
                                     "and  0 credits for each byte transferred.\n\n"));
    // One charge other than zero is enough to add the paragraph, even a negative one.
    EXPECT_TRUE(protectionHelpText(0, -2).endsWith(QStringLiteral("file and -2 credits for each byte transferred.\n\n")));
}

// Works on the whole form with a scripted host. An answer stays in force for later dialogs until
// onModal is set again.
class PasswordsTabTest : public ClientTest {
protected:
    // The site record must allow passwords before started() reads it. The 3 credits for each hit
    // come back in the help test.
    void openTab(const std::string& reply)
    {
        UserSite site = siteRecord();
        site.set(UserSite::PasswordsAllowed, -1);
        site.set(UserSite::ProtectedHitCredits, 3);
        scriptSite(site);
        host().reply(request::Password, reply);
        started();
        // Start-up traffic is dropped before the tab is entered, so what the host records from
        // here on belongs to the tab.
        host().clearCalls();
        find<QTabWidget>("MhTab1")->setCurrentIndex(MainForm::PasswordsTabIndex);
    }
    QStringList lines() const
    {
        QStringList out;
        auto* list = find<QListWidget>("PasswordList");
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    /// The edit window gets these texts and presses Save, or Cancel when save is false.
    void answer(const QString& name, const QString& password, bool save = true)
    {
        // Captures by value, because the hook runs later, when a button opens the dialog and
        // answer() has long returned.
        onModal = [name, password, save](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("FnameBox"))->setText(name);
            dialog.findChild<QLineEdit*>(QStringLiteral("PasswordBox"))->setText(password);
            dialog.findChild<QPushButton*>(QString::fromLatin1(save ? "SavBut" : "CancBut"))->click();
        };
    }
    // Collects the password writes in the order sent. It uses EXPECT and not ASSERT, since a fatal
    // assertion cannot be used in a function that returns a value.
    std::vector<PasswordRecord> sentRecords() const
    {
        std::vector<PasswordRecord> out;
        for (const auto& c : host().callsNamed("swrtdpkv")) {
            // Writes made for other requests under the same call name are passed over.
            if (c.request != request::Password)
                continue;
            EXPECT_EQ(c.length, 960);
            PasswordRecord r;
            EXPECT_TRUE(r.assign(c.payload));
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(PasswordsTabTest, EnteringTheTabShowsTheServersListOnlyFromAWholeRecord)
{
    openTab(recordOf(2).toString());
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("FILE1.HTM\tPW1"), QStringLiteral("FILE2.HTM\tPW2")}));
    // No row is selected after loading, so Edit and Delete have nothing to work on until
    // setCurrentRow below.
    EXPECT_FALSE(find<QPushButton>("ProtEditBut")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("ProtDeletebut")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("ProtAddbut")->isEnabled());
    find<QListWidget>("PasswordList")->setCurrentRow(1);
    EXPECT_TRUE(find<QPushButton>("ProtEditBut")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("ProtDeletebut")->isEnabled());

    // Starts over with a new form, so that the tab can be entered a second time with another
    // reply.
    fresh();
    // One byte short of the 960 of a whole record: the list stays empty, and no partial rows are
    // shown.
    openTab(recordOf(2).toString().substr(0, 959));
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(PasswordsTabTest, ThirtyLinesDisableAddAndAllThirtyAreSent)
{
    // 29 entries are one below the limit, so Add is still on; the line added next makes 30 and
    // turns it off.
    openTab(recordOf(29).toString());
    EXPECT_TRUE(find<QPushButton>("ProtAddbut")->isEnabled());
    answer(QStringLiteral("last.htm"), QStringLiteral("final"));
    find<QPushButton>("ProtAddbut")->click();
    ASSERT_EQ(lines().size(), 30);
    EXPECT_EQ(lines().back(), QStringLiteral("LAST.HTM\tFINAL")) << "typed in lower case, kept in upper case";
    EXPECT_FALSE(find<QPushButton>("ProtAddbut")->isEnabled());

    // The lower-case answer counts as success here, like the upper-case one in the test of the
    // empty list.
    host().replyWrite(request::Password, "ok");
    find<QPushButton>("ProtSavebut")->click();
    const auto sent = sentRecords();
    ASSERT_EQ(sent.size(), 1u);
    // The sent record decodes to the very lines on screen, so none of the 30 was lost or
    // reordered.
    EXPECT_EQ(passwordLines(sent[0]), lines());
    EXPECT_EQ(sent[0].get(PasswordRecord::Owner), "") << "the owner is left blank";
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
    EXPECT_TRUE(kit.done());
}

TEST_F(PasswordsTabTest, CancelledEditsChangeNothingAndDeleteWaitsForSave)
{
    openTab(recordOf(2).toString());
    find<QListWidget>("PasswordList")->setCurrentRow(0);
    answer(QStringLiteral("OTHER.HTM"), QStringLiteral("X"), false);
    // The same cancelled answer serves both dialogs, the edit and the add.
    find<QPushButton>("ProtEditBut")->click();
    find<QPushButton>("ProtAddbut")->click();
    EXPECT_EQ(lines(), passwordLines(recordOf(2)));

    answer(QStringLiteral("other.htm"), QStringLiteral("new"));
    // Emits the signal by hand, which opens the edit window for the first row as a double click
    // would.
    find<QListWidget>("PasswordList")->itemDoubleClicked(find<QListWidget>("PasswordList")->item(0));
    EXPECT_EQ(lines().front(), QStringLiteral("OTHER.HTM\tNEW"));
    // Row 0 is still the current one after the edit, so the renamed entry is the one deleted.
    find<QPushButton>("ProtDeletebut")->click();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("FILE2.HTM\tPW2")});
    // Up to here edits and the deletion changed the list only; nothing has been written to the
    // host.
    EXPECT_TRUE(sentRecords().empty());
    find<QPushButton>("ProtExit")->click();
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
    EXPECT_TRUE(sentRecords().empty()) << "Exit sends nothing";
}

TEST_F(PasswordsTabTest, SavingAnEmptyListSendsTheBlankRecord)
{
    openTab(recordOf(1).toString());
    find<QListWidget>("PasswordList")->setCurrentRow(0);
    find<QPushButton>("ProtDeletebut")->click();
    host().replyWrite(request::Password, "OK");
    find<QPushButton>("ProtSavebut")->click();
    const auto sent = sentRecords();
    ASSERT_EQ(sent.size(), 1u);
    // A cleared list is still sent, as a blank record, so the host's old entries do not survive.
    EXPECT_EQ(sent[0].toString(), PasswordRecord::blank().toString());
}

TEST_F(PasswordsTabTest, AWriteNotAnsweredOkWarnsAndStillLeavesTheTab)
{
    openTab(recordOf(1).toString());
    // Any answer but OK brings up the warning, yet the form returns to the main tab just as after
    // a success.
    host().replyWrite(request::Password, "BAD NAME");
    kit.expectMessage(QStringLiteral("An Unknown Error Occurd!\nPlease Notify Sysop"));
    find<QPushButton>("ProtSavebut")->click();
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(kit.prompts().back().style, host::MsgStyle::Exclamation);
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
}

TEST_F(PasswordsTabTest, HelpShowsTheChargesOfTheSite)
{
    openTab(recordOf(0).toString());
    QString text;
    QRect placed;
    // Capturing by reference works because the dialog runs within the click below, while text and
    // placed are still in scope.
    onModal = [&](QDialog& dialog) {
        text = dialog.findChild<QLabel*>(QStringLiteral("Label1"))->text();
        placed = dialog.geometry();
    };
    find<QPushButton>("ProtHelp")->click();
    EXPECT_EQ(modals.back(), QStringLiteral("Help"));
    EXPECT_EQ(text, protectionHelpText(3, 0));
    // The help window is laid exactly over the main form.
    EXPECT_EQ(placed, form->geometry());
}

TEST(ProtFormTest, SaveNeedsBothBoxesAndAPlainName)
{
    host::testing::ScriptedDialogKit kit;
    // The row is split at the TAB into the name box and the password box.
    ProtForm form(kit, QStringLiteral("SECRET.HTM\tPW"));
    auto* name = form.findChild<QLineEdit*>(QStringLiteral("FnameBox"));
    auto* password = form.findChild<QLineEdit*>(QStringLiteral("PasswordBox"));
    auto* save = form.findChild<QPushButton*>(QStringLiteral("SavBut"));
    EXPECT_EQ(name->text(), QStringLiteral("SECRET.HTM"));
    EXPECT_EQ(password->text(), QStringLiteral("PW"));
    EXPECT_TRUE(save->isEnabled());
    // Save follows the boxes as they change: an empty password turns it off, and new text turns it
    // on again.
    password->clear();
    EXPECT_FALSE(save->isEnabled());
    password->setText(QStringLiteral("pw"));

    name->setText(QStringLiteral("..\\OTHER.HTM"));
    // The expected text is taken from the checking function itself, so the test holds when the
    // wording changes.
    kit.expectMessage(protectedNameProblem(QStringLiteral("..\\OTHER.HTM")));
    save->click();
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(form.passwordRow(), QString()) << "refused, the window stays open";
    // 0 is the initial result, so the dialog has not been accepted.
    EXPECT_EQ(form.result(), 0);
    name->setText(QStringLiteral("private"));
    save->click();
    // passwordRow() is filled only on acceptance, with both parts in upper case: private and pw
    // become PRIVATE and PW.
    EXPECT_EQ(form.passwordRow(), QStringLiteral("PRIVATE\tPW"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace
} // namespace client

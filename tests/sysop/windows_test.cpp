// SPDX-License-Identifier: MIT
#include "sysopfixture.h"

#include "sysop/config1frm.h"
#include "sysop/config2frm.h"
#include "sysop/tableform.h"
#include "sysop/userfrm.h"
#include "sysop/userlist.h"

#include "protocol/events.h"
#include "protocol/numbers.h"
#include "protocol/usersite.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace sysop::testing {
namespace {

using protocol::UserSite;
using protocol::WebConfig;
namespace request = protocol::request;

// Drives the main window and its task windows against a scripted host and a scripted dialog kit.
// In the fixture tests started() brings up the form, open() presses a main button and returns the
// window behind it, and the test finds widgets by object name, types into them and clicks. What a
// Save sent is then read back from the host's recorded writes and compared with the form's state.
// Host replies, expected messages and modalSteps have to be in place before the click that uses
// them, because the click runs the whole exchange before it returns. The first test builds its own
// host, kit and form, since load() must also be seen to fail.
TEST(SysopStart, EndsOrRunsByTheHostAndTheConfiguration)
{
    // Builds a host reply from startConfig with two fields replaced. In the cases below,
    // StartAllowed 0 keeps the program from running, while MultiHoming 0 merely hides one button.
    const auto config = [](std::int16_t multiHoming, std::int16_t startAllowed) {
        auto c = startConfig();
        c.set(WebConfig::MultiHoming, multiHoming);
        c.set(WebConfig::StartAllowed, startAllowed);
        return c.toString();
    };
    // The last three members are the expected result: whether load() succeeds, whether the offline
    // message appears and whether the multi-homing button is visible. A configuration record has
    // 317 bytes, so substr(1) leaves 316 and the program must refuse a reply that is one byte
    // short. The two offline rows differ in the second argument of setConnected: with false the
    // message appears and the program ends, with true it runs as if it had been online.
    const struct Case {
        const char* what;
        std::string configReply;
        std::function<void(host::testing::ScriptedHost&)> setup;
        bool runs;
        bool offlineMessage;
        bool multiHomingShown;
    } cases[] = {
        {"multi-homing on", config(1, 1), [](auto&) {}, true, false, true},
        {"multi-homing off", config(0, 1), [](auto&) {}, true, false, false},
        {"a 316-byte configuration", config(1, 1).substr(1), [](auto&) {}, false, false, false},
        {"start not allowed", config(1, 0), [](auto&) {}, false, false, false},
        {"offline, connect refused", config(1, 1), [](auto& h) { h.setConnected(false, false); }, false, true, false},
        {"offline, connect works", config(1, 1), [](auto& h) { h.setConnected(false, true); }, true, false, true},
        {"registration refused", config(1, 1), [](auto& h) { h.setRegisterResult(0); }, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        // A new host for each case keeps the call counts and the registered name of one case out
        // of the next. Host and kit are declared before the form, so they are destroyed after it
        // and the references it was given stay valid in its destructor.
        host::testing::ScriptedHost h;
        h.setHomedir(home.path().toStdString());
        h.reply(request::WebConfig, c.configReply);
        c.setup(h);
        host::testing::ScriptedDialogKit kit;
        if (c.offlineMessage)
            kit.expectMessage(QStringLiteral("You can't use this option Offline."));
        MainFormOptions options;
        options.programFile = QStringLiteral("/opt/larkloom/lmsysop203");
        int ended = 0; // before the form: its destructor still says the program ended
        MainForm form(h, kit, options);
        QObject::connect(&form, &MainForm::programEnded, [&] { ++ended; });
        EXPECT_EQ(form.load(), c.runs);
        EXPECT_EQ(ended, c.runs ? 0 : 1);
        EXPECT_TRUE(kit.done());
        // A start that succeeds makes exactly two sreadpkv calls. Comparing with c.runs also
        // checks that a refused start does not get as far as reading both tables.
        const bool tablesRead = h.count("sreadpkv") == 2;
        EXPECT_EQ(tablesRead, c.runs);
        if (c.runs) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("LLM Sysop Client V.2.03"));
            EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("SSCommand1(5)"))->isVisible(), c.multiHomingShown);
            EXPECT_EQ(h.registeredName(), "LOOMMGMT");
        } else {
            EXPECT_EQ(h.registeredName(), "");
        }
    }
}

// WriteOk is the counterexample to the closing events: the form releases it back to the host and
// goes on running. SSCommand1(6) is the exit button, and leaving through it saves the SysMain
// placement and makes a single unrapp call.
TEST_F(SysopTest, ExitSavesThePlacementAndUnregistersAndSessionEventsEndTheProgram)
{
    started();
    EXPECT_TRUE(kit.restoredKeys.contains(QStringLiteral("SysMain")));
    host.raise(host.registeredCallback(), protocol::event::WriteOk);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(host.lastReleased(), protocol::event::WriteOk);
    click(QStringLiteral("SSCommand1(6)"), form.get());
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(kit.placements.contains(QStringLiteral("SysMain")));
    EXPECT_EQ(host.count("unrapp"), 1);

    for (const char* event : {protocol::event::SessionShutdown, protocol::event::SwitchingToAscii,
                              protocol::event::ConnectionDown}) {
        // The old form goes before the counter is cleared, because its destructor also reports
        // that the program ended. With the two lines swapped, that report would count towards the
        // event raised below and ended would be 2.
        form.reset();
        ended = 0;
        started();
        // A task window is open when the event arrives, so that the test covers closing it
        // together with the program and not just the main form.
        open<TaskWindow>(MainForm::Config1);
        host.raise(host.registeredCallback(), event);
        EXPECT_EQ(ended, 1) << event;
        EXPECT_TRUE(form->unloaded());
        EXPECT_EQ(form->taskWindow(), nullptr) << "the task window closes with the program";
    }
}

TEST_F(SysopTest, ASessionTheHostCouldNotMakeAgainSaysWhyBeforeTheProgramEnds)
{
    // The start error is set on the host before ConnectionDown is raised, since the form fetches
    // the reason while it handles the event. Without such a text the same event ends the program
    // with no message, as the loop in the test above shows.
    started();
    const std::string why = "The session with bbs:5170 ended and could not be made again: cannot connect";
    host.setStartError(why);
    kit.expectMessage(QString::fromStdString(why));
    host.raise(host.registeredCallback(), protocol::event::ConnectionDown);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(kit.done());
}

TEST_F(SysopTest, EachButtonHidesTheMainWindowUntilItsWindowCloses)
{
    started();
    // The last column is the key under which a window restores and saves its placement. It is
    // empty for the About window, for which no placement is checked. The object names are compared
    // exactly, including the lower-case config2frm.
    const struct {
        MainForm::Button button;
        const char* name;
        const char* caption;
        const char* key;
    } cases[] = {
        {MainForm::About, "Aboutfrm", "About...", ""},
        {MainForm::Config1, "Config1Frm", "Configuration Screen 1", "Config1"},
        {MainForm::Config2, "config2frm", "Configuration Screen 2", "Config2"},
        {MainForm::UserDirs, "DirFrm", "Directories", "dirfrm"},
        {MainForm::EditUser, "UserFrm", "User Editor", "usrfrm"},
        {MainForm::MultiHoming, "Hostsfrm", "Multi Homing Setup", "hostfrm"},
    };
    for (const auto& c : cases) {
        // open() hides the main window and close() must bring it back, so the cases can run one
        // after another on the same form. A window that failed to restore it would show up here
        // under its own name.
        TaskWindow* w = open<TaskWindow>(c.button);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), QLatin1String(c.name));
        EXPECT_EQ(w->windowTitle(), QLatin1String(c.caption));
        EXPECT_FALSE(form->isVisible()) << c.name;
        EXPECT_TRUE(w->isVisible());
        w->close();
        EXPECT_TRUE(form->isVisible()) << c.name;
        if (*c.key != '\0') {
            EXPECT_TRUE(kit.restoredKeys.contains(QLatin1String(c.key))) << c.key;
            EXPECT_TRUE(kit.placements.contains(QLatin1String(c.key))) << c.key;
        }
    }
}

TEST_F(SysopTest, ScreenOneSavesItsBoxesIntoTheOneRecord)
{
    // Covers the three kinds of conversion on this screen: text is stored in upper case, the Logan
    // buttons store their index as a mode, and a check box stands for one bit of Flags.
    started();
    auto* w = open<Config1Frm>(MainForm::Config1);
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Text1(0)"))->text(), QStringLiteral("WEB"));
    EXPECT_TRUE(child<QCheckBox>(w, QStringLiteral("Logan(0)"))->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, QStringLiteral("Logan(1)"))->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w, QStringLiteral("SSCheck1(0)"))->isChecked()); // 0x08 of 0x5A
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Text1(0)"))->maxLength(), 17);

    child<QLineEdit>(w, QStringLiteral("Text1(0)"))->setText(QStringLiteral("newkey"));
    child<QCheckBox>(w, QStringLiteral("Logan(1)"))->setChecked(true);
    child<QCheckBox>(w, QStringLiteral("SSCheck1(0)"))->setChecked(false);
    click(QStringLiteral("CNF1Save"), w);

    const auto sent = writes(request::WebConfig);
    ASSERT_EQ(sent.size(), 1u);
    WebConfig c;
    ASSERT_TRUE(c.assign(sent[0].payload));
    // The record travels whole, with its byte count given as the length. That is the same 317
    // bytes that the start requires of a reply.
    EXPECT_EQ(sent[0].length, 317);
    EXPECT_EQ(c.get(WebConfig::KeyWebmaster), "NEWKEY");
    EXPECT_EQ(c.get(WebConfig::LogonNoticeMode), 1);
    // Clearing SSCheck1(0) takes just its own bit away: 0x5A without 0x08 is 0x52. The other bits
    // must survive.
    EXPECT_EQ(c.get(WebConfig::Flags), 0x52);
    // Everything else goes back as it was read.
    WebConfig expected = startConfig();
    expected.set(WebConfig::KeyWebmaster, "NEWKEY");
    expected.set(WebConfig::LogonNoticeMode, 1);
    expected.set(WebConfig::Flags, 0x52);
    // The saved record must hold these nine fields exactly as set() leaves them for an empty text.
    // The comparison below covers the whole record, so a new text field on this screen may have to
    // be added here as well.
    for (auto f : {WebConfig::KeyCreateDir, WebConfig::KeyCreateSubdir, WebConfig::KeyNot, WebConfig::KeyUserlist,
                   WebConfig::UserlistFile, WebConfig::Top10File, WebConfig::CounterDir, WebConfig::KeyYellow,
                   WebConfig::YellowFile})
        expected.set(f, "");
    EXPECT_EQ(c, expected);
    // After a successful Save the form's own copy equals what was sent, so a window opened next
    // starts from the new values.
    EXPECT_EQ(form->state().config, c);
    EXPECT_EQ(form->taskWindow(), nullptr);
}

TEST_F(SysopTest, CancelLeavesTheRecordAndReopeningShowsTheOldValues)
{
    // The typed 5 lives in the widget until Save. SSCommand2 is Cancel here, so no write goes out,
    // the state stays equal to startConfig, and the window opened again is filled from that state.
    // The blank in front of 100000 is part of how the box shows a number that is not negative.
    started();
    auto* w = open<Config2Frm>(MainForm::Config2);
    child<QLineEdit>(w, QStringLiteral("Text1(2)"))->setText(QStringLiteral("5"));
    click(QStringLiteral("SSCommand2"), w);
    EXPECT_TRUE(writes(request::WebConfig).empty());
    EXPECT_EQ(form->state().config, startConfig());
    w = open<Config2Frm>(MainForm::Config2);
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Text1(2)"))->text(), QStringLiteral(" 100000"));
}

TEST_F(SysopTest, ScreenTwoOffersTheHostsDomainsAndSavesTheDefaultSiteInLowerCase)
{
    started();
    auto* w = open<Config2Frm>(MainForm::Config2);
    auto* domain = child<QComboBox>(w, QStringLiteral("Domain"));
    // The two entries are the domains of the two host rows, while the current text is the default
    // site from the configuration. The box is editable, so a domain outside the list can be typed,
    // as the test does next.
    ASSERT_EQ(domain->count(), 2);
    EXPECT_EQ(domain->itemText(1), QStringLiteral("www.b.local"));
    EXPECT_EQ(domain->currentText(), QStringLiteral("www.a.local"));
    EXPECT_TRUE(child<QAbstractButton>(w, QStringLiteral("Audit(1)"))->isChecked());
    domain->setEditText(QStringLiteral("WWW.C.Local"));
    child<QLineEdit>(w, QStringLiteral("Text1(2)"))->setText(QStringLiteral("250000"));
    child<QAbstractButton>(w, QStringLiteral("Audit(2)"))->setChecked(true);
    click(QStringLiteral("SSCommand1"), w);
    const auto sent = writes(request::WebConfig);
    ASSERT_EQ(sent.size(), 1u);
    WebConfig c;
    ASSERT_TRUE(c.assign(sent[0].payload));
    EXPECT_EQ(c.get(WebConfig::DefaultSite), "www.c.local");
    EXPECT_EQ(c.get(WebConfig::DefaultSpace), 250000);
    EXPECT_EQ(c.get(WebConfig::AuditMode), 2);
    EXPECT_EQ(c.get(WebConfig::Flags), 0x5A);
}

TEST_F(SysopTest, ARefusedConfigurationIsReportedAndReadAgain)
{
    started();
    // An empty write reply counts as a refusal of the configuration.
    host.setWriteReply(request::WebConfig, "");
    kit.expectMessage(QStringLiteral("The server did not store the configuration."));
    auto* w = open<Config1Frm>(MainForm::Config1);
    child<QLineEdit>(w, QStringLiteral("Text1(3)"))->setText(QStringLiteral("nobody"));
    click(QStringLiteral("CNF1Save"), w);
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(form->state().config, startConfig()) << "memory holds what the server has";
    // One sreadpk belongs to the start and the second follows the refusal. The typed value must
    // not stay in memory, so the form reads the record again while the window keeps the text for
    // another try.
    EXPECT_EQ(host.count("sreadpk"), 2);
    ASSERT_EQ(form->taskWindow(), w) << "the window stays open with what was typed";
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Text1(3)"))->text(), QStringLiteral("nobody"));
}

QTreeWidget* listOf(TaskWindow* w, const char* name) { return child<QTreeWidget>(w, QLatin1String(name)); }

// Flattens a list to one string per row with the cells joined by a bar, so that a whole table can
// be compared at once. An empty cell still gets its bar, which keeps the columns countable.
QStringList rowTexts(QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

TEST_F(SysopTest, HostRowsAreAddedEditedDeletedAndSentWhole)
{
    started();
    auto* w = open<TableForm>(MainForm::MultiHoming);
    auto* list = listOf(w, "IPLIst");
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("IP Number"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Domain"));
    EXPECT_EQ(rowTexts(list), (QStringList{QStringLiteral("10.0.0.1|www.a.local"), QStringLiteral("10.0.0.2|www.b.local")}));
    // Edit and Delete need a selected row, and a newly opened window has none.
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("editbut"))->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("delbut"))->isEnabled());

    // Add, Cancel: nothing. Add, Save with empty boxes: a row of one TAB.
    modalSteps.push_back([](QDialog& d) { click(QStringLiteral("SSCommand1"), &d); });
    // The steps are used in the order they were queued, one per dialog. The first click on addbut
    // therefore meets Cancel and leaves 2 rows, and the second meets Save and leaves 3.
    modalSteps.push_back([](QDialog& d) {
        EXPECT_EQ(child<QLineEdit>(&d, QStringLiteral("IPBox"))->maxLength(), 45) << "an IPv6 number";
        click(QStringLiteral("SSCommand2"), &d);
    });
    click(QStringLiteral("addbut"), w);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    click(QStringLiteral("addbut"), w);
    EXPECT_EQ(list->topLevelItemCount(), 3);

    // Edit the first row: the dialog gets its fields and gives them back in their cases.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(child<QPushButton>(w, QStringLiteral("editbut"))->isEnabled());
    modalSteps.push_back([](QDialog& d) {
        EXPECT_EQ(child<QLineEdit>(&d, QStringLiteral("IPBox"))->text(), QStringLiteral("10.0.0.1"));
        child<QLineEdit>(&d, QStringLiteral("IPBox"))->setText(QStringLiteral(" fe80::9 "));
        child<QLineEdit>(&d, QStringLiteral("Domain"))->setText(QStringLiteral("WWW.Z.LOCAL"));
        click(QStringLiteral("SSCommand2"), &d);
    });
    click(QStringLiteral("editbut"), w);
    // The number goes to upper case and loses its trailing blank but keeps the leading one, and
    // the domain goes to lower case.
    EXPECT_EQ(rowTexts(list)[0], QStringLiteral(" FE80::9|www.z.local"));
    list->setCurrentItem(list->topLevelItem(1));
    click(QStringLiteral("delbut"), w);

    // The form reads the table again after the write, so the reply has to be in place before the
    // click. It holds one row although two are sent, which lets the size check below tell a fresh
    // read from a kept list. The blank row missing from the reply does not keep the window open.
    host.setReply(request::Hosts, " FE80::9\twww.z.local");
    click(QStringLiteral("savbut"), w);
    const auto sent = writes(request::Hosts);
    ASSERT_EQ(sent.size(), 1u);
    // Two rows of two fields are joined by TABs with none after the last field. The edited row
    // gives two fields and the blank row two empty ones, so four fields need three TABs, two of
    // them at the end.
    EXPECT_EQ(sent[0].payload, " FE80::9\twww.z.local\t\t");
    // A list goes out as text with -1 as its length, in contrast to the fixed byte count of the
    // configuration record.
    EXPECT_EQ(sent[0].length, -1);
    EXPECT_EQ(form->state().hosts.size(), 1u) << "the table is read again";
    EXPECT_EQ(form->taskWindow(), nullptr);
    EXPECT_EQ(modals, (QStringList{QStringLiteral("AskIP"), QStringLiteral("AskIP"), QStringLiteral("AskIP")}));

    // An empty list sends an empty text.
    host.setReply(request::Hosts, "");
    w = open<TableForm>(MainForm::MultiHoming);
    listOf(w, "IPLIst")->setCurrentItem(listOf(w, "IPLIst")->topLevelItem(0));
    click(QStringLiteral("delbut"), w);
    click(QStringLiteral("delbut"), w); // nothing selected: nothing happens
    click(QStringLiteral("savbut"), w);
    EXPECT_EQ(writes(request::Hosts).back().payload, "");
}

TEST_F(SysopTest, RowsTheServerDidNotKeepAreNamedAndStayInTheWindow)
{
    // The host goes on answering reads with its two starting rows, so the added third row is
    // missing when the table is read back. The message combines both sources: the row found
    // missing by that comparison and the reason from the write reply. The window keeps three rows
    // so that the bad one can be corrected.
    started();
    host.setWriteReply(request::Hosts, "row 3: '999.1.1.1' is not an IPv4 or IPv6 number");
    auto* w = open<TableForm>(MainForm::MultiHoming);
    modalSteps.push_back([](QDialog& d) {
        child<QLineEdit>(&d, QStringLiteral("IPBox"))->setText(QStringLiteral("999.1.1.1"));
        child<QLineEdit>(&d, QStringLiteral("Domain"))->setText(QStringLiteral("bad.local"));
        click(QStringLiteral("SSCommand2"), &d);
    });
    click(QStringLiteral("addbut"), w);
    kit.expectMessage(QStringLiteral("The server did not keep these rows:\n\n999.1.1.1  |  bad.local\n\n"
                                     "The server said: row 3: '999.1.1.1' is not an IPv4 or IPv6 number"));
    click(QStringLiteral("savbut"), w);
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(form->taskWindow(), w);
    EXPECT_EQ(listOf(w, "IPLIst")->topLevelItemCount(), 3);
}

// Deleting a host saved silently and left its sites on a domain that no list offered.
TEST_F(SysopTest, DeletingAHostThatSitesUseNamesTheSitesAndAsks)
{
    started();
    // The TAB-separated reply turns into the comma-separated names in the question. The request is
    // made per domain, here for the one whose host row is deleted.
    host.reply(request::DomainSitesRequest("www.b.local"), "ANN\tBOB");
    const QString question = QStringLiteral("Once the hosts are saved, no list offers the domain of these sites:\n\n"
                                            "www.b.local: ANN, BOB\n\nSave anyway?");
    auto* w = open<TableForm>(MainForm::MultiHoming);
    auto* list = listOf(w, "IPLIst");
    list->setCurrentItem(list->topLevelItem(1));
    click(QStringLiteral("delbut"), w);
    kit.expectMessage(question, host::MsgResult::No);
    click(QStringLiteral("savbut"), w);
    EXPECT_TRUE(kit.done());
    // No stops the Save before anything is written and leaves the window open with the row still
    // deleted, so the second click asks the same question again.
    EXPECT_TRUE(writes(request::Hosts).empty());
    EXPECT_EQ(form->taskWindow(), w);
    EXPECT_EQ(kit.prompts().back().style, host::MsgStyle::YesNo + host::MsgStyle::Exclamation);

    kit.expectMessage(question, host::MsgResult::Yes);
    click(QStringLiteral("savbut"), w);
    EXPECT_TRUE(kit.done());
    ASSERT_EQ(writes(request::Hosts).size(), 1u);
    EXPECT_EQ(writes(request::Hosts).back().payload, "10.0.0.1\twww.a.local");

    // The default site stays offered without its host, and a domain no site uses is not asked about.
    w = open<TableForm>(MainForm::MultiHoming);
    list = listOf(w, "IPLIst");
    list->setCurrentItem(list->topLevelItem(0));
    click(QStringLiteral("delbut"), w);
    click(QStringLiteral("savbut"), w);
    EXPECT_EQ(writes(request::Hosts).back().payload, "10.0.0.2\twww.b.local");
    EXPECT_TRUE(kit.done());
}

// A refused list whose rows read back like those sent closed the window as if saved.
TEST_F(SysopTest, ARefusedListIsReportedEvenWhenTheRowsReadBackLookTheSame)
{
    // The rows are sent unchanged and read back equal, so comparing them finds nothing missing.
    // The refusal shows in the write reply alone, and the message then speaks of the list instead
    // of naming rows.
    started();
    host.setWriteReply(request::Hosts, "row 2: IP number 10.0.0.2 is listed twice");
    auto* w = open<TableForm>(MainForm::MultiHoming);
    kit.expectMessage(QStringLiteral("The server did not store the list.\n\n"
                                     "The server said: row 2: IP number 10.0.0.2 is listed twice"));
    click(QStringLiteral("savbut"), w);
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(form->taskWindow(), w);
}

TEST_F(SysopTest, DirectoryRowsHaveThreeColumnsAndTheSiteListComesFromTheHosts)
{
    started();
    auto* w = open<TableForm>(MainForm::UserDirs);
    auto* list = listOf(w, "Userdirlist");
    EXPECT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Located at WEB Site"));
    EXPECT_EQ(rowTexts(list), QStringList{QStringLiteral("CLUBS|CLUBKEY|www.a.local")});
    // The dialog for a new row starts with no domain chosen, though it offers the two from the
    // host table. Directory and key are stored in upper case and the domain in lower case.
    modalSteps.push_back([](QDialog& d) {
        auto* domain = child<QComboBox>(&d, QStringLiteral("Domain"));
        EXPECT_EQ(domain->count(), 2);
        EXPECT_EQ(domain->currentText(), QString());
        EXPECT_EQ(child<QLineEdit>(&d, QStringLiteral("Dirbox"))->maxLength(), 13);
        child<QLineEdit>(&d, QStringLiteral("Dirbox"))->setText(QStringLiteral("art"));
        child<QLineEdit>(&d, QStringLiteral("Keybox"))->setText(QStringLiteral("artkey"));
        domain->setEditText(QStringLiteral("WWW.B.LOCAL"));
        click(QStringLiteral("SSCommand2"), &d);
    });
    click(QStringLiteral("addbut"), w);
    host.setReply(request::UserDirs, "CLUBS\tCLUBKEY\twww.a.local\tART\tARTKEY\twww.b.local");
    click(QStringLiteral("savbut"), w);
    // The payload has six fields at three to a row, hence the two rows expected in the state after
    // the table is read again.
    EXPECT_EQ(writes(request::UserDirs).back().payload, "CLUBS\tCLUBKEY\twww.a.local\tART\tARTKEY\twww.b.local");
    EXPECT_EQ(form->state().userDirs.size(), 2u);
}

// Builds the record the server would return for a user. The exists flag is stored as -1 or 0, and
// a site that does not exist has an empty directory but still carries a domain and a space limit,
// which the editor shows as a proposal for the new site. No update date is set here.
UserSite siteOf(const char* user, bool exists)
{
    UserSite s;
    s.set(UserSite::SiteExists, exists ? -1 : 0);
    s.set(UserSite::UserId, user);
    s.set(UserSite::SiteDir, exists ? user : "");
    s.set(UserSite::SiteDomain, "www.a.local");
    s.set(UserSite::SpaceLimit, 100000);
    s.setWord(UserSite::CreatedDate, 0x2C21);
    s.set(UserSite::PageActive, -1);
    return s;
}

// Sends the focus-out event straight to the box. The editor loads a user when the User-ID box
// loses the focus, and this way the load has finished on return and does not depend on the window
// system really moving the focus.
void leave(QLineEdit* box)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
}

TEST_F(SysopTest, TheEditorShowsANewSiteAndSaveCreatesIt)
{
    started();
    host.setReply(request::SysUserRequest("BOB"), siteOf("BOB", false));
    auto* w = open<UserFrm>(MainForm::EditUser);
    for (const char* hidden : {"DelBut", "SavBut", "nextbut", "prevbut", "NewFrame", "OutOfSpace", "Created"})
        EXPECT_FALSE(child<QWidget>(w, QLatin1String(hidden))->isVisible()) << hidden;

    auto* userid = child<QLineEdit>(w, QStringLiteral("Userid"));
    leave(userid); // an empty box loads nothing
    // The single read is the configuration read at the start.
    EXPECT_EQ(host.count("sreadpk"), 1);
    // The trailing blanks must be cut before the request is made, since the reply is scripted for
    // BOB without them.
    userid->setText(QStringLiteral("BOB  "));
    leave(userid);
    EXPECT_TRUE(child<QWidget>(w, QStringLiteral("NewFrame"))->isVisible());
    EXPECT_FALSE(child<QWidget>(w, QStringLiteral("DelBut"))->isVisible());
    EXPECT_TRUE(child<QWidget>(w, QStringLiteral("SavBut"))->isVisible());
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("MaxSpace"))->text(), QStringLiteral(" 100000"));

    // A refused Save keeps what the editor shows.
    host.setWriteReply(request::SysUserSave, "");
    kit.expectMessage(QStringLiteral("Error Creating/Updating record"));
    child<QLineEdit>(w, QStringLiteral("UserDir"))->setText(QStringLiteral("bobs"));
    click(QStringLiteral("SavBut"), w);
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("UserDir"))->text(), QStringLiteral("bobs"));

    host.setWriteReply(request::SysUserSave, "OK");
    // From here on the server reports the site as existing. The editor has to read it again after
    // the Save to switch from the new-site view to the one with Delete.
    host.setReply(request::SysUserRequest("BOB"), siteOf("BOB", true));
    click(QStringLiteral("SavBut"), w);
    UserSite sent;
    ASSERT_TRUE(sent.assign(writes(request::SysUserSave).back().payload));
    EXPECT_EQ(sent.get(UserSite::SiteDir), "BOBS");
    EXPECT_EQ(sent.get(UserSite::UserId), "BOB");
    // The three reads are the configuration, the load of BOB and the read after the accepted Save.
    // The refused Save in between adds none, which is why the typed directory survived it.
    EXPECT_EQ(host.count("sreadpk"), 3) << "the editor shows what the server stored";
    EXPECT_FALSE(child<QWidget>(w, QStringLiteral("NewFrame"))->isVisible());
    EXPECT_TRUE(child<QWidget>(w, QStringLiteral("DelBut"))->isVisible());
    EXPECT_TRUE(child<QLabel>(w, QStringLiteral("Created"))->text().startsWith(QStringLiteral("Creation Date: ")));
    EXPECT_FALSE(child<QWidget>(w, QStringLiteral("Updated"))->isVisible());
}

// The space box once held 9 characters: " 500000000" came back as 50,000,000 on Save.
TEST_F(SysopTest, SaveWithoutAChangeStoresTheSpaceLimitUncut)
{
    started();
    auto* w = open<UserFrm>(MainForm::EditUser);
    auto* userid = child<QLineEdit>(w, QStringLiteral("Userid"));
    host.setWriteReply(request::SysUserSave, "OK");
    // With their sign or leading blank, the two largest magnitudes take 11 characters, so they
    // test the width of the box as well as the range of the 32-bit field. Zero and the negative
    // value check that neither is replaced on the way through.
    for (const std::int32_t limit : {500000000, 2147483647, -2147483647, 0}) {
        UserSite site = siteOf("BOB", true);
        site.set(UserSite::SpaceLimit, limit);
        host.setReply(request::SysUserRequest("BOB"), site);
        userid->setText(QStringLiteral("BOB"));
        // The User-ID is the same in every pass, yet leaving the box must load the record again.
        // Otherwise the limit from the pass before would still be shown.
        leave(userid);
        EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("MaxSpace"))->text().toStdString(), protocol::numberText(limit));
        click(QStringLiteral("SavBut"), w);
        UserSite sent;
        ASSERT_TRUE(sent.assign(writes(request::SysUserSave).back().payload));
        EXPECT_EQ(sent.get(UserSite::SpaceLimit), limit);
    }
}

// A refused Save said only "Error Creating/Updating record", and an unknown User-ID cleared the
// editor without a word.
TEST_F(SysopTest, TheEditorSaysWhyASaveWasRefusedAndThatAUserIdIsUnknown)
{
    started();
    host.setReply(request::SysUserRequest("BOB"), siteOf("BOB", true));
    auto* w = open<UserFrm>(MainForm::EditUser);
    auto* userid = child<QLineEdit>(w, QStringLiteral("Userid"));
    userid->setText(QStringLiteral("BOB"));
    leave(userid);
    for (const char* reason : {"'../../X' is not a DOS directory name (1 to 8 characters, no device name)",
                               "a space limit is 0 (unlimited) or more bytes"}) {
        // A reply that is neither OK nor empty is taken as the reason and put below the fixed
        // first line, after a blank line. An empty reply gives the first line alone.
        host.setWriteReply(request::SysUserSave, reason);
        kit.expectMessage(QStringLiteral("Error Creating/Updating record\n\n") + QLatin1String(reason));
        click(QStringLiteral("SavBut"), w);
        EXPECT_TRUE(kit.done());
        EXPECT_EQ(userid->text(), QStringLiteral("BOB")) << "the editor keeps what it shows";
    }

    userid->setText(QStringLiteral("NOBODY "));
    // No reply is scripted for this user, and the message shows the User-ID without the trailing
    // blank that was typed. Afterwards the editor is empty and Save is hidden, so nothing can be
    // stored under an unknown User-ID.
    kit.expectMessage(QStringLiteral("There is no user with the User-ID NOBODY."));
    leave(userid);
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(userid->text(), QString());
    EXPECT_FALSE(child<QWidget>(w, QStringLiteral("SavBut"))->isVisible());
}

TEST_F(SysopTest, DeleteAsksAndReportsAnEmptyReply)
{
    started();
    host.setReply(request::SysUserRequest("BOB"), siteOf("BOB", true));
    // SSCommand1 of the editor asks the dialog kit for a user. The chosen User-ID goes into the
    // shared state as well as the box, and the record is loaded without the box losing the focus.
    kit.expectFindUser(QStringLiteral("BOB"));
    auto* w = open<UserFrm>(MainForm::EditUser);
    click(QStringLiteral("SSCommand1"), w);
    EXPECT_EQ(form->state().currentUserId, QStringLiteral("BOB"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Userid"))->text(), QStringLiteral("BOB"));

    // The question names the user and says what goes with the site.
    const QString question =
        QStringLiteral("Delete the site of BOB? Its files and statistics go with it.\n\nAre you Sure?");
    kit.expectMessage(question, host::MsgResult::No);
    click(QStringLiteral("DelBut"), w);
    EXPECT_TRUE(writes(request::UserDelete).empty());

    // Two messages are expected in this order: the question answered with Yes, then the error for
    // the empty reply. The write does go out, with the bare User-ID as its payload.
    host.setWriteReply(request::UserDelete, "");
    kit.expectMessage(question, host::MsgResult::Yes);
    kit.expectMessage(QStringLiteral("Error Deleting User"));
    click(QStringLiteral("DelBut"), w);
    EXPECT_EQ(writes(request::UserDelete).back().payload, "BOB");

    host.setWriteReply(request::UserDelete, "OK");
    kit.expectMessage(question, host::MsgResult::Yes);
    click(QStringLiteral("DelBut"), w);
    EXPECT_TRUE(kit.done());
    // The editor is cleared once the server has answered OK. The failed attempt before left BOB
    // loaded, otherwise the third question could not have named him.
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Userid"))->text(), QString());
    EXPECT_EQ(kit.prompts()[1].style, host::MsgStyle::YesNo + host::MsgStyle::Exclamation);
}

TEST_F(SysopTest, TheUserListPagesByTheLastUserIdAndKeepsItsRows)
{
    started();
    // The list is read in pages, and the last User-ID of one page is the key of the next request.
    // The first reply splits into ANN, ANNS, BOB and an empty field, which makes two rows, so the
    // next key is BOB. That page ends with CAROL, and the empty reply to CAROL ends the reading
    // with three rows. The TAB at the end of the first reply matters: it carries the empty second
    // field of BOB.
    host.reply(request::UserListRequest(request::UserListFirstKey()), "ANN\tANNS\tBOB\t");
    host.reply(request::UserListRequest("BOB"), "CAROL\tC");
    host.reply(request::UserListRequest("CAROL"), "");
    host.setReply(request::SysUserRequest("BOB"), siteOf("BOB", true));
    auto* w = open<UserFrm>(MainForm::EditUser);
    modalSteps.push_back([](QDialog& d) {
        auto* list = child<QTreeWidget>(&d, QStringLiteral("usrlist"));
        EXPECT_EQ(list->topLevelItemCount(), 3);
        EXPECT_FALSE(child<QPushButton>(&d, QStringLiteral("SSCommand2"))->isEnabled());
        list->setCurrentItem(list->topLevelItem(1)); // BOB, whose second field is empty
        click(QStringLiteral("SSCommand2"), &d);
    });
    click(QStringLiteral("SSCommand2"), w);
    EXPECT_EQ(form->state().currentUserId, QStringLiteral("BOB"));
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Userid"))->text(), QStringLiteral("BOB"));
    std::vector<std::string> keys;
    // The tables read at the start use sreadpkv too, so the calls are filtered by the request
    // prefix. What follows the prefix is the paging key.
    for (const auto& c : host.callsNamed("sreadpkv"))
        if (c.request.starts_with(request::UserList))
            keys.push_back(c.request.substr(request::UserList.size()));
    EXPECT_EQ(keys, (std::vector<std::string>{request::UserListFirstKey(), "BOB", "CAROL"}));

    // Exit keeps the User-ID; the rows are still there without asking the server.
    modalSteps.push_back([](QDialog& d) {
        EXPECT_EQ(child<QTreeWidget>(&d, QStringLiteral("usrlist"))->topLevelItemCount(), 3);
        click(QStringLiteral("SSCommand1"), &d);
    });
    click(QStringLiteral("SSCommand2"), w);
    EXPECT_EQ(form->state().currentUserId, QStringLiteral("BOB"));
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(modals, (QStringList{QStringLiteral("UserList"), QStringLiteral("UserList")}));
}

TEST_F(SysopTest, NextAndPrevStepThroughTheUsersAndStopClearedAtTheEnd)
{
    started();
    host.reply(request::SysUserRequest("ANN"), siteOf("ANN", true));
    host.setReply(request::SysUserRequest("BOB"), siteOf("BOB", true));
    // The explicit length keeps the two NUL bytes in the reply, since a plain literal would end at
    // the first one and give 3 bytes. The editor must cut them off, because the box has to show
    // BOB.
    host.reply(request::NextUserRequest("ANN"), std::string("BOB\0\0", 5));
    host.reply(request::PrevUserRequest("BOB"), "ANN");
    host.reply(request::NextUserRequest("BOB"), "");
    auto* w = open<UserFrm>(MainForm::EditUser);
    auto* userid = child<QLineEdit>(w, QStringLiteral("Userid"));
    userid->setText(QStringLiteral("ANN"));
    leave(userid);
    click(QStringLiteral("nextbut"), w);
    EXPECT_EQ(userid->text(), QStringLiteral("BOB"));
    click(QStringLiteral("prevbut"), w);
    EXPECT_EQ(userid->text(), QStringLiteral("ANN"));
    // The walk is ANN, BOB, ANN, BOB and then past the end, so the reply for the user after ANN is
    // used twice.
    click(QStringLiteral("nextbut"), w);
    click(QStringLiteral("nextbut"), w);
    // An empty reply means there is no further user. The editor then clears the box and the shared
    // User-ID, and hides the step button because no record is left to step from.
    EXPECT_EQ(userid->text(), QString());
    EXPECT_EQ(form->state().currentUserId, QString());
    EXPECT_FALSE(child<QWidget>(w, QStringLiteral("nextbut"))->isVisible());
}

} // namespace
} // namespace sysop::testing

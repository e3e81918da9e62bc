// SPDX-License-Identifier: MIT
#include "clientfixture.h"

#include "client/localpane.h"
#include "client/remotetreemodel.h"
#include "ui/twips.h"

#include "host/callbackcontrol.h"
#include "protocol/localconfig.h"
#include "protocol/tablist.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTimer>

namespace client {
namespace {

using protocol::LocalConfig;
using protocol::UserSite;
using ui::twipsToPx;
namespace request = protocol::request;
using testing::ClientTest;
using testing::siteRecord;

const QString Offline = QStringLiteral("You can't use this option Offline.");
const QString Refused = QStringLiteral("Sorry, you're not allowed to use Larkloom.");

using StartUp = ClientTest;

// The list is compared whole and in order, so an extra, missing or swapped request fails the test.
// Settings and history are read before the site record, the two root listings follow it, and the
// history write comes last.
TEST_F(StartUp, ReadsSettingsHistoryAndTheSiteInOrder)
{
    started();
    const std::vector<std::string> expected{
        std::string(request::LocalConfig), std::string(request::History), std::string(request::WebAccess),
        request::DirRequest("\\"), request::FilRequest("\\"), std::string(request::HistoryAdd),
    };
    EXPECT_EQ(host().requests(), expected);
    // The start's lines go to the store at once, after what it held.
    const auto added = host().callsNamed("swrtdpkv");
    ASSERT_EQ(added.size(), 1u);
    // The history text goes out with length -1, not a byte count; the write at exit is checked for
    // the same value.
    EXPECT_EQ(added[0].length, -1);
    // Index 0 is left out of the payload: this run's own lines begin at index 1, where Program
    // Start is expected below.
    EXPECT_EQ(added[0].payload, protocol::joinTabs({form->history().lines().at(1).toStdString(),
                                                    form->history().lines().at(2).toStdString()}));
    EXPECT_EQ(host().registeredName(), "LOOMSITE");
    EXPECT_EQ(host().registeredCallback()->objectName(), QStringLiteral("CallBack1"));
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
    EXPECT_EQ(kit.restoredKeys, QStringList{QStringLiteral("mainform")});
    EXPECT_EQ(find<QLabel>("Label1")->text(), QStringLiteral("Worldgroup Client V.2.03"));
    EXPECT_EQ(kit.helpFile(), QStringLiteral("LMHLP000.HLP"));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("LOOMSITE/TEMP"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("LOOMSITE/LOOMSITE.TXT"))));
    // section() drops everything up to the first ": ", the part in front of the message, and keeps
    // the rest for an exact comparison.
    EXPECT_EQ(form->history().lines().at(1).section(QStringLiteral(": "), 1), QStringLiteral("Program Start"));
}

TEST_F(StartUp, AShortOrLongSettingsRecordGivesTheDefaults)
{
    // Set once ahead of the loop, so fresh() has to leave the list alone for the editor defaults
    // to hold in every pass. Those defaults come from this list: kate for both HTML and text, gimp
    // for graphics.
    existingFiles = {QStringLiteral("/usr/bin/kate"), QStringLiteral("/usr/bin/gimp")};
    // 751 and 753 lie one byte either side of 752, so a check that rejects only short records, or
    // only long ones, fails here. 0 covers an empty reply.
    for (const int length : {0, 751, 753}) {
        fresh();
        // The filler byte is neither 0x00 nor 0xff, so a wrongly accepted record would not give
        // the 0 and -1 option values expected below.
        host().reply(request::LocalConfig, std::string(static_cast<std::size_t>(length), '\x7f'));
        started();
        const LocalConfig& c = form->state().config;
        EXPECT_EQ(c.get(LocalConfig::LocalDirPath), localHome().toStdString()) << length;
        EXPECT_EQ(c.get(LocalConfig::Option0), 0);
        EXPECT_EQ(c.get(LocalConfig::Option2), -1);
        EXPECT_EQ(c.get(LocalConfig::Option4), -1);
        EXPECT_EQ(c.get(LocalConfig::Option6), 0);
        EXPECT_EQ(c.get(LocalConfig::ExpertOption), 0);
        EXPECT_EQ(c.get(LocalConfig::ShowHistoryTab), -1);
        EXPECT_EQ(c.get(LocalConfig::LastTemplate), "(None)");
        EXPECT_EQ(c.get(LocalConfig::HtmlEditor), "/usr/bin/kate");
        EXPECT_EQ(c.get(LocalConfig::TextEditor), "/usr/bin/kate");
        EXPECT_EQ(c.get(LocalConfig::GraphicEditor), "/usr/bin/gimp");
        EXPECT_EQ(form->state().localPath, localHome());
        EXPECT_EQ(find<QPushButton>("LocalDirectory")->text(), localHome());
        // 7000 x 5250 twips asked for, raised at least to the 7000 x 6255 floor.
        EXPECT_GE(form->width(), twipsToPx(7000));
        EXPECT_GE(form->height(), twipsToPx(6255));
        // The two checks above are only lower bounds. This one pins the size to the form's own
        // minimum, whatever that comes to in pixels.
        EXPECT_EQ(form->size(), form->minimumSize());
    }
}

TEST_F(StartUp, AStoredSettingsRecordIsKept)
{
    QDir(home.path()).mkpath(QStringLiteral("web"));
    LocalConfig stored;
    // The path is stored with three trailing blanks. localPath must come out without them, while
    // the config as a whole still has to equal the stored record.
    stored.set(LocalConfig::LocalDirPath, home.filePath(QStringLiteral("web")).toStdString() + "   ");
    stored.set(LocalConfig::LastTemplate, "BASIC");
    stored.set(LocalConfig::ExpertOption, -1);
    host().reply(request::LocalConfig, stored);
    started();
    EXPECT_EQ(form->state().config, stored);
    EXPECT_EQ(form->state().localPath, home.filePath(QStringLiteral("web")));
    EXPECT_TRUE(form->state().expert());
}

TEST_F(StartUp, HistoryIsRestoredLineByLine)
{
    host().reply(request::History, "one\ttwo");
    started();
    const QStringList lines = form->history().lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("one"));
    EXPECT_EQ(lines.at(1), QStringLiteral("two"));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral(": Program Start")));
}

// A registration result of 0 is the failure. load() must stop right there: no request goes out, no
// prompt appears, and unrapp is not called since there is no registration to undo.
TEST_F(StartUp, AFailedRegistrationEndsSilently)
{
    host().setRegisterResult(0);
    makeForm();
    EXPECT_FALSE(form->load());
    EXPECT_TRUE(host().requests().empty());
    EXPECT_EQ(host().count("unrapp"), 0);
    EXPECT_TRUE(kit.prompts().empty());
}

TEST_F(StartUp, OfflineEndsAfterItsMessageWithoutOverwritingTheStoredSettings)
{
    // The first argument is the present connection, the second whether the client is able to
    // connect. With both false, load() has nothing left to try.
    host().setConnected(false, false);
    kit.expectMessage(Offline);
    makeForm();
    EXPECT_FALSE(form->load());
    EXPECT_TRUE(form->unloaded());
    EXPECT_EQ(kit.prompts().at(0).style, host::MsgStyle::Exclamation);
    EXPECT_TRUE(kit.prompts().at(0).title.isEmpty());
    EXPECT_TRUE(requestsOf("swrtdpkv").empty()); // neither settings nor a 2-line history
    // Registration had succeeded before the offline check, so this early end still has to undo it,
    // exactly once.
    EXPECT_EQ(host().count("unrapp"), 1);
}

TEST_F(StartUp, OfflineGoesOnWhenTheClientCanConnect)
{
    // Not connected but able to connect: load() issues a connect call with the payload "default"
    // and then goes on to read the site as usual.
    host().setConnected(false, true);
    EXPECT_TRUE(started().state().siteExists());
    EXPECT_EQ(host().callsNamed("connect").at(0).payload, "default");
}

TEST_F(StartUp, ASiteRecordOfTheWrongLengthIsRefusedLikeNoReply)
{
    // The wrong lengths sit one byte either side of 337, plus an empty reply. All three must end
    // in the same refusal message.
    for (const std::size_t length : {std::size_t{0}, std::size_t{336}, std::size_t{338}}) {
        fresh();
        scriptSite(std::string(length, '\x01'));
        kit.expectMessage(Refused);
        makeForm();
        EXPECT_FALSE(form->load()) << length;
        EXPECT_TRUE(form->unloaded());
        // The settings and site record are not read through sreadpkv, so they are absent from this
        // list. History alone therefore shows that neither root listing was requested.
        EXPECT_EQ(requestsOf("sreadpkv"), std::vector<std::string>{std::string(request::History)}); // no tree
        EXPECT_TRUE(kit.done());
    }
}

TEST_F(StartUp, PasswordsTabShowsOnlyWhenAllowed)
{
    UserSite site = siteRecord();
    site.set(UserSite::PasswordsAllowed, 1);
    // The two site replies are used in order: the start gets the record without the permission,
    // and AccessCheck() below gets the one that allows passwords. The tab must follow the newer
    // record without a restart.
    scriptSite(siteRecord());
    scriptSite(site);
    EXPECT_FALSE(started().findChild<QTabWidget*>(QStringLiteral("MhTab1"))->isTabVisible(MainForm::PasswordsTabIndex));
    EXPECT_TRUE(form->AccessCheck());
    EXPECT_TRUE(find<QTabWidget>("MhTab1")->isTabVisible(MainForm::PasswordsTabIndex));
}

using AccountNotices = ClientTest;

TEST_F(AccountNotices, EachFlagGivesItsMessageAndWhatFollows)
{
    // Each row sets one flag in an otherwise normal site record. The member ends tells whether
    // load() gives up after the message or carries on.
    struct Case {
        protocol::IntegerField flag;
        const char* message;
        int style;
        bool ends;
    };
    const Case cases[] = {
        {UserSite::DirMissingFlag, "The Directory Of You're Home Page Is Missing!!\n Please Notify The System Operator!",
         host::MsgStyle::Exclamation, true},
        {UserSite::LostAccessFlag,
         "You're Home Page Has Been Disabled \n(and will be removed within 12 Days! \n"
         "Please Contact The System Operator To Update Your Account!",
         host::MsgStyle::Exclamation, true},
        {UserSite::ServiceDownFlag, "Larkloom Is Currently Not Available! \nPlease Notify The System Operator!",
         host::MsgStyle::Exclamation, true},
        {UserSite::OutOfSpaceFlag,
         "You're Home Page Has Been Disabled, \nBecause it Exceeded The Space Limit. \nPlease Delete Some Files Now!",
         host::MsgStyle::Information, false},
    };
    for (const Case& c : cases) {
        fresh();
        UserSite site = siteRecord();
        site.set(c.flag, 1);
        // Set for every row, though only the lost-access text shows it, as "within 12 Days!".
        site.set(UserSite::DaysToExpiry, 12);
        scriptSite(site);
        kit.expectMessage(QString::fromLatin1(c.message));
        makeForm();
        EXPECT_EQ(form->load(), !c.ends) << c.message;
        EXPECT_EQ(kit.prompts().back().style, c.style);
        const auto reads = requestsOf("sreadpkv");
        // A read of the root directory shows that load() got past the account checks, so it must
        // be present exactly when the flag does not end the program.
        const bool treeRead = std::find(reads.begin(), reads.end(), request::DirRequest("\\")) != reads.end();
        EXPECT_EQ(treeRead, !c.ends) << c.message;
        EXPECT_EQ(form->unloaded(), c.ends);
    }
}

TEST_F(AccountNotices, TheFirstFlagThatIsSetDecides)
{
    // Three flags are set but only one message is expected, so lost access has to win over service
    // down and out of space. DaysToExpiry is left alone here, which is why the text says 0 days.
    UserSite site = siteRecord();
    site.set(UserSite::LostAccessFlag, 1);
    site.set(UserSite::ServiceDownFlag, 1);
    site.set(UserSite::OutOfSpaceFlag, 1);
    scriptSite(site);
    kit.expectMessage(QStringLiteral("You're Home Page Has Been Disabled \n(and will be removed within 0 Days! \n"
                                     "Please Contact The System Operator To Update Your Account!"));
    makeForm();
    EXPECT_FALSE(form->load());
}

TEST_F(AccountNotices, TheSiteNameShowsWithBackslashesInUpperCase)
{
    scriptSite(siteRecord("www.example.com/users/ann", "ANN"));
    started();
    EXPECT_EQ(find<QPushButton>("RemoteDir")->text(), QStringLiteral("WWW.EXAMPLE.COM\\USERS\\ANN"));
    EXPECT_EQ(form->remoteTree().item(0).text, QStringLiteral("WWW.EXAMPLE.COM\\USERS\\ANN"));
    EXPECT_EQ(find<QPushButton>("transferBut")->text(), QStringLiteral("<- &Copy"));
}

using NoSite = ClientTest;

TEST_F(NoSite, WelcomesOnTheConfigTabAndEndsWhenTheUserGivesUp)
{
    UserSite none;
    scriptSite(none);
    // This runs while load() is still waiting on the welcome dialog. At that point the config tab
    // is in front and the main tab is disabled, so the user can only save or cancel.
    onModal = [this](QDialog&) {
        EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::ConfigTabIndex);
        EXPECT_FALSE(find<QTabWidget>("MhTab1")->isTabEnabled(MainForm::MainTab));
        // The zero timer queues the click for the event loop, so it arrives after this handler has
        // returned.
        QTimer::singleShot(0, find<QPushButton>("Cancbut"), &QPushButton::click);
    };
    makeForm();
    EXPECT_FALSE(form->load());
    EXPECT_EQ(modals, QStringList{QStringLiteral("Welcome to Larkloom")});
    EXPECT_TRUE(form->unloaded());
    // Giving up must end the load before the remote tree is read, so the root directory request
    // may not appear.
    const auto reads = requestsOf("sreadpkv");
    EXPECT_EQ(std::find(reads.begin(), reads.end(), request::DirRequest("\\")), reads.end());
}

TEST_F(NoSite, TheWelcomeWindowShowsTheShippedText)
{
    UserSite none;
    scriptSite(none);
    QString shown;
    // The text is copied out while the dialog exists, because the test compares it only after
    // load() has returned. The handler holds a reference to the local variable shown, so load()
    // has to run within this test body.
    onModal = [&](QDialog& dialog) {
        shown = dialog.findChild<QPlainTextEdit*>(QStringLiteral("WelcomeText"))->toPlainText();
        QTimer::singleShot(0, find<QPushButton>("Cancbut"), &QPushButton::click);
    };
    makeForm();
    form->load();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Welcome to Larkloom!")));
}

TEST_F(NoSite, CreatingTheSiteEndsTheWaitOnTheMainTabWithTheTree)
{
    UserSite none;
    // The first site reply has no site and brings up the welcome. The second is what the client
    // finds when it reads the record back after the save.
    scriptSite(none.toString());
    scriptSite(siteRecord().toString());
    host().replyWrite(request::WebAccess, "NEW CREATED");
    // The listing holds one directory, which gives two tree rows: the root at 0 and NEWS at 1.
    host().reply(request::DirRequest("\\"), "NEWS\t");
    kit.expectMessage(QStringLiteral("Congrats!\nYour Web Site Is Created"));
    onModal = [this](QDialog&) {
        // Passing the form as context drops the queued call if the form is destroyed before the
        // timer fires.
        QTimer::singleShot(0, form.get(), [this] {
            find<QLineEdit>("UserDir")->setText(QStringLiteral("ann"));
            find<QPushButton>("SavBut")->click();
        });
    };
    EXPECT_TRUE(started().state().siteExists());
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
    ASSERT_EQ(form->remoteTree().count(), 2);
    EXPECT_EQ(form->remoteTree().item(1).text, QStringLiteral("NEWS"));
    // The lines are joined before the search because the position of this entry among the start's
    // lines does not matter.
    EXPECT_TRUE(form->history().lines().join(u'\n').contains(QStringLiteral(": Web Site Created")));
}

using Notifications = ClientTest;

TEST_F(Notifications, EveryEventTextIsReleasedAndDispatched)
{
    // Each row names an event text and which of the effects it may have. Effects marked false are
    // checked too, so an event that does too much fails as well.
    struct Case {
        const char* event;
        bool endsTransfer;
        bool reloadsLocal;
        bool closes;
        const char* history;
    };
    const Case cases[] = {
        {"Session shutdown", false, false, true, nullptr},
        {"Switching to ASCII/ANSI", false, false, true, nullptr},
        {"Connection down", false, false, true, nullptr},
        {"Dynapak received", true, true, false, nullptr},
        {"Write ok", true, false, false, nullptr},
        {"Write denied", true, false, false, nullptr},
        {"Request aborted", true, true, false, "File Copy Aborted"},
        {"Something else", false, false, false, nullptr},
    };
    started();
    for (const Case& c : cases) {
        // The first three events unload the form, so the next row needs a new start. The widgets
        // are looked up again in every pass for the same reason.
        if (form->unloaded())
            started();
        auto* frame = find<QFrame>("SSFrame9");
        auto* progress = find<QProgressBar>("Progress");
        // The frame, the bar at 40 and the new file on disk put the form in a state where each
        // possible effect of the event can be seen.
        frame->setVisible(true);
        progress->setValue(40);
        QFile added(QDir(localHome()).filePath(QStringLiteral("NEW.HTM")));
        ASSERT_TRUE(added.open(QIODevice::WriteOnly));
        added.close();
        // The file was created after the pane was last loaded, so the pane does not count it yet.
        // Only a reload raises the count by one.
        const int before = form->localPane().count();
        const int lines = form->history().count();
        // Taken as a base because the released texts pile up over the rows; the check below wants
        // exactly one more.
        const std::size_t released = host().released().size();
        host().clearCalls();

        host().raise(form->findChild<host::CallbackControl*>(QStringLiteral("CallBack1")), c.event);

        // Every event text is released once, including the unknown one and those that close the
        // form.
        ASSERT_EQ(host().released().size(), released + 1) << c.event;
        EXPECT_EQ(host().released().back(), c.event);
        EXPECT_EQ(host().count("namdpk"), 1) << c.event;
        // isHidden() reports the widget's own hidden flag, whereas isVisible() would also depend
        // on whether its parents are shown.
        EXPECT_EQ(frame->isHidden(), c.endsTransfer) << c.event;
        // A transfer that ends moves the bar to 100 even when it was denied or aborted; other
        // events leave it at 40.
        EXPECT_EQ(progress->value(), c.endsTransfer ? 100 : 40) << c.event;
        EXPECT_EQ(form->localPane().count(), before + (c.reloadsLocal ? 1 : 0)) << c.event;
        EXPECT_EQ(form->unloaded(), c.closes) << c.event;
        if (c.history) {
            EXPECT_TRUE(form->history().lines().at(lines).endsWith(QString::fromLatin1(c.history)));
        } else if (!c.closes) {
            // The closing events are left out of this check because shutting down adds history
            // lines of its own.
            EXPECT_EQ(form->history().count(), lines) << c.event;
        }
        // The file is removed and the pane reloaded so that the next row starts from the same file
        // count. After a closing event the restart at the top of the loop takes the place of the
        // reload.
        QFile::remove(added.fileName());
        if (!form->unloaded())
            form->LoadLocalPane(form->state().localPath);
    }
}

TEST_F(Notifications, TheSecondControlHandsEventsToTheFirst)
{
    started();
    auto* frame = find<QFrame>("SSFrame9");
    frame->setVisible(true);
    host().raise(form->findChild<host::CallbackControl*>(QStringLiteral("CallBack2")), "Write denied");
    // The second control does not act on the event itself: it passes the text on once through
    // passevt, and the hidden frame shows that the first control then handled it.
    ASSERT_EQ(host().callsNamed("passevt").size(), 1u);
    EXPECT_EQ(host().callsNamed("passevt").at(0).payload, "Write denied");
    EXPECT_TRUE(frame->isHidden());
}

using ShutDown = ClientTest;

TEST_F(ShutDown, StoresSettingsAndHistoryRemovesTempAndUnregisters)
{
    // With the start's lines accepted by the store, the exit has only its own two lines left to
    // send.
    host().setWriteReply(request::HistoryAdd, "OK");
    started();
    // Changed after the start, so the record written at exit has to take its directory from the
    // current state and not from the settings that were loaded.
    form->state().localPath = QStringLiteral("/tmp");
    host().clearCalls();
    find<QPushButton>("ExitBut")->click();
    EXPECT_TRUE(form->unloaded());

    const auto writes = host().callsNamed("swrtdpkv");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].request, request::LocalConfig);
    LocalConfig stored;
    ASSERT_TRUE(stored.assign(writes[0].payload));
    EXPECT_EQ(stored.get(LocalConfig::LocalDirPath), "/tmp");
    // The end's lines go after what the store holds; the start's went already.
    EXPECT_EQ(writes[1].request, request::HistoryAdd);
    EXPECT_EQ(writes[1].length, -1);
    const std::vector<std::string> lines = protocol::splitTabs(writes[1].payload);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(": Program End"), std::string::npos);
    // The last 92 characters are the ": " separator and a rule of 90 equals signs; what stands
    // before them is not checked.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 92), ": " + std::string(90, '='));

    EXPECT_TRUE(kit.placements.contains(QStringLiteral("mainform")));
    EXPECT_EQ(kit.helpCloses, 1);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("LOOMSITE/TEMP"))));
    EXPECT_EQ(host().count("unrapp"), 1);
    // Unregistering has to be the very last host call, after both writes.
    EXPECT_EQ(host().calls().back().name, "unrapp");
}

// A refused HISTORY_ADD keeps its lines for the next one, and later lines wait for the exit. A server
// without HISTORY_ADD refuses that one too: then the exit writes the whole list back.
TEST_F(ShutDown, RefusedHistoryLinesReachTheStoreAtExit)
{
    struct Case {
        const char* name;
        bool refusedAtExit;
    };
    for (const auto [name, refusedAtExit] : {Case{"refused once", false}, Case{"never added", true}}) {
        SCOPED_TRACE(name);
        // The previous form goes before the calls are cleared, so that anything its end sends is
        // cleared too.
        form.reset();
        host().clearCalls();
        host().setReply(request::History, "one\ttwo");
        host().setWriteReply(request::HistoryAdd, "");
        started();
        // Only one attempt is made during the start. The refused lines stay pending and are not
        // sent again until the exit.
        ASSERT_EQ(requestsOf("swrtdpkv"), std::vector<std::string>{std::string(request::HistoryAdd)});
        if (!refusedAtExit)
            host().setWriteReply(request::HistoryAdd, "OK");
        form->AddHistory(QStringLiteral("an action"), false);
        // Taken before the exit, so it holds the restored lines, the start's lines and the action,
        // but not the two lines the end adds.
        const QStringList list = form->history().lines();
        host().clearCalls();
        find<QPushButton>("ExitBut")->click();

        // When the exit's HISTORY_ADD is refused as well, a third write replaces the stored
        // history with the whole list.
        std::vector<std::string> expected{std::string(request::LocalConfig), std::string(request::HistoryAdd)};
        if (refusedAtExit)
            expected.push_back(std::string(request::History));
        EXPECT_EQ(requestsOf("swrtdpkv"), expected);
        const std::vector<std::string> stored = protocol::splitTabs(host().callsNamed("swrtdpkv").back().payload);
        // The whole list, or every line of the run: the two restored ones the store has already.
        const std::size_t restored = 2;
        // Two restored lines, two from the start and one action make a list of 5, so the run has 5
        // - 2 + 2 = 5 lines to add. The full write-back has 5 + 2 = 7.
        const std::size_t runLines = static_cast<std::size_t>(list.size()) - restored + 2; // + the end's
        ASSERT_EQ(stored.size(), refusedAtExit ? runLines + restored : runLines);
        if (refusedAtExit) {
            EXPECT_EQ(stored[0], "one");
        }
        // In the full list Program Start comes after the two restored lines, at index 2; in the
        // added lines it comes first.
        EXPECT_NE(stored[refusedAtExit ? 2 : 0].find(": Program Start"), std::string::npos) << stored[0];
        // Counted from the back, the order is the rule, Program End and then the action, in both
        // cases.
        EXPECT_TRUE(QString::fromStdString(stored[stored.size() - 3]).endsWith(QStringLiteral(": an action")));
        EXPECT_NE(stored[stored.size() - 2].find(": Program End"), std::string::npos);
    }
}

TEST_F(ShutDown, RunsOnceWhateverEndsTheWindow)
{
    started();
    // The spy is attached before the first ending so that it counts the signal from each of the
    // three ways tried below. The later two must find the form already unloaded and do nothing.
    QSignalSpy ended(form.get(), &MainForm::programEnded);
    host().raise(form->findChild<host::CallbackControl*>(QStringLiteral("CallBack1")), "Connection down");
    form->close();
    form->unloadForm();
    EXPECT_EQ(host().count("unrapp"), 1);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(ShutDown, HelpOpensTheContents)
{
    started();
    find<QPushButton>("HelpBut")->click();
    EXPECT_EQ(kit.helpCommands, std::vector<int>{3});
}

} // namespace
} // namespace client

namespace client {
namespace {

using SharedOperations = client::testing::ClientTest;

TEST_F(SharedOperations, ConfirmAsksUnlessExpert)
{
    started();
    kit.expectMessage(QStringLiteral("Copy File ?"), host::MsgResult::No);
    EXPECT_FALSE(form->Confirm(QStringLiteral("Copy File ?")));
    // The style is a sum of the button set and the icon, so both parts are checked in one
    // comparison.
    EXPECT_EQ(kit.prompts().back().style, host::MsgStyle::YesNo + host::MsgStyle::Question);
    kit.expectMessage(QStringLiteral("Copy File ?"), host::MsgResult::Yes);
    EXPECT_TRUE(form->Confirm(QStringLiteral("Copy File ?")));
    // No further message is scripted from here on: in expert mode Confirm() has to answer yes by
    // itself.
    form->state().config.set(protocol::LocalConfig::ExpertOption, -1);
    EXPECT_TRUE(form->Confirm(QStringLiteral("Copy File ?"))); // no box at all
}

TEST_F(SharedOperations, OnlyADevelopmentBuildWritesTheTraceFile)
{
    const QString log = home.filePath(QStringLiteral("LOOMSITE/TEMP/LOOMSITE.LOG"));
    for (const char* program : {"/opt/larkloom/lmclient203", "/usr/bin/lmclient", "/work/build/client/lmclient03"}) {
        fresh();
        // Set after fresh() and before the start, so that each form runs under its own program
        // path.
        programFile = QString::fromLatin1(program);
        started().WriteDebugLog(QStringLiteral("Size: 12"));
        form->WriteDebugLog(QStringLiteral("second"));
        QFile file(log);
        // The expectation follows ClientVersion(): only a program that reports 0.00 may leave a
        // log. For the others, failing to open the file is the passing result.
        const bool development = form->ClientVersion() == QLatin1String("0.00");
        ASSERT_EQ(file.open(QIODevice::ReadOnly), development) << program;
        if (development) {
            // The second call must append to the first, with one newline after each entry.
            EXPECT_EQ(file.readAll(), QByteArray("Size: 12\nsecond\n"));
        }
    }
}

} // namespace
} // namespace client

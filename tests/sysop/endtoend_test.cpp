// SPDX-License-Identifier: MIT
#include "sysopfixture.h"

#include "sysop/mainform.h"
#include "sysop/tableform.h"
#include "sysop/taskwindow.h"
#include "sysop/userfrm.h"

#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/nethost.h"
#include "host/testing/scripteddialogkit.h"
#include "server/admin/admincommand.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "support/hostkinds.h"
#include "support/testdaemon.h"

#include "protocol/requests.h"
#include "protocol/statrecord.h"
#include "protocol/usersite.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>

namespace sysop {
namespace {

using testing::child;

// Drives the sysop's manager windows against working hosts, embedded on a fresh data directory or
// reached through a daemon, and checks what the server ends up storing or doing. A typical test
// opens a window through a button of the main form, fills boxes found by object name, clicks save
// and reads the record back through the host. Dialogs are answered from a queue of steps and
// message boxes by a scripted kit, so answers must be queued before the click that raises them.
// The admin command works on the same data directory and plays the change made outside the
// manager.
void click(QObject* parent, const char* name) { testing::click(QLatin1String(name), parent); }

using protocol::UserSite;
namespace request = protocol::request;

// Only the user differs between two calls with the same directory, which lets one test hold a
// sysop and a plain user over the same data.
host::HostSettings settingsFor(const QTemporaryDir& dir, const char* user)
{
    host::HostSettings s;
    s.dataDir = dir.filePath(QStringLiteral("data")).toStdString();
    s.homeDir = dir.filePath(QStringLiteral("home")).toStdString();
    s.userId = user;
    return s;
}

// Runs an admin command inside the test process on the data directory that settingsFor names, with
// its streams held in memory. A non-zero code fails the test and shows the command's error text,
// so callers can leave the result unread.
int admin(const QTemporaryDir& dir, std::vector<std::string> args)
{
    std::istringstream in;
    std::ostringstream out, err;
    server::admin::AdminIo io{in, out, err, false, dir.filePath(QStringLiteral("data")).toStdString()};
    const int code = server::admin::AdminCommand(io).run(std::move(args));
    EXPECT_EQ(code, 0) << err.str();
    return code;
}

/// The manager as the sysop runs it on the embedded host of a fresh data directory.
class SysopOnLocalHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests use host and
        // form without checking them.
        ASSERT_TRUE(dir.isValid());
        host = std::make_unique<host::LocalHost>(settingsFor(dir, "SYSOP"));
        ASSERT_EQ(host->error(), "");
        MainFormOptions options;
        // Stands in for the modal loop: the next queued step gets the dialog and has to finish it
        // by clicking a button, whose outcome is then returned. With no step left the test fails
        // and the dialog counts as rejected, instead of waiting for a user who is not there.
        options.runModal = [this](QDialog& d) {
            if (steps.empty()) {
                ADD_FAILURE() << "unexpected " << d.objectName().toStdString();
                return 0;
            }
            // The step leaves the queue before it runs, so a step that raises a second dialog
            // would find that dialog's own step at the front.
            auto step = std::move(steps.front());
            steps.pop_front();
            step(d);
            return d.result();
        };
        // The form is built but not loaded. Each test calls load itself, after preparing whatever
        // data the form should find.
        form = std::make_unique<MainForm>(*host, kit, options);
    }

    // The main form's buttons are named by index, so the enumerator's value picks the button. The
    // returned window belongs to this opening only: a save that succeeds may close it, after which
    // taskWindow gives null and the window must be opened anew.
    TaskWindow* open(MainForm::Button b)
    {
        click(form.get(), QStringLiteral("SSCommand1(%1)").arg(static_cast<int>(b)).toLatin1().constData());
        return form->taskWindow();
    }

    // The order of these members matters, because they are destroyed from the last to the first.
    // The form refers to the host, the kit and the steps and must go before them, and the
    // directory must outlast the host working in it.
    QTemporaryDir dir;
    std::unique_ptr<host::LocalHost> host;
    host::testing::ScriptedDialogKit kit;
    std::deque<std::function<void(QDialog&)>> steps;
    std::unique_ptr<MainForm> form;
};

// An IPv6 number of 17 characters was read into a 16-character entry and saved back cut.
TEST_F(SysopOnLocalHost, HostNumbersOfEveryWrittenLengthAreSavedWhole)
{
    admin(dir, {"host", "add", "2001:db8::abcd:12", "www.v6.local"});
    const std::string stored = host->sreadpkv(request::Hosts);
    // The reply is one flat list joined by tabs, number and domain in turn. The number typed in
    // lower case is stored in upper case with all its 17 characters.
    ASSERT_EQ(stored, "127.0.0.1\tlocalhost\t2001:DB8::ABCD:12\twww.v6.local");
    ASSERT_TRUE(form->load());

    TaskWindow* w = open(MainForm::MultiHoming);
    // Nothing was edited, so any difference in the stored list afterwards would come from the trip
    // through the window's rows.
    click(w, "savbut");
    EXPECT_EQ(form->taskWindow(), nullptr) << "every row was kept";
    EXPECT_EQ(host->sreadpkv(request::Hosts), stored);

    // The entry dialog takes the longest written form, an IPv4-mapped IPv6 number.
    const QString longest = QStringLiteral("0000:0000:0000:0000:0000:FFFF:192.168.100.200");
    w = open(MainForm::MultiHoming);
    // Queued ahead of the click on addbut, since the dialog runs inside that click. SSCommand2 is
    // the button that accepts the row.
    steps.push_back([&](QDialog& d) {
        child<QLineEdit>(&d, QStringLiteral("IPBox"))->setText(longest);
        child<QLineEdit>(&d, QStringLiteral("Domain"))->setText(QStringLiteral("www.mapped.local"));
        click(&d, "SSCommand2");
    });
    click(w, "addbut");
    click(w, "savbut");
    EXPECT_EQ(form->taskWindow(), nullptr);
    // The new row follows the existing ones, and all 45 characters of the number come back.
    EXPECT_EQ(host->sreadpkv(request::Hosts), stored + "\t" + longest.toStdString() + "\twww.mapped.local");
    EXPECT_TRUE(kit.done());
}

// The screens stored what `config set` refuses, and said only that the server did not store it.
TEST_F(SysopOnLocalHost, ARefusedConfigurationNamesTheFieldAndWhy)
{
    ASSERT_TRUE(form->load());
    // The raw record as first stored. Comparing against it shows that a refused save stores
    // nothing at all, not even the fields that were in order.
    const std::string before = host->sreadpkv(request::WebConfig);
    // Each row spoils a single box. The first two numbers are refused for being below zero,
    // BytesPerPacket already at zero.
    const struct {
        const char* box;
        const char* value;
        const char* reason;
    } cases[] = {
        {"Text1(2)", "-5000", "DefaultSpace cannot be negative"},
        {"Text1(10)", "-1", "FreeHits cannot be negative"},
        {"Text1(13)", "0", "BytesPerPacket takes a number of 1 or more"},
        {"Domain", "bad domain!!/../x", "DefaultSite takes a domain name (letters, digits, '-', '_' and '.'), not "
                                        "'bad domain!!/../x'"},
    };
    for (const auto& c : cases) {
        TaskWindow* w = open(MainForm::Config2);
        // Domain is a combo box and the others are line edits, so the combo is tried first and the
        // plain box is the fallback.
        if (auto* combo = w->findChild<QComboBox*>(QLatin1String(c.box)))
            combo->setEditText(QLatin1String(c.value));
        else
            child<QLineEdit>(w, QLatin1String(c.box))->setText(QLatin1String(c.value));
        kit.expectMessage(QStringLiteral("The server did not store the configuration.\n\n") + QLatin1String(c.reason));
        click(w, "SSCommand1");
        EXPECT_TRUE(kit.done()) << c.box;
        EXPECT_EQ(form->taskWindow(), w) << "the window stays open with what was typed";
        EXPECT_EQ(host->sreadpkv(request::WebConfig), before) << c.box;
        // A refused save leaves the window open, so it is closed by hand and the next row starts
        // from a new one.
        w->close();
    }

    // A file name with a folder in it, on the first screen.
    TaskWindow* w = open(MainForm::Config1);
    child<QLineEdit>(w, QStringLiteral("Text1(5)"))->setText(QStringLiteral("../x.htm"));
    kit.expectMessage(QStringLiteral("The server did not store the configuration.\n\nUserlistFile takes an 8.3 file name, not '../X.HTM'"));
    click(w, "CNF1Save");
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(host->sreadpkv(request::WebConfig), before);
}

// A Save wrote back the whole record read at start, undoing what `loomsite-admin` had changed.
TEST_F(SysopOnLocalHost, ASaveAsksBeforeWritingOverAChangeMadeElsewhere)
{
    const QString question =
        QStringLiteral("The configuration was changed elsewhere since this screen opened. Save over it?");
    // Reads the record from the host at every call, so the checks never see a copy held by the
    // form. 317 is the full length of the record. The length is checked with EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    const auto stored = [&] {
        protocol::WebConfig c;
        EXPECT_EQ(host->sreadpk(request::WebConfig, c), 317);
        return c;
    };
    ASSERT_TRUE(form->load());

    TaskWindow* w = open(MainForm::Config1);
    // The change has to come after the window was opened, for that is the difference the save
    // looks for.
    admin(dir, {"config", "set", "FreeHits", "5"});
    child<QLineEdit>(w, QStringLiteral("Text1(8)"))->setText(QStringLiteral("yellow"));
    kit.expectMessage(question, host::MsgResult::Yes);
    // With Yes, the save lays this screen's boxes over the record as it now stands: the yellow key
    // is written, and the 5 set meanwhile stays.
    click(w, "CNF1Save");
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(form->taskWindow(), nullptr);
    EXPECT_EQ(stored().get(protocol::WebConfig::KeyYellow), "YELLOW");
    EXPECT_EQ(stored().get(protocol::WebConfig::FreeHits), 5) << "the other screen's field keeps the change";
    EXPECT_EQ(kit.prompts().back().style, host::MsgStyle::YesNo + host::MsgStyle::Question);

    w = open(MainForm::Config2);
    // This time the outside change hits a field of the open screen itself. Saving would replace
    // the 7 with the typed 60, and No has to prevent that.
    admin(dir, {"config", "set", "GraceDays", "7"});
    child<QLineEdit>(w, QStringLiteral("Text1(9)"))->setText(QStringLiteral("60"));
    kit.expectMessage(question, host::MsgResult::No);
    click(w, "SSCommand1");
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(form->taskWindow(), w) << "nothing is lost of what was typed";
    EXPECT_EQ(stored().get(protocol::WebConfig::GraceDays), 7);
    w->close();

    // Unchanged meanwhile: no question.
    w = open(MainForm::Config2);
    // The reopened screen shows the 7 set from outside, so it was filled from the present record.
    // The blank in front is the place of the sign.
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Text1(9)"))->text(), QStringLiteral(" 7"));
    child<QLineEdit>(w, QStringLiteral("Text1(9)"))->setText(QStringLiteral("60"));
    click(w, "SSCommand1");
    EXPECT_EQ(form->taskWindow(), nullptr);
    EXPECT_EQ(stored().get(protocol::WebConfig::GraceDays), 60);
    EXPECT_TRUE(kit.done());
}

TEST(SysopEndToEnd, WhatTheManagerChangesTheServerDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    host::LocalHost sysopHost(settingsFor(dir, "SYSOP"));
    ASSERT_EQ(sysopHost.error(), "");
    admin(dir, {"user", "add", "BOB"});
    // The deleter does nothing because sysopHost keeps the application. Both hosts thus work on
    // one server, and sysopHost, declared first, outlives bobHost.
    std::shared_ptr<server::Application> app(sysopHost.application(), [](server::Application*) {});
    host::LocalHost bobHost(app, settingsFor(dir, "BOB"));

    host::testing::ScriptedDialogKit kit;
    std::deque<std::function<void(QDialog&)>> steps;
    MainFormOptions options;
    options.runModal = [&](QDialog& d) {
        if (steps.empty()) {
            ADD_FAILURE() << "unexpected " << d.objectName().toStdString();
            return 0;
        }
        auto step = std::move(steps.front());
        steps.pop_front();
        step(d);
        return d.result();
    };
    MainForm form(sysopHost, kit, options);
    ASSERT_TRUE(form.load());
    EXPECT_TRUE(child<QWidget>(&form, QStringLiteral("SSCommand1(5)"))->isVisible()) << "the embedded default has multi-homing on";
    const auto open = [&](MainForm::Button b) {
        click(&form, QStringLiteral("SSCommand1(%1)").arg(static_cast<int>(b)).toLatin1().constData());
        return form.taskWindow();
    };

    // A new default space on Screen 2.
    TaskWindow* w = open(MainForm::Config2);
    child<QLineEdit>(w, QStringLiteral("Text1(2)"))->setText(QStringLiteral("777777"));
    click(w, "SSCommand1");
    ASSERT_EQ(form.taskWindow(), nullptr);

    // BOB's site, made in the editor, starts with it.
    w = open(MainForm::EditUser);
    auto* userid = child<QLineEdit>(w, QStringLiteral("Userid"));
    userid->setText(QStringLiteral("bob"));
    // Setting the text does not make the editor look the user up; leaving the box does. The event
    // is therefore sent by hand, and it is used again for the second visit below.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(userid, &out);
    ASSERT_TRUE(child<QWidget>(w, QStringLiteral("NewFrame"))->isVisible());
    child<QLineEdit>(w, QStringLiteral("UserDir"))->setText(QStringLiteral("bobs"));
    click(w, "SavBut");
    EXPECT_TRUE(child<QWidget>(w, QStringLiteral("DelBut"))->isVisible());
    UserSite own;
    // Read through BOB's own host, so the space limit checked below has gone from Screen 2 through
    // the server into the record he gets.
    ASSERT_EQ(bobHost.sreadpk(request::WebAccess, own), 337);
    EXPECT_NE(own.get(UserSite::SiteExists), 0);
    EXPECT_EQ(own.get(UserSite::SpaceLimit), 777777);
    EXPECT_NE(own.get(UserSite::PageActive), 0) << "a site made in the editor starts active";
    w->close();

    // A new host is a place for the site and for statistics.
    w = open(MainForm::MultiHoming);
    steps.push_back([](QDialog& d) {
        child<QLineEdit>(&d, QStringLiteral("IPBox"))->setText(QStringLiteral("10.9.9.9"));
        child<QLineEdit>(&d, QStringLiteral("Domain"))->setText(QStringLiteral("WWW.Second.Local"));
        click(&d, "SSCommand2");
    });
    click(w, "addbut");
    click(w, "savbut");
    ASSERT_EQ(form.taskWindow(), nullptr) << "every row was kept";
    // The domain typed in mixed case is stored in lower case.
    EXPECT_EQ(sysopHost.sreadpkv(request::Hosts), "127.0.0.1\tlocalhost\t10.9.9.9\twww.second.local");

    w = open(MainForm::EditUser);
    // The earlier pointer belonged to the editor that was closed, so the box is looked up again in
    // this one.
    userid = child<QLineEdit>(w, QStringLiteral("Userid"));
    userid->setText(QStringLiteral("BOB"));
    QApplication::sendEvent(userid, &out);
    child<QComboBox>(w, QStringLiteral("Domain"))->setEditText(QStringLiteral("www.second.local"));
    click(w, "SavBut");
    ASSERT_EQ(bobHost.sreadpk(request::WebAccess, own), 337);
    EXPECT_EQ(own.get(UserSite::SiteDomain), "www.second.local");
    // The folder lies under the domain's name and carries the site directory in upper case, bobs
    // becoming BOBS.
    const std::filesystem::path site = dir.filePath(QStringLiteral("data/web/www.second.local/BOBS")).toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(site));
    protocol::StatRecord stats;
    // A full-length reply shows that the new domain has a statistics record of its own.
    EXPECT_EQ(sysopHost.sreadpk(request::StatDomainRequest("www.second.local"), stats), 4543);

    // Delete takes the files with it.
    kit.expectMessage(QStringLiteral("Delete the site of BOB? Its files and statistics go with it.\n\nAre you Sure?"),
                      host::MsgResult::Yes);
    click(w, "DelBut");
    EXPECT_FALSE(std::filesystem::exists(site));
    // The record still reads at full length after the delete. Only SiteExists tells that the site
    // is gone, so the length alone does not prove a site.
    ASSERT_EQ(bobHost.sreadpk(request::WebAccess, own), 337);
    EXPECT_EQ(own.get(UserSite::SiteExists), 0);
    w->close();
    EXPECT_TRUE(kit.done());

    // A plain user gets no configuration, and the manager ends without a word.
    host::testing::ScriptedDialogKit bobKit;
    int ended = 0; // before the form, which may still say so when it goes
    MainForm bobForm(bobHost, bobKit);
    // Connected before load, because the signal is raised while load runs and would otherwise be
    // missed.
    QObject::connect(&bobForm, &MainForm::programEnded, [&] { ++ended; });
    EXPECT_FALSE(bobForm.load());
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(bobKit.prompts().empty());
}

// With a server named in the settings the manager logs on through the log-on dialog and reads
// that daemon's configuration.
TEST(SysopEndToEnd, OverTheNetworkTheManagerLogsOnInsteadOfEndingOffline)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto app = std::make_shared<server::Application>(dir.filePath(QStringLiteral("server")).toStdString());
    server::setUpOwner(*app, "SYSOP");
    larkloom::testing::TestDaemon daemon(app);
    larkloom::testing::TestDaemon::setPassword(*app, "SYSOP", "secret");
    // No data directory is named here, and the daemon keeps its data in a separate folder, so the
    // configuration can only arrive over the connection.
    host::HostSettings settings;
    settings.homeDir = dir.filePath(QStringLiteral("home")).toStdString();
    settings.server = daemon.server();
    settings.knownServersFile = dir.filePath(QStringLiteral("known_servers")).toStdString();
    // Shared with the scripted log-on, which moves into the host; through it the test can still
    // read what was asked.
    auto record = std::make_shared<larkloom::testing::ScriptedNetHostUi::Record>();
    host::NetHost net(settings, std::make_unique<larkloom::testing::ScriptedNetHostUi>(
                                    std::vector<host::LogOnEntry>{{"", 0, "sysop", "secret"}}, true, record));
    host::testing::ScriptedDialogKit kit; // an offline warning would fail the test
    MainForm form(net, kit);
    ASSERT_TRUE(form.load());
    // One prompt means that the first log-on was accepted. Fatal, since the next line indexes the
    // list.
    ASSERT_EQ(record->prompts.size(), 1u);
    EXPECT_EQ(record->prompts[0].port, daemon.port());
    EXPECT_TRUE(net.connected());
    EXPECT_TRUE(form.isVisible());
    form.unloadForm();
}

} // namespace
} // namespace sysop

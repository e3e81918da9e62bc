// SPDX-License-Identifier: MIT
#include "client/mainform.h"
#include "client/remotetreemodel.h"

#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/testing/scripteddialogkit.h"
#include "protocol/requests.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace client {
namespace {

// Runs the main form against a real LocalHost on a temporary data directory, with a scripted
// dialog kit answering its message boxes. The first test takes a first start through the modal
// hook, where the config fields are filled in and saved, and then starts a second form on the same
// host to show that site and history persist. The second test shows that a User-ID without an
// account makes load() return false before a modal runs. In both, options and expected messages
// must be in place before load().
TEST(EndToEnd, FirstStartCreatesTheSiteAndShowsItsTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    host::HostSettings settings;
    settings.dataDir = dir.filePath(QStringLiteral("data")).toStdString();
    settings.homeDir = dir.filePath(QStringLiteral("home")).toStdString();
    settings.userId = "ANN";
    host::LocalHost localHost(settings);
    ASSERT_EQ(localHost.error(), "");
    host::testing::ScriptedDialogKit kit;
    kit.expectMessage(QStringLiteral("Congrats!\nYour Web Site Is Created"));

    MainFormOptions options;
    QStringList modals;
    // Declared before the hook because the lambda captures it by reference; it is null until
    // make_unique below, which is early enough since the hook first runs inside load().
    std::unique_ptr<MainForm> form;
    options.runModal = [&](QDialog& dialog) {
        modals << dialog.windowTitle();
        // The hook returns at once and the queued step runs on a later turn of the event loop, so
        // it works on the form and must not touch the dialog reference. The checks after load()
        // count on this step having run by then.
        QTimer::singleShot(0, form.get(), [&] {
            auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("MhTab1"));
            EXPECT_EQ(tabs->currentIndex(), MainForm::ConfigTabIndex);
            form->findChild<QLineEdit*>(QStringLiteral("UserDir"))->setText(QStringLiteral("annsite"));
            form->findChild<QLineEdit*>(QStringLiteral("PageTitle"))->setText(QStringLiteral("Ann's pages"));
            form->findChild<QPushButton*>(QStringLiteral("SavBut"))->click();
        });
        return 0;
    };
    form = std::make_unique<MainForm>(localHost, kit, options);
    ASSERT_TRUE(form->load());

    EXPECT_EQ(modals, QStringList{QStringLiteral("Welcome to Larkloom")});
    EXPECT_TRUE(kit.done());
    EXPECT_TRUE(form->state().siteExists());
    // The directory was typed as "annsite"; the site record holds it in upper case.
    EXPECT_EQ(form->state().site.get(protocol::UserSite::SiteDir), "ANNSITE");
    EXPECT_EQ(form->findChild<QTabWidget*>(QStringLiteral("MhTab1"))->currentIndex(), MainForm::MainTab);
    // The button's caption and the first tree row must name the same thing, the root at level 1.
    // It is kept for comparison with the second start.
    const QString caption = form->findChild<QPushButton*>(QStringLiteral("RemoteDir"))->text();
    EXPECT_FALSE(caption.isEmpty());
    ASSERT_GE(form->remoteTree().count(), 1);
    EXPECT_EQ(form->remoteTree().item(0).text, caption);
    EXPECT_EQ(form->remoteTree().item(0).level, 1);

    form->unloadForm();
    // The next start finds the site and goes straight to its tree.
    host::testing::ScriptedDialogKit kit2;
    MainForm again(localHost, kit2, {});
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.remoteTree().item(0).text, caption);
    EXPECT_GE(again.history().count(), 5); // the first run's lines came back
    again.unloadForm();
}

TEST(EndToEnd, AnUnknownUserIdIsRefusedByNameAndGetsNoAccount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    host::HostSettings settings;
    settings.dataDir = dir.filePath(QStringLiteral("data")).toStdString();
    settings.homeDir = dir.filePath(QStringLiteral("home")).toStdString();
    settings.userId = "ANN";
    // This host is a temporary, so the hosts made below know of ANN only through what it left in
    // the data directory.
    ASSERT_EQ(host::LocalHost(settings).error(), ""); // the first start makes ANN the sysop

    settings.userId = "GHOSTUSER";
    host::LocalHost ghost(settings);
    host::testing::ScriptedDialogKit kit;
    kit.expectMessage(QStringLiteral("The User-ID GHOSTUSER has no account in the data directory ")
                      + QString::fromStdString(settings.dataDir.string())
                      + QStringLiteral(". Only the first User-ID of a new data directory becomes its sysop; the sysop "
                                       "adds the others (loomsite-admin user add GHOSTUSER)."));
    MainFormOptions options;
    std::unique_ptr<MainForm> form;
    // A trap: it runs only if load() goes on in spite of the refusal. It then records a failure
    // and unloads the form, so that the run can end.
    options.runModal = [&](QDialog&) {
        ADD_FAILURE() << "the program ran for an unknown User-ID";
        QTimer::singleShot(0, form.get(), [&] { form->unloadForm(); });
        return 0;
    };
    form = std::make_unique<MainForm>(ghost, kit, options);
    EXPECT_FALSE(form->load());
    EXPECT_TRUE(kit.done());
    EXPECT_FALSE(form->isVisible());

    // The list is read through ANN's account. Had the refused start added GHOSTUSER, the reply
    // would hold more than the one entry and its tab.
    settings.userId = "ANN";
    host::LocalHost ann(settings);
    // The sysop's user list: still ANN alone.
    EXPECT_EQ(ann.sreadpkv(protocol::request::UserListRequest(protocol::request::UserListFirstKey())), "ANN\t");
}

} // namespace
} // namespace client

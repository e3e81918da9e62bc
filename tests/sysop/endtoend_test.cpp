// SPDX-License-Identifier: MIT
#include "sysopfixture.h"

#include "sysop/mainform.h"
#include "sysop/tableform.h"
#include "sysop/taskwindow.h"
#include "sysop/userfrm.h"

#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/testing/scripteddialogkit.h"
#include "server/admin/admincommand.h"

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

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <sstream>

namespace sysop {
namespace {

using testing::child;

void click(QObject* parent, const char* name) { testing::click(QLatin1String(name), parent); }

using protocol::UserSite;
namespace request = protocol::request;

host::HostSettings settingsFor(const QTemporaryDir& dir, const char* user)
{
    host::HostSettings s;
    s.dataDir = dir.filePath(QStringLiteral("data")).toStdString();
    s.homeDir = dir.filePath(QStringLiteral("home")).toStdString();
    s.userId = user;
    return s;
}

int admin(const QTemporaryDir& dir, std::vector<std::string> args)
{
    std::istringstream in;
    std::ostringstream out, err;
    server::admin::AdminIo io{in, out, err, false, dir.filePath(QStringLiteral("data")).toStdString()};
    const int code = server::admin::AdminCommand(io).run(std::move(args));
    EXPECT_EQ(code, 0) << err.str();
    return code;
}

TEST(SysopEndToEnd, WhatTheManagerChangesTheServerDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    host::LocalHost sysopHost(settingsFor(dir, "SYSOP"));
    ASSERT_EQ(sysopHost.error(), "");
    admin(dir, {"user", "add", "BOB"});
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
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(userid, &out);
    ASSERT_TRUE(child<QWidget>(w, QStringLiteral("NewFrame"))->isVisible());
    child<QLineEdit>(w, QStringLiteral("UserDir"))->setText(QStringLiteral("bobs"));
    click(w, "SavBut");
    EXPECT_TRUE(child<QWidget>(w, QStringLiteral("DelBut"))->isVisible());
    UserSite own;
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
    EXPECT_EQ(sysopHost.sreadpkv(request::Hosts), "127.0.0.1\tlocalhost\t10.9.9.9\twww.second.local");

    w = open(MainForm::EditUser);
    userid = child<QLineEdit>(w, QStringLiteral("Userid"));
    userid->setText(QStringLiteral("BOB"));
    QApplication::sendEvent(userid, &out);
    child<QComboBox>(w, QStringLiteral("Domain"))->setEditText(QStringLiteral("www.second.local"));
    click(w, "SavBut");
    ASSERT_EQ(bobHost.sreadpk(request::WebAccess, own), 337);
    EXPECT_EQ(own.get(UserSite::SiteDomain), "www.second.local");
    const std::filesystem::path site = dir.filePath(QStringLiteral("data/web/www.second.local/BOBS")).toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(site));
    protocol::StatRecord stats;
    EXPECT_EQ(sysopHost.sreadpk(request::StatDomainRequest("www.second.local"), stats), 4543);

    // Delete takes the files with it.
    kit.expectMessage(QStringLiteral("Are you Sure?"), host::MsgResult::Yes);
    click(w, "DelBut");
    EXPECT_FALSE(std::filesystem::exists(site));
    ASSERT_EQ(bobHost.sreadpk(request::WebAccess, own), 337);
    EXPECT_EQ(own.get(UserSite::SiteExists), 0);
    w->close();
    EXPECT_TRUE(kit.done());

    // A plain user gets no configuration, and the manager ends without a word.
    host::testing::ScriptedDialogKit bobKit;
    int ended = 0; // before the form, which may still say so when it goes
    MainForm bobForm(bobHost, bobKit);
    QObject::connect(&bobForm, &MainForm::programEnded, [&] { ++ended; });
    EXPECT_FALSE(bobForm.load());
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(bobKit.prompts().empty());
}

} // namespace
} // namespace sysop

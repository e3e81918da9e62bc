// SPDX-License-Identifier: MIT
#pragma once

#include "sysop/mainform.h"
#include "sysop/taskwindow.h"

#include "host/testing/scripteddialogkit.h"
#include "host/testing/scriptedhost.h"
#include "protocol/requests.h"
#include "protocol/webconfig.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace sysop::testing {

/// A control of a window by its name; fails the test when there is none.
template <class T>
T* child(QObject* parent, const QString& name)
{
    T* w = parent->findChild<T*>(name);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. The
    // caller still receives the null pointer.
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}
inline void click(const QString& name, QObject* parent) { child<QAbstractButton>(parent, name)->click(); }

/// A configuration the manager starts with: multi-homing on.
inline protocol::WebConfig startConfig()
{
    using protocol::WebConfig;
    WebConfig c;
    // Blanks everywhere first, so that text fields not set below hold blanks and not NULs. The
    // sets must come after this loop.
    for (std::size_t i = 0; i < WebConfig::size; ++i)
        c.data()[i] = ' ';
    c.set(WebConfig::KeyWebmaster, "WEB");
    c.set(WebConfig::MinDirChars, 3);
    c.set(WebConfig::DefaultSpace, 100000);
    // 0x5A mixes set and clear bits, so a save that forces bits on or off changes the value.
    c.set(WebConfig::Flags, 0x5A);
    c.set(WebConfig::DefaultSite, "www.a.local");
    c.set(WebConfig::MultiHoming, 1);
    c.set(WebConfig::StartAllowed, 1);
    // Mode 2 is the first logon box ticked and the second clear.
    c.set(WebConfig::LogonNoticeMode, 2);
    c.set(WebConfig::AuditMode, 1);
    return c;
}

/// The main window on the scripted host and dialog kit.
class SysopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body.
        ASSERT_TRUE(home.isValid());
        host.setHomedir(home.path().toStdString());
        // Answers are in place before any form loads. A test that needs another answer replaces it
        // afterwards.
        host.reply(protocol::request::WebConfig, startConfig());
        host.reply(protocol::request::Hosts, "10.0.0.1\twww.a.local\t10.0.0.2\twww.b.local");
        host.reply(protocol::request::UserDirs, "CLUBS\tCLUBKEY\twww.a.local");
        host.replyWrite(protocol::request::WebConfig, "OK");
        host.replyWrite(protocol::request::Hosts, "OK");
        host.replyWrite(protocol::request::UserDirs, "OK");
    }

    MainForm& makeForm()
    {
        MainFormOptions options;
        options.programFile = QStringLiteral("/opt/larkloom/lmsysop203");
        options.runModal = [this](QDialog& dialog) {
            modals << dialog.objectName();
            // Returning at once keeps an unplanned dialog from blocking the test run.
            if (modalSteps.empty()) {
                ADD_FAILURE() << "an unexpected modal window " << dialog.objectName().toStdString();
                return 0;
            }
            // Taken off the queue before it runs, so a nested dialog gets the next step.
            auto step = std::move(modalSteps.front());
            modalSteps.pop_front();
            step(dialog);
            return dialog.result();
        };
        form = std::make_unique<MainForm>(host, kit, options);
        // Connected before load(), since a start that is refused ends the program inside load().
        QObject::connect(form.get(), &MainForm::programEnded, [this] { ++ended; });
        return *form;
    }

    MainForm& started()
    {
        makeForm();
        EXPECT_TRUE(form->load());
        return *form;
    }

    /// Clicks a button of the main window's column and returns the task window it opened.
    template <class T>
    T* open(MainForm::Button button)
    {
        click(QStringLiteral("SSCommand1(%1)").arg(static_cast<int>(button)), form.get());
        // The cast yields null when the button opened a window of another type, so the check
        // covers the type as well.
        auto* w = qobject_cast<T*>(form->taskWindow());
        EXPECT_NE(w, nullptr);
        return w;
    }

    /// Every call of one kind with its request and payload.
    std::vector<host::testing::Call> writes(std::string_view request) const
    {
        std::vector<host::testing::Call> out;
        // Calls keep their order, so back() of the result is the latest write.
        for (const auto& c : host.callsNamed("swrtdpkv"))
            if (c.request == request)
                out.push_back(c);
        return out;
    }

    QTemporaryDir home;
    host::testing::ScriptedHost host;
    host::testing::ScriptedDialogKit kit;
    std::deque<std::function<void(QDialog&)>> modalSteps;
    QStringList modals;
    int ended = 0;
    // Declared last and so destroyed first: its destructor can still signal the end of the
    // program, which counts in ended, and it uses the host and the kit.
    std::unique_ptr<MainForm> form;
};

} // namespace sysop::testing

// SPDX-License-Identifier: MIT
#include "ui/dostexts.h"
#include "ui/programsession.h"
#include "ui/programversion.h"

#include "host/callbackcontrol.h"
#include "host/testing/scripteddialogkit.h"
#include "host/testing/scriptedhost.h"
#include "larkloom/suite.h"
#include "protocol/events.h"

#include <QWidget>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ui {
namespace {

using host::testing::ScriptedDialogKit;
using host::testing::ScriptedHost;

TEST(DosValues, DateAndTimeWords)
{
    EXPECT_EQ(DosDateToDate(0x2221), QDate(1997, 1, 1));
    EXPECT_EQ(DosTimeToTime(0x6000), QTime(12, 0, 0));
    EXPECT_FALSE(DosDateToDate(0).isValid()); // "never" stays blank
    EXPECT_FALSE(DosTimeToTime(0xFFFF).isValid());
}

TEST(ClientVersion, DigitsAtTheEndOfTheProgramNameElseTheSuitesVersion)
{
    struct Case {
        const char* file;
        const char* version;
    };
    const Case cases[] = {
        {"/opt/larkloom/lmclient203", "2.03"},
        {"C:/WG/LMCLIENT203.EXE", "2.03"},
        {"lmclient110.bin", "1.10"},
        {"lmclient03", "0.00"},
        {"/usr/bin/lmclient", larkloom::clientVersion},
        {"/work/build/client/lmclient.bin", larkloom::clientVersion},
        {"/opt/suite2/lmstats", larkloom::clientVersion}, // digits in a folder are not the name's
        {"", "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientVersion(QString::fromLatin1(c.file)), QString::fromLatin1(c.version)) << c.file;
}

TEST(ClientVersion, SuitesVersionInTheWindowsForm)
{
    // project(VERSION a.b.c) shows as "a.bc".
    const std::string full = larkloom::version;
    ASSERT_EQ(full.size(), 5u);
    EXPECT_EQ(std::string(larkloom::clientVersion), full.substr(0, 2) + full.substr(2, 1) + full.substr(4, 1));
}

TEST(AnswerInfoOption, VersionAndHelpAnswerOtherArgumentsPassOn)
{
    struct Case {
        std::vector<const char*> argv;
        std::optional<int> code;
        std::string startsWith;
    };
    const Case cases[] = {
        {{"lmclient", "--version"}, 0, std::string("lmclient (Larkloom) ") + larkloom::version + "\n"},
        {{"lmclient", "--help"}, 0, "Usage: lmclient [--version | --help]\nthe site client\n"},
        {{"lmclient", "-h"}, 0, "Usage: lmclient"},
        {{"lmclient"}, std::nullopt, ""},
        {{"lmclient", "-platform", "offscreen"}, std::nullopt, ""},
        {{"lmclient", "-style", "--version"}, std::nullopt, ""}, // only the first argument counts
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::streambuf* const old = std::cout.rdbuf(out.rdbuf());
        const auto code = answerInfoOption(static_cast<int>(c.argv.size()), c.argv.data(), "lmclient", "the site client");
        std::cout.rdbuf(old);
        EXPECT_EQ(code, c.code) << c.argv.back();
        EXPECT_TRUE(out.str().starts_with(c.startsWith)) << out.str();
        EXPECT_EQ(out.str().empty(), c.startsWith.empty()) << out.str();
    }
}

TEST(ProgramSession, RegistersUnderTheProgramsNameAndUnregistersOnce)
{
    ScriptedHost host;
    ScriptedDialogKit kit;
    host::CallbackControl callback(QStringLiteral("CallBack1"));
    host.setHomedir("/nonexistent/home"); // named, but never made the current directory
    ProgramSession session(host, kit, QStringLiteral("LOOMSTAT"));
    ASSERT_TRUE(session.registerApp(&callback));
    EXPECT_EQ(host.registeredName(), "LOOMSTAT");
    EXPECT_EQ(host.registeredCallback(), &callback);
    session.unregister();
    session.unregister();
    EXPECT_EQ(host.count("unrapp"), 1);
}

TEST(ProgramSession, RefusedRegistrationOrNoHomeDirectoryEndsSilently)
{
    {
        ScriptedHost host;
        ScriptedDialogKit kit;
        host.setRegisterResult(0);
        ProgramSession session(host, kit, QStringLiteral("LOOMMGMT"));
        EXPECT_FALSE(session.registerApp(nullptr));
        EXPECT_FALSE(session.registered());
        EXPECT_EQ(host.count("unrapp"), 0);
    }
    {
        ScriptedHost host;
        ScriptedDialogKit kit;
        host.setHomedir("");
        ProgramSession session(host, kit, QStringLiteral("LOOMMGMT"));
        EXPECT_FALSE(session.registerApp(nullptr));
        EXPECT_EQ(host.count("unrapp"), 1); // registered, then given back
    }
}

TEST(ProgramSession, AHostThatCannotServeSaysWhyInEveryProgram)
{
    const QString why = QStringLiteral("The User-ID GHOSTUSER has no account in the data directory /d.");
    for (const char* program : {"LOOMSITE", "LOOMSTAT", "LOOMMGMT"}) {
        SCOPED_TRACE(program);
        ScriptedHost host;
        host.setStartError(why.toStdString());
        ScriptedDialogKit kit;
        kit.expectMessage(why);
        ProgramSession session(host, kit, QString::fromLatin1(program));
        EXPECT_FALSE(session.registerApp(nullptr));
        EXPECT_FALSE(session.registered());
        EXPECT_TRUE(kit.done());
        EXPECT_EQ(kit.prompts().at(0).style, host::MsgStyle::Exclamation);
        EXPECT_EQ(host.count("unrapp"), 0);
    }
}

TEST(ProgramSession, OnlineCheckConnectsToDefaultOnlyWhenAskedTo)
{
    struct Case {
        bool online;
        bool connectSucceeds;
        OnlineCheck check;
        bool passes;
        int connects;
    };
    const Case cases[] = {
        {true, false, OnlineCheck::ConnectDefault, true, 0},
        {false, true, OnlineCheck::ConnectDefault, true, 1},
        {false, false, OnlineCheck::ConnectDefault, false, 1},
        {false, true, OnlineCheck::ConnectedOnly, false, 0},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        ScriptedDialogKit kit;
        host.setConnected(c.online, c.connectSucceeds);
        if (!c.passes)
            kit.expectMessage(QStringLiteral("You can't use this option Offline."));
        ProgramSession session(host, kit, QStringLiteral("LOOMSITE"));
        EXPECT_EQ(session.requireOnline(c.check), c.passes);
        EXPECT_EQ(host.count("connect"), c.connects);
        if (c.connects > 0) {
            EXPECT_EQ(host.callsNamed("connect").front().payload, "default");
        }
        EXPECT_TRUE(kit.done());
    }
}

TEST(ProgramSession, SessionEndingEvents)
{
    namespace event = protocol::event;
    for (const char* text : {event::SessionShutdown, event::SwitchingToAscii, event::ConnectionDown})
        EXPECT_TRUE(ProgramSession::endsSession(QString::fromLatin1(text))) << text;
    for (const char* text : {event::DynapakReceived, event::WriteOk, event::WriteDenied, event::RequestAborted, ""})
        EXPECT_FALSE(ProgramSession::endsSession(QString::fromLatin1(text))) << text;
}

} // namespace
} // namespace ui

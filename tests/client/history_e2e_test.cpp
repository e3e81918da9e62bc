// SPDX-License-Identifier: MIT
// The history reaches the store while the program runs, so a session that ends without the
// program's own exit keeps it: on the embedded host, and on the daemon when it is stopped, closes
// an idle session or loses the connection.
#include "client/mainform.h"
#include "host/localhost.h"
#include "host/nethost.h"
#include "host/testing/scripteddialogkit.h"
#include "protocol/localconfig.h"
#include "protocol/requests.h"
#include "protocol/tablist.h"
#include "server/requests/application.h"
#include "server/requests/firststart.h"
#include "server/store/sites.h"
#include "support/daemonprocess.h"
#include "support/hostkinds.h"
#include "support/testdaemon.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>

namespace client::testing {
namespace {

namespace fs = std::filesystem;
using larkloom::testing::DaemonProcess;
using larkloom::testing::ScriptedNetHostUi;
using larkloom::testing::TcpRelay;
using larkloom::testing::TestDaemon;

constexpr int waitMs = 10000;
const QString ActionLine = QStringLiteral("File Copy From page.htm To WWW.EXAMPLE.COM\\PAGE.HTM");

class HistoryEndToEnd : public ::testing::Test {
protected:
    HistoryEndToEnd()
        : m_app(std::make_shared<server::Application>(root() / "server"))
    {
        m_settings.dataDir = root() / "server";
        m_settings.homeDir = root() / "home";
        m_settings.userId = "ALICE";
        m_settings.knownServersFile = root() / "known_servers";
        server::setUpOwner(*m_app, "ALICE");
        TestDaemon::setPassword(*m_app, "ALICE", "secret");
        m_app->withDatabase([&](server::Database& db) {
            server::SiteRow site;
            site.userId = "ALICE";
            site.siteDir = "ALICE";
            site.domain = "www.example.com";
            server::SiteStore(db).put(site);
            fs::create_directories(server::siteRoot(m_app->paths(), site));
        });
        protocol::LocalConfig config;
        config.set(protocol::LocalConfig::ExpertOption, -1);
        config.set(protocol::LocalConfig::LocalDirPath, root().string());
        config.set(protocol::LocalConfig::LastTemplate, "(None)");
        EXPECT_EQ(m_app->write("ALICE", protocol::request::LocalConfig, config.toString()), "OK");
        EXPECT_EQ(m_app->write("ALICE", protocol::request::History, "an earlier run"), "OK");
    }
    ~HistoryEndToEnd() override
    {
        m_form.reset();
        m_host.reset();
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()); }

    std::unique_ptr<host::NetHost> logOn(const std::string& server)
    {
        auto s = m_settings;
        s.server = server;
        auto record = std::make_shared<ScriptedNetHostUi::Record>();
        auto h = std::make_unique<host::NetHost>(
            s, std::make_unique<ScriptedNetHostUi>(std::vector<host::LogOnEntry>{{"", 0, "ALICE", "secret"}}, true, record));
        EXPECT_TRUE(h->connect("default"));
        return h;
    }

    /// The window on the host after its start-up, and a line of an action, once it is stored.
    MainForm& startAndAct(host::Host& h)
    {
        MainFormOptions options;
        options.runModal = [](QDialog& d) {
            ADD_FAILURE() << "unexpected window " << d.windowTitle().toStdString();
            return 0;
        };
        options.fileExists = [](const QString&) { return false; };
        options.historyStoreMs = 50;
        m_form = std::make_unique<MainForm>(h, m_kit, options);
        EXPECT_TRUE(m_form->load());
        m_form->AddHistory(ActionLine, false);
        return *m_form;
    }

    /// What the store holds once the action's line is there.
    std::vector<std::string> storedOnceItHas(const QString& line, const std::function<std::string()>& read)
    {
        std::vector<std::string> stored;
        const bool there = QTest::qWaitFor(
            [&] {
                stored = protocol::splitTabs(read());
                return std::any_of(stored.begin(), stored.end(), [&](const std::string& s) {
                    return s.ends_with(": " + line.toStdString());
                });
            },
            waitMs);
        EXPECT_TRUE(there) << "the action's line never reached the store";
        return stored;
    }

    static std::vector<std::string> texts(const std::vector<std::string>& lines)
    {
        std::vector<std::string> out;
        for (const auto& l : lines)
            out.push_back(l.find(": ") == std::string::npos ? l : l.substr(l.find(": ") + 2));
        return out;
    }

    /// Every line of the run but its end is in the store, after the earlier run's.
    void expectTheRunsLines(const std::vector<std::string>& stored)
    {
        const auto t = texts(stored);
        ASSERT_GE(t.size(), 4u);
        EXPECT_EQ(t[0], "an earlier run");
        EXPECT_EQ(t[1], "Program Start");
        EXPECT_TRUE(t[2].starts_with("Reading Web Directory ")) << t[2];
        EXPECT_EQ(t[3], ActionLine.toStdString());
    }

    QTemporaryDir m_dir;
    std::shared_ptr<server::Application> m_app;
    host::HostSettings m_settings;
    host::testing::ScriptedDialogKit m_kit;
    std::unique_ptr<host::Host> m_host;
    std::unique_ptr<MainForm> m_form;
};

TEST_F(HistoryEndToEnd, HistoryIsInTheStoreWhileTheProgramRunsOnTheEmbeddedHost)
{
    m_host = std::make_unique<host::LocalHost>(m_app, m_settings);
    startAndAct(*m_host);
    // A second process on the same data directory, as after a crash of this one.
    server::Application other(root() / "server");
    expectTheRunsLines(storedOnceItHas(ActionLine, [&] { return other.read("ALICE", protocol::request::History); }));
}

TEST_F(HistoryEndToEnd, HistoryIsKeptWhenTheDaemonEndsTheSession)
{
    enum class End { Sigterm, IdleTimeout, DroppedConnection };
    struct Case {
        End end;
        const char* name;
    };
    for (const auto [end, name] : {Case{End::Sigterm, "SIGTERM"}, Case{End::IdleTimeout, "idle timeout"},
                                   Case{End::DroppedConnection, "dropped connection"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(m_app->write("ALICE", protocol::request::History, "an earlier run"), "OK");
        std::unique_ptr<DaemonProcess> process;
        std::unique_ptr<TestDaemon> daemon;
        std::unique_ptr<TcpRelay> relay;
        std::string server;
        if (end == End::Sigterm) {
            process = std::make_unique<DaemonProcess>(root() / "server");
            ASSERT_TRUE(process->running()) << process->error();
            server = process->server();
        } else {
            server::daemon::DaemonOptions options;
            if (end == End::IdleTimeout) {
                // The session's first deadline is the log-on's; the idle one counts after it.
                options.logOnTimeout = std::chrono::milliseconds(3000);
                options.idleTimeout = std::chrono::milliseconds(1000);
            }
            daemon = std::make_unique<TestDaemon>(m_app, options);
            server = daemon->server();
            if (end == End::DroppedConnection) {
                relay = std::make_unique<TcpRelay>(daemon->port());
                server = relay->server();
            }
        }
        m_host = logOn(server);
        ASSERT_TRUE(m_host && m_host->connected());
        MainForm& form = startAndAct(*m_host);
        QSignalSpy ended(&form, &MainForm::programEnded);
        // The action's line goes out after the pace; wait for the daemon to have it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return m_host->sreadpkv(protocol::request::History).ends_with(ActionLine.toStdString()); }, waitMs))
            << "the action's line never reached the store";

        if (end != End::IdleTimeout)
            m_kit.expectMessage(QString::fromStdString(
                "The session with " + server + " ended and could not be made again: cannot connect: Connection refused"));
        if (end == End::Sigterm)
            EXPECT_EQ(process->stop(SIGTERM), 0);
        else if (end == End::DroppedConnection)
            relay.reset(); // and nothing answers at its address, so the session is not made again
        if (end == End::IdleTimeout) {
            // The daemon closed the idle session; the host made it again and the program goes on.
            EXPECT_TRUE(daemon->waitForLog("closed: idle too long"));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const QStringList lines = form.history().lines();
                    return !lines.isEmpty() && lines.last().contains(QLatin1String(protocol::event::ConnectedAgainPrefix));
                },
                waitMs));
            EXPECT_FALSE(form.unloaded());
        } else {
            ASSERT_TRUE(ended.count() > 0 || ended.wait(waitMs)) << "the session did not end";
            EXPECT_TRUE(form.unloaded());
        }
        m_form.reset();
        m_host.reset();

        // Log on again and read what the store kept.
        TestDaemon again(m_app);
        auto h = logOn(again.server());
        expectTheRunsLines(protocol::splitTabs(h->sreadpkv(protocol::request::History)));
    }
}

// Another program of the member (lmsync, a second window) adds lines while the window is open:
// the window's exit keeps them, in the order they came, before its own end.
TEST_F(HistoryEndToEnd, LinesAnotherSessionAddsWhileTheWindowIsOpenOutliveItsExit)
{
    const std::vector<std::string> others{
        "1/3/2027 12:00:01 AM: File Copy From a.htm To WWW.EXAMPLE.COM\\A.HTM",
        "1/3/2027 12:00:01 AM: File Copy From b.htm To WWW.EXAMPLE.COM\\B.HTM",
        "1/3/2027 12:00:02 AM: File Copy From c.htm To WWW.EXAMPLE.COM\\C.HTM",
    };
    for (const bool onDaemon : {false, true}) {
        SCOPED_TRACE(onDaemon ? "daemon" : "embedded host");
        ASSERT_EQ(m_app->write("ALICE", protocol::request::History, "an earlier run"), "OK");
        std::unique_ptr<TestDaemon> daemon;
        if (onDaemon) {
            daemon = std::make_unique<TestDaemon>(m_app);
            m_host = logOn(daemon->server());
        } else {
            m_host = std::make_unique<host::LocalHost>(m_app, m_settings);
        }
        MainForm& form = startAndAct(*m_host);
        storedOnceItHas(ActionLine, [&] { return m_app->read("ALICE", protocol::request::History); });
        ASSERT_EQ(m_app->write("ALICE", protocol::request::HistoryAdd, protocol::joinTabs(others)), "OK");

        auto* exit = form.findChild<QPushButton*>(QStringLiteral("ExitBut"));
        ASSERT_NE(exit, nullptr);
        exit->click();
        EXPECT_TRUE(form.unloaded());
        m_form.reset();
        m_host.reset();
        daemon.reset();

        const auto stored = protocol::splitTabs(m_app->read("ALICE", protocol::request::History));
        expectTheRunsLines(stored);
        const auto t = texts(stored);
        ASSERT_EQ(t.size(), 4u + others.size() + 2u);
        EXPECT_EQ(std::vector<std::string>(stored.begin() + 4, stored.begin() + 7), others);
        EXPECT_EQ(t[7], "Program End");
        EXPECT_EQ(t[8], std::string(90, '='));
    }
}

} // namespace
} // namespace client::testing

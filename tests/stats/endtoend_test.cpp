// SPDX-License-Identifier: MIT
#include "stats/charttypes.h"
#include "stats/domainfrm.h"
#include "stats/mainform.h"
#include "stats/statchart.h"

#include "host/callbackcontrol.h"
#include "host/hostsettings.h"
#include "host/localhost.h"
#include "host/nethost.h"
#include "host/testing/scripteddialogkit.h"
#include "protocol/requests.h"
#include "server/admin/admincommand.h"
#include "server/requests/application.h"
#include "server/store/accounts.h"
#include "server/store/sites.h"
#include "support/hostkinds.h"
#include "support/testdaemon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace stats {
namespace {

namespace fs = std::filesystem;

// Combined Log Format lines of one day, each from a host of its own so that every one is a hit.
std::string logLines(const QDate& day, const std::string& path, int hits, int& nextHost)
{
    // nextHost is raised before each use and taken by reference, so calls that share one counter
    // go on numbering and never repeat an address. The number becomes the last octet, so one
    // counter must not pass 255.
    std::string out;
    // The C locale keeps the month abbreviation English, as the log format wants it, whatever
    // locale the machine runs in.
    const QString date = QLocale::c().toString(day, QStringLiteral("dd/MMM/yyyy"));
    for (int i = 0; i < hits; ++i)
        out += "10.1.0." + std::to_string(++nextHost) + " - - [" + date.toStdString() + ":10:00:00 +0000] \"GET " + path
               + " HTTP/1.1\" 200 2048 \"-\" \"Mozilla/5.0\"\n";
    return out;
}

// Fixture with an application over a temporary data directory, three accounts and one site for
// each. Tests first import log lines through the admin command, then open a host with
// settingsFor() and a MainForm on it, and compare the charted cells with the number of lines
// written.
class StatsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dataDir = fs::path(dir.filePath("data").toStdString());
        app = std::make_shared<server::Application>(dataDir);
        app->withDatabase([](server::Database& db) {
            server::AccountStore accounts(db);
            accounts.create("SYSOP", true, 0);
            accounts.create("ANN", false, 0);
            accounts.create("BOB", false, 0);
            // SYSOP and ANN share a domain and differ only in siteDir, so one log of that domain
            // is split between them by the first part of the path. BOB sits on a domain of his
            // own, which only a wider scope brings together with the others.
            for (const auto& [user, domain] : {std::pair{"SYSOP", "www.larkloom.local"}, std::pair{"ANN", "www.larkloom.local"},
                                               std::pair{"BOB", "other.local"}}) {
                server::SiteRow row;
                row.userId = user;
                row.siteDir = user;
                row.domain = domain;
                server::SiteStore(db).put(row);
            }
        });
    }

    // The lines go to a file beside the data directory and are then read by the same command an
    // administrator would run. The command gets the directory by path and does not go through app.
    void importLog(const std::string& domain, const std::string& lines)
    {
        const fs::path file = dataDir.parent_path() / (domain + ".log");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the command opens it.
        std::ofstream(file) << lines;
        std::istringstream in;
        std::ostringstream out, err;
        server::admin::AdminIo io{in, out, err, false, {}, {}};
        server::admin::AdminCommand admin(io);
        // A fatal assertion in a helper ends only the helper: the calling test goes on, and its
        // later count checks will fail as well. The err text is the one to read first.
        ASSERT_EQ(admin.run({"--data", dataDir.string(), "import-log", "--domain", domain, file.string()}), 0) << err.str();
    }

    // Each user gets a home directory of his own, so a file that one user's viewer stores is not
    // found there by the next user's viewer.
    host::HostSettings settingsFor(const std::string& user) const
    {
        host::HostSettings s;
        s.dataDir = dataDir;
        s.homeDir = fs::path(dir.filePath(QString::fromStdString("home-" + user)).toStdString());
        s.userId = user;
        return s;
    }

    // Members are destroyed in reverse order, so app gives up its share of the application before
    // the directory below it is removed.
    QTemporaryDir dir;
    fs::path dataDir;
    std::shared_ptr<server::Application> app;
};

TEST_F(StatsEndToEnd, ImportedHitsScopesAndAnUpdatedDefinitionReachTheWindows)
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    int host = 0;
    // On the first of the month SYSOP has 4 hits and ANN 3, and SYSOP has 2 more today. All calls
    // share the host counter, which ends at 14 with BOB's 5.
    importLog("www.larkloom.local", logLines(first, "/SYSOP/index.htm", 4, host) + logLines(first, "/ANN/", 3, host)
                                        + logLines(today, "/SYSOP/", 2, host));
    importLog("other.local", logLines(first, "/BOB/index.htm", 5, host));
    // Grid rows count days from 0, so the 15th is row 14.
    const int d1 = 0, dToday = today.day() - 1;

    host::LocalHost sysopHost(app, settingsFor("SYSOP"));
    ASSERT_EQ(sysopHost.error(), "");
    // The table is a flat tab-separated list of address and name pairs. Its two names become
    // entries 2 and 3 of the scope list, after the personal and the whole-system entries.
    ASSERT_EQ(sysopHost.swrtdpkv(protocol::request::Hosts, "10.0.0.1\twww.larkloom.local\t10.0.0.2\tother.local"), "OK");
    host::testing::ScriptedDialogKit kit;
    MainFormOptions options;
    int entry = 0;
    // This stands in for showing the dialog. entry is captured by reference, so the test picks the
    // next scope by setting it before the click on SitesBut.
    options.runModal = [&entry](QDialog& d) {
        if (auto* list = d.findChild<QComboBox*>("DomainList")) {
            list->setCurrentIndex(entry);
            d.findChild<QPushButton*>("SSCommand2")->click();
        }
        return d.result();
    };
    {
        MainForm form(sysopHost, kit, options);
        ASSERT_TRUE(form.load());
        // The grid is looked up anew on each call, so the same lambda serves before and after a
        // change of scope. Column 0 is the current month, the one column asserted below.
        const auto hitsOn = [&form](int row) { return form.chart(ChartId::Hits).grid().cells.at(0).at(static_cast<std::size_t>(row)); };
        ASSERT_EQ(form.chart(ChartId::Hits).grid().columnCount(), 1) << "the current month on a first start";
        // When the test runs on the first of a month both of SYSOP's imports fall on one day, and
        // that cell holds 4 + 2 = 6.
        if (dToday != d1) {
            EXPECT_EQ(hitsOn(d1), 4.0);
            EXPECT_EQ(hitsOn(dToday), 2.0);
        } else {
            EXPECT_EQ(hitsOn(d1), 6.0);
        }

        auto* sites = form.findChild<QPushButton*>("SitesBut");
        entry = 1; // Whole System
        sites->click();
        EXPECT_EQ(form.windowTitle(), "Larkloom Statistics (Whole System)");
        // The whole system adds 4 + 3 + 5 = 12 on the first; if today is the first, SYSOP's other
        // 2 make it 14.
        EXPECT_EQ(hitsOn(d1), dToday != d1 ? 12.0 : 14.0);
        entry = 3; // other.local
        sites->click();
        EXPECT_EQ(form.windowTitle(), "Larkloom Statistics (Domain: other.local)");
        EXPECT_EQ(hitsOn(d1), 5.0);

        // Update: the hits chart's next type becomes the stored definition.
        form.findChild<QPushButton*>("GraphType")->click();
        auto* callback = form.findChild<host::CallbackControl*>("CallBack1");
        ASSERT_NE(callback, nullptr);
        // The spy is connected before the click, so an upload that ends quickly cannot be missed.
        QSignalSpy ended(callback, &host::CallbackControl::notified);
        form.findChild<QPushButton*>("UpdServer")->click();
        // The help file's download may end in between.
        const auto uploaded = [&ended] {
            for (const auto& args : ended)
                if (args.at(0).toString() == QLatin1String("Write ok"))
                    return true;
            return false;
        };
        // wait() returns after a notification of either transfer, so the list is searched again
        // each time. The limit of ten seconds holds for each wait, not for the loop.
        while (!uploaded())
            ASSERT_TRUE(ended.wait(10000)) << "no end of the upload";
        form.unloadForm();
    }

    host::LocalHost annHost(app, settingsFor("ANN"));
    host::testing::ScriptedDialogKit annKit;
    MainForm annForm(annHost, annKit, {});
    ASSERT_TRUE(annForm.load());
    // One click on GraphType moved the hits chart from type 0 to 1, and only that chart was
    // visible when UpdServer was pressed. The traffic definition was not uploaded and stays at 0.
    EXPECT_EQ(annForm.chart(ChartId::Hits).chartType(), 1) << "the second user's start fetched the new definition";
    EXPECT_EQ(annForm.chart(ChartId::Traffic).chartType(), 0);
    EXPECT_FALSE(annForm.findChild<QPushButton*>("SitesBut")->isVisible());
    EXPECT_EQ(annForm.chart(ChartId::Hits).grid().cells.at(0).at(0), 3.0);
    annForm.unloadForm();
}

// The chart help a privileged start fetches opens with F1, and says what this viewer does.
TEST_F(StatsEndToEnd, TheFetchedChartHelpOpensWithF1AndDescribesTheChartsThereAre)
{
    host::LocalHost sysopHost(app, settingsFor("SYSOP"));
    ASSERT_EQ(sysopHost.error(), "");
    host::testing::ScriptedDialogKit kit;
    MainForm form(sysopHost, kit, {});
    ASSERT_TRUE(form.load());
    const QString help = QDir(form.programDir()).filePath(QStringLiteral("VTCH.HLP"));
    // size() is 0 for a missing file too, so one condition covers both a download not yet begun
    // and a file still empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(help).size() > 0; }, 10000)) << "no help file fetched";

    form.activateWindow();
    // Qt matches shortcuts only in the active window, so activation is awaited before the key is
    // sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_EQ(kit.helpCommands, std::vector<int>{3});
    EXPECT_EQ(kit.helpFile(), help);

    QFile file(help);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const ChartTypeInfo& type : chartTypes())
        EXPECT_TRUE(text.contains(type.name, Qt::CaseInsensitive)) << type.name.toStdString();
    // The search is by substring and ignores case: "rotat" finds rotate and rotation, but "pie"
    // would also be found in a word such as "copied". Keep this in mind when editing the help
    // text.
    for (const char* absent : {"pie", "3-D", "three-dimensional", "rotat", "XY"})
        EXPECT_FALSE(text.contains(QLatin1String(absent), Qt::CaseInsensitive)) << absent;
    form.unloadForm();
}

// Whatever today is, last December's imported hits are one choice of year away.
TEST_F(StatsEndToEnd, LastYearsImportedDecemberIsShownThroughTheYearChoice)
{
    const int lastYear = QDate::currentDate().year() - 1;
    int host = 0;
    importLog("other.local", logLines(QDate(lastYear, 12, 20), "/BOB/index.htm", 75, host));
    host::LocalHost bobHost(app, settingsFor("BOB"));
    ASSERT_EQ(bobHost.error(), "");
    host::testing::ScriptedDialogKit kit;
    MainFormOptions options;
    options.runModal = [](QDialog& d) {
        auto* years = d.findChild<QComboBox*>("YearList");
        if (!years) {
            ADD_FAILURE() << "no year to choose";
            return 0;
        }
        years->setCurrentIndex(1);
        // Every box is set, not just December's, because the boxes start with the months now shown
        // and the test needs exactly one column.
        for (int i = 0; i < 12; ++i)
            d.findChild<QCheckBox*>(QStringLiteral("SSCheck1(%1)").arg(i))->setChecked(i == 11);
        d.findChild<QPushButton*>("SelectBut")->click();
        return d.result();
    };
    MainForm form(bobHost, kit, options);
    ASSERT_TRUE(form.load());
    form.findChild<QPushButton*>("SelMonth")->click();
    const ChartGrid& grid = form.chart(ChartId::Hits).grid();
    ASSERT_EQ(grid.columnLabels, QStringList{QStringLiteral("Dec %1").arg(lastYear)});
    // The 20th is row 19. The 31st, in row 30, had no hits and must read 0.0, not an empty cell,
    // since that day is long over.
    EXPECT_EQ(grid.cells.at(0).at(19), 75.0);
    EXPECT_EQ(grid.cells.at(0).at(30), 0.0);
    form.unloadForm();
}

// With a server named in the settings the viewer logs on through the log-on dialog instead of
// finding itself offline, and charts what that daemon counted.
TEST_F(StatsEndToEnd, OverTheNetworkTheViewerLogsOnInsteadOfEndingOffline)
{
    const QDate today = QDate::currentDate();
    int host = 0;
    importLog("other.local", logLines(today, "/BOB/index.htm", 6, host));
    // The daemon serves the same application object the log was imported for, so its counts are
    // BOB's 6 hits of today.
    larkloom::testing::TestDaemon daemon(app);
    larkloom::testing::TestDaemon::setPassword(*app, "BOB", "secret");
    host::HostSettings settings = settingsFor("BOB");
    settings.dataDir.clear();
    settings.server = daemon.server();
    settings.knownServersFile = fs::path(dir.filePath("known_servers").toStdString());
    // The host takes ownership of the dialog object, so the prompts are kept in a shared record
    // that the test can still read afterwards.
    auto record = std::make_shared<larkloom::testing::ScriptedNetHostUi::Record>();
    host::NetHost net(settings, std::make_unique<larkloom::testing::ScriptedNetHostUi>(
                                    std::vector<host::LogOnEntry>{{"", 0, "bob", "secret"}}, true, record));
    host::testing::ScriptedDialogKit kit; // an offline warning would fail the test
    MainForm form(net, kit, {});
    ASSERT_TRUE(form.load());
    // A single prompt shows that the first log-on was accepted, although the id was typed in lower
    // case. The assertion is fatal because prompts[0] is read next.
    ASSERT_EQ(record->prompts.size(), 1u);
    EXPECT_EQ(record->prompts[0].port, daemon.port());
    EXPECT_TRUE(net.connected());
    EXPECT_EQ(form.chart(ChartId::Hits).grid().cells.at(0).at(static_cast<std::size_t>(today.day() - 1)), 6.0);
    form.unloadForm();
}

} // namespace
} // namespace stats

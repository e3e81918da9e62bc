// SPDX-License-Identifier: MIT
#include "statsfixture.h"

#include "stats/calendar.h"
#include "stats/chartformatform.h"
#include "stats/charttypes.h"
#include "stats/domainfrm.h"

#include "protocol/events.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QAreaSeries>
#include <QLineSeries>
#include <QPointer>
#include <QTest>
#include <QValueAxis>

#include <cmath>

namespace stats {
namespace {

using namespace stats::testing;
namespace request = protocol::request;

class StartUp : public StatsTest {};

// Where the viewer keeps its downloaded files: the LOOMSTAT directory below the home directory.
// The requests carry this full path, so the expected texts must be built with it.
std::string localFile(const QTemporaryDir& home, const char* name)
{
    return QDir(home.path()).filePath(QStringLiteral("LOOMSTAT/") + QLatin1String(name)).toStdString();
}

TEST_F(StartUp, RequestsInOrderForAPrivilegedUser)
{
    scriptRecord(emptyRecord(true));
    host.reply(request::Hosts, "1.2.3.4\twww.a.test");
    // Months in settingsWith() count from 0, so 2 is March. hitsOffset() and shownMonths() count
    // from 1.
    host.setUserItem(request::ChartSettings, settingsWith({2}).toString());
    started();

    // Each download request stands twice because the viewer sends the same text two times: first
    // with stsdpk to ask whether the file is needed, then with readpk to fetch it.
    const std::vector<std::string> expected{
        "LOOMSTAT",
        std::string(request::StatOwn),
        std::string(request::Hosts),
        request::ChartDownloadRequest(localFile(home, "HITGRAPH.VTC"), "hitgraph.vtc"),
        request::ChartDownloadRequest(localFile(home, "HITGRAPH.VTC"), "hitgraph.vtc"),
        request::ChartDownloadRequest(localFile(home, "BYTGRAPH.VTC"), "bytgraph.vtc"),
        request::ChartDownloadRequest(localFile(home, "BYTGRAPH.VTC"), "bytgraph.vtc"),
        request::ChartDownloadRequest(localFile(home, "CRDGRAPH.VTC"), "crdgraph.vtc"),
        request::ChartDownloadRequest(localFile(home, "CRDGRAPH.VTC"), "crdgraph.vtc"),
        std::string(request::ChartSettings),
        request::HelpDownloadRequest(localFile(home, "VTCH.HLP")),
        request::HelpDownloadRequest(localFile(home, "VTCH.HLP")),
    };
    std::vector<std::string> seen;
    std::vector<std::string> calls;
    // seen collects the request texts, with the registered name for regapp, and calls collects the
    // function names. The four names left out of calls may come at other times or in other numbers
    // without failing the test.
    for (const auto& c : host.calls()) {
        if (c.name == "regapp")
            seen.push_back(c.payload);
        else if (!c.request.empty())
            seen.push_back(c.request);
        if (c.name != "connected" && c.name != "homedir" && c.name != "freeup" && c.name != "namdpk")
            calls.push_back(c.name);
    }
    EXPECT_EQ(seen, expected);
    // A transfer is the run stsdpk, readpk, dspprg. It occurs once for each of the three
    // definitions, then the settings are read with sreadpk, and the help file's run comes last.
    EXPECT_EQ(calls, (std::vector<std::string>{"regapp", "sreadpk", "sreadpkv", "stsdpk", "readpk", "dspprg", "stsdpk",
                                               "readpk", "dspprg", "stsdpk", "readpk", "dspprg", "sreadpk", "stsdpk",
                                               "readpk", "dspprg"}));
    EXPECT_EQ(kit.restoredKeys, QStringList{"smainform"});
    EXPECT_TRUE(button("UpdServer")->isVisible());
    EXPECT_TRUE(button("SitesBut")->isVisible());
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics");
    ASSERT_NE(form->visibleChart(), nullptr);
    EXPECT_EQ(form->visibleChart()->objectName(), "HitChart");
}

TEST_F(StartUp, AnOrdinaryUserFetchesOnlyTheDefinitionsThatDifferAndSeesNineButtons)
{
    scriptRecord(emptyRecord(false));
    // Status 1 for the traffic definition makes the viewer keep its own copy. Of three definitions
    // two are then fetched, hence two readpk calls below.
    host.status(request::ChartDownloadRequest(localFile(home, "BYTGRAPH.VTC"), "bytgraph.vtc"), 1);
    started();
    EXPECT_EQ(host.count("readpk"), 2);
    EXPECT_EQ(host.count("sreadpkv"), 0) << "no host table";
    // An ordinary user's start must not even ask about the help file, so the status requests are
    // searched and not just the fetches.
    for (const std::string& r : requestsOf("stsdpk"))
        EXPECT_EQ(r.find("GET_HLP"), std::string::npos) << "no help file";
    EXPECT_FALSE(button("UpdServer")->isVisible());
    EXPECT_FALSE(button("SitesBut")->isVisible());
    EXPECT_FALSE(form->chart(ChartId::Hits).allowUserChanges());
}

TEST_F(StartUp, EachFailureEndsTheProgramAndKeepsTheStoredSettings)
{
    // The record must have its exact length of 4543 bytes. The last two cases miss it by one byte
    // on either side, so both a cut and an overlong reply are refused.
    struct Case {
        const char* what;
        std::function<void(host::testing::ScriptedHost&)> script;
        QString message; // "" = none
    } cases[] = {
        {"registration refused", [](auto& h) { h.setRegisterResult(0); }, {}},
        {"offline", [](auto& h) { h.setConnected(false); }, "You can't use this option Offline."},
        {"4542 bytes", [](auto& h) { h.reply(request::StatOwn, emptyRecord(true).substr(1)); }, "Can't retrieve Statistics"},
        {"4544 bytes", [](auto& h) { h.reply(request::StatOwn, emptyRecord(true) + 'x'); }, "Can't retrieve Statistics"},
    };
    for (const Case& c : cases) {
        // Host and dialog kit are made anew for each case, so call counts, the registered name and
        // expected messages do not carry over from one failure to the next.
        host::testing::ScriptedHost h;
        h.setHomedir(home.path().toStdString());
        const std::string stored = settingsWith({4, 5}, 3).toString();
        // Settings are stored beforehand so that an unwanted write on the way out would show: it
        // would replace these months and this type.
        h.setUserItem(request::ChartSettings, stored);
        c.script(h);
        host::testing::ScriptedDialogKit k;
        // Only cases with a text announce a message. For a refused registration nothing is
        // announced, as the program ends without a word.
        if (!c.message.isEmpty())
            k.expectMessage(c.message);
        {
            // The inner block destroys the form before the checks below, so they also cover what
            // its destructor does to the host.
            MainForm f(h, k, {});
            bool ended = false;
            QObject::connect(&f, &MainForm::programEnded, [&] { ended = true; });
            EXPECT_FALSE(f.load()) << c.what;
            EXPECT_TRUE(ended) << c.what;
            EXPECT_TRUE(f.unloaded()) << c.what;
        }
        EXPECT_TRUE(k.done()) << c.what;
        EXPECT_EQ(h.count("swrtdpkv"), 0) << c.what << ": the settings were never read, so they are not stored";
        EXPECT_EQ(h.userItem(request::ChartSettings), stored) << c.what;
        EXPECT_EQ(h.registeredName(), "") << c.what << ": unregistered";
        // At most one sreadpk, the one for the record, may have been sent: a failed start does not
        // go on to ask for the settings.
        EXPECT_EQ(h.count("sreadpk") > 1, false) << c.what;
    }
}

TEST_F(StartUp, FirstStartShowsOnlyTheCurrentMonthAndExitStoresIt)
{
    std::string bytes = emptyRecord(false);
    putLong(bytes, hitsOffset(3, 10), 5);
    // February gets a value as well, to show that a month with data still stays hidden while it is
    // not the current one. The fixture's current month is March.
    putLong(bytes, hitsOffset(2, 10), 9);
    scriptRecord(bytes);
    started();
    const ChartGrid& grid = form->chart(ChartId::Hits).grid();
    EXPECT_EQ(grid.columnLabels, QStringList{"Mar"});
    // hitsOffset(3, 10) is the 10th of March. With March as the only column it appears in column
    // 0, row 9.
    EXPECT_EQ(grid.cells[0][9], 5.0);

    form->unloadForm();
    const auto stored = host.userItem(request::ChartSettings);
    ASSERT_TRUE(stored);
    protocol::ChartSettings s;
    ASSERT_TRUE(s.assign(*stored));
    // Leaving stores the month that was chosen by default, so the next start finds settings where
    // this one found none.
    EXPECT_EQ(shownMonths(s), std::vector<int>{3});
    EXPECT_EQ(host.registeredName(), "");
    EXPECT_TRUE(kit.placements.contains("smainform"));
}

TEST_F(StartUp, StoredSettingsSetTheChartTypesAndExitStoresTheTypesShown)
{
    scriptRecord(emptyRecord(false));
    // After the months come the types of the hits, traffic and credits charts. The three differ,
    // so a mix-up between charts would show.
    host.setUserItem(request::ChartSettings, settingsWith({0, 11}, 12, 18, 20).toString());
    started();
    EXPECT_EQ(form->chart(ChartId::Hits).chartType(), 12);
    EXPECT_EQ(form->chart(ChartId::Traffic).chartType(), 18);
    EXPECT_EQ(form->chart(ChartId::Credits).chartType(), 20);
    EXPECT_EQ(form->chart(ChartId::Hits).grid().columnLabels, (QStringList{"Jan", "Dec"}));

    button("GraphType")->click(); // hits: 12 -> 18
    button("TrafficBut")->click();
    EXPECT_EQ(form->visibleChart()->objectName(), "ByteChart");
    button("GraphType")->click(); // traffic: 18 -> 20
    button("Credsbut")->click();
    button("GraphType")->click(); // credits: 20 -> 0
    // The exit button goes the same way as closing the window: the settings are written from the
    // types the charts have now, not from those read at the start.
    button("ChartExitBut")->click();

    protocol::ChartSettings s;
    ASSERT_TRUE(s.assign(host.userItem(request::ChartSettings).value_or("")));
    EXPECT_EQ(s.get(protocol::ChartSettings::HitChartType), 18);
    EXPECT_EQ(s.get(protocol::ChartSettings::ByteChartType), 20);
    EXPECT_EQ(s.get(protocol::ChartSettings::CreditChartType), 0);
    EXPECT_EQ(shownMonths(s), (std::vector<int>{1, 12}));
}

TEST_F(StartUp, TheDefinitionFilesSetTheChartsWhenNoSettingsAreStored)
{
    scriptRecord(emptyRecord(true));
    ChartDefinition d = ChartDefinition::defaults("Visits", "Hits");
    d.type = 6;
    // Only one transfer is scripted, and the hits definition is the first one fetched, so it gets
    // this content. The other downloads bring no file, and their charts keep the default type.
    host::testing::TransferScript arrives;
    arrives.fileContent = d.toJson().toStdString();
    host.nextTransfer(arrives);
    started();
    EXPECT_EQ(form->chart(ChartId::Hits).chartType(), 6);
    EXPECT_EQ(form->chart(ChartId::Hits).definition().title, "Visits");
    EXPECT_TRUE(form->chart(ChartId::Hits).allowUserChanges());
    EXPECT_EQ(form->chart(ChartId::Traffic).chartType(), 0) << "nothing came for the traffic chart";
}

using Charts = StatsTest;

TEST_F(Charts, ACellWithoutValueIsClearedWhenTheScopeChanges)
{
    std::string own = emptyRecord(true);
    // The personal record has values on the 10th and 11th, the whole-system record only on the
    // 11th. The 10th is thus the cell where a value could wrongly be left over from the first
    // scope.
    putLong(own, hitsOffset(3, 10), 5);
    putLong(own, hitsOffset(3, 11), 6);
    scriptRecord(own);
    std::string system = emptyRecord(true);
    putLong(system, hitsOffset(3, 11), 60);
    host.reply(request::StatDomainRequest(request::WholeSystem), system);
    started();
    ASSERT_EQ(form->chart(ChartId::Hits).grid().cells[0][9], 5.0);

    onModal = [](QDialog& d) {
        auto* list = d.findChild<QComboBox*>("DomainList");
        // The list opens on the scope now shown, which after a start is the personal entry.
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_EQ(list->itemText(0), "SYSOP's Personal");
        list->setCurrentIndex(1);
        d.findChild<QPushButton*>("SSCommand2")->click();
        return d.result();
    };
    button("SitesBut")->click();
    EXPECT_EQ(modals, std::vector<QString>{"DomainFrm"});
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics (Whole System)");
    const ChartGrid& grid = form->chart(ChartId::Hits).grid();
    // A day without a value is an empty optional and not 0.0, so the cell has to be reset and not
    // merely skipped when the new record is read.
    EXPECT_EQ(grid.cells[0][9], std::nullopt) << "the other scope's value is gone";
    EXPECT_EQ(grid.cells[0][10], 60.0);
}

TEST_F(Charts, ScopeWindowUserAndFailures)
{
    std::string own = emptyRecord(true);
    putLong(own, hitsOffset(3, 1), 1);
    scriptRecord(own);
    std::string bob = emptyRecord(true);
    putLong(bob, hitsOffset(3, 1), 42);
    host.reply(request::StatUserRequest("BOB"), bob);
    // The reply for the domain is two bytes short, so choosing it must fail without touching what
    // is on screen.
    host.reply(request::StatDomainRequest("www.a.test"), emptyRecord(true).substr(2));
    host.reply(request::Hosts, "1.2.3.4\twww.a.test    ");
    started();

    // Sets the script for the next dialog and opens it. The name is the button that closes the
    // dialog, and entry is the list row selected before that.
    const auto press = [this](const char* name, int entry = 0) {
        onModal = [name, entry](QDialog& d) {
            d.findChild<QComboBox*>("DomainList")->setCurrentIndex(entry);
            d.findChild<QPushButton*>(name)->click();
            return d.result();
        };
        button("SitesBut")->click();
    };

    // An empty answer stands for Cancel in the find-user dialog.
    kit.expectFindUser(QString());
    press("SSCommand3");
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics") << "User, then Cancel in the find-user dialog";
    EXPECT_EQ(form->chart(ChartId::Hits).grid().cells[0][0], 1.0);
    // The two calls are the record and the settings read at the start. Cancelling sends no further
    // request.
    EXPECT_EQ(host.count("sreadpk"), 2);

    press("SSCommand1");
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics") << "Cancel";

    kit.expectMessage("Can't retrieve Statistics");
    // Row 2 is the first host of the table, after the personal and whole-system rows. Title and
    // cell keep their old values although the user has made a choice.
    press("SSCommand2", 2);
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics") << "a short reply changes nothing";
    EXPECT_EQ(form->chart(ChartId::Hits).grid().cells[0][0], 1.0);

    kit.expectFindUser("BOB");
    press("SSCommand3");
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics (Userid: BOB)");
    EXPECT_EQ(form->chart(ChartId::Hits).grid().cells[0][0], 42.0);

    // Choosing the personal entry returns to the user's own count of 1, but the title now names
    // the user id, unlike the plain title after a start.
    press("SSCommand2", 0);
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics (Userid: SYSOP)");
    EXPECT_EQ(form->chart(ChartId::Hits).grid().cells[0][0], 1.0);
    EXPECT_TRUE(kit.done());
}

// The host table arrives in its fixed widths, NUL-filled at times, and with rows whose IP is blank.
TEST_F(Charts, ScopeWindowDropsNulFillAndSkipsHostsWithoutIp)
{
    scriptRecord(emptyRecord(true));
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; a plain literal turned into a string would end at the
    // first one. The fields make four pairs: a filled host, a name with blank address, an empty
    // pair and a host without any fill. Only the first and last are listed.
    host.reply(request::Hosts, "1.2.3.4\0\0\0\twww.a.test\0\0\0\0  \t\0\0 \tnoip.test\t\t\t5.6.7.8\tb.test"s);
    host.reply(request::StatDomainRequest("www.a.test"), emptyRecord(true));
    started();
    QStringList listed;
    onModal = [&listed](QDialog& d) {
        auto* list = d.findChild<QComboBox*>("DomainList");
        for (int i = 0; i < list->count(); ++i)
            listed << list->itemText(i);
        // Row 2 is the host whose name came with NULs and blanks behind it. The request checked
        // below must carry the bare name.
        list->setCurrentIndex(2);
        d.findChild<QPushButton*>("SSCommand2")->click();
        return d.result();
    };
    button("SitesBut")->click();
    EXPECT_EQ(listed, (QStringList{"SYSOP's Personal", "Whole System", "www.a.test", "b.test"}));
    EXPECT_EQ(requestsOf("sreadpk").back(), "sa=LOOMSITE;u(c=n):WEB_STAT2; Domain:www.a.test");
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics (Domain: www.a.test)");
}

// At New Year last December is only in last year's record: the month window chooses the year, and
// the scope window keeps it.
TEST_F(Charts, LastYearsMonthsAreReachedThroughTheYearOfTheMonthWindow)
{
    std::string own = emptyRecord(true);
    // A count of -1 marks a day without a value, which the grid shows as an empty cell. The 20th
    // of December is still to come in the current year.
    putLong(own, hitsOffset(12, 20), -1);
    scriptRecord(own);
    std::string lastYear = emptyRecord(true);
    putLong(lastYear, hitsOffset(12, 20), 75);
    // Each combination of scope and year has its own request and its own count: 75 for the user
    // and 750 for the whole system. A wrong year or scope thus gives a wrong number.
    host.reply(request::StatForYear(request::StatOwn, 2025), lastYear);
    std::string systemLastYear = emptyRecord(true);
    putLong(systemLastYear, hitsOffset(12, 20), 750);
    host.reply(request::StatForYear(request::StatDomainRequest(request::WholeSystem), 2025), systemLastYear);
    host.reply(request::StatDomainRequest(request::WholeSystem), emptyRecord(true));
    host.setUserItem(request::ChartSettings, settingsWith({11}).toString());
    started();
    ASSERT_EQ(form->chart(ChartId::Hits).grid().cells.at(0).at(19), std::nullopt);

    // Picks a year by its place in the list, 0 for the current year and 1 for the one before, and
    // leaves the month boxes as they are, so December stays the only column.
    const auto chooseYear = [this](int index) {
        onModal = [index](QDialog& d) {
            if (auto* years = d.findChild<QComboBox*>("YearList")) {
                EXPECT_EQ(years->count(), 2);
                EXPECT_EQ(years->itemText(0), "2026");
                EXPECT_EQ(years->itemText(1), "2025");
                years->setCurrentIndex(index);
            } else {
                // ADD_FAILURE is used because a fatal assertion needs a function returning void,
                // while this lambda returns the dialog's result.
                ADD_FAILURE() << "no YearList in " << d.objectName().toStdString();
            }
            d.findChild<QPushButton*>("SelectBut")->click();
            return d.result();
        };
        button("SelMonth")->click();
    };
    chooseYear(1);
    // The year is a clause of its own before the colon. Requests for the current year do not have
    // it, as the check after chooseYear(0) shows.
    EXPECT_EQ(requestsOf("sreadpk").back(), "sa=LOOMSITE;u(c=n)(y=2025):WEB_STAT;");
    EXPECT_EQ(form->chart(ChartId::Hits).grid().cells.at(0).at(19), 75.0);
    // The label carries the year only for a year other than the current one; back in the current
    // year it is plain "Dec".
    EXPECT_EQ(form->chart(ChartId::Hits).grid().columnLabels, QStringList{"Dec 2025"});

    onModal = [](QDialog& d) {
        d.findChild<QComboBox*>("DomainList")->setCurrentIndex(1);
        d.findChild<QPushButton*>("SSCommand2")->click();
        return d.result();
    };
    button("SitesBut")->click();
    EXPECT_EQ(form->windowTitle(), "Larkloom Statistics (Whole System)");
    EXPECT_EQ(form->chart(ChartId::Hits).grid().cells.at(0).at(19), 750.0) << "the scope keeps the year";

    chooseYear(0);
    EXPECT_EQ(requestsOf("sreadpk").back(), request::StatDomainRequest(request::WholeSystem)) << "the year keeps the scope";
    EXPECT_EQ(form->chart(ChartId::Hits).grid().columnLabels, QStringList{"Dec"});

    // The reply that worked before is replaced by one of the wrong length, so the same choice now
    // fails.
    host.setReply(request::StatForYear(request::StatDomainRequest(request::WholeSystem), 2025), "short");
    kit.expectMessage("Can't retrieve Statistics");
    chooseYear(1);
    EXPECT_TRUE(kit.done());
    EXPECT_EQ(form->chart(ChartId::Hits).grid().columnLabels, QStringList{"Dec"}) << "a failed year changes nothing";
    // After the failure the viewer still holds the current year, so choosing it changes nothing.
    // The last request remains the failed one for 2025.
    chooseYear(0);
    EXPECT_EQ(requestsOf("sreadpk").back(), request::StatForYear(request::StatDomainRequest(request::WholeSystem), 2025))
        << "the current year is not asked for again";
}

TEST_F(Charts, UntickingEveryMonthLeavesRowsOnly)
{
    scriptRecord(emptyRecord(false));
    host.setUserItem(request::ChartSettings, settingsWith({1, 2}).toString());
    started();
    onModal = [](QDialog& d) {
        QList<QCheckBox*> boxes;
        for (int i = 0; i < 12; ++i)
            boxes << d.findChild<QCheckBox*>(QStringLiteral("SSCheck1(%1)").arg(i));
        EXPECT_FALSE(boxes.contains(nullptr));
        // The expectation above does not stop the lambda, so a missing box is caught here before
        // the boxes are used.
        if (boxes.contains(nullptr))
            return static_cast<int>(QDialog::Rejected);
        EXPECT_EQ(boxes[0]->text(), "January ");
        EXPECT_EQ(boxes[11]->text(), "December ");
        EXPECT_FALSE(boxes[0]->isChecked());
        EXPECT_TRUE(boxes[1]->isChecked());
        for (QCheckBox* b : boxes)
            b->setChecked(false);
        EXPECT_EQ(d.windowTitle(), "Select Months");
        // The result is Rejected on purpose: the month window has no way to cancel, and the state
        // of the boxes is taken over whatever the dialog returns.
        return static_cast<int>(QDialog::Rejected); // however it closes, the boxes count
    };
    button("SelMonth")->click();
    // The rows are the 31 possible days and do not depend on the months, so an empty choice leaves
    // a grid without columns and not an empty grid.
    EXPECT_EQ(form->chart(ChartId::Hits).grid().rowCount(), 31);
    EXPECT_EQ(form->chart(ChartId::Hits).grid().columnCount(), 0);
    EXPECT_TRUE(shownMonths(form->settings()).empty());
}

TEST_F(Charts, UpdateUploadsTheVisibleChartsDefinitionUnderItsLowerCaseName)
{
    scriptRecord(emptyRecord(true));
    started();
    button("TrafficBut")->click();
    button("GraphType")->click();
    // The downloads of the start are dropped from the record, so the counts below belong to the
    // upload alone.
    host.clearCalls();
    button("UpdServer")->click();
    const auto uploads = host.callsNamed("wrtdpk");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].request, "sa=LOOMSITE;uf:GRPH; bytgraph.vtc");
    // The payload is the path of the local file. The definition is first written there and then
    // sent, so the test can read back what would reach the server.
    EXPECT_EQ(uploads[0].payload, localFile(home, "BYTGRAPH.VTC"));
    EXPECT_EQ(uploads[0].length, -1);
    EXPECT_EQ(host.count("dspprg"), 1);
    QFile written(QString::fromStdString(uploads[0].payload));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ChartDefinition d;
    ASSERT_TRUE(d.readJson(written.readAll()));
    // One click on GraphType leads from type 0 to 1. Reading it from the file shows that the
    // current state was saved and not the downloaded one.
    EXPECT_EQ(d.type, 1);
}

TEST_F(Charts, APrivilegedUserChangesTheFormatInTheFormatDialog)
{
    scriptRecord(emptyRecord(true));
    started();
    onModal = [](QDialog& d) {
        d.findChild<QLineEdit*>("titleBox")->setText("Visitors");
        auto* types = d.findChild<QComboBox*>("typeList");
        // The type number is the data of the list entry, not its place in the list, so it is
        // looked up with findData().
        types->setCurrentIndex(types->findData(12));
        d.findChild<QCheckBox*>("legendCheck")->setChecked(false);
        // No button is clicked: the result alone tells the viewer to take over what the widgets
        // hold.
        return static_cast<int>(QDialog::Accepted);
    };
    StatChart& c = form->chart(ChartId::Hits);
    // The event goes to the viewport because a scrolling view such as the chart receives its mouse
    // input there, not on the outer widget.
    QTest::mouseDClick(c.viewport(), Qt::LeftButton, {}, c.viewport()->rect().center());
    EXPECT_EQ(modals, std::vector<QString>{"chartFormatForm"});
    EXPECT_EQ(c.chartType(), 12);
    EXPECT_EQ(c.definition().title, "Visitors");
    EXPECT_FALSE(c.chart()->legend()->isVisible());
}

TEST_F(Charts, FormatChangesAreOffForEveryoneElse)
{
    scriptRecord(emptyRecord(false));
    started();
    StatChart& c = form->chart(ChartId::Hits);
    // The same double click as in the test before, but for a user without the privilege: no dialog
    // may open at all, not merely one whose changes are ignored.
    QTest::mouseDClick(c.viewport(), Qt::LeftButton, {}, c.viewport()->rect().center());
    EXPECT_TRUE(modals.empty());
    EXPECT_EQ(c.chartType(), 0);
}

TEST_F(Charts, EveryChartTypeDrawsItsMonthsAsSeries)
{
    std::string bytes = emptyRecord(false);
    // Only 15 days have values, 1 to 15 in February and twice that in March. The other days are
    // empty, so each type also has to cope with gaps.
    for (int d = 1; d <= 15; ++d) {
        putLong(bytes, hitsOffset(2, d), d);
        putLong(bytes, hitsOffset(3, d), 2 * d);
    }
    scriptRecord(bytes);
    host.setUserItem(request::ChartSettings, settingsWith({1, 2}).toString());
    started();
    StatChart& c = form->chart(ChartId::Hits);
    int type = 0;
    // nextChartType() runs in a circle that comes back to 0. Testing the condition last lets type
    // 0 be drawn too before the loop can end.
    do {
        c.setChartType(type);
        EXPECT_FALSE(c.chart()->series().isEmpty()) << type;
        EXPECT_EQ(c.chart()->axes().size(), 2) << type;
        type = nextChartType(type);
    } while (type != 0);
}

// A chart drawn again deletes the axes and the area lines of the drawing it replaces: the chart
// hands removed axes back, and an area series does not own its lines.
TEST_F(Charts, DrawingAgainDeletesTheAxesAndLinesItReplaces)
{
    std::string bytes = emptyRecord(false);
    for (int d = 1; d <= 15; ++d)
        putLong(bytes, hitsOffset(2, d), d);
    scriptRecord(bytes);
    host.setUserItem(request::ChartSettings, settingsWith({1, 2}).toString());
    started();
    StatChart& c = form->chart(ChartId::Hits);
    int stackedAreas = 0;
    // The type is found by its form and not by a fixed number. Coming back to 0 means the whole
    // circle was searched, and the assertion then keeps the loop from running forever.
    while (stats::chartTypeInfo(stackedAreas).form != stats::ChartForm::StackedAreas) {
        stackedAreas = nextChartType(stackedAreas);
        ASSERT_NE(stackedAreas, 0) << "no stacked area chart";
    }
    c.setChartType(stackedAreas);
    // A QPointer turns null when its object is deleted, so the old objects can be asked about
    // after the redraw, where plain pointers would dangle.
    std::vector<QPointer<QObject>> replaced;
    for (QAbstractAxis* axis : c.chart()->axes())
        replaced.emplace_back(axis);
    for (QAbstractSeries* series : c.chart()->series())
        if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            replaced.emplace_back(area->upperSeries());
            replaced.emplace_back(area->lowerSeries());
        }
    ASSERT_GE(replaced.size(), 4u); // two axes and the lines of at least one area
    c.setChartType(0);
    // The test runs no event loop after the redraw, so objects merely marked with deleteLater()
    // would still be found here.
    for (std::size_t i = 0; i < replaced.size(); ++i)
        EXPECT_TRUE(replaced[i].isNull()) << "object " << i << " of the stacked areas is still there";
}

// Counts are whole numbers: no two labels of the value axis may read the same.
class ValueAxis : public StatsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ValueAxis, StepsInWholeNumbersAndReachesTheHighestValue)
{
    const int highest = GetParam();
    std::string bytes = emptyRecord(false);
    putLong(bytes, hitsOffset(3, 4), highest);
    scriptRecord(bytes);
    host.setUserItem(request::ChartSettings, settingsWith({2}).toString());
    started();
    int checked = 0;
    // The axes include the one for the days, so the value axis is picked by its type and its place
    // on the left.
    for (QAbstractAxis* axis : form->chart(ChartId::Hits).chart()->axes()) {
        auto* v = qobject_cast<QValueAxis*>(axis);
        if (!v || axis->alignment() != Qt::AlignLeft)
            continue;
        // n ticks enclose n - 1 steps: an axis from 0 to 8 with 5 ticks steps by 2. A step below 1
        // would give labels that read the same once shown as whole numbers.
        const double step = (v->max() - v->min()) / (v->tickCount() - 1);
        EXPECT_GE(step, 1.0);
        EXPECT_DOUBLE_EQ(step, std::round(step));
        EXPECT_GE(v->max(), highest);
        ++checked;
    }
    // Without this count the test would pass when no axis matched and nothing was checked.
    EXPECT_EQ(checked, 1);
}

// The value 0 is the edge case: an axis from 0 to 0 would have a step of 0, so the chart has to
// keep a range even without hits. The small values would tempt an axis into fractions.
INSTANTIATE_TEST_SUITE_P(Highest, ValueAxis, ::testing::Values(0, 1, 3, 7, 12, 37, 1234));

TEST_F(Charts, NotificationsThatEndTheSessionCloseTheWindowOthersAreOnlyReleased)
{
    scriptRecord(emptyRecord(false));
    started();
    host.raise(host.registeredCallback(), protocol::event::WriteOk);
    EXPECT_FALSE(form->unloaded());
    // Either kind of notification has to be released to the host. Only the second one also closes
    // the window.
    EXPECT_EQ(host.lastReleased(), protocol::event::WriteOk);
    host.raise(host.registeredCallback(), protocol::event::SwitchingToAscii);
    EXPECT_TRUE(form->unloaded());
    EXPECT_EQ(host.lastReleased(), protocol::event::SwitchingToAscii);
}

TEST_F(Charts, ASessionTheHostCouldNotMakeAgainSaysWhyBeforeTheWindowCloses)
{
    scriptRecord(emptyRecord(false));
    started();
    const std::string why = "The session with bbs:5170 ended and could not be made again: cannot connect";
    // The reason is set at the host before the connection drops. The notification itself does not
    // carry it, so the viewer has to fetch the text from the host.
    host.setStartError(why);
    kit.expectMessage(QString::fromStdString(why));
    host.raise(host.registeredCallback(), protocol::event::ConnectionDown);
    EXPECT_TRUE(form->unloaded());
    EXPECT_TRUE(kit.done());
}

TEST_F(Charts, AboutShowsTheClientVersionFromTheProgramFileName)
{
    scriptRecord(emptyRecord(false));
    started();
    QString line;
    onModal = [&line](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "About...");
        // The text is copied while the dialog is open; the label is not used after the lambda
        // returns.
        line = d.findChild<QLabel*>("Label1")->text();
        d.findChild<QPushButton*>("OKBUT")->click();
        return d.result();
    };
    button("Aboutbut")->click();
    EXPECT_EQ(line, "Worldgroup Client V2.03");
}

} // namespace
} // namespace stats

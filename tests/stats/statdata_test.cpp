// SPDX-License-Identifier: MIT
#include "statsfixture.h"

#include "stats/chartdefinition.h"
#include "stats/charttypes.h"
#include "stats/layout.h"
#include "stats/statdata.h"

#include <set>

namespace stats {
namespace {

using namespace stats::testing;

// Checks the statistics rules without opening the main window: which cell a record's value lands
// in, what a chart makes of it, and how months, chart types, scopes, buttons, file names and chart
// definitions are worked out. The grid tests write values at hand-computed offsets into an empty
// record, pass the bytes through recordOf and give the result to buildGrid, so the record's
// reading code is checked as well. In a grid the first index is the column of a shown month and
// the second is the day less one. Each test builds its own input, so their order is free.
protocol::StatRecord recordOf(const std::string& bytes)
{
    protocol::StatRecord r;
    // An ASSERT cannot stand here, because it returns without a value. A refused record therefore
    // counts as a failure but is still returned.
    EXPECT_TRUE(r.assign(bytes));
    return r;
}

TEST(ChartGrid, ValuesAtTheirOffsetsLandInTheirRowAndMonthColumn)
{
    std::string bytes = emptyRecord(false);
    // March 10 sits at 79 + 4 * (12 * 9 + 2) = 519. March is the second month shown, so the value
    // is expected at cells[1][9].
    putLong(bytes, hitsOffset(3, 10), 5);
    putLong(bytes, hitsOffset(3, 31), 8);
    putLong(bytes, hitsOffset(1, 1), 2);
    // This is the last Long of the hits table, at 79 + 4 * 371 = 1563; the bytes table starts
    // right behind it at 1567.
    putLong(bytes, hitsOffset(12, 31), 77); // a month not shown
    putLong(bytes, bytesOffset(3, 1), 1023);
    putLong(bytes, bytesOffset(3, 2), 1024);
    putLong(bytes, bytesOffset(3, 3), 2047);
    putLong(bytes, bytesOffset(1, 1), 0);
    putLong(bytes, creditsOffset(3, 4), 12);
    // Credits may be negative, yet -1 still means no value. A test value for the sign has to be
    // something else, here -12.
    putLong(bytes, creditsOffset(3, 5), -12);
    const auto record = recordOf(bytes);
    const auto settings = settingsWith({0, 2}); // January and March

    const ChartGrid hits = buildGrid(record, ChartId::Hits, settings);
    // The labels and cells are indexed below, so a wrong row count has to end the test here.
    ASSERT_EQ(hits.rowCount(), 31);
    EXPECT_EQ(hits.rowLabels.front(), "1");
    EXPECT_EQ(hits.rowLabels.back(), "31");
    EXPECT_EQ(hits.columnLabels, (QStringList{"Jan", "Mar"}));
    EXPECT_EQ(hits.cells[1][9], 5.0);
    EXPECT_EQ(hits.cells[1][30], 8.0);
    EXPECT_EQ(hits.cells[0][0], 2.0);
    EXPECT_EQ(hits.cells[0][1], std::nullopt) << "-1 is no value";
    EXPECT_EQ(hits.cells[1][10], std::nullopt);

    const ChartGrid kilobytes = buildGrid(record, ChartId::Traffic, settings);
    // Kilobytes are cut down, not rounded: 1023 bytes give 0, and both 1024 and 2047 give 1.
    EXPECT_EQ(kilobytes.cells[1][0], 0.0);
    EXPECT_EQ(kilobytes.cells[1][1], 1.0);
    EXPECT_EQ(kilobytes.cells[1][2], 1.0);
    EXPECT_EQ(kilobytes.cells[0][0], 0.0) << "0 bytes is a value";

    const ChartGrid credits = buildGrid(record, ChartId::Credits, settings);
    EXPECT_EQ(credits.cells[1][3], 12.0);
    EXPECT_EQ(credits.cells[1][4], 12.0) << "credits are charted as their absolute value";
}

TEST(ChartGrid, HoveringACellShowsMonthDayAndValue)
{
    std::string bytes = emptyRecord(false);
    putLong(bytes, bytesOffset(3, 10), 5 * 1024);
    const ChartGrid grid = buildGrid(recordOf(bytes), ChartId::Traffic, settingsWith({2}));
    EXPECT_EQ(hoverText(grid, ChartId::Traffic, 0, 9), "Mar 10: 5 Kilobytes");
    EXPECT_EQ(hoverText(grid, ChartId::Traffic, 0, 10), "Mar 11: no value");
    // March is the only column and rows end at 30, so column 1 and row 31 lie outside the grid.
    // They give an empty text, unlike a day inside it that has no value.
    EXPECT_EQ(hoverText(grid, ChartId::Traffic, 1, 0), "");
    EXPECT_EQ(hoverText(grid, ChartId::Traffic, 0, 31), "");
}

TEST(ChartGrid, NoMonthSelectedGivesRowsOnly)
{
    const ChartGrid grid = buildGrid(recordOf(emptyRecord(false)), ChartId::Hits, settingsWith({}));
    // The days do not depend on the months chosen. Cells are held by column, so without a month
    // there is no inner list at all.
    EXPECT_EQ(grid.rowCount(), 31);
    EXPECT_EQ(grid.columnCount(), 0);
    EXPECT_TRUE(grid.cells.empty());
}

TEST(ChartedValue, ByChart)
{
    // The limits matter most here. 2147483647 bytes are 2097151.99 kilobytes and show as 2097151,
    // while INT32_MIN has no positive counterpart in 32 bits, so the absolute value must be taken
    // in a wider type.
    struct Case {
        ChartId chart;
        std::int32_t stored;
        std::optional<double> shown;
    } cases[] = {
        {ChartId::Hits, -1, std::nullopt},     {ChartId::Hits, 0, 0.0},         {ChartId::Hits, 123456, 123456.0},
        {ChartId::Traffic, -1, std::nullopt},  {ChartId::Traffic, 1023, 0.0},   {ChartId::Traffic, 1024, 1.0},
        {ChartId::Traffic, 2047, 1.0},         {ChartId::Traffic, 2147483647, 2097151.0},
        {ChartId::Credits, -1, std::nullopt},  {ChartId::Credits, 40, 40.0},    {ChartId::Credits, -40, 40.0},
        {ChartId::Credits, INT32_MIN, 2147483648.0},
    };
    // Comparing optionals tells no value from 0.0, which a plain number could not do.
    for (const Case& c : cases)
        EXPECT_EQ(chartedValue(c.chart, c.stored), c.shown) << static_cast<int>(c.chart) << " " << c.stored;
}

TEST(ChartType, TheCycleRunsThroughTwelveEighteenAndTwentyBackToZero)
{
    // Codes in the gaps (13, 17, 19) and beyond either end lead back to 0, so a stored setting
    // with an unknown code still reaches a valid type on the next step.
    const std::pair<int, int> cases[] = {{0, 1}, {5, 6}, {11, 12}, {12, 18}, {18, 20}, {20, 0},
                                         {13, 0}, {17, 0}, {19, 0}, {21, 0}, {-1, 0}, {32767, 0}};
    for (const auto& [from, to] : cases)
        EXPECT_EQ(nextChartType(from), to) << from;

    // Each code of the cycle draws in a form of its own.
    std::vector<int> cycle{0};
    // The loop ends only when the cycle comes back to 0; a code that led into a smaller ring would
    // keep it running.
    for (int t = nextChartType(0); t != 0; t = nextChartType(t))
        cycle.push_back(t);
    std::vector<int> codes;
    std::set<ChartForm> forms;
    for (const ChartTypeInfo& info : chartTypes()) {
        codes.push_back(info.code);
        forms.insert(info.form);
    }
    // The order counts too: chartTypes() has to list its codes as nextChartType visits them.
    EXPECT_EQ(codes, cycle);
    // The set drops repeated forms, so equal sizes mean that no two codes share one.
    EXPECT_EQ(forms.size(), codes.size());
}

TEST(FirstStart, OnlyTheCurrentMonthIsShown)
{
    auto s = settingsWith({0, 4, 11});
    // Months 0, 4 and 11 are set beforehand to show that the default clears old flags and does not
    // merely add month 3.
    setDefaultMonths(s, 3);
    EXPECT_EQ(shownMonths(s), std::vector<int>{3});
}

TEST(ScopeEntries, ListAndRequestsAndCaptions)
{
    // The first name is padded with blanks, which must be gone from both text and request. The
    // second contains the user-id in small letters, to catch a scope chosen by searching the text.
    const QStringList domains{"www.a.test      ", "bobsite.com"};
    const auto withUser = scopeEntries("BOB", domains);
    ASSERT_EQ(withUser.size(), 4u);
    EXPECT_EQ(withUser[0].text, "BOB's Personal");
    EXPECT_EQ(withUser[1].text, "Whole System");
    EXPECT_EQ(withUser[2].text, "www.a.test");
    EXPECT_EQ(withUser[3].text, "bobsite.com");

    EXPECT_EQ(scopeRequest(withUser[0]), "sa=LOOMSITE;u(c=n):WEB_STAT;");
    EXPECT_EQ(scopeRequest(withUser[1]), "sa=LOOMSITE;u(c=n):WEB_STAT2; Domain:__SERVER__");
    EXPECT_EQ(scopeRequest(withUser[2]), "sa=LOOMSITE;u(c=n):WEB_STAT2; Domain:www.a.test");
    EXPECT_EQ(scopeRequest(withUser[3]), "sa=LOOMSITE;u(c=n):WEB_STAT2; Domain:bobsite.com")
        << "a domain that holds the user-id is still a domain";

    EXPECT_EQ(scopeCaption(withUser[0], "BOB"), "Larkloom Statistics (Userid: BOB)");
    EXPECT_EQ(scopeCaption(withUser[1], "BOB"), "Larkloom Statistics (Whole System)");
    EXPECT_EQ(scopeCaption(withUser[2], "BOB"), "Larkloom Statistics (Domain: www.a.test)");

    // Without a user-id the personal entry is left out and Whole System moves up to index 0, so a
    // request cannot be derived from the position in the list.
    const auto withoutUser = scopeEntries(QString(), domains);
    ASSERT_EQ(withoutUser.size(), 3u);
    EXPECT_EQ(withoutUser[0].text, "Whole System");
    EXPECT_EQ(scopeRequest(withoutUser[0]), "sa=LOOMSITE;u(c=n):WEB_STAT2; Domain:__SERVER__");

    // Addresses and names alternate between tabs, and only the names are kept. The closing tab
    // must not add an empty entry.
    EXPECT_EQ(hostDomains("1.2.3.4\twww.a.test\t5.6.7.8\tbobsite.com\t"), (QStringList{"www.a.test", "bobsite.com"}));
    EXPECT_TRUE(hostDomains("").isEmpty());
}

TEST(ButtonLayout, ElevenAndNineButtonsEvenlyFromTheChartsTopToTheirBottom)
{
    const LayoutMeasures m;
    for (const bool privileged : {true, false}) {
        const MainLayout l = computeLayout(QSize(12000, 8400), privileged, m);
        // Three margins of 120 are taken off the width: left of the frame, between the frame and
        // the buttons, and right of the buttons.
        EXPECT_EQ(l.frame, QRect(120, 120, 12000 - 3 * 120 - m.butFrameWidth, 8400 - 240));
        EXPECT_EQ(l.chart, QRect(120, 240, l.frame.width() - 240, l.frame.height() - 360));
        EXPECT_EQ(l.butFrame, QRect(l.frame.width() + 240, 120, m.butFrameWidth, l.frame.height()));

        const QStringList expected = privileged
            ? QStringList{"Aboutbut", "SelMonth", "GraphType", "HitsBut", "TrafficBut", "Credsbut", "PrintBut",
                          "UpdServer", "SitesBut", "SaveBut", "ChartExitBut"}
            : QStringList{"Aboutbut", "SelMonth", "GraphType", "HitsBut", "TrafficBut", "Credsbut", "PrintBut",
                          "SaveBut", "ChartExitBut"};
        QStringList names;
        for (const auto& b : l.buttons)
            names << b.name;
        // Later lines use the first and last button and index names by button, so a differing list
        // must stop the test.
        ASSERT_EQ(names, expected);

        const int aboutTop = l.buttons.front().rect.top();
        const int exitTop = l.buttons.back().rect.top();
        EXPECT_EQ(aboutTop, 240);
        // QRect::bottom() is top + height - 1, so adding 1 gives the edge just below the
        // rectangle.
        EXPECT_EQ(l.buttons.back().rect.bottom() + 1, l.chart.bottom() + 1) << "Exit ends where the charts end";
        // Eleven buttons have ten steps between their tops and nine have eight. The tolerance of 1
        // below allows for tops rounded to whole units.
        const double gap = (exitTop - aboutTop) / (privileged ? 10.0 : 8.0);
        for (std::size_t i = 0; i < l.buttons.size(); ++i)
            EXPECT_NEAR(l.buttons[i].rect.top(), aboutTop + gap * static_cast<double>(i), 1.0) << names[static_cast<int>(i)].toStdString();
    }
    // A window smaller than 6000 x 5000 is laid out as one of that size.
    EXPECT_EQ(computeLayout(QSize(100, 100), false).frame, computeLayout(QSize(6000, 5000), false).frame);
}

TEST(PictureFormat, FromTheFileName)
{
    // Letter case does not matter, and a name with no extension or an unknown one falls back to
    // the metafile.
    const std::pair<const char*, PictureFormat> cases[] = {
        {"chart.bmp", PictureFormat::Bitmap}, {"CHART.BMP", PictureFormat::Bitmap}, {"chart.Bmp", PictureFormat::Bitmap},
        {"chart.wmf", PictureFormat::Metafile}, {"chart", PictureFormat::Metafile}, {"untitled.txt", PictureFormat::Metafile},
        {"chart.png", PictureFormat::Png}, {"chart.SVG", PictureFormat::Svg}, {"days.csv", PictureFormat::Csv},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(pictureFormatFor(QString::fromLatin1(name)), format) << name;
}

TEST(ChartDefinitionFile, RoundTripsAndIgnoresWhatIsNotADefinition)
{
    ChartDefinition d = ChartDefinition::defaults("Hits per day", "Hits");
    d.type = 18;
    d.legend = false;
    d.colours[2] = QColor(0x123456);
    d.titleFont.setPointSize(17);
    // It starts with other titles, so a matching title afterwards can only have come from the
    // JSON.
    ChartDefinition back = ChartDefinition::defaults("other", "other");
    ASSERT_TRUE(back.readJson(d.toJson()));
    EXPECT_EQ(back.type, 18);
    EXPECT_EQ(back.title, "Hits per day");
    EXPECT_FALSE(back.legend);
    EXPECT_EQ(back.colour(2), QColor(0x123456));
    EXPECT_EQ(back.titleFont.pointSize(), 17);

    // The fourth text is a valid object with a type but lacks the format member. Type must still
    // be 18 afterwards, so the format has to be checked before anything is taken over.
    for (const char* bad : {"", "not json", "[1, 2]", R"({"type": 3})", "\x01\x02VTC binary"}) {
        ChartDefinition kept = d;
        EXPECT_FALSE(kept.readJson(QByteArray(bad))) << bad;
        EXPECT_EQ(kept.type, 18) << bad;
    }
    // Members of the wrong kind keep what they were.
    ChartDefinition partly = d;
    // Type and title have the wrong kind and are skipped one by one, while the valid legend still
    // changes from false to true. The call as a whole succeeds.
    ASSERT_TRUE(partly.readJson(R"({"format": "larkloom-chart", "type": "bars", "title": 5, "legend": true})"));
    EXPECT_EQ(partly.type, 18);
    EXPECT_EQ(partly.title, "Hits per day");
    EXPECT_TRUE(partly.legend);
}

} // namespace
} // namespace stats

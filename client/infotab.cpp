// SPDX-License-Identifier: MIT
#include "infotab.h"

#include "clienthelpers.h"
#include "ui/namedwidget.h"

#include "protocol/numbers.h"
#include "protocol/trafficrecord.h"
#include "protocol/usersite.h"

#include <QGridLayout>
#include <QLabel>

#include <array>
#include <utility>

namespace client {

using protocol::TrafficRecord;
using protocol::UserSite;
using ui::named;

// Shows a site's charges, limits, dates and traffic as read-only labels in four framed grids. The
// constructor builds each caption and value pair through addValue, which files the value label in
// m_values under its name. The show methods look the labels up by the same names with at(), so a
// name spelled differently in the two places throws std::out_of_range. For the byte and hit counts
// one table drives both the building and the filling, which keeps those names in step.
QString maxSpaceText(std::int32_t spaceLimit)
{
    return spaceLimit == 0 ? QStringLiteral("Unlimited") : QString::number(spaceLimit);
}

QString chargeFrameCaption(std::int32_t blockSize)
{
    return QStringLiteral("Charges (Block Size:") + QString::fromStdString(protocol::numberText(blockSize))
        + QStringLiteral(" Bytes)");
}

namespace {

// One row of the Traffic or Hits frame. The name serves as the label's object name and as its key
// in m_values, and the field selects the count that showTraffic reads from the record.
struct Count {
    const char* name;
    const char* caption;
    protocol::LongField field;
};

// The order of the entries is the order of the rows in the frame. Both tables need the same
// length: showTraffic walks them through one braced list of pointers, which compiles only while
// the two array types are equal.
const std::array<Count, 7> byteCounts{{
    {"TotBytes", "Total # of Bytes:", TrafficRecord::TotBytes},
    {"BytesToday", "Bytes Today:", TrafficRecord::BytesToday},
    {"BytesYesterday", "Bytes Yesterday:", TrafficRecord::BytesYesterday},
    {"BytesThisWeek", "Bytes This Week:", TrafficRecord::BytesThisWeek},
    {"BytesThisMonth", "Bytes This Month:", TrafficRecord::BytesThisMonth},
    {"BytesLastMonth", "Bytes Last Month:", TrafficRecord::BytesLastMonth},
    {"BytesThisYear", "Bytes This Year:", TrafficRecord::BytesThisYear},
}};
const std::array<Count, 7> hitCounts{{
    {"TotHits", "Total # of Hits:", TrafficRecord::TotHits},
    {"HitsToday", "Hits Today:", TrafficRecord::HitsToday},
    {"HitsYesterday", "Hits Yesterday:", TrafficRecord::HitsYesterday},
    {"HitsThisWeek", "Hits This Week:", TrafficRecord::HitsThisWeek},
    {"HitsThisMonth", "Hits This Month:", TrafficRecord::HitsThisMonth},
    {"HitsLastMonth", "Hits Last Month:", TrafficRecord::HitsLastMonth},
    {"HitsThisYear", "Hits This Year:", TrafficRecord::HitsThisYear},
}};
} // namespace

// Adds a caption and an empty value label to one grid row. The grid must already be installed on
// its frame, because the labels take their parent from it; that parent owns them and m_values only
// points to them. The caption's object name is the value's name with "Caption" appended, so
// "Disabled" gets "DisabledCaption".
QLabel* InfoTab::addValue(QGridLayout* grid, int row, const QString& name, const QString& caption)
{
    auto* parent = grid->parentWidget();
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name + QStringLiteral("Caption"));
    auto* value = new QLabel(parent);
    value->setObjectName(name);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(70);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    m_values[name] = value;
    return value;
}

InfoTab::InfoTab(QWidget* parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("SSFrame10"));

    // The block size reads 0 until showSite puts the site's own figure into the title.
    m_chargeFrame = named<QGroupBox>(QStringLiteral("ChargeFrame"), chargeFrameCaption(0), this);
    auto* charges = new QGridLayout(m_chargeFrame);
    addValue(charges, 0, QStringLiteral("CredsPerBlock"), QStringLiteral("Credits Per Block:"));
    addValue(charges, 1, QStringLiteral("CredsPerHit"), QStringLiteral("Credits Per Hit:"));
    addValue(charges, 2, QStringLiteral("BytesPerMonth"), QStringLiteral("Free Bytes Per Month:"));
    addValue(charges, 3, QStringLiteral("HitsPerMonth"), QStringLiteral("Free Hits Per Month:"));
    addValue(charges, 4, QStringLiteral("ProtHitCreds"), QStringLiteral("Per Protected Hit:"));
    addValue(charges, 5, QStringLiteral("ProtByteCreds"), QStringLiteral("Per Protected Byte:"));
    // This frame has six rows and its neighbour Misc. has seven. The empty row 6 takes up the
    // extra height, so the charges stay together at the top.
    charges->setRowStretch(6, 1);

    auto* miscFrame = named<QGroupBox>(QStringLiteral("MiscFrame"), QStringLiteral("Misc."), this);
    auto* misc = new QGridLayout(miscFrame);
    addValue(misc, 0, QStringLiteral("maxspace"), QStringLiteral("Max. Space: "));
    addValue(misc, 1, QStringLiteral("SpaceUsed"), QStringLiteral("Space Used: "));
    addValue(misc, 2, QStringLiteral("Created"), QStringLiteral("Site Created: "));
    addValue(misc, 3, QStringLiteral("Updated"), QStringLiteral("Last Updated: "));
    addValue(misc, 4, QStringLiteral("Disabled"), QStringLiteral("Site Disabled: "));
    addValue(misc, 5, QStringLiteral("FirstHit"), QStringLiteral("Date First Hit: "));
    addValue(misc, 6, QStringLiteral("Passwords"), QStringLiteral("Protected Files: "));
    // Found by the object name that addValue composed, so the "Disabled" row has to exist by now.
    // The pointer is kept because showSite hides the caption together with its value.
    m_disabledCaption = miscFrame->findChild<QLabel*>(QStringLiteral("DisabledCaption"));

    auto* trafficFrame = named<QGroupBox>(QStringLiteral("TrafficFrame"), QStringLiteral("Traffic"), this);
    auto* traffic = new QGridLayout(trafficFrame);
    int row = 0;
    for (const Count& c : byteCounts)
        addValue(traffic, row++, QString::fromLatin1(c.name), QString::fromLatin1(c.caption));
    auto* hitsFrame = named<QGroupBox>(QStringLiteral("HitsFrame"), QStringLiteral("Hits"), this);
    auto* hits = new QGridLayout(hitsFrame);
    row = 0;
    for (const Count& c : hitCounts)
        addValue(hits, row++, QString::fromLatin1(c.name), QString::fromLatin1(c.caption));

    for (QGridLayout* grid : {charges, misc, traffic, hits}) {
        grid->setVerticalSpacing(2);
        grid->setHorizontalSpacing(10);
    }
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(m_chargeFrame, 0, 0);
    layout->addWidget(miscFrame, 0, 1);
    layout->addWidget(trafficFrame, 1, 0);
    layout->addWidget(hitsFrame, 1, 1);
}

// Answers null for an unknown name, unlike the at() lookups of the show methods, which throw.
QLabel* InfoTab::value(const QString& name) const
{
    const auto it = m_values.find(name);
    return it != m_values.end() ? it->second : nullptr;
}

// Fills the labels that come from the site record. The space used is not in that record's fields
// here: the caller passes the byte total of the remote tree.
void InfoTab::showSite(const UserSite& site, std::int64_t totalRemoteBytes)
{
    const auto number = [](auto v) { return QString::number(v); };
    m_values.at(QStringLiteral("maxspace"))->setText(maxSpaceText(site.get(UserSite::SpaceLimit)));
    m_values.at(QStringLiteral("SpaceUsed"))->setText(number(totalRemoteBytes));
    m_values.at(QStringLiteral("Created"))->setText(shortDateText(DosDateToDate(site.getWord(UserSite::CreatedDate))));
    m_values.at(QStringLiteral("Updated"))->setText(shortDateText(DosDateToDate(site.getWord(UserSite::UpdatedDate))));
    m_values.at(QStringLiteral("Disabled"))
        ->setText(shortDateText(DosDateToDate(site.getWord(UserSite::DisabledDate))));
    // The date a site was disabled matters only while its page is inactive. Visibility is set on
    // each call and in both directions, so the row disappears again once the site is active.
    const bool disabled = site.get(UserSite::PageActive) == 0;
    m_values.at(QStringLiteral("Disabled"))->setVisible(disabled);
    m_disabledCaption->setVisible(disabled);
    m_chargeFrame->setTitle(chargeFrameCaption(site.get(UserSite::SiteBlockSize)));
    m_values.at(QStringLiteral("HitsPerMonth"))->setText(number(site.get(UserSite::SiteFreeHits)));
    m_values.at(QStringLiteral("BytesPerMonth"))->setText(number(site.get(UserSite::SiteFreeBytes)));
    m_values.at(QStringLiteral("CredsPerHit"))->setText(number(site.get(UserSite::SiteCreditsPerHit)));
    m_values.at(QStringLiteral("CredsPerBlock"))->setText(number(site.get(UserSite::SiteCreditsPerBlock)));
    m_values.at(QStringLiteral("ProtHitCreds"))->setText(number(site.get(UserSite::ProtectedHitCredits)));
    m_values.at(QStringLiteral("ProtByteCreds"))->setText(number(site.get(UserSite::ProtectedByteCredits)));
    m_values.at(QStringLiteral("Passwords"))
        ->setText(site.get(UserSite::PasswordsAllowed) != 0 ? QStringLiteral("Allowed") : QStringLiteral("Not allowed"));
}

// Fills the fourteen counts by way of the two tables, then the date of the first hit, which sits
// in the Misc. frame although it comes from the traffic record.
void InfoTab::showTraffic(const TrafficRecord& traffic)
{
    for (const auto* counts : {&byteCounts, &hitCounts}) {
        for (const Count& c : *counts)
            m_values.at(QString::fromLatin1(c.name))->setText(QString::number(traffic.get(c.field)));
    }
    m_values.at(QStringLiteral("FirstHit"))
        ->setText(shortDateText(DosDateToDate(traffic.getWord(TrafficRecord::FirstHitDate))));
}

} // namespace client

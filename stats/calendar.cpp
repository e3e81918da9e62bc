// SPDX-License-Identifier: MIT
#include "calendar.h"

#include "ui/namedwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QGridLayout>
#include <QLocale>
#include <QPushButton>

namespace stats {

// Builds the month dialog and hands its state back through applyTo and chosenYear. The boxes are
// created and stored in month order, so a position in m_boxes is also the index of a month flag,
// both when the flags are read here and when applyTo writes them. SelectBut_clicked merely closes
// the dialog; nothing is written to the caller's settings until applyTo is called.
Calendar::Calendar(const protocol::ChartSettings& settings, int currentYear, int shownYear, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Calendar"));
    setWindowTitle(QStringLiteral("Select Months"));
    setModal(true);
    static const char* const names[] = {"January ", "February ", "March ",     "April ",   "May ",      "June ",
                                        "July ",    "August ",   "September ", "October ", "November ", "December "};
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 12; ++i) {
        auto* box = ui::named<QCheckBox>(QStringLiteral("SSCheck1(%1)").arg(i), QString::fromLatin1(names[i]));
        box->setChecked(settings.monthFlag(static_cast<std::size_t>(i)) != 0);
        // Six months to a column: i = 7 (August) gives row 1, column 1. Rows 6 and 7 stay free for
        // the year and the button.
        grid->addWidget(box, i % 6, i / 6);
        m_boxes.push_back(box);
    }
    m_yearList = ui::named<QComboBox>(QStringLiteral("YearList"));
    m_yearList->addItem(QString::number(currentYear), 0);
    m_yearList->addItem(QString::number(currentYear - 1), currentYear - 1);
    // With currentYear 2025, a shownYear of 0 or 2025 selects the first entry, whose data is 0,
    // and 2024 selects the second.
    m_yearList->setCurrentIndex(shownYear != 0 && shownYear != currentYear ? 1 : 0);
    auto* yearLabel = new QLabel(QStringLiteral("Year"));
    yearLabel->setBuddy(m_yearList);
    auto* year = new QHBoxLayout;
    year->addWidget(yearLabel);
    year->addWidget(m_yearList);
    year->addStretch();
    grid->addLayout(year, 6, 0, 1, 2);
    auto* ok = ui::named<QPushButton>(QStringLiteral("SelectBut"), QStringLiteral("OK"));
    ok->setDefault(true);
    grid->addWidget(ok, 7, 0, 1, 2, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &Calendar::SelectBut_clicked);
}

void Calendar::applyTo(protocol::ChartSettings& settings) const
{
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        settings.setMonthFlag(i, m_boxes[i]->isChecked() ? -1 : 0);
}

int Calendar::chosenYear() const { return m_yearList->currentData().toInt(); }

void Calendar::SelectBut_clicked() { accept(); }

} // namespace stats

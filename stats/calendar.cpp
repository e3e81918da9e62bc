// SPDX-License-Identifier: MIT
#include "calendar.h"

#include "ui/namedwidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLocale>
#include <QPushButton>

namespace stats {

// Shows the month flags as twelve check boxes and writes their states back on request. The
// constructor only reads the settings; the caller passes settings to applyTo() to store the
// choice. The boxes' order in m_boxes is the flags' order, so an index means the same month in
// both.
Calendar::Calendar(const protocol::ChartSettings& settings, QWidget* parent)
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
        // Fills two columns of six downwards: July, i = 6, goes to row 0 of column 1.
        grid->addWidget(box, i % 6, i / 6);
        m_boxes.push_back(box);
    }
    auto* ok = ui::named<QPushButton>(QStringLiteral("SelectBut"), QStringLiteral("OK"));
    ok->setDefault(true);
    grid->addWidget(ok, 6, 0, 1, 2, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &Calendar::SelectBut_clicked);
}

void Calendar::applyTo(protocol::ChartSettings& settings) const
{
    // Rewrites every flag, so a ticked month that was stored as 1 comes out as -1.
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        settings.setMonthFlag(i, m_boxes[i]->isChecked() ? -1 : 0);
}

void Calendar::SelectBut_clicked() { accept(); }

} // namespace stats

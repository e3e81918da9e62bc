// SPDX-License-Identifier: MIT
#include "chartformatform.h"

#include "charttypes.h"
#include "statdata.h"

#include "ui/namedwidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace stats {

using ui::named;

// Edits a copy of a chart definition, which the caller fetches with definition(). Title, type and
// legend stay in their controls until then, while a chosen colour goes into the copy at once. Each
// colour button passes its series index to colourBut_clicked(), which asks m_pickColour and
// repaints the button through showColour().
ChartFormatForm::ChartFormatForm(const ChartDefinition& definition, std::function<QColor(const QColor&)> pickColour,
                                 QWidget* parent)
    : QDialog(parent)
    , m_definition(definition)
    , m_pickColour(std::move(pickColour))
{
    setObjectName(QStringLiteral("chartFormatForm"));
    setWindowTitle(QStringLiteral("Chart Format"));
    setModal(true);
    if (!m_pickColour)
        m_pickColour = [this](const QColor& c) { return QColorDialog::getColor(c, this, QStringLiteral("Series Colour")); };

    m_titleBox = named<QLineEdit>(QStringLiteral("titleBox"), definition.title);
    m_typeList = named<QComboBox>(QStringLiteral("typeList"));
    for (const ChartTypeInfo& t : chartTypes())
        m_typeList->addItem(QStringLiteral("%1: %2").arg(t.code).arg(t.name), t.code);
    // findData() gives -1 for a code outside the table, which would leave nothing selected; max()
    // turns it into the first entry. A definition with type 13 therefore shows, and later returns,
    // code 0.
    m_typeList->setCurrentIndex(std::max(0, m_typeList->findData(definition.type)));
    m_legendCheck = named<QCheckBox>(QStringLiteral("legendCheck"), QStringLiteral("Show the legend"));
    m_legendCheck->setChecked(definition.legend);

    auto* colours = new QGridLayout;
    for (int i = 0; i < 12; ++i) {
        // The month names are read from index 1 on, so button 0 takes entry 1.
        auto* b = named<QPushButton>(QStringLiteral("colourBut(%1)").arg(i), MonthNames()[static_cast<std::size_t>(i + 1)]);
        // The button must be in the vector before showColour(i) below looks it up by index.
        m_colourButtons.push_back(b);
        colours->addWidget(b, i / 6, i % 6);
        connect(b, &QPushButton::clicked, this, [this, i] { colourBut_clicked(i); });
        showColour(i);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Title"), m_titleBox);
    form->addRow(QStringLiteral("Chart type"), m_typeList);
    form->addRow(QString(), m_legendCheck);
    form->addRow(QStringLiteral("Series colours"), colours);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("formatButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Starts from the copy so that what the dialog has no control for, such as fonts, axis titles and
// background, passes through unchanged.
ChartDefinition ChartFormatForm::definition() const
{
    ChartDefinition d = m_definition;
    d.title = m_titleBox->text();
    d.type = m_typeList->currentData().toInt();
    d.legend = m_legendCheck->isChecked();
    return d;
}

void ChartFormatForm::colourBut_clicked(int index)
{
    // An invalid colour, which QColorDialog returns on cancel, changes nothing.
    const QColor chosen = m_pickColour(m_definition.colour(index));
    if (!chosen.isValid())
        return;
    // Lengthens a short list until the index exists. With three colours and index 5, it appends
    // the defaults for 3, 4 and 5, so the series in between keep the colours they already showed;
    // then 5 is overwritten.
    while (m_definition.colours.size() <= index)
        m_definition.colours.append(m_definition.colour(static_cast<int>(m_definition.colours.size())));
    m_definition.colours[index] = chosen;
    showColour(index);
}

void ChartFormatForm::showColour(int index)
{
    // The text colour follows the lightness (0 to 255) to stay readable: #1f77b4 has about 105 and
    // gets white, #e377c2 about 173 and gets black.
    const QColor c = m_definition.colour(index);
    m_colourButtons[static_cast<std::size_t>(index)]->setStyleSheet(
        QStringLiteral("background-color: %1; color: %2;").arg(c.name(), c.lightness() < 128 ? "white" : "black"));
}

} // namespace stats

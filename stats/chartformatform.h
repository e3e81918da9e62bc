// SPDX-License-Identifier: MIT
#pragma once

#include "chartdefinition.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace stats {

/// The chart's format dialog for privileged users: title, chart type, legend and series colours.
class ChartFormatForm : public QDialog {
    Q_OBJECT
public:
    /// pickColour asks for a colour (QColorDialog when empty); an invalid colour keeps the old one.
    ChartFormatForm(const ChartDefinition& definition, std::function<QColor(const QColor&)> pickColour = {},
                    QWidget* parent = nullptr);

    /// The definition as the dialog's controls say.
    ChartDefinition definition() const;

    void colourBut_clicked(int index);

private:
    void showColour(int index);

    ChartDefinition m_definition;
    std::function<QColor(const QColor&)> m_pickColour;
    QLineEdit* m_titleBox = nullptr;
    QComboBox* m_typeList = nullptr;
    QCheckBox* m_legendCheck = nullptr;
    std::vector<QPushButton*> m_colourButtons;
};

} // namespace stats

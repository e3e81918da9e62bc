// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

namespace stats {

/// Definitions are small; a larger file is not one (the server refuses larger uploads too).
inline constexpr qint64 maxDefinitionBytes = 1024 * 1024;

/// A chart's saved form (the files HITGRAPH.VTC, BYTGRAPH.VTC, CRDGRAPH.VTC): type, titles,
/// colours, fonts and legend, as a JSON object:
///
///     {"format": "larkloom-chart", "version": 1, "type": 3, "title": "...",
///      "categoryTitle": "Day", "valueTitle": "Hits", "titleFont": "<QFont::toString>",
///      "labelFont": "...", "legend": true, "colours": ["#1f77b4", ...], "background": "#ffffff"}
///
/// Members that are missing or of the wrong kind keep their defaults.
struct ChartDefinition {
    int type = 0;
    QString title;
    QString categoryTitle;
    QString valueTitle;
    QFont titleFont;
    QFont labelFont;
    bool legend = true;
    QList<QColor> colours; ///< one per series; the twelve months get the first twelve
    QColor background = Qt::white;

    /// The definition of a new chart, with a title and value axis of its own.
    static ChartDefinition defaults(const QString& title, const QString& valueTitle);

    QByteArray toJson() const;
    /// Reads a definition over these values; false (and nothing changed) when the bytes are not one.
    bool readJson(const QByteArray& bytes);

    /// The colour of series i.
    QColor colour(int i) const;
};

/// The twelve series colours of a new chart, one for each month; told apart also in print.
QList<QColor> defaultColours();

} // namespace stats

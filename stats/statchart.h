// SPDX-License-Identifier: MIT
#pragma once

#include "chartdefinition.h"
#include "statdata.h"

#include <QChartView>
#include <QString>

class QCategoryAxis;
class QPainter;
class QPrinter;

namespace stats {

/// The picture forms Save writes.
enum class PictureFormat { Bitmap, Metafile, Png, Svg, Csv };

/// The form a saved file's name asks for: a name ending in "BMP" (any case) is a bitmap, ".png",
/// ".svg" and ".csv" those forms, anything else (".wmf", no extension) a Windows metafile.
PictureFormat pictureFormatFor(const QString& fileTitle);

/// The path a save dialog's answer stands for: a file name without extension gets the extension of
/// the chosen filter's first pattern ("*.png"); filterIndex counts from 1, 0 is no choice.
QString withFilterExtension(const QString& path, const QString& filter, int filterIndex);

/// The days and values of a grid as comma-separated lines: "Day,Jan,Feb", then one line a day,
/// an empty field where a day has no value.
QString csvText(const ChartGrid& grid);

/// Where a value axis ends and how many ticks it has, for the highest value it shows.
struct ValueScale {
    double top = 0;
    int ticks = 0; ///< 0: Qt's nice numbers decide
    bool operator==(const ValueScale&) const = default;
};

/// Counts are whole numbers: small ones get a tick per whole step, so no label repeats; an
/// empty chart still shows a scale from 0 to 5.
ValueScale valueScale(double highest);

/// One statistics chart: the data grid (rows, columns, labels and values), the chart type and the
/// rest of its definition, drawn with Qt Charts. Reads and writes its definition file, writes
/// pictures and prints.
class StatChart : public QChartView {
    Q_OBJECT
public:
    StatChart(ChartId id, const QString& objectName, QWidget* parent = nullptr);

    ChartId id() const { return m_id; }

    void setGrid(const ChartGrid& grid);
    const ChartGrid& grid() const { return m_grid; }

    int chartType() const { return m_definition.type; }
    void setChartType(int type);

    const ChartDefinition& definition() const { return m_definition; }
    void setDefinition(const ChartDefinition& definition);

    /// Reads a definition file; false (and the chart unchanged) when it cannot be read.
    bool readDefinitionFile(const QString& path);
    /// Writes the definition file; "" or the reason it could not be written.
    QString writeDefinitionFile(const QString& path) const;

    void setAllowUserChanges(bool allow) { m_allowUserChanges = allow; }
    bool allowUserChanges() const { return m_allowUserChanges; }
    /// Clicking a month in the legend hides or shows it.
    void setAllowSeriesSelection(bool allow) { m_allowSeriesSelection = allow; }
    bool allowSeriesSelection() const { return m_allowSeriesSelection; }
    /// The charts are flat; rotation is accepted and has nothing to turn.
    void setAllowDynamicRotation(bool allow) { m_allowRotation = allow; }

    /// Writes the chart as it is shown; "" or the reason it could not be written.
    QString writePicture(const QString& path, PictureFormat format);
    /// Draws the chart into a rectangle of a painter, keeping its proportions.
    void render(QPainter& painter, const QRectF& target);
    /// Prints the chart on one page.
    bool print(QPrinter& printer);

    /// The size pictures are drawn at: the chart's size on screen, at least 640 x 480.
    QSize pictureSize() const;

signals:
    /// A privileged user asked for the format dialog (double click or the context menu).
    void formatRequested();
    /// A privileged user asked for the chart help (the context menu).
    void helpRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    void addBars(int form);
    void addXYSeries(int form);
    void styleAxes();
    void fitDayLabels(QCategoryAxis* days, bool vertical);
    void showValue(int column, int row);
    QByteArray encode(PictureFormat format, QString* error);

    ChartId m_id;
    ChartGrid m_grid;
    ChartDefinition m_definition;
    bool m_allowUserChanges = false;
    bool m_allowSeriesSelection = false;
    bool m_allowRotation = true;
};

} // namespace stats

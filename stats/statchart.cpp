// SPDX-License-Identifier: MIT
#include "statchart.h"

#include "charttypes.h"
#include "wmfwriter.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QImageWriter>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPercentBarSeries>
#include <QPrinter>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSplineSeries>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace stats {

namespace {

// A day without a value counts as zero here. The bar sets need this because a bar's position in
// its set is its row in the grid, so a skipped day would shift all later bars.
double valueOr0(const std::optional<double>& v) { return v.value_or(0.0); }

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

bool isHorizontal(ChartForm f) { return f == ChartForm::HorizontalBars || f == ChartForm::HorizontalStackedBars; }

// The range is set before the ticks because applyNiceNumbers rounds the range the axis already
// has. A tick count of 0 from valueScale means that Qt chooses the ticks.
void applyScale(QValueAxis* axis, double highest)
{
    const ValueScale scale = valueScale(highest);
    axis->setRange(0, scale.top);
    if (scale.ticks > 0)
        axis->setTickCount(scale.ticks);
    else
        axis->applyNiceNumbers();
}

} // namespace

ValueScale valueScale(double highest)
{
    const double top = highest > 0 ? highest * 1.05 : 0;
    if (top <= 5)
        return {5, 6};
    if (top <= 10)
        return {10, 11};
    return {top, 0};
}

// Case is ignored, and a title that matches none of the endings, including one without an
// extension, becomes a metafile.
PictureFormat pictureFormatFor(const QString& fileTitle)
{
    const QString upper = fileTitle.toUpper();
    if (upper.endsWith(QLatin1String("BMP")))
        return PictureFormat::Bitmap;
    if (upper.endsWith(QLatin1String(".PNG")))
        return PictureFormat::Png;
    if (upper.endsWith(QLatin1String(".SVG")))
        return PictureFormat::Svg;
    if (upper.endsWith(QLatin1String(".CSV")))
        return PictureFormat::Csv;
    return PictureFormat::Metafile;
}

// The filter holds pairs of description and pattern separated by bars, and filterIndex counts the
// pairs from 1. For "Bitmap|*.bmp|PNG|*.png" and index 2 the pattern is at 2 * 2 - 1 = 3, so
// "days" becomes "days.png".
QString withFilterExtension(const QString& path, const QString& filter, int filterIndex)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    const qsizetype patterns = 2 * static_cast<qsizetype>(filterIndex) - 1;
    // The path stays as it is when the index is below 1 or past the last pair, or when the file
    // name already has a dot anywhere. Only the file name is tested, so a dot in a folder name
    // does not count.
    if (filterIndex < 1 || patterns >= parts.size() || QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    // Only the first of several patterns separated by semicolons is used: "*.jpg;*.jpeg" gives
    // "jpg".
    const QString first = parts[patterns].section(QLatin1Char(';'), 0, 0).trimmed();
    if (!first.startsWith(QLatin1String("*.")))
        return path;
    const QString extension = first.mid(2);
    // A wildcard pattern such as "*.*" names no real extension, so nothing is appended for it.
    if (extension.isEmpty() || extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')))
        return path;
    return path + QLatin1Char('.') + extension;
}

// Writes a heading line, then one line per grid row with one field per column. A day without a
// value leaves its field empty, unlike the bars, so the reader can tell it from a real zero.
// Values are rounded to whole numbers.
QString csvText(const ChartGrid& grid)
{
    QString out = QStringLiteral("Day");
    for (const QString& label : grid.columnLabels)
        out += u',' + label;
    out += u'\n';
    for (int r = 0; r < grid.rowCount(); ++r) {
        out += grid.rowLabels[r];
        for (const auto& column : grid.cells) {
            out += u',';
            if (const auto& v = column[static_cast<std::size_t>(r)])
                out += QString::number(*v, 'f', 0);
        }
        out += u'\n';
    }
    return out;
}

// The chart is usable at once: it starts with the default definition for the unit of its id and is
// built with the grid still empty, so axes and titles are there before setGrid is called.
StatChart::StatChart(ChartId id, const QString& objectName, QWidget* parent)
    : QChartView(parent)
    , m_id(id)
    , m_definition(ChartDefinition::defaults(QString(), unitOf(id)))
{
    setObjectName(objectName);
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    rebuild();
}

void StatChart::setGrid(const ChartGrid& grid)
{
    m_grid = grid;
    rebuild();
}

void StatChart::setChartType(int type)
{
    m_definition.type = type;
    rebuild();
}

void StatChart::setDefinition(const ChartDefinition& definition)
{
    m_definition = definition;
    rebuild();
}

// Returns false when the file cannot be opened or its content is not accepted.
bool StatChart::readDefinitionFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Parsing works on a copy, so a rejected file leaves the current definition and the drawing
    // untouched.
    ChartDefinition d = m_definition;
    // The read is capped at maxDefinitionBytes; a longer file reaches the parser cut off at that
    // length.
    if (!d.readJson(file.read(maxDefinitionBytes)))
        return false;
    setDefinition(d);
    return true;
}

// Returns an empty string on success, otherwise the error text of the file.
QString StatChart::writeDefinitionFile(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = m_definition.toJson();
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a short
    // write or a failed commit leaves an earlier file as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

// Builds the whole drawing anew from m_grid and m_definition, which is why each setter ends here.
// The order matters: old series and axes go first, the series are added next with fresh axes, and
// only then can the axes be styled and the legend markers, which Qt creates with the series, be
// connected. Anything set directly on a series, such as being hidden through the legend, is lost
// on the next call.
void StatChart::rebuild()
{
    QChart* c = chart();
    c->removeAllSeries();
    // The chart gives a removed axis back to the caller, who deletes it.
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    c->setTitle(m_definition.title);
    c->setTitleFont(m_definition.titleFont);
    c->setBackgroundBrush(m_definition.background);
    c->legend()->setVisible(m_definition.legend);
    c->legend()->setFont(m_definition.labelFont);

    // The type number is translated into a form. The bar forms share addBars, and all others go to
    // addXYSeries; both take the form as an int and cast it back.
    const ChartForm form = chartTypeInfo(m_definition.type).form;
    switch (form) {
    case ChartForm::Bars:
    case ChartForm::HorizontalBars:
    case ChartForm::BarsWithAverage:
    case ChartForm::StackedBars:
    case ChartForm::HorizontalStackedBars:
    case ChartForm::PercentBars: addBars(static_cast<int>(form)); break;
    default: addXYSeries(static_cast<int>(form)); break;
    }
    styleAxes();

    for (QLegendMarker* marker : c->legend()->markers()) {
        connect(marker, &QLegendMarker::clicked, this, [this, marker] {
            // A bar marker stands for one set, but its series() is the whole bar series, so
            // toggling it would hide all months at once. Bars are therefore left out, while the
            // average line can still be toggled.
            if (!m_allowSeriesSelection || marker->type() == QLegendMarker::LegendMarkerTypeBar)
                return;
            QAbstractSeries* series = marker->series();
            series->setVisible(!series->isVisible());
            // Qt hides the marker along with its series. It is shown again, or there would be
            // nothing left to click to bring the series back; the faded label marks the hidden
            // state.
            marker->setVisible(true);
            QColor label = marker->labelBrush().color();
            label.setAlphaF(series->isVisible() ? 1.0f : 0.4f);
            marker->setLabelBrush(label);
        });
    }
}

// Draws one bar set per grid column in a single series, which the chart owns once added. The form
// decides only the series class, the side each axis stands on and how the value scale is found.
void StatChart::addBars(int formValue)
{
    const auto form = static_cast<ChartForm>(formValue);
    QAbstractBarSeries* series = nullptr;
    switch (form) {
    case ChartForm::HorizontalBars: series = new QHorizontalBarSeries; break;
    case ChartForm::StackedBars: series = new QStackedBarSeries; break;
    case ChartForm::HorizontalStackedBars: series = new QHorizontalStackedBarSeries; break;
    case ChartForm::PercentBars: series = new QPercentBarSeries; break;
    default: series = new QBarSeries; break;
    }
    for (int col = 0; col < m_grid.columnCount(); ++col) {
        auto* set = new QBarSet(m_grid.columnLabels[col]);
        // Colours follow the calendar month, not the column position, so a month keeps its colour
        // whichever columns are shown. Months count from 1 and colours from 0.
        set->setColor(m_definition.colour(m_grid.columnMonths[static_cast<std::size_t>(col)] - 1));
        set->setBorderColor(set->color().darker(130));
        for (const auto& v : m_grid.cells[static_cast<std::size_t>(col)])
            set->append(valueOr0(v));
        // The column is captured by value because the loop variable is gone when the signal
        // arrives. The index that Qt passes is the bar's place in the set, which equals the grid
        // row.
        connect(set, &QBarSet::hovered, this, [this, col](bool status, int index) {
            if (status)
                showValue(col, index);
        });
        series->append(set);
    }
    chart()->addSeries(series);

    // Bars stand at 0 to 30; the day axis labels them as days 1 to 31.
    auto* days = new QCategoryAxis;
    // Half a unit is added at both ends so that the first and last bar groups are not cut: 31 rows
    // give -0.5 to 30.5.
    days->setRange(-0.5, m_grid.rowCount() - 0.5);
    days->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    auto* values = new QValueAxis;
    const bool horizontal = isHorizontal(form);
    chart()->addAxis(days, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart()->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    // Qt attaches an axis only when both the series and the axis already belong to the chart,
    // hence the addSeries and addAxis calls before this.
    series->attachAxis(days);
    series->attachAxis(values);

    // The average of a day covers only the columns that have a value for it: 10, none and 20 give
    // 15, not 10. A day with no value at all gets no point. The line uses the row as its x value
    // to stand over the bars, which also start at 0.
    if (form == ChartForm::BarsWithAverage && m_grid.columnCount() > 0) {
        auto* average = new QLineSeries;
        average->setName(QStringLiteral("Average"));
        average->setPen(QPen(QColor(0x202020), 2, Qt::DashLine));
        for (int r = 0; r < m_grid.rowCount(); ++r) {
            double sum = 0;
            int n = 0;
            for (const auto& column : m_grid.cells)
                if (const auto& v = column[static_cast<std::size_t>(r)]) {
                    sum += *v;
                    ++n;
                }
            if (n > 0)
                average->append(r, sum / n);
        }
        chart()->addSeries(average);
        average->attachAxis(days);
        average->attachAxis(values);
    }
    if (form == ChartForm::PercentBars) {
        values->setRange(0, 100);
    } else {
        // Stacked bars need room for the sum of a day, side-by-side bars only for its largest
        // value. Values of 3 and 4 on one day give 7 when stacked, hence an axis to 10, but 4 side
        // by side, hence an axis to 5.
        const bool stacked = form == ChartForm::StackedBars || form == ChartForm::HorizontalStackedBars;
        double highest = 0;
        for (int r = 0; r < m_grid.rowCount(); ++r) {
            double sum = 0;
            for (const auto& column : m_grid.cells) {
                const double v = valueOr0(column[static_cast<std::size_t>(r)]);
                sum = stacked ? sum + v : std::max(sum, v);
            }
            highest = std::max(highest, sum);
        }
        applyScale(values, highest);
    }
    fitDayLabels(days, horizontal);
}

// Every day is labelled where the plot has room for thirty-one labels, else every fifth day.
void StatChart::fitDayLabels(QCategoryAxis* days, bool vertical)
{
    // Replaces all labels according to the present plot size. With 31 rows and 20 pixels needed
    // per label, a plot of 620 pixels or more shows every day; a smaller one shows 1, 5, 10 and so
    // on up to 30.
    const auto fit = [this, days, vertical](const QRectF& plot) {
        const QFontMetrics metrics(m_definition.labelFont);
        const double room = vertical ? plot.height() : plot.width();
        const double needed = vertical ? metrics.height() + 2 : metrics.horizontalAdvance(QStringLiteral("00")) + 6;
        const int step = room >= needed * m_grid.rowCount() ? 1 : 5;
        // The old labels must go first, since a category axis does not take the same label twice.
        for (const QString& label : days->categoriesLabels())
            days->remove(label);
        for (int r = 0; r < m_grid.rowCount(); ++r)
            if (step == 1 || r == 0 || (r + 1) % step == 0)
                days->append(m_grid.rowLabels[r], r);
    };
    // The axis is the context object of the connection, so the connection ends when rebuild
    // deletes the axis. The direct call afterwards is needed because the signal comes only when
    // the plot area next changes.
    connect(chart(), &QChart::plotAreaChanged, days, fit);
    fit(chart()->plotArea());
}

// Draws one series per grid column for the line, point, step and area forms. Days are plotted at
// their own number here, so row 0 is at x = 1, whereas addBars uses the row itself.
void StatChart::addXYSeries(int formValue)
{
    const auto form = static_cast<ChartForm>(formValue);
    auto* days = new QValueAxis;
    // The step forms draw each day as a stretch from half a day before to half a day after, so
    // their axis reaches from 0.5 to 31.5.
    days->setRange(form == ChartForm::Steps || form == ChartForm::StepAreas ? 0.5 : 1,
                   form == ChartForm::Steps || form == ChartForm::StepAreas ? 31.5 : 31);
    days->setTickType(QValueAxis::TicksDynamic);
    // Ticks counted from 0 in steps of 5 fall on days 5, 10 and so on to 30, and four minor ticks
    // between them mark the single days.
    days->setTickAnchor(0);
    days->setTickInterval(5);
    days->setMinorTickCount(4);
    days->setLabelFormat(QStringLiteral("%d"));
    auto* values = new QValueAxis;
    chart()->addAxis(days, Qt::AlignBottom);
    chart()->addAxis(values, Qt::AlignLeft);

    // Holds, for each day, the height reached by the columns drawn so far; only the stacked areas
    // use it. It must outlive the column loop because each column starts on top of the previous
    // ones.
    std::vector<double> stack(static_cast<std::size_t>(m_grid.rowCount()), 0.0);
    double highest = 0;
    for (int col = 0; col < m_grid.columnCount(); ++col) {
        const auto& cells = m_grid.cells[static_cast<std::size_t>(col)];
        const QColor colour = m_definition.colour(m_grid.columnMonths[static_cast<std::size_t>(col)] - 1);
        const QString name = m_grid.columnLabels[col];
        QAbstractSeries* shown = nullptr;
        QXYSeries* hoverable = nullptr;

        const auto line = [&](QLineSeries* s) {
            s->setName(name);
            s->setColor(colour);
            QPen pen(colour, 2);
            s->setPen(pen);
            return s;
        };
        switch (form) {
        case ChartForm::Lines:
        case ChartForm::PointLines:
        case ChartForm::SmoothLines:
        case ChartForm::RunningTotals: {
            QLineSeries* s = line(form == ChartForm::SmoothLines ? new QSplineSeries : new QLineSeries);
            s->setPointsVisible(form == ChartForm::PointLines);
            double total = 0;
            for (int r = 0; r < m_grid.rowCount(); ++r) {
                const auto& v = cells[static_cast<std::size_t>(r)];
                // A missing day gets no point, so the line runs straight from the day before to
                // the day after. A running total carries on across the gap: 5, none and 7 give
                // points at 5 and 12.
                if (!v)
                    continue;
                total += *v;
                const double y = form == ChartForm::RunningTotals ? total : *v;
                s->append(r + 1, y);
                highest = std::max(highest, y);
            }
            shown = hoverable = s;
            break;
        }
        case ChartForm::Points: {
            auto* s = new QScatterSeries;
            s->setName(name);
            s->setColor(colour);
            s->setBorderColor(colour.darker(140));
            s->setMarkerSize(8);
            for (int r = 0; r < m_grid.rowCount(); ++r)
                if (const auto& v = cells[static_cast<std::size_t>(r)]) {
                    s->append(r + 1, *v);
                    highest = std::max(highest, *v);
                }
            shown = hoverable = s;
            break;
        }
        case ChartForm::Steps: {
            QLineSeries* s = line(new QLineSeries);
            for (int r = 0; r < m_grid.rowCount(); ++r)
                if (const auto& v = cells[static_cast<std::size_t>(r)]) {
                    // Two points at the same height make the flat stretch of a day: day 3, row 2,
                    // runs from 2.5 to 3.5. The next day starts at 3.5 too, which draws the
                    // vertical step.
                    s->append(r + 0.5, *v);
                    s->append(r + 1.5, *v);
                    highest = std::max(highest, *v);
                }
            shown = hoverable = s;
            break;
        }
        case ChartForm::Areas:
        case ChartForm::StackedAreas:
        case ChartForm::StepAreas: {
            auto* upper = new QLineSeries;
            // Only stacked areas need a lower edge. Without one, the area is filled down to the
            // axis.
            QLineSeries* lower = form == ChartForm::StackedAreas ? new QLineSeries : nullptr;
            for (int r = 0; r < m_grid.rowCount(); ++r) {
                const auto& v = cells[static_cast<std::size_t>(r)];
                if (!v)
                    continue;
                const auto i = static_cast<std::size_t>(r);
                // Each stacked column starts where the earlier ones ended on that day: 3 followed
                // by 4 gives a second band from 3 to 7. A column without a value is skipped and
                // leaves the height unchanged.
                const double base = form == ChartForm::StackedAreas ? stack[i] : 0.0;
                const double top = base + *v;
                if (form == ChartForm::StepAreas) {
                    upper->append(r + 0.5, top);
                    upper->append(r + 1.5, top);
                } else {
                    upper->append(r + 1, top);
                    if (lower)
                        lower->append(r + 1, base);
                }
                if (form == ChartForm::StackedAreas)
                    stack[i] = top;
                highest = std::max(highest, top);
            }
            auto* area = new QAreaSeries(upper, lower);
            // The area does not own its lines; as its children they go when the chart deletes it.
            upper->setParent(area);
            if (lower)
                lower->setParent(area);
            area->setName(name);
            // Plain and step areas overlap, so they are more transparent than stacked bands, which
            // lie on top of each other without covering one another.
            area->setColor(withAlpha(colour, form == ChartForm::StackedAreas ? 220 : 110));
            area->setBorderColor(colour.darker(120));
            shown = area;
            hoverable = upper;
            break;
        }
        default: break;
        }
        if (!shown)
            continue;
        chart()->addSeries(shown);
        shown->attachAxis(days);
        shown->attachAxis(values);
        if (hoverable)
            connect(hoverable, &QXYSeries::hovered, this, [this, col](const QPointF& point, bool state) {
                // The hovered x value is rounded to the nearest day and turned into a row: 2.6 is
                // day 3, row 2. The clamp is needed at the edge of the step forms, where 31.5
                // would round to day 32.
                if (state)
                    showValue(col, static_cast<int>(std::clamp(std::lround(point.x()), 1L, 31L)) - 1);
            });
        if (auto* area = qobject_cast<QAreaSeries*>(shown))
            connect(area, &QAreaSeries::hovered, this, [this, col](const QPointF& point, bool state) {
                if (state)
                    showValue(col, static_cast<int>(std::clamp(std::lround(point.x()), 1L, 31L)) - 1);
            });
    }
    // Runs after all columns because the highest value, including stacked heights and running
    // totals, is known only then.
    applyScale(values, highest);
}

// Must run after the series are built, as rebuild replaces the axes each time and their fonts and
// titles with them.
void StatChart::styleAxes()
{
    for (QAbstractAxis* axis : chart()->axes()) {
        axis->setLabelsFont(m_definition.labelFont);
        QFont titleFont = m_definition.labelFont;
        titleFont.setBold(true);
        axis->setTitleFont(titleFont);
        const bool horizontalBars = isHorizontal(chartTypeInfo(m_definition.type).form);
        // The day axis is recognised by its side, not its class, because it is a category axis for
        // bars but a value axis for the other forms. Horizontal bars have it on the left.
        const bool isDayAxis = horizontalBars ? axis->alignment() == Qt::AlignLeft : axis->alignment() == Qt::AlignBottom;
        axis->setTitleText(isDayAxis ? m_definition.categoryTitle : m_definition.valueTitle);
        // Values are shown as whole numbers. The day axis is excluded so that it keeps the label
        // format set in addXYSeries.
        if (auto* v = qobject_cast<QValueAxis*>(axis); v && !isDayAxis)
            v->setLabelFormat(QStringLiteral("%.0f"));
    }
}

void StatChart::showValue(int column, int row)
{
    const QString text = hoverText(m_grid, m_id, column, row);
    if (!text.isEmpty())
        QToolTip::showText(QCursor::pos(), text, this);
}

// Width and height are raised separately to at least 640 and 480, so a view of 500 by 700 gives a
// picture of 640 by 700.
QSize StatChart::pictureSize() const { return size().expandedTo(QSize(640, 480)); }

// Paints the scene at the size from pictureSize, scaled into the target with its proportions kept.
// All picture formats and the printer go through here; CSV does not.
void StatChart::render(QPainter& painter, const QRectF& target)
{
    const QSize picture = pictureSize();
    const QSize before = size();
    const bool resized = picture != before;
    // The view itself is resized for the moment so that the chart is laid out for the picture
    // size, and is set back at the end.
    if (resized)
        resize(picture);
    QRectF fitted = target;
    // The smaller ratio wins, so nothing is cut off. A 640 by 480 picture in a 1280 by 1200 target
    // gets the scale 2 and fills 1280 by 960 at the top left, leaving the rest blank.
    const double scale = std::min(target.width() / picture.width(), target.height() / picture.height());
    fitted.setSize(QSizeF(picture.width() * scale, picture.height() * scale));
    scene()->render(&painter, fitted, QRectF(QPointF(0, 0), QSizeF(picture)));
    if (resized)
        resize(before);
}

// Produces the complete file content in memory. The error text is set only when the image writer
// fails; callers detect failure by that text, so it must be passed in empty.
QByteArray StatChart::encode(PictureFormat format, QString* error)
{
    const QSize picture = pictureSize();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
    case PictureFormat::Bitmap:
    case PictureFormat::Png: {
        QImage image(picture, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before anything is painted on it.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is encoded. The metafile and SVG
            // cases do the same, so that their output is finished before it is read.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            render(painter, QRectF(QPointF(0, 0), QSizeF(picture)));
        }
        QImageWriter writer(&buffer, format == PictureFormat::Bitmap ? "BMP" : "PNG");
        if (!writer.write(image)) {
            *error = writer.errorString();
            return {};
        }
        break;
    }
    case PictureFormat::Metafile: {
        WmfWriter wmf(picture);
        {
            QPainter painter(&wmf);
            render(painter, QRectF(QPointF(0, 0), QSizeF(picture)));
        }
        bytes = wmf.data();
        break;
    }
    case PictureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(picture);
        svg.setViewBox(QRect(QPoint(0, 0), picture));
        svg.setTitle(m_definition.title);
        {
            QPainter painter(&svg);
            render(painter, QRectF(QPointF(0, 0), QSizeF(picture)));
        }
        break;
    }
    case PictureFormat::Csv: bytes = csvText(m_grid).toUtf8(); break;
    }
    return bytes;
}

// Encodes before the file is opened, so an encoding failure never touches the target. Returns an
// empty string on success, otherwise the error text.
QString StatChart::writePicture(const QString& path, PictureFormat format)
{
    QString error;
    const QByteArray bytes = encode(format, &error);
    if (!error.isEmpty())
        return error;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

// Returns false when painting on the printer cannot start or cannot be finished.
bool StatChart::print(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter's origin is already the corner of the printable area when the printer is not in
    // full-page mode. The rectangle is therefore moved back to 0, 0 and only its size counts;
    // otherwise the margins would be applied twice.
    render(painter, QRectF(printer.pageLayout().paintRectPixels(printer.resolution())).translated(
                        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft()));
    return painter.end();
}

void StatChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double click is used up by the format request; only when user changes are off does it go
    // on to the chart view.
    if (m_allowUserChanges) {
        emit formatRequested();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}

void StatChart::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_allowUserChanges)
        return;
    QMenu menu(this);
    // The menu entries are connected straight to the signals, so this class only reports the
    // choice and leaves the dialog and the help to whoever is connected.
    menu.addAction(QStringLiteral("Format..."), this, &StatChart::formatRequested);
    menu.addAction(QStringLiteral("Help"), this, &StatChart::helpRequested);
    menu.exec(event->globalPos());
}

} // namespace stats

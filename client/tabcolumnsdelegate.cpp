// SPDX-License-Identifier: MIT
#include "tabcolumnsdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace client {

namespace {
// Draws a list line in two passes: the style paints the item with its text removed, then the
// TAB-separated fields are drawn on top, each at its column's position. Column widths are taken
// from all rows under the painted row's parent, so the rows line up without any state kept between
// paints. Only model column 0 is measured.
constexpr int ColumnGap = 24;
} // namespace

void TabColumnsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QStringList fields = opt.text.split(u'\t');
    // Cleared after the split and before the style draws, or the raw line would show beneath the
    // columns.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // The lists hold a few dozen lines at most, so the widths are measured at each paint.
    std::vector<int> widths;
    for (int row = 0; row < index.model()->rowCount(index.parent()); ++row) {
        const QStringList line = index.model()->index(row, 0, index.parent()).data().toString().split(u'\t');
        // Rows may differ in field count: the list grows to the longest row, and new columns start
        // at width 0.
        widths.resize(std::max(widths.size(), static_cast<std::size_t>(line.size())), 0);
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[static_cast<std::size_t>(i)] =
                std::max(widths[static_cast<std::size_t>(i)], opt.fontMetrics.horizontalAdvance(line[i]) + 2);
    }
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
    int x = text.left() + 2;
    for (qsizetype i = 0; i < fields.size() && x < text.right(); ++i) {
        // The last field gets the rest of the line. With widths 80 and 120 and text.left() at 0,
        // fields start at 2, 106 and 250.
        const int width = i + 1 < fields.size() ? widths[static_cast<std::size_t>(i)] : text.right() - x;
        const QRect cell(x, text.top(), std::min(width, text.right() - x), text.height());
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                          opt.fontMetrics.elidedText(fields[i], Qt::ElideRight, cell.width()));
        x += width + ColumnGap;
    }
    painter->restore();
}

} // namespace client

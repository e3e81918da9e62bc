// SPDX-License-Identifier: MIT
#include "chartdefinition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace stats {

namespace {
// Converts a chart definition to JSON and back, and supplies the values a new chart starts from.
// The format name written by toJson() is what readJson() demands before it takes anything else
// from an object. Reading overlays the values already held, so callers start from defaults() or
// another filled definition. Both reading and drawing go through colour() where a series has no
// usable colour.
constexpr auto formatName = "larkloom-chart";
constexpr int formatVersion = 1;
} // namespace

QList<QColor> defaultColours()
{
    return {QColor(0x1f77b4), QColor(0xff7f0e), QColor(0x2ca02c), QColor(0xd62728), QColor(0x9467bd), QColor(0x8c564b),
            QColor(0xe377c2), QColor(0x7f7f7f), QColor(0xbcbd22), QColor(0x17becf), QColor(0x393b79), QColor(0xad494a)};
}

ChartDefinition ChartDefinition::defaults(const QString& title, const QString& valueTitle)
{
    ChartDefinition d;
    d.title = title;
    d.categoryTitle = QStringLiteral("Day");
    d.valueTitle = valueTitle;
    d.titleFont = QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold);
    d.labelFont = QFont(QStringLiteral("DejaVu Sans"), 8);
    d.colours = defaultColours();
    return d;
}

// Takes the listed colour if it is valid, otherwise the default at that position. Past the twelve
// defaults the colours repeat: with an empty list, series 13 gets 13 % 12 = 1, the second default.
QColor ChartDefinition::colour(int i) const
{
    if (i >= 0 && i < colours.size() && colours[i].isValid())
        return colours[i];
    const QList<QColor> fallback = defaultColours();
    return fallback[i % fallback.size()];
}

QByteArray ChartDefinition::toJson() const
{
    QJsonArray colourList;
    // name() gives "#rrggbb", so a colour's transparency is not stored.
    for (const QColor& c : colours)
        colourList.append(c.name());
    QJsonObject o{
        {QStringLiteral("format"), QString::fromLatin1(formatName)},
        {QStringLiteral("version"), formatVersion},
        {QStringLiteral("type"), type},
        {QStringLiteral("title"), title},
        {QStringLiteral("categoryTitle"), categoryTitle},
        {QStringLiteral("valueTitle"), valueTitle},
        {QStringLiteral("titleFont"), titleFont.toString()},
        {QStringLiteral("labelFont"), labelFont.toString()},
        {QStringLiteral("legend"), legend},
        {QStringLiteral("colours"), colourList},
        {QStringLiteral("background"), background.name()},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool ChartDefinition::readJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(formatName))
        return false;
    // The changes go into a copy that replaces this object at the end; both refusals come before
    // it, so they leave the object untouched.
    ChartDefinition d = *this;
    if (const auto v = o.value(QStringLiteral("type")); v.isDouble())
        d.type = v.toInt();
    const auto text = [&o](const char* key, QString& into) {
        if (const auto v = o.value(QLatin1String(key)); v.isString())
            into = v.toString();
    };
    text("title", d.title);
    text("categoryTitle", d.categoryTitle);
    text("valueTitle", d.valueTitle);
    // Parses into a font of its own, so a string that fromString() refuses leaves the present font
    // as it was.
    const auto font = [&o](const char* key, QFont& into) {
        QFont f;
        if (const auto v = o.value(QLatin1String(key)); v.isString() && f.fromString(v.toString()))
            into = f;
    };
    font("titleFont", d.titleFont);
    font("labelFont", d.labelFont);
    if (const auto v = o.value(QStringLiteral("legend")); v.isBool())
        d.legend = v.toBool();
    if (const auto v = o.value(QStringLiteral("colours")); v.isArray()) {
        QList<QColor> list;
        for (const auto& c : v.toArray()) {
            const QColor colour = QColor::fromString(c.toString());
            // A bad entry must still take a place, or the later colours would move to the wrong
            // series. list.size() is the entry's own index: if the third is bad, the list holds
            // two and d.colour(2) fills in, still from the earlier colours.
            list.append(colour.isValid() ? colour : d.colour(static_cast<int>(list.size())));
        }
        d.colours = list;
    }
    if (const auto v = o.value(QStringLiteral("background")); v.isString()) {
        const QColor c = QColor::fromString(v.toString());
        if (c.isValid())
            d.background = c;
    }
    *this = d;
    return true;
}

} // namespace stats

// SPDX-License-Identifier: MIT
#include "wmfwriter.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace stats {

namespace {

// Record functions of the metafile format.
enum Function : std::uint16_t {
    EndOfFile = 0x0000,
    SetBkMode = 0x0102,
    SetMapMode = 0x0103,
    SetPolyFillMode = 0x0106,
    SetTextColor = 0x0209,
    SetWindowOrg = 0x020B,
    SetWindowExt = 0x020C,
    SelectObject = 0x012D,
    SetTextAlign = 0x012E,
    DeleteObject = 0x01F0,
    CreatePenIndirect = 0x02FA,
    CreateFontIndirect = 0x02FB,
    CreateBrushIndirect = 0x02FC,
    Rectangle = 0x041B,
    Polygon = 0x0324,
    Polyline = 0x0325,
    PolyPolygon = 0x0538,
    ExtTextOut = 0x0A32,
};

constexpr std::uint16_t Transparent = 1;
constexpr std::uint16_t Anisotropic = 8;
constexpr std::uint16_t Alternate = 1;
constexpr std::uint16_t Winding = 2;
constexpr std::uint16_t BaselineLeft = 24; // TA_BASELINE | TA_LEFT
constexpr std::uint16_t PenSolid = 0, PenDash = 1, PenDot = 2, PenNull = 5;
constexpr std::uint16_t BrushSolid = 0, BrushNull = 1;

// Red goes into the lowest byte and blue into the third, so red 255, green 128, blue 0 becomes
// 0x0080FF. Alpha is dropped.
std::uint32_t colorRef(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8
           | static_cast<std::uint32_t>(c.blue()) << 16;
}

// Rounds and then limits to the signed 16-bit range before the cast, so 40000 becomes 32767
// instead of wrapping to a negative coordinate.
std::int16_t clampCoord(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

// One record: its size in 16-bit words, the function, then the parameters.
class Record {
public:
    explicit Record(Function f)
        : m_function(f)
    {
    }
    // Returns the record so that calls can be chained; the order of the calls is the order of the
    // parameters in the file.
    Record& word(std::uint16_t w)
    {
        m_words.push_back(w);
        return *this;
    }
    Record& value(std::int16_t v) { return word(static_cast<std::uint16_t>(v)); }
    // Low word first, which together with appendWord gives a little-endian 32-bit number.
    Record& dword(std::uint32_t d) { return word(static_cast<std::uint16_t>(d & 0xFFFF)).word(static_cast<std::uint16_t>(d >> 16)); }
    Record& bytes(const QByteArray& b)
    {
        for (qsizetype i = 0; i < b.size(); i += 2) {
            const auto lo = static_cast<std::uint8_t>(b[i]);
            // Records consist of whole words, so an odd last byte is paired with a zero: "Jan"
            // becomes 0x614A, 0x006E.
            const auto hi = i + 1 < b.size() ? static_cast<std::uint8_t>(b[i + 1]) : std::uint8_t{0};
            word(static_cast<std::uint16_t>(lo | hi << 8));
        }
        return *this;
    }
    // The 3 is the record's own head: two words for the size and one for the function. A record
    // without parameters, such as EndOfFile, has size 3.
    std::uint32_t sizeInWords() const { return static_cast<std::uint32_t>(3 + m_words.size()); }
    void appendTo(QByteArray& out) const
    {
        appendDword(out, sizeInWords());
        appendWord(out, m_function);
        for (std::uint16_t w : m_words)
            appendWord(out, w);
    }
    static void appendWord(QByteArray& out, std::uint16_t w)
    {
        // The bytes are split by hand, so the output is little-endian whatever the byte order of
        // the machine.
        out.append(static_cast<char>(w & 0xFF));
        out.append(static_cast<char>(w >> 8));
    }
    static void appendDword(QByteArray& out, std::uint32_t d)
    {
        appendWord(out, static_cast<std::uint16_t>(d & 0xFFFF));
        appendWord(out, static_cast<std::uint16_t>(d >> 16));
    }

private:
    Function m_function;
    std::vector<std::uint16_t> m_words;
};

} // namespace

// Turns QPainter calls into metafile records. Qt reports state through updateState, which just
// stores it; the draw methods map points to device coordinates, select a pen, brush or font where
// the state needs a new one, and append a record. begin writes the set-up records, and end closes
// the list and has finish assemble the bytes that data returns.
class WmfPaintEngine : public QPaintEngine {
public:
    // With PrimitiveTransform declared, QPainter passes coordinates untransformed, so each draw
    // method has to apply m_transform itself.
    explicit WmfPaintEngine(QSize size)
        : QPaintEngine(QPaintEngine::PrimitiveTransform | QPaintEngine::PainterPaths | QPaintEngine::AlphaBlend
                       | QPaintEngine::Antialiasing)
        , m_size(size)
    {
    }

    bool begin(QPaintDevice*) override
    {
        // Records, slots, selected objects and their keys are reset together. A key left from an
        // earlier picture would suppress the create record the new one needs.
        m_records.clear();
        m_slots.clear();
        m_maxObjects = 0;
        m_pen = m_brush = m_font = -1;
        m_penKey.clear();
        m_brushKey.clear();
        m_fontKey.clear();
        // An invalid colour equals no real pen colour, so the first text writes its colour record.
        m_textColour = QColor();
        // Anisotropic mapping with a window of the picture's size lets one unit stand for one
        // pixel here, while a player can stretch the picture to any rectangle. The window record
        // takes height before width.
        add(Record(SetMapMode).word(Anisotropic));
        add(Record(SetWindowOrg).value(0).value(0));
        add(Record(SetWindowExt).value(clampCoord(m_size.height())).value(clampCoord(m_size.width())));
        add(Record(SetBkMode).word(Transparent));
        // QPainter gives a text position on the baseline at the left, so the metafile is told to
        // read positions the same way.
        add(Record(SetTextAlign).word(BaselineLeft));
        return true;
    }

    bool end() override
    {
        // Must come before finish, which counts this record in the file size.
        add(Record(EndOfFile));
        m_data = finish();
        return true;
    }

    void updateState(const QPaintEngineState& changed) override
    {
        // Copies just the parts marked as changed. No record is written here, so state changes
        // that nothing is drawn with cost nothing in the file.
        const auto flags = changed.state();
        if (flags & DirtyTransform)
            m_transform = changed.transform();
        if (flags & DirtyPen)
            m_qpen = changed.pen();
        if (flags & DirtyBrush)
            m_qbrush = changed.brush();
        if (flags & DirtyFont)
            m_qfont = changed.font();
    }

    void drawPath(const QPainterPath& path) override
    {
        // Curves are flattened into polygons, with the transform already applied, so the points
        // must not be mapped again.
        const QList<QPolygonF> polygons = path.toSubpathPolygons(m_transform);
        if (polygons.isEmpty())
            return;
        // Unfilled subpaths go out as separate polylines, because a polygon record would close an
        // open line.
        if (m_qbrush.style() == Qt::NoBrush) {
            for (const QPolygonF& p : polygons)
                polyline(p);
            return;
        }
        selectPen();
        selectBrush();
        add(Record(SetPolyFillMode).word(path.fillRule() == Qt::WindingFill ? Winding : Alternate));
        // The layout is the number of polygons, the point count of each, then all the points;
        // hence two loops. Subpaths of 5 and 4 points give 1 + 2 + 18 = 21 parameter words.
        Record r(PolyPolygon);
        r.word(static_cast<std::uint16_t>(polygons.size()));
        for (const QPolygonF& p : polygons)
            r.word(static_cast<std::uint16_t>(std::min<qsizetype>(p.size(), 0xFFFF)));
        for (const QPolygonF& p : polygons)
            addPoints(r, p);
        add(r);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        QPolygonF p;
        for (int i = 0; i < count; ++i)
            p << m_transform.map(points[i]);
        // An open polyline needs no brush or fill mode, and polyline picks the pen itself.
        if (mode == PolylineMode) {
            polyline(p);
            return;
        }
        selectPen();
        selectBrush();
        add(Record(SetPolyFillMode).word(mode == WindingMode ? Winding : Alternate));
        Record r(Polygon);
        r.word(static_cast<std::uint16_t>(p.size()));
        addPoints(r, p);
        add(r);
    }

    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // A Rectangle record has four edges parallel to the axes. A turned rectangle goes
            // through drawPath instead, which gets the unmapped rectangle since it applies the
            // transform.
            if (!m_transform.isRotating()) {
                const QRectF r = m_transform.mapRect(rects[i]);
                selectPen();
                selectBrush();
                // The format stores the edges in reverse: bottom, right, top, left.
                add(Record(Rectangle).value(clampCoord(r.bottom())).value(clampCoord(r.right())).value(clampCoord(r.top()))
                         .value(clampCoord(r.left())));
            } else {
                QPainterPath path;
                path.addRect(rects[i]);
                drawPath(path);
            }
        }
    }

    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            polyline(QPolygonF{m_transform.map(lines[i].p1()), m_transform.map(lines[i].p2())});
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QString text = item.text();
        if (text.isEmpty())
            return;
        selectFont(item.font());
        const QColor colour = m_qpen.color();
        // Text colour is separate from the pen object in a metafile, so it has its own record,
        // written when the colour differs from the last one used for text.
        if (colour != m_textColour) {
            add(Record(SetTextColor).dword(colorRef(colour)));
            m_textColour = colour;
        }
        const QPointF at = m_transform.map(p);
        // Latin-1 has one byte per character, so the byte count is also the character count the
        // record needs. It suits the ANSI character set chosen in selectFont.
        QByteArray bytes = text.toLatin1();
        // Keeps the length within a signed 16-bit number.
        if (bytes.size() > 0x7FFF)
            bytes.truncate(0x7FFF);
        // Y comes before x, then the length. The zero options word means that no clipping
        // rectangle stands between it and the text.
        add(Record(ExtTextOut)
                 .value(clampCoord(at.y()))
                 .value(clampCoord(at.x()))
                 .word(static_cast<std::uint16_t>(bytes.size()))
                 .word(0)
                 .bytes(bytes));
    }

    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

    Type type() const override { return QPaintEngine::User; }

    // Filled by end, so the painter must have finished before this is read.
    QByteArray data() const { return m_data; }

private:
    // The root of the area factor gives one scale for lengths: doubling both directions has
    // determinant 4 and scale 2. A pure rotation gives 1.
    double scale() const { return std::sqrt(std::abs(m_transform.determinant())); }

    void addPoints(Record& r, const QPolygonF& p)
    {
        // The same limit applies to the counts written by drawPath and polyline, so count and
        // points agree for an oversized polygon.
        const qsizetype n = std::min<qsizetype>(p.size(), 0xFFFF);
        for (qsizetype i = 0; i < n; ++i)
            r.value(clampCoord(p[i].x())).value(clampCoord(p[i].y()));
    }

    void polyline(const QPolygonF& p)
    {
        // Without a pen the line would be invisible, and fewer than two points make no line, so no
        // record is written.
        if (m_qpen.style() == Qt::NoPen || p.size() < 2)
            return;
        selectPen();
        Record r(Polyline);
        r.word(static_cast<std::uint16_t>(std::min<qsizetype>(p.size(), 0xFFFF)));
        addPoints(r, p);
        add(r);
    }

    // Objects take the lowest free slot of the table; a replaced one is deleted once the new one is selected.
    int create(const Record& r)
    {
        // The player numbers objects by the same lowest-free rule, so this search must follow the
        // order of create and delete records exactly. With pen, brush and font in slots 0, 1 and
        // 2, a second pen takes 3 and frees 0; the next object takes 0.
        int slot = 0;
        while (slot < static_cast<int>(m_slots.size()) && m_slots[static_cast<std::size_t>(slot)])
            ++slot;
        if (slot == static_cast<int>(m_slots.size()))
            m_slots.push_back(false);
        m_slots[static_cast<std::size_t>(slot)] = true;
        // The table does not shrink, so its length is the highest number of slots needed, which
        // the file header states.
        m_maxObjects = std::max(m_maxObjects, static_cast<int>(m_slots.size()));
        add(r);
        add(Record(SelectObject).word(static_cast<std::uint16_t>(slot)));
        return slot;
    }

    void replace(int& current, QString& currentKey, const QString& key, const Record& r)
    {
        // An unchanged key means the right object is already selected, and nothing is written.
        // Keys start empty and no caller passes an empty one, so the first use creates an object.
        if (key == currentKey)
            return;
        const int old = current;
        current = create(r);
        currentKey = key;
        // The old object can be deleted now because create has selected its successor; a selected
        // object must not be deleted. Freeing its slot earlier would give the new object the same
        // number.
        if (old >= 0) {
            add(Record(DeleteObject).word(static_cast<std::uint16_t>(old)));
            m_slots[static_cast<std::size_t>(old)] = false;
        }
    }

    void selectPen()
    {
        // A null pen is selected as an object too. Without it a filled shape would get its outline
        // from the pen selected before.
        const bool none = m_qpen.style() == Qt::NoPen || m_qpen.brush().style() == Qt::NoBrush;
        std::uint16_t style = PenSolid;
        if (none)
            style = PenNull;
        else if (m_qpen.style() == Qt::DashLine || m_qpen.style() == Qt::DashDotLine || m_qpen.style() == Qt::DashDotDotLine)
            style = PenDash;
        else if (m_qpen.style() == Qt::DotLine)
            style = PenDot;
        // A cosmetic pen keeps its width under any transform; others grow with it, so width 1.5 at
        // scale 2 becomes 3. The result is at least 1.
        const double w = m_qpen.isCosmetic() ? m_qpen.widthF() : m_qpen.widthF() * scale();
        const auto width = static_cast<std::int16_t>(std::max(1L, std::lround(w)));
        const QColor c = m_qpen.color();
        // The key must contain everything the record varies by, or a changed pen would be taken
        // for the current one.
        const QString key = QStringLiteral("%1/%2/%3").arg(style).arg(width).arg(c.name());
        replace(m_pen, m_penKey, key, Record(CreatePenIndirect).word(style).value(width).value(0).dword(colorRef(c)));
    }

    void selectBrush()
    {
        const bool none = m_qbrush.style() == Qt::NoBrush;
        QColor c = m_qbrush.color();
        // A solid brush holds one colour, so a gradient is represented by its first stop.
        if (const QGradient* g = m_qbrush.gradient(); g && !g->stops().isEmpty())
            c = g->stops().constFirst().second;
        const QString key = none ? QStringLiteral("none") : c.name();
        replace(m_brush, m_brushKey, key,
                Record(CreateBrushIndirect).word(none ? BrushNull : BrushSolid).dword(none ? 0 : colorRef(c)).word(0));
    }

    void selectFont(const QFont& font)
    {
        // Point sizes are converted at 96 dots per inch, the resolution metric reports: 9 points
        // become 12 pixels at scale 1.
        const double pixels = (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0) * scale();
        // The height is negative because that asks for the character height; a positive one would
        // mean the cell height with its internal leading.
        const auto height = static_cast<std::int16_t>(-std::max(1L, std::lround(pixels)));
        const auto weight = static_cast<std::int16_t>(font.bold() ? 700 : 400);
        // Text turned by the painter (an upright axis title) keeps its angle: tenths of a degree,
        // counter-clockwise, as the escapement.
        const double degrees = std::atan2(m_transform.m12(), m_transform.m11()) * 180.0 / M_PI;
        // The sign is turned because angles run clockwise with y pointing down. A title turned by
        // -90 degrees to read upwards gets 900.
        const auto escapement = static_cast<std::int16_t>(std::lround(-degrees * 10.0));
        const QString key = QStringLiteral("%1/%2/%3/%4/%5").arg(font.family()).arg(height).arg(weight).arg(font.italic()).arg(escapement);
        // The face name field is 32 bytes; cutting at 31 leaves room for the closing zero.
        QByteArray face = font.family().toLatin1().left(31);
        face.resize(32, '\0');
        Record r(CreateFontIndirect);
        // The angle is written twice, for the line of text and for the characters on it, so the
        // letters turn with the line.
        r.value(height).value(0).value(escapement).value(escapement).value(weight);
        r.word(static_cast<std::uint16_t>((font.italic() ? 1 : 0) | (font.underline() ? 1 : 0) << 8));
        r.word(static_cast<std::uint16_t>(font.strikeOut() ? 1 : 0)); // strike-out, ANSI character set
        r.word(0);                                                    // output and clip precision
        r.word(0);                                                    // quality, pitch and family
        r.bytes(face);
        replace(m_font, m_fontKey, key, r);
    }

    void add(const Record& r) { m_records.push_back(r); }

    QByteArray finish() const
    {
        QByteArray body;
        // Sizes are in words and start with the 9 of the metafile header. The placeable header in
        // front is not part of the count.
        std::uint32_t words = 9, largest = 0;
        for (const Record& r : m_records) {
            words += r.sizeInWords();
            largest = std::max(largest, r.sizeInWords());
        }
        // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
        std::vector<std::uint16_t> placeable{0xCDD7, 0x9AC6, 0, 0, 0, static_cast<std::uint16_t>(m_size.width()),
                                             static_cast<std::uint16_t>(m_size.height()), 96, 0, 0};
        std::uint16_t checksum = 0;
        // The checksum is the exclusive-or of the ten words before it, so it is appended after the
        // loop, and a change to any of them has to come earlier.
        for (std::uint16_t w : placeable)
            checksum ^= w;
        placeable.push_back(checksum);
        for (std::uint16_t w : placeable)
            Record::appendWord(body, w);
        // Metafile header: on disk, header of 9 words, version 3.0.
        Record::appendWord(body, 1);
        Record::appendWord(body, 9);
        Record::appendWord(body, 0x0300);
        Record::appendDword(body, words);
        Record::appendWord(body, static_cast<std::uint16_t>(m_maxObjects));
        // The largest record's size lets a player reserve one buffer that fits each record.
        Record::appendDword(body, largest);
        Record::appendWord(body, 0);
        for (const Record& r : m_records)
            r.appendTo(body);
        return body;
    }

    QSize m_size;
    QTransform m_transform;
    QPen m_qpen;
    QBrush m_qbrush;
    QFont m_qfont;
    // Kept in memory until the end, because the header with their total and largest size precedes
    // them in the file.
    std::vector<Record> m_records;
    std::vector<bool> m_slots;
    int m_maxObjects = 0;
    int m_pen = -1, m_brush = -1, m_font = -1;
    QString m_penKey, m_brushKey, m_fontKey;
    QColor m_textColour;
    QByteArray m_data;
};

WmfWriter::WmfWriter(QSize size)
    : m_size(size)
    , m_engine(std::make_unique<WmfPaintEngine>(size))
{
}

// Defined here, where WmfPaintEngine is a complete type, as destroying the engine requires.
WmfWriter::~WmfWriter() = default;

QByteArray WmfWriter::data() const { return m_engine->data(); }

QPaintEngine* WmfWriter::paintEngine() const { return m_engine.get(); }

int WmfWriter::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    // The millimetres follow from 96 dots per inch, in step with the resolution below and the
    // units per inch in the file: 640 pixels give 169.
    case PdmWidthMM: return qRound(m_size.width() * 25.4 / 96.0);
    case PdmHeightMM: return qRound(m_size.height() * 25.4 / 96.0);
    case PdmNumColors: return 0x7FFFFFFF;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    // Qt divides this value by the same factor, which makes the ratio 1, as in the case above.
    case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

} // namespace stats

// The layer record: building it from shapes and parsing shapes back. All
// integers little-endian, doubles IEEE 754 little-endian, no gaps. The
// parser trusts no count or length: every read lies inside the bytes given.
#include "app/measure/layer/LayerFormat.h"
#include "app/measure/layer/ZvLayerIo.h"

#include "app/measure/shapes/ZvAnnotationShapes.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/shapes/ZvShapeFactory.h"
#include "app/shell/MeasureTexts.h"

#include <QCryptographicHash>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A double truncated toward zero into the int32 range.
int32_t toInt32(double v)
{
    // std::clamp hands a NaN straight through, and converting NaN to an integer is undefined, so
    // non-finite values leave here as 0.
    if (!std::isfinite(v))
        return 0;
    // The clamp runs before the cast because casting a double outside the int32 range is
    // undefined. -3.7 becomes -3, and 3e9 becomes 2147483647.
    return int32_t(std::clamp(std::trunc(v), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// Red sits in the lowest byte: (255, 128, 0) gives 255 + 256 * 128 = 33023. Alpha is not kept.
int32_t colourValue(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

// Inverse of colourValue. The top byte is ignored, so even a negative value yields a valid, opaque
// colour.
QColor colourOf(int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Appends fields back to back without padding. A field's offset is therefore just the sum of the
// sizes written before it, and the fixed offsets used in parseShape and LayerFormat.h hold only
// while the order and widths of the calls stay as they are.
class Writer {
public:
    void i32(int32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_out.append(b, 4);
    }
    void f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        m_out.append(b, 8);
    }
    void byte(char v) { m_out.append(v); }
    void zeros(int n) { m_out.append(n, '\0'); }
    void point(const QPointF& p)
    {
        // Points are stored as whole pixels, so a fraction is lost on saving: (12.9, 7.2) reads
        // back as (12, 7).
        i32(toInt32(p.x()));
        i32(toInt32(p.y()));
    }
    void bytes(const QByteArray& b) { m_out.append(b); }
    const QByteArray& data() const { return m_out; }

private:
    QByteArray m_out;
};

// One shape's record; empty for the shapes the layer does not store.
QByteArray shapeRecord(const ZvShape* s, double resolution)
{
    // The body is built first because the header opens with the length of the whole record. Each
    // case must write exactly the number of bytes that parseShape expects for its kind, or the
    // shape is skipped on reading.
    const int type = s->type;
    int kind = 0;
    char style = 0;
    bool twoPoints = false; // the header holds the first and the second point
    Writer body;
    const auto points = [&](std::initializer_list<int> which) {
        for (int i : which)
            body.point(s->point(i));
    };
    switch (type) {
    case SHAPE_POINT:
        kind = 0, style = 1;
        body.i32(12);
        break;
    case SHAPE_ANGLE:
        kind = 1, style = 8;
        points({0, 1, 2});
        break;
    case SHAPE_ANGLE4:
        kind = 1, style = 8;
        points({0, 1, 2});
        // This single byte follows 24 bytes of points, which puts the fourth point at the odd body
        // offset 25. The resulting length of 33 instead of 24 is how the reader tells the two
        // angle types apart.
        body.byte(1);
        points({3});
        break;
    case SHAPE_RECT:
    case SHAPE_ELLIPSE:
    case SHAPE_HLINE:
    case SHAPE_VLINE:
    case SHAPE_LINE:
    case SHAPE_ARROW: {
        // Both points travel in the header. The body is a fixed 28 bytes: subtype, a zero, the
        // arrow flag at offset 8 and 16 zero bytes.
        kind = 3, twoPoints = true;
        style = type == SHAPE_RECT ? 3 : type == SHAPE_ELLIPSE ? 5 : 2;
        const int subtype = type == SHAPE_RECT      ? kSubRect
                            : type == SHAPE_ELLIPSE ? kSubEllipse
                            : type == SHAPE_HLINE   ? kSubHLine
                            : type == SHAPE_VLINE   ? kSubVLine
                                                    : kSubLine;
        body.i32(subtype);
        body.i32(0);
        body.i32(type == SHAPE_ARROW ? 1 : 0);
        body.zeros(16);
        break;
    }
    case SHAPE_POLYGON:
    case SHAPE_CURVE:
        kind = type == SHAPE_POLYGON ? 6 : 16;
        style = type == SHAPE_POLYGON ? 3 : 2;
        // The count is stored in front of the points and must agree with the body length: five
        // points make 4 + 8 * 5 = 44 bytes.
        body.i32(int32_t(s->points.size()));
        for (const QPointF& p : s->points)
            body.point(p);
        break;
    case SHAPE_TEXT: {
        kind = 7, style = 0, twoPoints = true;
        const QString text = s->text();
        body.zeros(92);
        body.i32(colourValue(s->penColor));
        body.i32(1);
        // The count includes the terminating zero written after the loop and is in UTF-16 units,
        // not characters. "R1" stores 3 units, so its body is 104 + 2 * 3 = 110 bytes.
        body.i32(int32_t(text.size() + 1));
        for (QChar c : text) {
            char b[2];
            qToLittleEndian(c.unicode(), b);
            body.bytes(QByteArray(b, 2));
        }
        body.zeros(2);
        break;
    }
    case SHAPE_PARALLEL:
    case SHAPE_TWO_PARALLELS:
    case SHAPE_VERTICAL:
    case SHAPE_VERTICAL4: {
        kind = 8, style = 4;
        const int subtype = type == SHAPE_PARALLEL ? 0 : type == SHAPE_TWO_PARALLELS ? 3 : type == SHAPE_VERTICAL ? 2 : 1;
        body.i32(subtype);
        // Number of point slots in use, out of the eight written below. For SHAPE_VERTICAL the 4
        // covers its three own points plus the foot.
        body.i32(type == SHAPE_TWO_PARALLELS ? 8 : 4);
        // All eight slots are written whatever the type, with zeros for the missing points, so the
        // fields behind them keep their offsets and the body stays at 100 bytes.
        for (int i = 0; i < 8; ++i) {
            if (type == SHAPE_VERTICAL && i == 3)
                body.point(s->auxPoint(0)); // the foot of the perpendicular
            else if (i < s->points.size())
                body.point(s->points[i]);
            else
                body.zeros(8);
        }
        body.i32(type == SHAPE_PARALLEL ? 0 : 1);
        body.i32(2);
        body.i32(s->penWidth);
        body.i32(0);
        body.i32(colourValue(s->penColor));
        body.zeros(8);
        break;
    }
    case SHAPE_CIRCLE:
    case SHAPE_CIRCLE2:
    case SHAPE_CIRCLE3:
    case SHAPE_ANNULUS:
    case SHAPE_ARC: {
        kind = type == SHAPE_ANNULUS ? 12 : type == SHAPE_ARC ? 11 : 10;
        style = type == SHAPE_ARC ? 2 : 7;
        // The subtraction relies on SHAPE_CIRCLE, SHAPE_CIRCLE2 and SHAPE_CIRCLE3 having
        // consecutive values; the reader maps 0, 1 and 2 back to them. Inserting an enumerator
        // between them would break stored files.
        const int subtype = type == SHAPE_ANNULUS ? 4 : type == SHAPE_ARC ? 3 : type - SHAPE_CIRCLE;
        const int trailer = type == SHAPE_CIRCLE ? 0 : type == SHAPE_CIRCLE2 ? 2 : 3;
        body.i32(subtype);
        points({0, 1, 2});
        body.i32(trailer);
        body.zeros(40);
        break;
    }
    case SHAPE_TWO_CIRCLES:
        kind = 13, style = 4;
        body.i32(5);
        points({0, 1});
        // Fills the place of a third point, so that the second circle's points begin at body
        // offset 32 here as well as in the three-point variant below.
        body.zeros(8);
        body.i32(4);
        points({2, 3});
        body.zeros(24);
        break;
    case SHAPE_TWO_CIRCLES3:
        kind = 13, style = 4;
        body.i32(6);
        points({0, 1, 2});
        body.i32(6);
        points({3, 4, 5});
        body.point(s->auxPoint(0));
        body.point(s->auxPoint(1));
        break;
    case SHAPE_SCALE_BAR: {
        kind = 15, style = 0;
        const double pixels = s->width();
        body.i32(20);
        body.i32(colourValue(s->penColor));
        body.i32(0xFFFFFF);
        // The length is stored in one of two ways. With a resolution it is in real units and the
        // whole pixel count is -1: 200 pixels at resolution 4 store 50.0 and -1. Without one it is
        // 0.0 and the pixel count 200. The reader takes the pixel count when it is at least 1, and
        // otherwise multiplies the length by the resolution.
        body.f64(resolution != 0 ? pixels / resolution : 0.0);
        body.i32(resolution == 0 ? toInt32(pixels) : -1);
        body.i32(3);
        body.i32(0);
        break;
    }
    default:
        // An empty result tells buildLayerRecord to leave the shape out of both the records and
        // the count.
        return QByteArray(); // the calibration line and the cross lines are not stored
    }

    const QPointF first = s->point(0);
    // Types that keep their points in the body repeat the first point here.
    const QPointF second = twoPoints ? s->point(1) : first;
    Writer rec;
    // The length covers header and body. The fields from here to the 128 zeros must add up to
    // kShapeHeaderSize: 60 bytes up to the style byte, 1 for it, 8 for the point and 128 zeros
    // make 197.
    rec.i32(int32_t(kShapeHeaderSize + body.data().size()));
    rec.i32(kind);
    rec.point(first);
    rec.point(second);
    rec.i32(type == SHAPE_TEXT ? 0 : 1);
    rec.i32(0);
    rec.i32(s->penWidth);
    rec.i32(1);
    rec.i32(colourValue(s->penColor));
    rec.i32(0);
    rec.zeros(8);
    rec.i32(0);
    rec.byte(style);
    // Lands at offset 61, where parseShape looks for the label offset.
    rec.point(type == SHAPE_TEXT ? first : s->labelOffset);
    rec.zeros(128);
    rec.bytes(body.data());
    return rec.data();
}

// ---- reading ---------------------------------------------------------------------------------

int32_t i32At(const char* p) { return qFromLittleEndian<int32_t>(p); }
// Fields can start at odd addresses, since the style byte and variable record lengths shift what
// follows. qFromLittleEndian reads from unaligned memory, which a plain pointer cast would not
// allow.
double f64At(const char* p) { return qFromLittleEndian<double>(p); }

// Coordinates no image reaches: such a record is not of ours.
constexpr int32_t kMaxCoordinate = 1 << 20;

// The limit is inclusive on both sides, and an empty list passes.
bool pointsFit(const QList<QPointF>& points)
{
    return std::all_of(points.begin(), points.end(), [](const QPointF& p) {
        return std::abs(p.x()) <= kMaxCoordinate && std::abs(p.y()) <= kMaxCoordinate;
    });
}

QPointF pointAt(const char* p) { return QPointF(i32At(p), i32At(p + 4)); }

// One shape record (whose length lies inside the layer); null when the body
// does not match the kind or the values are not ours.
ZvShape* parseShape(const char* rec, qsizetype length, double resolution)
{
    // Relies on parseLayerRecord having checked that length is at least kShapeHeaderSize, so
    // bodyLength cannot be negative and the header reads below stay inside the record.
    const char* body = rec + kShapeHeaderSize;
    const qint64 bodyLength = length - kShapeHeaderSize;
    const QPointF first = pointAt(rec + 8), second = pointAt(rec + 16);
    const int32_t kind = i32At(rec + 4);
    int type = -1;
    QList<QPointF> points;
    // Does no bounds check of its own: each case must have checked bodyLength before calling it.
    const auto readPoints = [&](qsizetype offset, int count) {
        for (int i = 0; i < count; ++i)
            points.append(pointAt(body + offset + 8 * i));
    };
    QString text;
    QColor textColour;
    double barLength = 0;

    switch (kind) {
    case 0:
        if (bodyLength != 4)
            return nullptr;
        type = SHAPE_POINT;
        points = {first};
        break;
    case 1:
        if (bodyLength == 24) {
            type = SHAPE_ANGLE;
            readPoints(0, 3);
        } else if (bodyLength == 33) {
            type = SHAPE_ANGLE4;
            readPoints(0, 3);
            points.append(pointAt(body + 25));
        } else {
            return nullptr;
        }
        break;
    case 3: {
        if (bodyLength != 28)
            return nullptr;
        switch (i32At(body)) {
        case kSubRect: type = SHAPE_RECT; break;
        case kSubEllipse: type = SHAPE_ELLIPSE; break;
        // The arrow has no subtype of its own; only the flag at body offset 8 separates it from a
        // line.
        case kSubLine: type = i32At(body + 8) == 1 ? SHAPE_ARROW : SHAPE_LINE; break;
        case kSubVLine: type = SHAPE_VLINE; break;
        case kSubHLine: type = SHAPE_HLINE; break;
        default: return nullptr;
        }
        points = {first, second};
        break;
    }
    case 6:
    case 16: {
        if (bodyLength < 4)
            return nullptr;
        // Held in 64 bits so that 8 * n cannot overflow for a huge stored count. The exact
        // comparison then limits n to the points really present before one is read.
        const qint64 n = i32At(body);
        if (n < 0 || 8 * n + 4 != bodyLength)
            return nullptr;
        type = kind == 6 ? SHAPE_POLYGON : SHAPE_CURVE;
        readPoints(4, int(n));
        break;
    }
    case 7: {
        if (bodyLength < 104)
            return nullptr;
        const qint64 units = i32At(body + 100); // with the terminating zero
        if (units < 1 || 2 * units + 104 != bodyLength)
            return nullptr;
        type = SHAPE_TEXT;
        points = {first, second};
        textColour = colourOf(i32At(body + 92));
        const char* chars = body + 104;
        // Stops at the first zero unit, so neither the terminator nor anything after it gets into
        // the text.
        for (qint64 i = 0; i < units; ++i) {
            const char16_t unit = qFromLittleEndian<char16_t>(chars + 2 * i);
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        break;
    }
    case 8: {
        if (bodyLength != 100)
            return nullptr;
        const int32_t subtype = i32At(body);
        type = subtype == 0 ? SHAPE_PARALLEL : subtype == 3 ? SHAPE_TWO_PARALLELS
             : subtype == 2 ? SHAPE_VERTICAL : subtype == 1 ? SHAPE_VERTICAL4 : -1;
        if (type < 0)
            return nullptr;
        // The body has room for eight points only, so a stored count outside 0 to 8 is forced into
        // that range. For SHAPE_VERTICAL a stored 4 becomes 3, because the foot is computed by the
        // shape and must not be set as a point.
        int count = std::clamp(i32At(body + 4), 0, 8);
        if (type == SHAPE_VERTICAL)
            count = std::max(0, count - 1); // the fourth slot is the derived foot
        readPoints(8, count);
        break;
    }
    case 10:
    case 11:
    case 12: {
        if (bodyLength != 72)
            return nullptr;
        const int32_t subtype = i32At(body);
        if (kind == 10)
            type = subtype == 0 ? SHAPE_CIRCLE : subtype == 1 ? SHAPE_CIRCLE2 : subtype == 2 ? SHAPE_CIRCLE3 : -1;
        else
            type = kind == 11 ? SHAPE_ARC : SHAPE_ANNULUS;
        if (type < 0)
            return nullptr;
        // Three slots are stored in each case; for the two types defined by two points the third
        // is left unread.
        readPoints(4, (type == SHAPE_CIRCLE || type == SHAPE_CIRCLE2) ? 2 : 3);
        break;
    }
    case 13: {
        if (bodyLength != 72)
            return nullptr;
        const int32_t subtype = i32At(body);
        if (subtype == 5) {
            type = SHAPE_TWO_CIRCLES;
            readPoints(4, 2);
            // The second circle starts at 32: subtype (4), three point slots (24) and one integer
            // (4) come before it.
            points.append(pointAt(body + 32));
            points.append(pointAt(body + 40));
        } else if (subtype == 6) {
            type = SHAPE_TWO_CIRCLES3;
            readPoints(4, 3);
            for (int i = 0; i < 3; ++i)
                points.append(pointAt(body + 32 + 8 * i));
        } else {
            return nullptr;
        }
        break;
    }
    case 15: {
        if (bodyLength != 32)
            return nullptr;
        type = SHAPE_SCALE_BAR;
        points = {first};
        const int32_t whole = i32At(body + 20);
        // For a bar stored as 50.0 and -1 in a layer of resolution 4 this gives 200 pixels. A
        // layer without resolution gives 0 in that branch, and the bar is rejected below.
        barLength = whole >= 1 ? double(whole) : f64At(body + 12) * resolution;
        // The stored double may be NaN or infinite, and NaN would slip through both comparisons,
        // hence the separate test.
        if (!std::isfinite(barLength) || barLength <= 0 || barLength > 2.0 * kMaxCoordinate)
            return nullptr;
        break;
    }
    default:
        return nullptr;
    }
    // Checked before the shape is created, so that a rejected record leaves nothing to delete.
    if (!pointsFit(points))
        return nullptr;

    ZvShape* shape = createShapeOfType(type);
    if (!shape)
        return nullptr;
    if (type == SHAPE_SCALE_BAR)
        static_cast<ZvScaleBar*>(shape)->pixelLength = barLength; // before the point: it places the ticks
    for (int i = 0; i < points.size(); ++i)
        shape->setPoint(i, points[i]);
    // The text record keeps its first point there, not a label offset (a text has no label).
    const QPointF offset = pointAt(rec + 61);
    // An offset out of range does not cost the shape: it keeps the label offset it was created
    // with.
    if (type != SHAPE_TEXT && pointsFit({offset}))
        shape->labelOffset = offset;
    // The writer stores the width as it is, so a width above kMaxPenWidth comes back as 100.
    shape->penWidth = std::clamp(i32At(rec + 32), 0, kMaxPenWidth);
    if (type == SHAPE_TEXT) {
        shape->setText(text);
        shape->penColor = textColour;
    } else {
        // Offset 40 is the header's colour field; a text takes the colour from its body instead.
        shape->penColor = colourOf(i32At(rec + 40));
    }
    return shape;
}

} // namespace

// The payload follows a 36-byte prefix of identifier (16), MD5 (16) and total length (4). This
// puts the resolution at 36 + 12 = 48, the count at 56 and the first shape at 192, matching the
// constants in LayerFormat.h.
QByteArray ZvLayerIo::buildLayerRecord(const QList<ZvShape*>& shapes, double resolution) const
{
    Writer payload;
    payload.i32(1);
    payload.i32(-1);
    payload.i32(0);
    payload.f64(resolution);
    // Collected apart from the payload because the count precedes the records and is known only
    // after the loop.
    QByteArray records;
    int32_t count = 0;
    for (const ZvShape* s : shapes) {
        if (!s || s->type == SHAPE_CROSS_HLINE || s->type == SHAPE_CROSS_VLINE)
            continue;
        const QByteArray r = shapeRecord(s, resolution);
        if (r.isEmpty())
            continue;
        records.append(r);
        ++count;
    }
    payload.i32(count);
    payload.i32(1);
    payload.zeros(128);
    payload.bytes(records);

    Writer total;
    // The total counts the whole record, prefix included: without shapes the payload is 156 bytes
    // and the total 192.
    total.i32(int32_t(payload.data().size() + 36));
    QCryptographicHash md5(QCryptographicHash::Md5);
    // The digest covers the total and then the payload, in the order they are stored, but not the
    // identifier.
    md5.addData(total.data());
    md5.addData(payload.data());

    QByteArray out(reinterpret_cast<const char*>(kRecordId), 16);
    out.append(md5.result());
    out.append(total.data());
    out.append(payload.data());
    return out;
}

QList<ZvShape*> ZvLayerIo::parseLayerRecord(const char* record, qsizetype size, double* resolution) const
{
    double dummy = 0;
    double& res = resolution ? *resolution : dummy;
    // Set before the first check, so every early return leaves the caller with 0. The real value
    // is assigned only once the whole list has been read.
    res = 0;
    if (!record || size < kShapesOffset)
        return {};
    const double stored = f64At(record + kResolutionOffset);
    // Zero stands for "no resolution"; negative, NaN and infinite values are turned into it.
    const double layerResolution = std::isfinite(stored) && stored > 0 ? stored : 0.0;
    const int32_t count = i32At(record + kCountOffset);
    QList<ZvShape*> shapes;
    qsizetype offset = kShapesOffset;
    // The count is not checked beforehand. A negative one gives no passes, and one too large runs
    // into the length check, since each pass advances by at least 197 bytes.
    for (int32_t i = 0; i < count; ++i) {
        // A record that does not lie whole inside the layer spoils the layer.
        if (size - offset < kShapeHeaderSize) {
            qDeleteAll(shapes);
            return {};
        }
        const int32_t length = i32At(record + offset);
        if (length < kShapeHeaderSize || length > size - offset) {
            qDeleteAll(shapes);
            return {};
        }
        if (ZvShape* s = parseShape(record + offset, length, layerResolution))
            shapes.append(s);
        // Advances by the stored length even when parseShape returned null, so one unknown shape
        // does not hide those after it.
        offset += length;
    }
    // The record keeps no names: the shapes get the ones drawing gave them
    // (R1, L1, L2 ...), counted in record order, so none comes back blank.
    QHash<QString, int> counts;
    // Skipped records leave no gap in the numbering, and types that share a prefix share one
    // counter.
    for (ZvShape* s : shapes) {
        const QString prefix = shapeNamePrefix(s->type);
        s->name = QStringLiteral("%1%2").arg(prefix).arg(++counts[prefix]);
    }
    res = layerResolution;
    return shapes;
}

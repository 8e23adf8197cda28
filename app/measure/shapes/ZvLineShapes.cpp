// The line shapes: length, label, the horizontal and vertical constraints,
// the arrow head and the cross lines.
#include "app/measure/shapes/ZvLineShapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The axis-aligned box spanned by two corners, whichever is left or top.
QRectF spanned(const QPointF& a, const QPointF& b) { return QRectF(a, b).normalized(); }

// Edges count as inside, and unlike QRectF::contains a box of zero width or height still accepts
// points lying on it.
bool inBox(const QRectF& box, const QPointF& p)
{
    return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
}

} // namespace

// Steps back from the tip `to` along the unit direction u, then sideways along its normal n. From
// (0,0) to (100,0) with length 24 and half-width 15.84, u is (1,0) and n is (0,-1), which gives
// (76,-15.84) and (76,15.84).
void arrowHead(const QPointF& from, const QPointF& to, double length, double halfWidth, QPointF* a0, QPointF* a1)
{
    QPointF u;
    // Equal x is handled apart so that two coincident points, whose distance is 0, get the
    // direction (0,1) instead of a division by zero.
    if (from.x() == to.x()) {
        u = from.y() <= to.y() ? QPointF(0, 1) : QPointF(0, -1);
    } else {
        const QPointF d = to - from;
        u = d / std::hypot(d.x(), d.y());
    }
    const QPointF n(u.y(), -u.x());
    *a0 = to - length * u + halfWidth * n;
    *a1 = to - length * u - halfWidth * n;
}

// ---- measuring lines -------------------------------------------------------------------------

ZvSegmentShape::ZvSegmentShape(int type) : ZvShape(type)
{
    labelItems = LABEL_LENGTH;
    shownLabelItems = LABEL_LENGTH;
}

// The -1 means "does not apply"; toShapeInfo() compares against exactly this value before it
// writes a size.
double ZvSegmentShape::width() const
{
    if (points.size() != 2)
        return -1.0;
    return std::hypot(points[0].x() - points[1].x(), points[0].y() - points[1].y());
}

QPointF ZvSegmentShape::labelAnchor() const
{
    return points.size() == 2 ? (points[0] + points[1]) / 2 : QPointF(0, 0);
}

// An empty rectangle stands for "no label": clampLabelOffset() and drawSelection() both skip it.
QRectF ZvSegmentShape::labelRect() const
{
    if (points.size() != 2 || !shows(LABEL_LENGTH))
        return QRectF();
    return labelLinesRect({{LK_LENGTH, 0}});
}

QRegion ZvSegmentShape::buildHitRegion(int margin) const
{
    return points.size() < 2 ? QRegion() : lineHitRegion(points[0], points[1], margin);
}

void ZvSegmentShape::paint(QPainter* painter) const
{
    if (points.size() != 2)
        return;
    painter->drawLine(at(points[0]), at(points[1]));
    paintLengthLabel(painter);
}

// Call this after the lines are drawn, since paintLabelLines() leaves its red pen on the painter
// until draw() restores the state.
void ZvSegmentShape::paintLengthLabel(QPainter* painter) const
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (shows(LABEL_LENGTH))
        paintLabelLines(painter, {{LK_LENGTH, 0}});
}

// Tests a box directly and bypasses the cached region of the base. A line at y 50 is hit from y 46
// to 54, with no extra reach past its ends; the ends may be stored in either order because the box
// is normalized.
bool ZvHLine::hitTest(const QPointF& p)
{
    if (points.size() < 2 || !visible || locked)
        return false;
    return inBox(spanned(QPointF(points[0].x(), points[0].y() - 4), QPointF(points[1].x(), points[1].y() + 4)), p);
}

// An existing point takes over just the x of p, so dragging either end cannot tilt the line. Index
// 0 on an empty list stores p whole and thereby fixes the y that the second point is given.
void ZvHLine::setPoint(int index, const QPointF& p)
{
    if (index < 0 || index > points.size())
        return;
    if (index < points.size())
        points[index].rx() = p.x();
    else
        points.append(index == 0 ? p : QPointF(p.x(), points[0].y()));
    regionDirty = true;
}

bool ZvVLine::hitTest(const QPointF& p)
{
    if (points.size() < 2 || !visible || locked)
        return false;
    return inBox(spanned(QPointF(points[0].x() - 4, points[0].y()), QPointF(points[1].x() + 4, points[1].y())), p);
}

// Mirror case of ZvHLine::setPoint(): the first point fixes the x, and later changes touch just
// the y.
void ZvVLine::setPoint(int index, const QPointF& p)
{
    if (index < 0 || index > points.size())
        return;
    if (index < points.size())
        points[index].ry() = p.y();
    else
        points.append(index == 0 ? p : QPointF(points[0].x(), p.y()));
    regionDirty = true;
}

bool ZvArbLine::hitTest(const QPointF& p) { return points.size() >= 2 && ZvShape::hitTest(p); }

// ---- arrow -----------------------------------------------------------------------------------

bool ZvArrow::hitTest(const QPointF& p) { return points.size() >= 2 && ZvShape::hitTest(p); }

// The head depends on both ends, so it is recomputed on each change once the second point exists;
// paint() and buildHitRegion() read the stored result.
void ZvArrow::setPoint(int index, const QPointF& p)
{
    ZvShape::setPoint(index, p);
    if (points.size() == 2)
        updateGeometry();
}

void ZvArrow::updateGeometry()
{
    if (points.size() != 2)
        return;
    // Cleared first because the two head points are appended; indices 0 and 1 must be the current
    // head.
    geometryPoints.clear();
    QPointF a0, a1;
    arrowHead(points[0], points[1], 24, 15.84, &a0, &a1);
    geometryPoints << a0 << a1;
}

// Unites the strips around the shaft and both head strokes, so a click on the head selects the
// arrow too.
QRegion ZvArrow::buildHitRegion(int margin) const
{
    if (points.size() != 2)
        return QRegion();
    return lineHitRegion(points[0], points[1], margin) | lineHitRegion(points[1], geometryPoint(0), margin)
           | lineHitRegion(points[1], geometryPoint(1), margin);
}

void ZvArrow::paint(QPainter* painter) const
{
    if (points.size() == 1) {
        // With one point placed, a line from the point to itself marks the start.
        painter->drawLine(at(points[0]), at(points[0]));
    } else if (points.size() == 2) {
        painter->drawLine(at(points[0]), at(points[1]));
        painter->drawLine(at(points[1]), at(geometryPoint(0)));
        painter->drawLine(at(points[1]), at(geometryPoint(1)));
        paintLengthLabel(painter);
    }
}

// ---- cross lines -----------------------------------------------------------------------------

bool ZvCrossHLine::hitTest(const QPointF& p)
{
    if (points.size() < 2 || !visible || locked)
        return false;
    return inBox(spanned(QPointF(points[0].x(), points[0].y() - 4), QPointF(points[1].x(), points[1].y() + 4)), p);
}

// Replaces the base move, so neither the clamping to the image nor the x part of delta applies.
void ZvCrossHLine::moveBy(const QPointF& delta)
{
    for (QPointF& p : points)
        p.ry() += delta.y();
    regionDirty = true;
}

// Adds a third handle at the middle, index 2, after the two end handles. They are display marks,
// as hitHandle() of this class returns false.
QList<QRectF> ZvCrossHLine::updateHandles()
{
    ZvShape::updateHandles();
    if (points.size() == 2)
        handles.append(handleRect((points[0] + points[1]) / 2));
    return handles;
}

QRegion ZvCrossHLine::buildHitRegion(int margin) const
{
    return points.size() < 2 ? QRegion() : lineHitRegion(points[0], points[1], margin);
}

void ZvCrossHLine::paint(QPainter* painter) const
{
    if (points.size() == 2)
        painter->drawLine(at(points[0]), at(points[1]));
}

bool ZvCrossVLine::hitTest(const QPointF& p)
{
    if (points.size() < 2 || !visible || locked)
        return false;
    return inBox(spanned(QPointF(points[0].x() - 4, points[0].y()), QPointF(points[1].x() + 4, points[1].y())), p);
}

// Painting, handles and hit region are inherited from the horizontal line, since they work from
// the two points in any direction; the hit test and the move are what differ.
void ZvCrossVLine::moveBy(const QPointF& delta)
{
    for (QPointF& p : points)
        p.rx() += delta.x();
    regionDirty = true;
}

// Angles, perpendiculars and parallels: the projection rule, the constrained
// points, the derived feet and mid-lines, the measures and the painting.
#include "app/measure/shapes/ZvAngleShapes.h"

#include "app/measure/shapes/ZvLineShapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Picks the vertical or horizontal case before a slope is divided out, so two coordinates less
// than 1e-6 pixels apart never become a divisor.
bool nearlyEqual(double a, double b) { return std::abs(a - b) < 1e-6; }
double distanceOf(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
QPointF mid(const QPointF& a, const QPointF& b) { return (a + b) / 2; }

// The pen is taken by value and the painter state is saved around the line, so the caller's own
// pen is unchanged and its later lines stay as they were.
void drawDashed(QPainter* painter, QPen pen, const QPointF& a, const QPointF& b)
{
    painter->save();
    pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    painter->drawLine(a, b);
    painter->restore();
}

// The 40 x 40 square centred on a point, for the angle arcs.
QRectF arcBox(const QPointF& c) { return QRectF(c.x() - 20, c.y() - 20, 40, 40); }

} // namespace

QPointF projectWithSlope(const QPointF& q, const QPointF& a, double k)
{
    // The foot lies on y = a.y + k(x - a.x) and the step from q to it is at right angles to slope
    // k; solving both for x gives this quotient. For q (0, 2), a (0, 0) and k 1 it is 2 / 2 = 1,
    // so the foot is (1, 1). The divisor is at least 1, so a slope of 0 needs no special case.
    const double x = (k * q.y() + q.x() - k * a.y() + k * k * a.x()) / (k * k + 1);
    return QPointF(x, a.y() - k * a.x() + k * x);
}

QPointF projectOnParallel(const QPointF& q, const QPointF& a, const QPointF& p0, const QPointF& p1)
{
    // A vertical base has no finite slope, so the foot keeps the x of a and takes the y of q. Two
    // coinciding base points also come here and count as a vertical base.
    if (nearlyEqual(p0.x(), p1.x()))
        return QPointF(a.x(), q.y());
    return projectWithSlope(q, a, (p0.y() - p1.y()) / (p0.x() - p1.x()));
}

double acosDegrees(double cosine)
{
    // Rounding can carry a cosine just past 1 for (anti)parallel arms.
    return std::acos(std::clamp(cosine, -1.0, 1.0)) / kPi * 180;
}

// ---- three-point angle -----------------------------------------------------------------------

ZvAngle::ZvAngle() : ZvShape(SHAPE_ANGLE)
{
    labelItems = LABEL_ANGLE;
    shownLabelItems = LABEL_ANGLE;
}

// The hit region already has content from two points on, so this check keeps an angle that is
// still being placed from being hit.
bool ZvAngle::hitTest(const QPointF& p) { return points.size() >= 3 && ZvShape::hitTest(p); }

// Returns -1 until all three points exist, which tells an unfinished angle from a real one of 0
// degrees.
double ZvAngle::angle() const
{
    if (points.size() < 3)
        return -1.0;
    const double a = distanceOf(points[0], points[1]);
    const double b = distanceOf(points[2], points[1]);
    const double c = distanceOf(points[0], points[2]);
    if (a == 0 || b == 0)
        return 0.0; // an arm of no length has no direction
    // Law of cosines, with c the side opposite the vertex. Arms of 3 and 4 with 5 between their
    // ends give (16 + 9 - 25) / 24 = 0, which is 90 degrees.
    return acosDegrees((b * b + a * a - c * c) / (2 * a * b));
}

double ZvAngle::armDirection(const QPointF& q, const QPointF& v)
{
    // Straight up or down would divide by zero below. Image y grows downwards, so a point with the
    // larger y is below the vertex and gets 270.
    if (q.x() == v.x())
        return q.y() > v.y() ? 270 : 90;
    // The minus turns the downward image y into an upward one. atan covers just the right half
    // plane, so the lines below add 360 for lower right and 180 for the left side: seen from (0,
    // 0), the point (10, 10) gives -45 + 360 = 315 and (-10, 10) gives 45 + 180 = 225.
    const double g = std::atan(-(q.y() - v.y()) / (q.x() - v.x())) * 180 / kPi;
    if (q.x() > v.x())
        return q.y() > v.y() ? g + 360 : g;
    return g + 180;
}

QPointF ZvAngle::labelAnchor() const { return points.size() == 3 ? points[1] : QPointF(0, 0); }

QRectF ZvAngle::labelRect() const
{
    if (points.size() != 3 || !shows(LABEL_ANGLE))
        return QRectF();
    return labelLinesRect({{LK_ANGLE, 0}});
}

// Takes the arms as far as they are placed; the arc is not part of the region.
QRegion ZvAngle::buildHitRegion(int margin) const
{
    QRegion r;
    if (points.size() >= 2)
        r |= lineHitRegion(points[0], points[1], margin);
    if (points.size() == 3)
        r |= lineHitRegion(points[2], points[1], margin);
    return r;
}

void ZvAngle::paint(QPainter* painter) const
{
    if (points.size() >= 2)
        painter->drawLine(at(points[0]), at(points[1]));
    if (points.size() != 3)
        return;
    painter->drawLine(at(points[2]), at(points[1]));
    const double d = armDirection(points[0], points[1]);
    const double e = armDirection(points[2], points[1]);
    double s = angle();
    // The arc starts at the smaller direction and normally runs counter-clockwise. When the
    // directions are more than 180 apart, the inner angle lies across 0 degrees, so the sweep is
    // negated: arms at 10 and 350 enclose 20, drawn from 10 back to -10.
    if ((d < e && e - d > 180) || (d > e && d - e > 180))
        s = -s;
    painter->save();
    QPen dashed = painter->pen();
    dashed.setStyle(Qt::DashLine);
    painter->setPen(dashed);
    // drawArc counts in sixteenths of a degree, positive being counter-clockwise, so a sweep of 90
    // degrees is passed as 1440.
    painter->drawArc(at(arcBox(points[1])), int(std::min(d, e) * 16), int(s * 16));
    painter->restore();
    if (shows(LABEL_ANGLE))
        paintLabelLines(painter, {{LK_ANGLE, 0}});
}

// ---- angle between two lines -----------------------------------------------------------------

Zv4PtAngle::Zv4PtAngle() : ZvShape(SHAPE_ANGLE4)
{
    labelItems = LABEL_ANGLE;
    shownLabelItems = LABEL_ANGLE;
}

bool Zv4PtAngle::hitTest(const QPointF& p) { return points.size() >= 4 && ZvShape::hitTest(p); }

double Zv4PtAngle::angle() const
{
    if (points.size() < 4)
        return -1.0;
    const QPointF d1 = points[1] - points[0];
    const QPointF d2 = points[3] - points[2];
    const double l1 = std::hypot(d1.x(), d1.y()), l2 = std::hypot(d2.x(), d2.y());
    if (l1 == 0 || l2 == 0)
        return 0.0; // a line of no length has no direction
    // Dot product over both lengths. The order of the points matters: swapping the ends of one
    // line turns an angle of 30 into 150, which is why paint puts an arrow head on both lines.
    return acosDegrees((d1.x() * d2.x() + d1.y() * d2.y()) / (l1 * l2));
}

QPointF Zv4PtAngle::intersection() const
{
    if (points.size() < 4)
        return QPointF(0, 0);
    const QPointF &p0 = points[0], &p1 = points[1], &p2 = points[2], &p3 = points[3];
    // The determinant of the two line equations, solved by Cramer's rule below. Near zero the
    // lines are parallel or one has no length, and the null point returned then is what callers
    // test with isNull. The lines (0, 0)-(10, 0) and (4, -5)-(4, 5) give g 100 and meet at (4, 0).
    const double g = (p2.x() - p3.x()) * (p1.y() - p0.y()) - (p3.y() - p2.y()) * (p0.x() - p1.x());
    if (std::abs(g) < 1e-6)
        return QPointF(0, 0);
    const double e = p3.x() * p2.y() - p3.y() * p2.x();
    const double a = p1.x() * p0.y() - p1.y() * p0.x();
    return QPointF((e * (p0.x() - p1.x()) - (p2.x() - p3.x()) * a) / g,
                   ((p3.y() - p2.y()) * a - e * (p1.y() - p0.y())) / g);
}

double Zv4PtAngle::rayDirection(const QPointF& q, const QPointF& x)
{
    if (q.x() == x.x())
        return q.y() > x.y() ? 270 : 90;
    // Here c is measured clockwise on screen, since y grows downwards; w moves it into the right
    // half of the circle, and subtracting from 360 makes it counter-clockwise. A point up and to
    // the right at 45 degrees has c = -45 and w = 360, so the result is 360 - 315 = 45.
    const double c = std::atan((x.y() - q.y()) / (x.x() - q.x()));
    double w = 0;
    if (q.x() < x.x())
        w = kPi;
    else if (c < 0)
        w = kTwoPi;
    return 360 - (w + c) / kPi * 180;
}

QPointF Zv4PtAngle::labelAnchor() const { return points.size() == 4 ? points[0] : QPointF(0, 0); }

QRectF Zv4PtAngle::labelRect() const
{
    if (points.size() != 4 || !shows(LABEL_ANGLE))
        return QRectF();
    return labelLinesRect({{LK_ANGLE, 0}});
}

QRegion Zv4PtAngle::buildHitRegion(int margin) const
{
    QRegion r;
    if (points.size() >= 2)
        r |= lineHitRegion(points[0], points[1], margin);
    if (points.size() == 4) {
        r |= lineHitRegion(points[2], points[3], margin);
        // Without an intersection there are no marks to hit.
        const QPointF x = intersection();
        if (!x.isNull())
            r |= lineHitRegion(x, points[0], margin) | lineHitRegion(x, points[2], margin);
    }
    return r;
}

namespace {

// Where X lies against the segment from a to b: on it, beyond b or beyond a.
enum class Beyond { None, End, Start };

// Compares along x, and along y just for a vertical segment. X is expected to lie on the segment's
// line, so one coordinate is enough to order the three points; the end nearer to X is the one it
// lies beyond.
Beyond whereIs(const QPointF& x, const QPointF& a, const QPointF& b)
{
    if (a.x() != b.x()) {
        if (x.x() >= std::min(a.x(), b.x()) && x.x() <= std::max(a.x(), b.x()))
            return Beyond::None;
        return std::abs(a.x() - x.x()) > std::abs(b.x() - x.x()) ? Beyond::End : Beyond::Start;
    }
    if (x.y() >= std::min(a.y(), b.y()) && x.y() <= std::max(a.y(), b.y()))
        return Beyond::None;
    // A vertical segment: which end is nearer shows in y.
    return std::abs(a.y() - x.y()) > std::abs(b.y() - x.y()) ? Beyond::End : Beyond::Start;
}

// A point 80 pixels from x along the ray towards r.
QPointF alongRay(const QPointF& x, const QPointF& r)
{
    // The ray's length is divided out, so the result depends on the direction alone; a ray of no
    // length would divide by zero and returns x itself.
    const QPointF d = r - x;
    const double len = std::hypot(d.x(), d.y());
    if (len == 0)
        return x;
    return x + d / len * 80;
}

} // namespace

void Zv4PtAngle::paint(QPainter* painter) const
{
    // Draws the two strokes of an arrow head at the end of a line, so the direction that angle()
    // measures can be seen.
    const auto head = [&](const QPointF& from, const QPointF& to) {
        QPointF a0, a1;
        arrowHead(from, to, 8, 5.28, &a0, &a1);
        painter->drawLine(at(to), at(a0));
        painter->drawLine(at(to), at(a1));
    };
    if (points.size() >= 2) {
        painter->drawLine(at(points[0]), at(points[1]));
        head(points[0], points[1]);
    }
    if (points.size() != 4)
        return;
    painter->drawLine(at(points[2]), at(points[3]));
    head(points[2], points[3]);

    const QPointF x = intersection();
    if (!x.isNull()) {
        const QPen dashed = makePen();
        const Beyond b1 = whereIs(x, points[0], points[1]);
        const Beyond b2 = whereIs(x, points[2], points[3]);
        // An intersection outside a segment is joined to the segment's nearer end with a dashed
        // line; one on the segment needs no extension.
        if (b1 != Beyond::None)
            drawDashed(painter, dashed, at(x), at(b1 == Beyond::End ? points[1] : points[0]));
        if (b2 != Beyond::None)
            drawDashed(painter, dashed, at(x), at(b2 == Beyond::End ? points[3] : points[2]));
        QPointF r1 = points[1], r2 = points[3];
        // Seen from an X beyond P1, P1 lies opposite to the direction P0->P1, and the arc would
        // show 180 minus the measured angle. The ray is then rebuilt from the line's own
        // direction. When X is beyond both ends, both rays are reversed and still enclose the
        // right angle, so neither is replaced.
        const bool replace1 = b1 == Beyond::End && b2 != Beyond::End;
        const bool replace2 = b2 == Beyond::End && b1 != Beyond::End;
        if (replace1)
            r1 = x + (points[1] - points[0]);
        if (replace2)
            r2 = x + (points[3] - points[2]);
        const double d1 = rayDirection(r1, x);
        double span = rayDirection(r2, x) - d1;
        // Brings the sweep into -180 to 180 so that the arc takes the short way round. Rays at 350
        // and 10 give -340, which becomes 20.
        if (span > 180)
            span -= 360;
        else if (span < -180)
            span += 360;
        painter->save();
        QPen pen = dashed;
        pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        painter->drawArc(at(arcBox(x)), int(d1 * 16), int(span * 16));
        // No part of the segment or its extension lies on the side of a replaced ray, so a short
        // dashed arm is drawn there for the arc to end on.
        if (replace1)
            painter->drawLine(at(x), at(alongRay(x, r1)));
        if (replace2)
            painter->drawLine(at(x), at(alongRay(x, r2)));
        painter->restore();
    }
    if (shows(LABEL_ANGLE))
        paintLabelLines(painter, {{LK_ANGLE, 0}});
}

// ---- point-to-line distance ------------------------------------------------------------------

ZvVertical::ZvVertical() : ZvShape(SHAPE_VERTICAL)
{
    labelItems = LABEL_DISTANCE;
    shownLabelItems = LABEL_DISTANCE;
}

bool ZvVertical::hitTest(const QPointF& p) { return points.size() >= 3 && ZvShape::hitTest(p); }

// The foot depends on all three points, so it is recomputed after any of them changes; distance,
// label and painting read the stored foot.
void ZvVertical::setPoint(int index, const QPointF& p)
{
    ZvShape::setPoint(index, p);
    updateDerived();
}

void ZvVertical::updateDerived()
{
    if (points.size() < 3)
        return;
    // The foot is taken on the endless line through P0 and P1, so it may lie outside the segment.
    // For a base (0, 0)-(10, 0) and P2 (15, 8) it is (15, 0), and the distance is 8.
    auxPoints = {projectOnParallel(points[2], points[0], points[0], points[1]), points[2]};
}

double ZvVertical::distance() const
{
    return points.size() >= 3 ? distanceOf(auxPoint(0), points[2]) : -1.0;
}

QPointF ZvVertical::labelAnchor() const { return points.size() == 3 ? mid(points[2], auxPoint(0)) : QPointF(0, 0); }

QRectF ZvVertical::labelRect() const
{
    if (points.size() != 3 || !shows(LABEL_DISTANCE))
        return QRectF();
    return labelLinesRect({{LK_DISTANCE, 0}});
}

QRegion ZvVertical::buildHitRegion(int margin) const
{
    QRegion r;
    if (points.size() >= 2)
        r |= lineHitRegion(points[0], points[1], margin);
    if (points.size() == 3)
        r |= lineHitRegion(auxPoint(0), points[2], margin);
    return r;
}

void ZvVertical::paint(QPainter* painter) const
{
    if (points.size() >= 2)
        painter->drawLine(at(points[0]), at(points[1]));
    if (points.size() != 3)
        return;
    const QPointF f = auxPoint(0);
    painter->drawLine(at(points[2]), at(f));
    // Joins the foot to the base, which matters when the foot lies outside the segment.
    drawDashed(painter, painter->pen(), at(f), at(points[0]));
    if (shows(LABEL_DISTANCE))
        paintLabelLines(painter, {{LK_DISTANCE, 0}});
}

// ---- line with a perpendicular ---------------------------------------------------------------

Zv4PtVertical::Zv4PtVertical() : ZvShape(SHAPE_VERTICAL4)
{
    labelItems = LABEL_LENGTH;
    shownLabelItems = LABEL_LENGTH;
}

bool Zv4PtVertical::hitTest(const QPointF& p) { return points.size() >= 4 && ZvShape::hitTest(p); }

// While the shape is being placed, P0 to P2 are free and P3 is held on the perpendicular through
// P2. Once four points exist, a dragged point slides along its own line, so the right angle
// survives every single-point edit.
void Zv4PtVertical::setPoint(int index, const QPointF& q)
{
    // An index equal to the number of points is let through, because that is the next point being
    // placed.
    if (index < 0 || index > points.size())
        return;
    const bool complete = points.size() >= 4;
    if (index == 3 && points.size() >= 3) {
        const QPointF &p0 = points[0], &p1 = points[1], &p2 = points[2];
        // The perpendicular has the negative reciprocal of the base's slope, and a horizontal base
        // would make that a division by zero, so there P3 just keeps the x of P2. With the base
        // (0, 0)-(10, 10) and P2 (10, 0) the slope is -1, and the mouse at (0, 0) puts P3 at (5,
        // 5).
        const QPointF p3 = nearlyEqual(p0.y(), p1.y())
                               ? QPointF(p2.x(), q.y())
                               : projectWithSlope(q, p2, (p0.x() - p1.x()) / (p1.y() - p0.y()));
        ZvShape::setPoint(3, p3);
    } else if (complete && (index == 0 || index == 1)) {
        // The end slides along the base line.
        points[index] = projectOnParallel(q, points[index], points[0], points[1]);
        // The point was written directly and not through ZvShape::setPoint, so the region has to
        // be marked as outdated here.
        regionDirty = true;
    } else if (complete && index == 2) {
        // P2 slides along the perpendicular through it.
        QPointF& p = points[2];
        // P3 lies on this same perpendicular, so it can stay where it is while P2 moves.
        p = nearlyEqual(points[0].y(), points[1].y())
                ? QPointF(p.x(), q.y())
                : projectWithSlope(q, p, (points[1].x() - points[0].x()) / (points[0].y() - points[1].y()));
        regionDirty = true;
    } else {
        ZvShape::setPoint(index, q);
    }
    updateDerived();
}

void Zv4PtVertical::updateDerived()
{
    if (points.size() < 4)
        return;
    auxPoints = {projectOnParallel(points[2], points[0], points[0], points[1])};
}

double Zv4PtVertical::width() const { return points.size() >= 2 ? distanceOf(points[0], points[1]) : -1.0; }
double Zv4PtVertical::secondWidth() const { return points.size() >= 4 ? distanceOf(points[2], points[3]) : -1.0; }

QPointF Zv4PtVertical::labelAnchor() const { return points.size() == 4 ? points[0] : QPointF(0, 0); }

// Used by both labelRect and paint, so the label's box and its text cover the same lines. An empty
// list stands for a hidden label or an unfinished shape, which is why paint makes no check of its
// own.
QList<ZvShape::LabelLine> Zv4PtVertical::shownLines() const
{
    if (points.size() != 4 || !shows(LABEL_LENGTH))
        return {};
    return {{LK_LENGTH, 2}, {LK_LENGTH, 1}};
}

QRectF Zv4PtVertical::labelRect() const { return labelLinesRect(shownLines()); }

QRegion Zv4PtVertical::buildHitRegion(int margin) const
{
    QRegion r;
    if (points.size() >= 2)
        r |= lineHitRegion(points[0], points[1], margin);
    if (points.size() == 4)
        r |= lineHitRegion(points[2], points[3], margin) | lineHitRegion(auxPoint(0), points[2], margin);
    return r;
}

void Zv4PtVertical::paint(QPainter* painter) const
{
    if (points.size() >= 2)
        painter->drawLine(at(points[0]), at(points[1]));
    if (points.size() != 4)
        return;
    painter->drawLine(at(points[2]), at(points[3]));
    const QPointF f = auxPoint(0);
    drawDashed(painter, painter->pen(), at(f), at(points[0]));
    drawDashed(painter, painter->pen(), at(f), at(points[2]));
    paintLabelLines(painter, shownLines());
}

// ---- line and parallel -----------------------------------------------------------------------

ZvParallel::ZvParallel() : ZvShape(SHAPE_PARALLEL)
{
    labelItems = LABEL_DISTANCE;
    shownLabelItems = LABEL_DISTANCE;
}

bool ZvParallel::hitTest(const QPointF& p) { return points.size() >= 4 && ZvShape::hitTest(p); }

// P0 to P2 are placed freely and P3 is held on the parallel through P2. With the base (0, 0)-(10,
// 0) and P2 (0, 20), the mouse at (12, 27) puts P3 at (12, 20).
void ZvParallel::setPoint(int index, const QPointF& q)
{
    if (index < 0 || index > points.size())
        return;
    if (index == 3 && points.size() >= 3) {
        ZvShape::setPoint(3, projectOnParallel(q, points[2], points[0], points[1]));
        updateDerived();
    } else if (points.size() >= 4 && index <= 2) {
        // The point slides along its own line, keeping the direction of the base.
        QPointF& p = points[index];
        // The projection is complete before p is overwritten, so it still uses the old base even
        // when p is one of the base's own ends. Both lines stay in place, so the distance does not
        // change; only the midpoint and its foot move.
        p = projectOnParallel(q, p, points[0], points[1]);
        regionDirty = true;
        updateDerived();
    } else {
        ZvShape::setPoint(index, q);
    }
}

void ZvParallel::updateDerived()
{
    if (points.size() < 4)
        return;
    const QPointF m = mid(points[0], points[1]);
    // The foot is that of the base's midpoint, so the two points are the perpendicular gap apart
    // even when the segments are shifted along each other. A base (0, 0)-(10, 0) with P2 at (0,
    // 20) gives (5, 0) and (5, 20), a distance of 20.
    auxPoints = {m, projectOnParallel(m, points[2], points[0], points[1])};
}

double ZvParallel::distance() const { return points.size() >= 4 ? distanceOf(auxPoint(0), auxPoint(1)) : -1.0; }

QPointF ZvParallel::labelAnchor() const
{
    return points.size() == 4 ? mid(auxPoint(1), auxPoint(0)) : QPointF(0, 0);
}

QRectF ZvParallel::labelRect() const
{
    if (points.size() != 4 || !shows(LABEL_DISTANCE))
        return QRectF();
    return labelLinesRect({{LK_DISTANCE, 0}});
}

QRegion ZvParallel::buildHitRegion(int margin) const
{
    QRegion r;
    if (points.size() >= 2)
        r |= lineHitRegion(points[0], points[1], margin);
    if (points.size() == 4) {
        const QPointF m = auxPoint(0), f = auxPoint(1);
        r |= lineHitRegion(points[2], points[3], margin) | lineHitRegion(m, f, margin)
             | lineHitRegion(f, points[2], margin);
    }
    return r;
}

void ZvParallel::paint(QPainter* painter) const
{
    if (points.size() >= 2)
        painter->drawLine(at(points[0]), at(points[1]));
    if (points.size() < 4)
        return;
    painter->drawLine(at(points[2]), at(points[3]));
    const QPointF m = auxPoint(0), f = auxPoint(1);
    drawDashed(painter, painter->pen(), at(m), at(f));
    // The foot can lie outside P2P3; this line joins it to the parallel.
    drawDashed(painter, painter->pen(), at(f), at(points[2]));
    if (shows(LABEL_DISTANCE))
        paintLabelLines(painter, {{LK_DISTANCE, 0}});
}

// ---- two pairs of parallels ------------------------------------------------------------------

ZvTwoParallels::ZvTwoParallels() : ZvShape(SHAPE_TWO_PARALLELS)
{
    labelItems = LABEL_DISTANCE;
    shownLabelItems = LABEL_DISTANCE;
}

bool ZvTwoParallels::hitTest(const QPointF& p) { return points.size() >= 8 && ZvShape::hitTest(p); }

// P0 and P1 set the direction for all four segments. P3, P5 and P7 are projected on the line
// through the point before them, while P2, P4 and P6 are placed freely; in a complete shape a
// moved point slides along its own line, so the segments stay parallel.
void ZvTwoParallels::setPoint(int index, const QPointF& q)
{
    if (index < 0 || index > points.size())
        return;
    if ((index == 3 || index == 5 || index == 7) && points.size() >= index) {
        ZvShape::setPoint(index, projectOnParallel(q, points[index - 1], points[0], points[1]));
    } else if (points.size() >= 8 && (index <= 2 || index == 4 || index == 6)) {
        QPointF& p = points[index];
        p = projectOnParallel(q, p, points[0], points[1]);
        regionDirty = true;
    } else {
        ZvShape::setPoint(index, q);
        // A freely placed point completes no segment, so the mid-lines need no update yet.
        return;
    }
    // Has to run before updateDerived, which reads the mid-line points built here.
    updateGeometry();
    // Every change of a complete shape moves its distance, not only the last point's.
    updateDerived();
}

// Rebuilds the list from nothing: no points below four shape points, one mid-line from four on and
// both from eight on. The size of the list tells paint and updateDerived how far the shape has
// come.
void ZvTwoParallels::updateGeometry()
{
    geometryPoints.clear();
    const auto pair = [&](int i) {
        // The sign of the product tells whether both segments run the same way in x. For (0,
        // 0)-(10, 0) and (10, 20)-(0, 20) it is -100, so the ends are swapped and the mid-line
        // runs from (0, 10) to (10, 10); joining first to first would give (5, 10) twice.
        const QPointF &a = points[i], &b = points[i + 1], &c = points[i + 2], &d = points[i + 3];
        // Pair the ends so that the mid-line does not cross itself.
        if ((c.x() - d.x()) * (a.x() - b.x()) >= 0)
            geometryPoints << mid(a, c) << mid(b, d);
        else
            geometryPoints << mid(a, d) << mid(b, c);
    };
    if (points.size() >= 4)
        pair(0);
    if (points.size() >= 8)
        pair(4);
}

void ZvTwoParallels::updateDerived()
{
    if (points.size() != 8 || geometryPoints.size() != 4)
        return;
    const QPointF &m0 = geometryPoints[0], &m1 = geometryPoints[1], &m2 = geometryPoints[2];
    const QPointF k = mid(m0, m1);
    // Measures from the middle of the first mid-line to its foot on the parallel through the start
    // of the second. Segments at y 0 and 20 and at y 100 and 140 have mid-lines at 10 and 120, so
    // the distance is 110.
    auxPoints = {k, projectOnParallel(k, m2, m0, m1)};
}

double ZvTwoParallels::distance() const
{
    return points.size() == 8 ? distanceOf(auxPoint(0), auxPoint(1)) : -1.0;
}

QPointF ZvTwoParallels::labelAnchor() const
{
    return points.size() == 8 ? mid(auxPoint(1), auxPoint(0)) : QPointF(0, 0);
}

QRectF ZvTwoParallels::labelRect() const
{
    if (points.size() != 8 || !shows(LABEL_DISTANCE))
        return QRectF();
    return labelLinesRect({{LK_DISTANCE, 0}});
}

QRegion ZvTwoParallels::buildHitRegion(int margin) const
{
    QRegion r;
    const int n = int(points.size());
    if (n >= 2)
        r |= lineHitRegion(points[0], points[1], margin);
    if (n >= 4)
        r |= lineHitRegion(points[2], points[3], margin)
             | lineHitRegion(mid(points[0], points[2]), mid(points[1], points[3]), margin);
    if (n >= 6)
        r |= lineHitRegion(points[4], points[5], margin);
    if (n == 8)
        r |= lineHitRegion(points[6], points[7], margin)
             | lineHitRegion(mid(points[4], points[6]), mid(points[5], points[7]), margin)
             | lineHitRegion(auxPoint(0), auxPoint(1), margin) | lineHitRegion(auxPoint(1), points[6], margin);
    return r;
}

void ZvTwoParallels::paint(QPainter* painter) const
{
    // Takes the points two at a time, so a segment whose second point is still missing is not
    // drawn.
    for (int i = 0; i + 1 < points.size() && i < 8; i += 2)
        painter->drawLine(at(points[i]), at(points[i + 1]));
    const QPen pen = painter->pen();
    if (geometryPoints.size() >= 2)
        drawDashed(painter, pen, at(geometryPoints[0]), at(geometryPoints[1]));
    // Four mid-line points mean that all eight shape points are set, and setPoint then fills
    // auxPoints in the same call, so both entries can be read here.
    if (geometryPoints.size() == 4) {
        drawDashed(painter, pen, at(geometryPoints[2]), at(geometryPoints[3]));
        drawDashed(painter, pen, at(auxPoint(0)), at(auxPoint(1)));
        drawDashed(painter, pen, at(auxPoint(1)), at(geometryPoints[2]));
    }
    if (points.size() == 8 && shows(LABEL_DISTANCE))
        paintLabelLines(painter, {{LK_DISTANCE, 0}});
}

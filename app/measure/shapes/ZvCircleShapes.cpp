// Circles, rings, two-circle shapes and the arc: centres, diameters, boxes,
// labels, bands for hit testing and painting.
#include "app/measure/shapes/ZvCircleShapes.h"

#include "app/measure/shapes/ZvAreaShapes.h"
#include "app/view/ViewGlobals.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

double distanceOf(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

QRectF circleBox(const QPointF& c, double r) { return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r); }

// A circle through three points farther out than this is taken as a line: no
// image is that large, and its band could not be built.
constexpr double kMaxRadius = 1 << 20;

// The pen is changed between save and restore, so callers can go on painting with their own. The
// points must already have been passed through at(), as it is not applied here.
void drawDashed(QPainter* painter, const QPointF& a, const QPointF& b)
{
    painter->save();
    QPen pen = painter->pen();
    pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    painter->drawLine(a, b);
    painter->restore();
}

} // namespace

// Finds the centre of the circle through three points. On failure it returns false and leaves
// *centre at the first point; callers that ignore the result therefore measure a radius of 0 from
// that point, which several of them use as the sign that there is no circle.
bool circumcentre(const QPointF& a, const QPointF& b, const QPointF& c, QPointF* centre)
{
    *centre = a;
    // This cross product is twice the area of the triangle, so it is near zero when the points lie
    // on one line or two of them coincide. The divisor l would then vanish as well.
    if (std::abs((c.x() - a.x()) * (b.y() - a.y()) - (b.x() - a.x()) * (c.y() - a.y())) < 1e-6)
        return false;
    // g and h are half the differences of the squared distances from the origin, a against c and a
    // against b; they are the right-hand sides of two linear equations that l solves. For (0, 0),
    // (2, 0), (0, 2), both are -2 and l is -4, which gives the centre (1, 1).
    const double g = (a.x() * a.x() - c.x() * c.x() - (c.y() * c.y() - a.y() * a.y())) / 2;
    const double h = (a.x() * a.x() - b.x() * b.x() - (b.y() * b.y() - a.y() * a.y())) / 2;
    const double l = (a.x() - c.x()) * (a.y() - b.y()) - (a.y() - c.y()) * (a.x() - b.x());
    const QPointF z(-(h * (a.y() - c.y()) - g * (a.y() - b.y())) / l, -(g * (a.x() - b.x()) - h * (a.x() - c.x())) / l);
    // Points that are almost in line pass the first test but can put the centre extremely far
    // away, so the radius is limited as well.
    if (!std::isfinite(z.x()) || !std::isfinite(z.y()) || distanceOf(a, z) > kMaxRadius)
        return false;
    *centre = z;
    return true;
}

QRegion circleBandRegion(const QRectF& box, int t) { return boxBandRegion(box, t, true); }

// ---- the three circles -----------------------------------------------------------------------

ZvRoundShape::ZvRoundShape(int type, int pointsNeeded) : ZvShape(type), m_pointsNeeded(pointsNeeded)
{
    labelItems = LABEL_PERIMETER | LABEL_AREA | LABEL_DIAMETER;
    shownLabelItems = LABEL_DIAMETER;
}

bool ZvRoundShape::hitTest(const QPointF& p)
{
    // This test stands before the centre square because that square returns true without going
    // through ZvShape::hitTest.
    if (points.size() < m_pointsNeeded || !visible || locked)
        return false;
    if (handleRect(circleCentre()).contains(p))
        return true;
    return ZvShape::hitTest(p);
}

// The centre square is left out here although hitTest accepts it, so pressing on it counts as
// hitting the shape and not one of its handles.
bool ZvRoundShape::hitHandle(const QPointF& p) const
{
    if (!visible || locked)
        return false;
    const int i = handleAt(p);
    return i >= 0 && i != centreHandle();
}

double ZvRoundShape::area() const
{
    const double d = diameter();
    // A negative diameter means that points are missing. It has to be caught here, since squaring
    // it would turn it into a plausible positive area.
    return d < 0 ? -1.0 : kPi * (d / 2) * (d / 2);
}

double ZvRoundShape::perimeter() const
{
    const double d = diameter();
    return d < 0 ? -1.0 : kPi * d;
}

QList<ZvShape::LabelLine> ZvRoundShape::shownLines() const
{
    QList<LabelLine> lines;
    if (points.size() != m_pointsNeeded)
        return lines;
    if (shows(LABEL_AREA))
        lines.append({LK_AREA, 0});
    if (shows(LABEL_PERIMETER))
        lines.append({LK_PERIMETER, 0});
    if (shows(LABEL_DIAMETER))
        lines.append({LK_DIAMETER, 0});
    return lines;
}

QRectF ZvRoundShape::labelRect() const { return labelLinesRect(shownLines()); }

QRegion ZvRoundShape::buildHitRegion(int margin) const
{
    const QRectF box = boundingRect();
    // The box is empty when points are missing or the radius is 0, and there is then no outline to
    // hit.
    return box.isEmpty() ? QRegion() : circleBandRegion(box, margin);
}

void ZvRoundShape::paintDiameterAndLabels(QPainter* painter, const QPointF& from, const QPointF& to) const
{
    if (shows(LABEL_DIAMETER))
        drawDashed(painter, at(from), at(to));
    paintLabelLines(painter, shownLines());
}

double ZvCircle::diameter() const { return points.size() >= 2 ? 2 * distanceOf(points[0], points[1]) : -1.0; }

QRectF ZvCircle::boundingRect() const
{
    return points.size() >= 2 ? circleBox(points[0], diameter() / 2) : QRectF();
}

QPointF ZvCircle::labelAnchor() const { return points.size() == 2 ? points[0] : QPointF(0, 0); }

void ZvCircle::paint(QPainter* painter) const
{
    if (points.size() != 2)
        return;
    painter->drawEllipse(at(boundingRect()));
    // Mirroring the rim point through the centre gives the other end of the diameter. A centre of
    // (100, 100) and a rim point of (130, 140) give (70, 60), with a diameter of 100.
    paintDiameterAndLabels(painter, 2 * points[0] - points[1], points[1]);
}

double Zv2PtCircle::diameter() const { return points.size() >= 2 ? distanceOf(points[0], points[1]) : -1.0; }

QRectF Zv2PtCircle::boundingRect() const
{
    return points.size() >= 2 ? circleBox(circleCentre(), diameter() / 2) : QRectF();
}

QList<QRectF> Zv2PtCircle::updateHandles()
{
    ZvShape::updateHandles();
    // The centre square is appended after the squares from the base class, so those keep their
    // indices.
    if (points.size() == 2)
        handles.append(handleRect(circleCentre()));
    return handles;
}

QPointF Zv2PtCircle::labelAnchor() const { return points.size() >= 2 ? circleCentre() : QPointF(0, 0); }

void Zv2PtCircle::paint(QPainter* painter) const
{
    if (points.size() != 2)
        return;
    painter->drawEllipse(at(boundingRect()));
    paintDiameterAndLabels(painter, points[0], points[1]);
}

QPointF Zv3PtCircle::circleCentre() const
{
    if (points.size() < 3)
        return QPointF(0, 0);
    QPointF z;
    // The return value can be ignored: with no circle z is the first point, which makes the
    // diameter 0 and the bounding box empty.
    circumcentre(points[0], points[1], points[2], &z);
    return z;
}

double Zv3PtCircle::diameter() const { return points.size() >= 3 ? 2 * distanceOf(points[0], circleCentre()) : -1.0; }

QRectF Zv3PtCircle::boundingRect() const
{
    const double d = diameter();
    // Testing for more than 0 rejects both the -1 for missing points and the 0 for points in line.
    return d > 0 ? circleBox(circleCentre(), d / 2) : QRectF();
}

QList<QRectF> Zv3PtCircle::updateHandles()
{
    ZvShape::updateHandles();
    if (points.size() == 3)
        handles.append(handleRect(circleCentre()));
    return handles;
}

QPointF Zv3PtCircle::labelAnchor() const { return points.size() >= 3 ? points[0] : QPointF(0, 0); }

void Zv3PtCircle::paint(QPainter* painter) const
{
    // Two points do not fix a circle yet, so the line between them is drawn until the third one is
    // there.
    if (points.size() == 2) {
        painter->drawLine(at(points[0]), at(points[1]));
        return;
    }
    if (points.size() != 3)
        return;
    const QRectF box = boundingRect();
    // For points in line there is no ellipse to draw, but the diameter line and labels below are
    // still painted.
    if (!box.isEmpty())
        painter->drawEllipse(at(box));
    const QPointF z = circleCentre();
    paintDiameterAndLabels(painter, 2 * z - points[2], points[2]);
}

// ---- ring ------------------------------------------------------------------------------------

ZvAnnulus::ZvAnnulus() : ZvShape(SHAPE_ANNULUS)
{
    labelItems = LABEL_DIAMETER;
    shownLabelItems = LABEL_DIAMETER;
}

bool ZvAnnulus::hitTest(const QPointF& p) { return points.size() >= 3 && ZvShape::hitTest(p); }

double ZvAnnulus::diameter() const { return points.size() >= 2 ? 2 * distanceOf(points[0], points[1]) : -1.0; }
double ZvAnnulus::outerDiameter() const { return points.size() >= 3 ? 2 * distanceOf(points[0], points[2]) : -1.0; }

double ZvAnnulus::area() const
{
    if (points.size() < 3)
        return -1.0;
    const double r1 = diameter() / 2, r2 = outerDiameter() / 2;
    // The third point may lie inside or outside the first circle, so either radius can be the
    // larger. Radii of 30 and 50 give pi * 1600, about 5026.5, in both orders.
    return std::abs(kPi * r1 * r1 - kPi * r2 * r2);
}

double ZvAnnulus::distance() const
{
    // This is the width of the ring, the difference of the two radii: 20 for radii of 30 and 50.
    return points.size() >= 3 ? std::abs(diameter() / 2 - outerDiameter() / 2) : -1.0;
}

QRectF ZvAnnulus::boundingRect() const
{
    if (points.size() == 2)
        return circleBox(points[0], distanceOf(points[0], points[1]));
    // The box must enclose the larger circle, and that is not necessarily the one set by the third
    // point.
    if (points.size() == 3)
        return circleBox(points[0], std::max(distanceOf(points[0], points[1]), distanceOf(points[0], points[2])));
    return QRectF();
}

QPointF ZvAnnulus::labelAnchor() const { return points.size() == 3 ? points[0] : QPointF(0, 0); }

QList<ZvShape::LabelLine> ZvAnnulus::shownLines() const
{
    if (points.size() != 3 || !shows(LABEL_DIAMETER))
        return {};
    return {{LK_DIAMETER, 2}, {LK_DIAMETER, 1}};
}

QRectF ZvAnnulus::labelRect() const { return labelLinesRect(shownLines()); }

// The two outlines get a band each, so the space between them is not part of the region unless the
// margin is wide enough to close it. With two points there is just the first circle.
QRegion ZvAnnulus::buildHitRegion(int margin) const
{
    QRegion r;
    if (points.size() >= 2)
        r |= circleBandRegion(circleBox(points[0], distanceOf(points[0], points[1])), margin);
    if (points.size() >= 3)
        r |= circleBandRegion(circleBox(points[0], distanceOf(points[0], points[2])), margin);
    return r;
}

// The first circle appears as soon as two points exist; the second one and the labels wait for the
// third.
void ZvAnnulus::paint(QPainter* painter) const
{
    if (points.size() >= 2)
        painter->drawEllipse(at(circleBox(points[0], distanceOf(points[0], points[1]))));
    if (points.size() != 3)
        return;
    painter->drawEllipse(at(circleBox(points[0], distanceOf(points[0], points[2]))));
    paintLabelLines(painter, shownLines());
}

// ---- two circles -----------------------------------------------------------------------------

namespace {

// Distance line above the two diameters, bottom up.
QList<ZvShape::LabelLine> twoCircleLines(bool distance, bool diameters)
{
    QList<ZvShape::LabelLine> lines;
    if (distance)
        lines.append({LK_DISTANCE, 0});
    if (diameters) {
        lines.append({LK_DIAMETER, 2});
        lines.append({LK_DIAMETER, 1});
    }
    return lines;
}

} // namespace

ZvTwoCircles::ZvTwoCircles() : ZvShape(SHAPE_TWO_CIRCLES)
{
    labelItems = 0x400 | LABEL_DIAMETER | LABEL_DISTANCE;
    shownLabelItems = LABEL_DISTANCE;
}

bool ZvTwoCircles::hitTest(const QPointF& p) { return points.size() >= 4 && ZvShape::hitTest(p); }

// Both report diameters, as every other circle does.
double ZvTwoCircles::diameter() const { return points.size() == 4 ? 2 * distanceOf(points[0], points[1]) : -1.0; }
double ZvTwoCircles::outerDiameter() const
{
    return points.size() == 4 ? 2 * distanceOf(points[2], points[3]) : -1.0;
}
double ZvTwoCircles::distance() const { return points.size() == 4 ? distanceOf(points[0], points[2]) : -1.0; }

QRectF ZvTwoCircles::boundingRect() const
{
    if (points.size() != 4)
        return QRectF();
    // Points 0 and 1 are centre and rim of the first circle, 2 and 3 those of the second. The
    // union also covers the line between the centres.
    return circleBox(points[0], distanceOf(points[0], points[1]))
        .united(circleBox(points[2], distanceOf(points[2], points[3])));
}

QPointF ZvTwoCircles::labelAnchor() const { return points.size() == 4 ? (points[0] + points[2]) / 2 : QPointF(0, 0); }

QRectF ZvTwoCircles::labelRect() const
{
    if (points.size() != 4)
        return QRectF();
    return labelLinesRect(twoCircleLines(shows(LABEL_DISTANCE), shows(LABEL_DIAMETER)));
}

// The region grows with the points: the first circle from two points on, the line between the
// centres from three, the second circle from four. paint follows the same stages.
QRegion ZvTwoCircles::buildHitRegion(int margin) const
{
    QRegion r;
    if (points.size() >= 2)
        r |= circleBandRegion(circleBox(points[0], distanceOf(points[0], points[1])), margin);
    if (points.size() >= 3)
        r |= lineHitRegion(points[0], points[2], margin);
    if (points.size() >= 4)
        r |= circleBandRegion(circleBox(points[2], distanceOf(points[2], points[3])), margin);
    return r;
}

void ZvTwoCircles::paint(QPainter* painter) const
{
    if (points.size() >= 2)
        painter->drawEllipse(at(circleBox(points[0], distanceOf(points[0], points[1]))));
    if (points.size() >= 3)
        drawDashed(painter, at(points[0]), at(points[2]));
    if (points.size() != 4)
        return;
    painter->drawEllipse(at(circleBox(points[2], distanceOf(points[2], points[3]))));
    paintLabelLines(painter, twoCircleLines(shows(LABEL_DISTANCE), shows(LABEL_DIAMETER)));
}

// ---- two three-point circles -----------------------------------------------------------------

Zv3PtTwoCircles::Zv3PtTwoCircles() : ZvShape(SHAPE_TWO_CIRCLES3)
{
    labelItems = LABEL_DIAMETER | LABEL_DISTANCE;
    shownLabelItems = LABEL_DISTANCE;
}

bool Zv3PtTwoCircles::hitTest(const QPointF& p) { return points.size() >= 6 && ZvShape::hitTest(p); }

void Zv3PtTwoCircles::setPoint(int index, const QPointF& q)
{
    const int n = int(points.size());
    // Indices 6 and 7 lie past the six points and stand for the centres, in the order in which
    // updateHandles appends them: 6 moves points 0 to 2, and 7 moves points 3 to 5.
    if (n == 6 && (index == 6 || index == 7)) {
        // A centre handle moves its circle, kept inside the image.
        const int first = index == 6 ? 0 : 3;
        // The shift is measured from the stored centre, so auxPoints has to be up to date at this
        // point.
        QPointF d = q - auxPoint(index - 6);
        double minX = points[first].x(), maxX = minX, minY = points[first].y(), maxY = minY;
        for (int i = first; i < first + 3; ++i) {
            minX = std::min(minX, points[i].x());
            maxX = std::max(maxX, points[i].x());
            minY = std::min(minY, points[i].y());
            maxY = std::max(maxY, points[i].y());
        }
        // The shift is cut back so that the three points stay within the image. In an image 1000
        // wide, with the rightmost point at 950, a shift of 80 becomes 50. All three points get
        // the same shift, so the circle keeps its size.
        const double w = g_imageSize.width(), h = g_imageSize.height();
        if (maxX + d.x() > w)
            d.rx() = w - maxX;
        else if (minX + d.x() < 0)
            d.rx() = -minX;
        if (maxY + d.y() > h)
            d.ry() = h - maxY;
        else if (minY + d.y() < 0)
            d.ry() = -minY;
        for (int i = first; i < first + 3; ++i)
            points[i] += d;
        // This path does not go through ZvShape::setPoint, so it marks the hit region as stale and
        // refreshes the centres itself.
        regionDirty = true;
        updateDerived();
        return;
    }
    if (index < 0 || index > n)
        return;
    ZvShape::setPoint(index, q);
    // n is the count from before the call above. Indices 2 and 5 complete a circle while the
    // points are being placed; the others call for new centres once all six points exist.
    if (index == 2 || index == 5 || (n == 6 && (index == 0 || index == 1 || index == 3 || index == 4)))
        updateDerived();
}

// Keeps one centre in auxPoints for three to five points and two for six. Diameters, distance,
// handles, hit region and painting read these stored centres, so they must be refreshed after a
// point moves.
void Zv3PtTwoCircles::updateDerived()
{
    if (points.size() < 3)
        return;
    QPointF c1, c2;
    circumcentre(points[0], points[1], points[2], &c1);
    auxPoints = {c1};
    if (points.size() == 6) {
        circumcentre(points[3], points[4], points[5], &c2);
        auxPoints.append(c2);
    }
}

double Zv3PtTwoCircles::diameter() const
{
    // The radius is taken from the stored centre to the circle's first point. If the three points
    // are in line, the centre is that very point and the diameter is 0.
    return points.size() == 6 ? 2 * distanceOf(auxPoint(0), points[0]) : -1.0;
}

double Zv3PtTwoCircles::outerDiameter() const
{
    return points.size() == 6 ? 2 * distanceOf(auxPoint(1), points[3]) : -1.0;
}

double Zv3PtTwoCircles::distance() const { return points.size() == 6 ? distanceOf(auxPoint(0), auxPoint(1)) : -1.0; }

QRectF Zv3PtTwoCircles::boundingRect() const
{
    if (points.size() != 6)
        return QRectF();
    const QPointF c1 = auxPoint(0), c2 = auxPoint(1);
    return QRectF(c1.x(), c1.y(), c2.x() - c1.x(), c2.y() - c1.y());
}

QList<QRectF> Zv3PtTwoCircles::updateHandles()
{
    ZvShape::updateHandles();
    for (const QPointF& c : auxPoints)
        handles.append(handleRect(c));
    return handles;
}

QPointF Zv3PtTwoCircles::labelAnchor() const
{
    return points.size() == 6 ? (auxPoint(0) + auxPoint(1)) / 2 : QPointF(0, 0);
}

QRectF Zv3PtTwoCircles::labelRect() const
{
    if (points.size() != 6)
        return QRectF();
    return labelLinesRect(twoCircleLines(shows(LABEL_DISTANCE), shows(LABEL_DIAMETER)));
}

QRegion Zv3PtTwoCircles::buildHitRegion(int margin) const
{
    QRegion r;
    if (points.size() >= 3) {
        const double r1 = distanceOf(points[0], auxPoint(0));
        // A radius of 0 means that circumcentre found no circle, so no band is added around the
        // point.
        if (r1 > 0)
            r |= circleBandRegion(circleBox(auxPoint(0), r1), margin);
    }
    if (points.size() == 6) {
        const double r2 = distanceOf(points[3], auxPoint(1));
        if (r2 > 0)
            r |= circleBandRegion(circleBox(auxPoint(1), r2), margin);
        r |= lineHitRegion(auxPoint(0), auxPoint(1), margin);
    }
    return r;
}

void Zv3PtTwoCircles::paint(QPainter* painter) const
{
    if (points.size() < 3)
        return;
    // The first circle needs three points and is drawn while the second is still being placed. As
    // in buildHitRegion, a radius of 0 is skipped.
    const double r1 = distanceOf(points[0], auxPoint(0));
    if (r1 > 0)
        painter->drawEllipse(at(circleBox(auxPoint(0), r1)));
    if (points.size() != 6)
        return;
    if (auxPoints.size() == 2)
        drawDashed(painter, at(auxPoint(0)), at(auxPoint(1)));
    const double r2 = distanceOf(points[3], auxPoint(1));
    if (r2 > 0)
        painter->drawEllipse(at(circleBox(auxPoint(1), r2)));
    paintLabelLines(painter, twoCircleLines(shows(LABEL_DISTANCE), shows(LABEL_DIAMETER)));
}

// ---- arc -------------------------------------------------------------------------------------

namespace {

// Direction of q seen from z, degrees counter-clockwise with y up on screen.
double arcDirection(const QPointF& q, const QPointF& z)
{
    // f is the angle to the horizontal, from 0 to 90 degrees, without regard to the quadrant.
    // Straight above or below, the quotient is infinite and atan gives 90. The two points must
    // differ, since 0 / 0 would give NaN.
    const double f = std::atan(std::abs(q.y() - z.y()) / std::abs(q.x() - z.x())) / kTwoPi * 360;
    // The quadrant is restored with y growing downwards. Seen from (0, 0), the point (-3, -3) is
    // up and to the left and gives 180 - 45 = 135, while (3, 3) gives 315. Straight left is 180
    // and straight down 270; straight right and straight up fall through to f.
    if (q.y() <= z.y() && q.x() < z.x())
        return 180 - f;
    if (q.y() > z.y() && q.x() <= z.x())
        return f + 180;
    if (q.y() > z.y() && q.x() > z.x())
        return 360 - f;
    return f;
}

} // namespace

ZvArc::ZvArc() : ZvShape(SHAPE_ARC)
{
    labelItems = LABEL_LENGTH | LABEL_ANGLE | LABEL_DIAMETER;
    shownLabelItems = LABEL_DIAMETER;
}

bool ZvArc::isArc() const
{
    QPointF z;
    return points.size() >= 3 && circumcentre(points[0], points[1], points[2], &z);
}

bool ZvArc::hitTest(const QPointF& p) { return points.size() >= 3 && ZvShape::hitTest(p); }

// Gives the arc as a counter-clockwise range from start to end that contains the middle point.
// start lies from 0 up to 360, and end may go beyond 360. The three points must exist and form a
// circle, which callers check with isArc first.
void ZvArc::span(double* start, double* end) const
{
    QPointF z;
    circumcentre(points[0], points[1], points[2], &z);
    // c, b and d are the directions of the first, middle and last point. If b is not between c and
    // d, the arc runs across direction 0, and the smaller of the two is raised by a full turn. For
    // c = 350, b = 10, d = 40, d becomes 400 and the arc spans 50 degrees.
    double c = arcDirection(points[0], z), b = arcDirection(points[1], z), d = arcDirection(points[2], z);
    if (c <= d && b <= c)
        c += 360;
    else if (c >= d && (b <= d || b >= c))
        d += 360;
    else if (c <= d && b >= d)
        c += 360;
    *start = std::min(c, d);
    *end = std::max(c, d);
}

double ZvArc::angle() const
{
    if (!isArc())
        return -1.0;
    double start, end;
    span(&start, &end);
    return end - start;
}

double ZvArc::diameter() const
{
    QPointF z;
    if (points.size() < 3 || !circumcentre(points[0], points[1], points[2], &z))
        return -1.0;
    return 2 * distanceOf(points[0], z);
}

// The share of the full circumference covered by the arc: a diameter of 100 and an angle of 90
// give about 78.54.
double ZvArc::width() const { return isArc() ? diameter() * kPi * angle() / 360 : -1.0; }

QRectF ZvArc::boundingRect() const
{
    // Without a circle the shape is drawn as straight lines, so the base class's box is used. This
    // also keeps span from being called on points in line.
    if (points.size() == 2 || (points.size() == 3 && !isArc()))
        return ZvShape::boundingRect();
    if (points.size() != 3)
        return QRectF();
    QPointF z;
    circumcentre(points[0], points[1], points[2], &z);
    const double r = distanceOf(points[0], z);
    double start, end;
    span(&start, &end);
    double left = std::min(points[0].x(), points[2].x()), right = std::max(points[0].x(), points[2].x());
    double top = std::min(points[0].y(), points[2].y()), bottom = std::max(points[0].y(), points[2].y());
    // The box starts from the two end points and is widened wherever the arc passes the topmost,
    // leftmost, lowest or rightmost point of the circle. As end can go beyond 360, the first three
    // directions are tested again one turn later. An arc from 30 to 150 passes 90, so its top
    // becomes z.y() - r.
    const auto passes = [&](double a) { return a > start && a < end; };
    if (passes(90) || passes(450))
        top = std::min(top, z.y() - r);
    if (passes(180) || passes(540))
        left = std::min(left, z.x() - r);
    if (passes(270) || passes(630))
        bottom = std::max(bottom, z.y() + r);
    if (passes(360))
        right = std::max(right, z.x() + r);
    return QRectF(left, top, right - left, bottom - top);
}

QPointF ZvArc::labelAnchor() const { return points.size() == 3 ? points[0] : QPointF(0, 0); }

QList<ZvShape::LabelLine> ZvArc::shownLines() const
{
    QList<LabelLine> lines;
    if (points.size() != 3 || !isArc())
        return lines;
    if (shows(LABEL_LENGTH))
        lines.append({LK_LENGTH, 0});
    if (shows(LABEL_ANGLE))
        lines.append({LK_ANGLE, 0});
    if (shows(LABEL_DIAMETER))
        lines.append({LK_DIAMETER, 0});
    return lines;
}

QRectF ZvArc::labelRect() const { return labelLinesRect(shownLines()); }

QRegion ZvArc::buildHitRegion(int margin) const
{
    // When the second and third points coincide there is just one segment to cover, the same as
    // with two points.
    if (points.size() == 2 || (points.size() == 3 && points[1] == points[2]))
        return lineHitRegion(points[0], points[1], margin);
    if (points.size() != 3)
        return QRegion();
    if (!isArc())
        return lineHitRegion(points[0], points[1], margin) | lineHitRegion(points[1], points[2], margin);
    QPointF z;
    circumcentre(points[0], points[1], points[2], &z);
    const double r = distanceOf(points[0], z);
    double start, end;
    span(&start, &end);
    // A chain of squares along the arc, one per degree.
    const double o = r * kPi / 360 + margin;
    QRegion region;
    // One degree of arc is r * pi / 180 long and o is half of that plus the margin, so
    // neighbouring squares leave no gap. Running to end + 1 makes the last square reach the end,
    // overshooting by less than a degree. From 350 to 400 there are 51 squares.
    for (double u = start; u < end + 1; u += 1) {
        const double rad = u * kPi / 180;
        // The sine is subtracted because angles run counter-clockwise while y grows downwards.
        // Angles above 360 need no reduction here.
        const QPointF c(z.x() + r * std::cos(rad), z.y() - r * std::sin(rad));
        region |= QRectF(c.x() - o, c.y() - o, 2 * o, 2 * o).toRect();
    }
    return region;
}

void ZvArc::paint(QPainter* painter) const
{
    if (points.size() == 2) {
        painter->drawLine(at(points[0]), at(points[1]));
        return;
    }
    if (points.size() != 3)
        return;
    // Three points that form no circle are joined by two straight lines, matching the region from
    // buildHitRegion, and no labels are painted.
    if (!isArc()) {
        painter->drawLine(at(points[0]), at(points[1]));
        painter->drawLine(at(points[1]), at(points[2]));
        return;
    }
    QPointF z;
    circumcentre(points[0], points[1], points[2], &z);
    double start, end;
    span(&start, &end);
    // drawArc takes sixteenths of a degree, counted counter-clockwise from three o'clock, the same
    // sense as arcDirection. Its second angle is the length of the arc and not its end: 350 to 400
    // is passed as 5600 and 800.
    painter->drawArc(at(circleBox(z, distanceOf(points[1], z))), int(start * 16), int((end - start) * 16));
    paintLabelLines(painter, shownLines());
}

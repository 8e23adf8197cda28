// Rectangle, ellipse, polygon, point and curve: their measures, labels,
// handles, hit regions and painting.
#include "app/measure/shapes/ZvAreaShapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

double distanceOf(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// The box of a two-point shape grown by t and rounded: left and top to the
// nearest integer, right and bottom to the nearest integer less 1.
QRect outerBox(const QRectF& box, int t)
{
    // QRect's corner points are inclusive, hence the 1 taken off at the right and bottom. A box
    // from 10 to 20 grown by 3 spans 7 to 23 and becomes pixels 7 to 22, which is 16 wide.
    const QRectF g = box.adjusted(-t, -t, t, t);
    return QRect(QPoint(qRound(g.left()), qRound(g.top())), QPoint(qRound(g.right()) - 1, qRound(g.bottom()) - 1));
}

// The corrected Ramanujan perimeter; its correction term is scaled so that a
// flat ellipse (b = 0) gives the length around it, 4a, exactly.
constexpr double kFlatCorrection = 22.0 / (7.0 * kPi) - 1.0;

} // namespace

QRegion boxBandRegion(const QRectF& box, int t, bool elliptic)
{
    const QRect outer = outerBox(box, t);
    // Going in by 2t from the outer edge leaves a frame with t on either side of the outline. For
    // the box from 10 to 20 with t = 3, outer covers pixels 7 to 22 and inner 13 to 16.
    const QRect inner = outer.adjusted(2 * t, 2 * t, -2 * t, -2 * t);
    if (!elliptic) {
        QRegion band(outer);
        // A box no wider or no higher than 2t leaves no valid inner rectangle, and the band is
        // then the solid outer shape. A width of 4 with t = 3 gives an outer width of 10 and an
        // inner one of -2.
        if (inner.isValid())
            band -= QRegion(inner);
        return band;
    }
    const auto ellipse = [](const QRect& r) {
        QPainterPath path;
        path.addEllipse(QRectF(r));
        return ZvShape::regionOf(path);
    };
    QRegion band = ellipse(outer);
    if (inner.isValid())
        band -= ellipse(inner);
    return band;
}

QRegion closedPolylineRegion(const QList<QPointF>& points, int margin)
{
    QRegion region;
    const int n = int(points.size());
    // The modulo joins the last point back to the first. An empty list skips the loop and gives an
    // empty region.
    for (int i = 0; i < n; ++i)
        region |= ZvShape::lineHitRegion(points[i], points[(i + 1) % n], margin);
    return region;
}

// ---- rectangle -------------------------------------------------------------------------------

ZvRect::ZvRect() : ZvShape(SHAPE_RECT)
{
    labelItems = LABEL_PERIMETER | LABEL_AREA | LABEL_WIDTH_LENGTH;
    shownLabelItems = LABEL_WIDTH_LENGTH;
}

bool ZvRect::hitTest(const QPointF& p) { return points.size() >= 2 && ZvShape::hitTest(p); }

// A result of -1 means that the rectangle has too few points to be measured; 0 is a real result
// for two corners on one vertical line. The absolute value lets the corners be placed in either
// order.
double ZvRect::width() const { return points.size() < 2 ? -1.0 : std::abs(points.first().x() - points.last().x()); }
double ZvRect::height() const { return points.size() < 2 ? -1.0 : std::abs(points.first().y() - points.last().y()); }
double ZvRect::area() const { return points.size() < 2 ? -1.0 : height() * width(); }
double ZvRect::perimeter() const { return points.size() < 2 ? -1.0 : 2 * (height() + width()); }

QPointF ZvRect::labelAnchor() const
{
    if (points.size() != 2)
        return QPointF(0, 0);
    // The anchor is the middle of the top edge. Since y grows downwards, the top is the smaller y,
    // whichever corner was placed first.
    return QPointF((points[0].x() + points[1].x()) / 2, std::min(points[0].y(), points[1].y()));
}

QList<ZvShape::LabelLine> ZvRect::shownLines() const
{
    QList<LabelLine> lines;
    if (points.size() != 2)
        return lines;
    if (shows(LABEL_AREA))
        lines.append({LK_AREA, 0});
    if (shows(LABEL_PERIMETER))
        lines.append({LK_PERIMETER, 0});
    // Either flag brings both lines, height and length, so the two sides appear together.
    if (shows(LABEL_WIDTH_LENGTH) || shows(LABEL_LENGTH)) {
        lines.append({LK_HEIGHT, 0});
        lines.append({LK_LENGTH, 0});
    }
    return lines;
}

QRectF ZvRect::labelRect() const { return labelLinesRect(shownLines()); }

QRegion ZvRect::buildHitRegion(int margin) const { return boxBandRegion(boundingRect(), margin, false); }

void ZvRect::paint(QPainter* painter) const
{
    if (points.size() != 2)
        return;
    painter->drawRect(at(boundingRect()));
    paintLabelLines(painter, shownLines());
}

// ---- ellipse ---------------------------------------------------------------------------------

ZvEllipse::ZvEllipse() : ZvShape(SHAPE_ELLIPSE)
{
    labelItems = LABEL_AXES;
    shownLabelItems = LABEL_AXES;
}

bool ZvEllipse::hitTest(const QPointF& p) { return points.size() >= 2 && ZvShape::hitTest(p); }

double ZvEllipse::majorAxis() const
{
    if (points.size() < 2)
        return -1.0;
    // The axes are the sides of the bounding box, the longer one being the major axis whether it
    // lies across or upright. The perimeter formula depends on major being at least minor.
    return std::max(std::abs(points[0].x() - points[1].x()), std::abs(points[0].y() - points[1].y()));
}

double ZvEllipse::minorAxis() const
{
    if (points.size() < 2)
        return -1.0;
    return std::min(std::abs(points[0].x() - points[1].x()), std::abs(points[0].y() - points[1].y()));
}

double ZvEllipse::area() const
{
    if (points.size() < 2)
        return -1.0;
    return kPi * (majorAxis() / 2) * (minorAxis() / 2);
}

double ZvEllipse::perimeter() const
{
    if (points.size() < 2)
        return -1.0;
    const double a = majorAxis() / 2, b = minorAxis() / 2;
    // With a at zero, b is zero too, and both quotients below would divide by zero.
    if (a == 0)
        return 0.0;
    const double h = ((a - b) / (a + b)) * ((a - b) / (a + b));
    // For a circle h is 0 and the last factor is 1, which leaves 2 * pi * a. For a flat ellipse
    // with a = 5 and b = 0, h is 1, the first part is pi * 5 * 14 / 11, and the correction brings
    // it to 20. As a is never less than b, pow does not get a negative base, which would yield NaN
    // with this exponent.
    return kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)))
           * (1 + kFlatCorrection * std::pow((a - b) / a, 33.697));
}

QPointF ZvEllipse::labelAnchor() const
{
    if (points.size() != 2)
        return QPointF(0, 0);
    return QPointF((points[0].x() + points[1].x()) / 2, std::min(points[0].y(), points[1].y()));
}

QList<ZvShape::LabelLine> ZvEllipse::shownLines() const
{
    if (points.size() != 2 || !shows(LABEL_AXES))
        return {};
    return {{LK_MINOR_AXIS, 0}, {LK_MAJOR_AXIS, 0}};
}

QRectF ZvEllipse::labelRect() const { return labelLinesRect(shownLines()); }

QRegion ZvEllipse::buildHitRegion(int margin) const { return boxBandRegion(boundingRect(), margin, true); }

void ZvEllipse::paint(QPainter* painter) const
{
    if (points.size() != 2)
        return;
    painter->drawEllipse(at(boundingRect()));
    if (shows(LABEL_AXES)) {
        const double x0 = points[0].x(), y0 = points[0].y(), x1 = points[1].x(), y1 = points[1].y();
        // The dashed pen is confined to the two axes, so the labels below are painted with the pen
        // that drew the ellipse.
        painter->save();
        QPen dashed = painter->pen();
        dashed.setStyle(Qt::DashLine);
        painter->setPen(dashed);
        painter->drawLine(at(QPointF((x0 + x1) / 2, y0)), at(QPointF((x0 + x1) / 2, y1)));
        painter->drawLine(at(QPointF(x0, (y0 + y1) / 2)), at(QPointF(x1, (y0 + y1) / 2)));
        painter->restore();
    }
    paintLabelLines(painter, shownLines());
}

// ---- polygon ---------------------------------------------------------------------------------

ZvPolygon::ZvPolygon() : ZvShape(SHAPE_POLYGON)
{
    labelItems = LABEL_PERIMETER | LABEL_AREA;
    shownLabelItems = LABEL_PERIMETER | LABEL_AREA;
}

bool ZvPolygon::hitTest(const QPointF& p) { return points.size() >= 2 && ZvShape::hitTest(p); }

double ZvPolygon::area() const
{
    const int n = int(points.size());
    if (n < 2)
        return -1.0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % n];
        // Each edge adds the cross product of its ends, and half the total is the area, negative
        // for one direction of travel, hence the absolute value. The corners (0, 0), (4, 0), (4,
        // 3), (0, 3) add 0, 12, 12 and 0, giving 12. Two points give 0.
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2;
}

double ZvPolygon::perimeter() const
{
    const int n = int(points.size());
    if (n < 2)
        return -1.0;
    double sum = 0;
    // The closing edge is counted, so with just two points 10 apart the segment is measured there
    // and back, giving 20.
    for (int i = 0; i < n; ++i)
        sum += distanceOf(points[i], points[(i + 1) % n]);
    return sum;
}

QPointF ZvPolygon::labelAnchor() const { return points.size() >= 2 ? points[0] : QPointF(0, 0); }

QList<ZvShape::LabelLine> ZvPolygon::shownLines() const
{
    QList<LabelLine> lines;
    if (points.size() < 2)
        return lines;
    if (shows(LABEL_AREA))
        lines.append({LK_AREA, 0});
    if (shows(LABEL_PERIMETER))
        lines.append({LK_PERIMETER, 0});
    return lines;
}

QRectF ZvPolygon::labelRect() const { return labelLinesRect(shownLines()); }

QRegion ZvPolygon::buildHitRegion(int margin) const { return closedPolylineRegion(points, margin); }

void ZvPolygon::paint(QPainter* painter) const
{
    if (points.size() < 2)
        return;
    QPolygonF poly;
    for (const QPointF& p : points)
        poly << at(p);
    painter->drawPolygon(poly, Qt::OddEvenFill);
    paintLabelLines(painter, shownLines());
}

// ---- point -----------------------------------------------------------------------------------

ZvPoint::ZvPoint() : ZvShape(SHAPE_POINT)
{
    labelItems = LABEL_POSITION;
    shownLabelItems = LABEL_POSITION;
}

QRectF ZvPoint::boundingRect() const
{
    if (points.isEmpty())
        return QRectF(0, 0, 0, 0);
    // The square grows with the pen: a penWidth of 2 makes it 14 wide, 7 to each side of the
    // point. The same square serves hitTest, the hit region and the arms of the painted cross.
    const double s = penWidth + 12;
    return QRectF(points[0].x() - s / 2, points[0].y() - s / 2, s, s);
}

bool ZvPoint::hitTest(const QPointF& p)
{
    // Like every shape, a hidden or locked point is not hit.
    return visible && !locked && !points.isEmpty() && boundingRect().contains(p);
}

QPointF ZvPoint::labelAnchor() const { return points.size() == 1 ? points[0] : QPointF(0, 0); }

QRectF ZvPoint::labelRect() const
{
    if (points.size() != 1 || !shows(LABEL_POSITION))
        return QRectF();
    return labelLinesRect({{LK_POSITION, 0}});
}

// The region is the solid square grown by the margin, with no hole as in boxBandRegion.
QRegion ZvPoint::buildHitRegion(int margin) const { return QRegion(outerBox(boundingRect(), margin)); }

void ZvPoint::paint(QPainter* painter) const
{
    if (points.size() != 1)
        return;
    const QRectF b = boundingRect();
    const QPointF c = b.center();
    painter->drawLine(at(QPointF(b.left(), c.y())), at(QPointF(b.right(), c.y())));
    painter->drawLine(at(QPointF(c.x(), b.top())), at(QPointF(c.x(), b.bottom())));
    if (shows(LABEL_POSITION))
        paintLabelLines(painter, {{LK_POSITION, 0}});
}

// ---- curve -----------------------------------------------------------------------------------

ZvCurve::ZvCurve() : ZvShape(SHAPE_CURVE)
{
    labelItems = LABEL_LENGTH;
    shownLabelItems = LABEL_LENGTH;
}

bool ZvCurve::hitTest(const QPointF& p) { return points.size() >= 2 && ZvShape::hitTest(p); }

double ZvCurve::width() const
{
    double sum = 0;
    // Starting at 1 pairs each point with the one before it, so an empty or one-point curve gives
    // 0 here and not the -1 that other measures use.
    for (int i = 1; i < points.size(); ++i)
        sum += distanceOf(points[i - 1], points[i]);
    return sum;
}

QList<QRectF> ZvCurve::updateHandles()
{
    handles.clear();
    if (!points.isEmpty())
        handles.append(handleRect(points.first()));
    // The second handle waits for a second point; otherwise a one-point curve would get two
    // squares on the same spot. The points in between get no handle.
    if (points.size() >= 2)
        handles.append(handleRect(points.last()));
    return handles;
}

QPointF ZvCurve::labelAnchor() const { return points.size() >= 2 ? points[0] : QPointF(0, 0); }

QRectF ZvCurve::labelRect() const
{
    if (points.size() < 2 || !shows(LABEL_LENGTH))
        return QRectF();
    return labelLinesRect({{LK_LENGTH, 0}});
}

QRegion ZvCurve::buildHitRegion(int margin) const { return closedPolylineRegion(points, margin); }

void ZvCurve::paint(QPainter* painter) const
{
    if (points.size() < 2)
        return;
    // The curve is drawn open, with no segment from the last point back to the first.
    for (int i = 1; i < points.size(); ++i)
        painter->drawLine(at(points[i - 1]), at(points[i]));
    if (shows(LABEL_LENGTH))
        paintLabelLines(painter, {{LK_LENGTH, 0}});
}

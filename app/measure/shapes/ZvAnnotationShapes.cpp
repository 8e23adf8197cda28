// Text, scale bar and calibration line: their geometry, hit regions and painting.
#include "app/measure/shapes/ZvAnnotationShapes.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

// ---- text ------------------------------------------------------------------------------------

bool ZvText::hitTest(const QPointF& p) { return points.size() >= 2 && ZvShape::hitTest(p); }

// The region is the filled box, so blank space around the words counts too, unlike ZvRect, whose
// region is a band along its outline. The margin is added on each side before toRect rounds to
// whole pixels.
QRegion ZvText::buildHitRegion(int margin) const
{
    return QRegion(boundingRect().adjusted(-margin, -margin, margin, margin).toRect());
}

void ZvText::paint(QPainter* painter) const
{
    if (points.size() != 2)
        return;
    const QRectF box = boundingRect();
    // Each line of the text elided at its right end to the box's width.
    const QFontMetrics fm = painter->fontMetrics();
    // Eliding line by line keeps one long line from swallowing those after it. Blank lines survive
    // the split, so the number of lines agrees with the one textSize counts.
    QStringList shown;
    for (const QString& line : m_text.split(QLatin1Char('\n')))
        shown << fm.elidedText(line, Qt::ElideRight, int(box.width()), Qt::TextShowMnemonic);
    painter->drawText(at(box), Qt::AlignHCenter | Qt::AlignTop, shown.join(QLatin1Char('\n')));
}

QSizeF ZvText::textSize() const
{
    // Measured in the font as it is painted at the present zoom.
    const QFontMetricsF fm(scaledLabelFont());
    double width = 0;
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // The width is that of the widest line, rounded up, with 2 pixels to spare; the height is one
    // line spacing per line. With a widest line of 80.3 and three lines spaced 14.5 apart, the
    // result is 83 by 44. Empty text still splits into one empty line, so the height stays one
    // line.
    return {std::ceil(width) + 2, std::ceil(fm.lineSpacing() * lines.size())};
}

void ZvText::fitToText()
{
    if (points.size() != 2)
        return;
    // The box and the needed size are read before any point changes, because setting point 0 would
    // already alter boundingRect.
    const QRectF box = boundingRect();
    const QSizeF need = textSize();
    const QPointF topLeft = box.topLeft();
    // Grown to the right and down from the box's top-left corner, then kept inside the image.
    setPoint(0, topLeft);
    // Each side takes the larger of present and needed size, so the box grows but does not shrink:
    // a box of 50 by 60 that needs 83 by 44 becomes 83 by 60.
    setPoint(1, topLeft + QPointF(std::max(box.width(), need.width()), std::max(box.height(), need.height())));
    moveBy(QPointF(0, 0));
}

// ---- scale bar -------------------------------------------------------------------------------

ZvScaleBar::ZvScaleBar() : ZvShape(SHAPE_SCALE_BAR)
{
    labelItems = LABEL_LENGTH;
    shownLabelItems = LABEL_LENGTH;
}

bool ZvScaleBar::hitTest(const QPointF& p) { return !points.isEmpty() && ZvShape::hitTest(p); }

void ZvScaleBar::setPoint(int index, const QPointF& p)
{
    if (index > points.size())
        return;
    ZvShape::setPoint(index, p);
    // The ticks are derived from the centre, so they have to be recomputed whenever it is set.
    updateGeometry();
}

QRectF ZvScaleBar::boundingRect() const
{
    if (geometryPoints.size() != 4)
        return QRectF();
    // Entry 0 is the top of the left tick and entry 3 the bottom of the right one, which makes
    // them opposite corners. A centre of (200, 100) and a length of 80 give x from 160 to 240 and
    // y from 88 to 112.
    return QRectF(geometryPoints[0], geometryPoints[3]);
}

QList<QRectF> ZvScaleBar::updateHandles()
{
    handles.clear();
    return handles;
}

QPointF ZvScaleBar::labelAnchor() const { return points.size() == 1 ? points[0] : QPointF(0, 0); }

QRegion ZvScaleBar::buildHitRegion(int margin) const
{
    if (points.isEmpty() || geometryPoints.size() != 4)
        return QRegion();
    const QPointF c = points[0];
    const double half = pixelLength / 2;
    return lineHitRegion(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()), margin)
           | lineHitRegion(geometryPoints[0], geometryPoints[1], margin)
           | lineHitRegion(geometryPoints[2], geometryPoints[3], margin);
}

// The ticks depend on pixelLength as well as on the centre. Code that changes pixelLength on a
// placed bar must call this again, or the ticks keep their old spacing while paint draws the bar
// at the new length.
void ZvScaleBar::updateGeometry()
{
    if (points.isEmpty())
        return;
    geometryPoints.clear();
    const double x = points[0].x(), y = points[0].y(), half = pixelLength / 2;
    geometryPoints << QPointF(x - half, y - 12) << QPointF(x - half, y + 12) << QPointF(x + half, y - 12)
                   << QPointF(x + half, y + 12);
}

void ZvScaleBar::paint(QPainter* painter) const
{
    if (points.size() != 1 || geometryPoints.size() != 4)
        return;
    const QPointF c = points[0];
    const double half = pixelLength / 2;
    painter->drawLine(at(QPointF(c.x() - half, c.y())), at(QPointF(c.x() + half, c.y())));
    painter->drawLine(at(geometryPoints[0]), at(geometryPoints[1]));
    painter->drawLine(at(geometryPoints[2]), at(geometryPoints[3]));
    if (!shows(LABEL_LENGTH))
        return;
    // The pen turns red after the bar and ticks are drawn, so those keep the caller's pen. It is
    // not restored here.
    painter->setPen(QPen(Qt::red));
    const QString text = labelLine(LK_LENGTH, 0);
    QRectF r = labelLineRect(text, 0);
    // Moving the top edge alone makes the rectangle 5 taller, which lifts the vertically centred
    // text by 2.5.
    r.setTop(r.top() - 5);
    painter->drawText(at(r), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// ---- calibration line ------------------------------------------------------------------------

bool ZvCalibrationShape::hitTest(const QPointF& p) { return points.size() >= 2 && ZvShape::hitTest(p); }

void ZvCalibrationShape::setPoint(int index, const QPointF& p)
{
    if (index < 0 || index > points.size())
        return;
    ZvShape::setPoint(index, p);
    if (points.size() == 2)
        updateGeometry();
}

QPointF ZvCalibrationShape::labelAnchor() const
{
    return points.size() == 2 ? (points[0] + points[1]) / 2 : QPointF(0, 0);
}

QRegion ZvCalibrationShape::buildHitRegion(int margin) const
{
    if (points.size() != 2 || geometryPoints.size() != 4)
        return QRegion();
    return lineHitRegion(points[0], points[1], margin) | lineHitRegion(geometryPoints[0], geometryPoints[1], margin)
           | lineHitRegion(geometryPoints[2], geometryPoints[3], margin);
}

double ZvCalibrationShape::width() const
{
    if (points.size() != 2)
        return -1.0;
    return std::hypot(points[0].x() - points[1].x(), points[0].y() - points[1].y());
}

// The ticks are stored in pairs, entries 0 and 1 at the first end and 2 and 3 at the second; paint
// and buildHitRegion rely on that order.
void ZvCalibrationShape::updateGeometry()
{
    if (points.size() != 2)
        return;
    geometryPoints.clear();
    const double x0 = points[0].x(), y0 = points[0].y(), x1 = points[1].x(), y1 = points[1].y();
    // Ticks 60 pixels long, perpendicular to the line, centred on its ends.
    if (std::abs(x0 - x1) < 1e-6) {
        // A vertical line would divide by zero in the slope below, so its ticks are laid out
        // horizontally here. Two coinciding points also end up in this branch.
        geometryPoints << QPointF(x0 - 30, y0) << QPointF(x0 + 30, y0) << QPointF(x1 - 30, y1)
                       << QPointF(x1 + 30, y1);
        return;
    }
    const double a = std::atan((y0 - y1) / (x0 - x1));
    // The offset (-s, c) is at right angles to the line. From (0, 0) to (40, 30), s is 18 and c is
    // 24, so the first tick runs from (-18, 24) to (18, -24).
    const double s = 30 * std::sin(a), c = 30 * std::cos(a);
    geometryPoints << QPointF(x0 - s, y0 + c) << QPointF(x0 + s, y0 - c) << QPointF(x1 - s, y1 + c)
                   << QPointF(x1 + s, y1 - c);
}

void ZvCalibrationShape::paint(QPainter* painter) const
{
    if (points.size() != 2 || geometryPoints.size() != 4)
        return;
    painter->drawLine(at(points[0]), at(points[1]));
    QPen dashed = painter->pen();
    dashed.setStyle(Qt::DashLine);
    painter->setPen(dashed);
    painter->drawLine(at(geometryPoints[0]), at(geometryPoints[1]));
    painter->drawLine(at(geometryPoints[2]), at(geometryPoints[3]));
    painter->setPen(QPen(Qt::red));
    const QString text = QString::number(width(), 'f', 2) + QStringLiteral(" px");
    painter->drawText(at(labelLineRect(text, 0)), Qt::AlignLeft | Qt::AlignVCenter, text);
}

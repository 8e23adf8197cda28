// Comparing result records, and keeping edited points inside the image.
#include "app/measure/shapes/ZvShapeInfo.h"

#include "app/measure/MeasureHost.h"
#include "app/view/ViewGlobals.h"

#include <algorithm>
#include <cmath>

namespace {

// Decides whether two result records count as equal, and limits an edited point to the image.
// Strings, flags and pen fields must match exactly, while doubles go through the tolerant helpers.
bool sameCoordinate(double a, double b)
{
    // A relative limit can never be met against zero, since the difference is then the whole other
    // value; the absolute limit makes 0 and 1e-13 equal.
    if (a == 0 || b == 0)
        return std::fabs(a - b) <= 1e-12;
    // The limit grows with the larger magnitude: around 1000 it is 1e-9.
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool samePoint(const QPointF& a, const QPointF& b) { return sameCoordinate(a.x(), b.x()) && sameCoordinate(a.y(), b.y()); }

bool sameMeasure(double a, double b) { return std::fabs(a - b) < 1e-6; }

} // namespace

bool sameShapeInfo(const ZvShapeInfo& a, const ZvShapeInfo& b)
{
    return a.visible == b.visible && a.locked == b.locked && a.type == b.type && a.name == b.name &&
           a.penColor == b.penColor && a.penWidth == b.penWidth && a.penStyle == b.penStyle &&
           a.labelItems == b.labelItems && a.shownLabelItems == b.shownLabelItems && a.text == b.text &&
           samePoint(a.center, b.center) && samePoint(a.firstPoint, b.firstPoint) &&
           samePoint(a.secondPoint, b.secondPoint) && a.sizeText == b.sizeText && sameMeasure(a.angle, b.angle) &&
           sameMeasure(a.diameter, b.diameter) && sameMeasure(a.perimeter, b.perimeter) &&
           sameMeasure(a.area, b.area) && sameMeasure(a.distance, b.distance) && sameMeasure(a.height, b.height);
}

QPointF clampInfoPointToImage(const QPointF& p)
{
    // Records carry lengths in the unit in force; the image is measured in pixels.
    const double k = lengthPerPixel();
    // With k = 0.5 an image 200 pixels wide allows x from 0 to 100, both edges included.
    return QPointF(std::clamp(p.x(), 0.0, g_imageSize.width() * k), std::clamp(p.y(), 0.0, g_imageSize.height() * k));
}

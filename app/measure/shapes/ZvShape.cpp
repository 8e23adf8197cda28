// The shape base: fields, default pen, handles, hit testing, label lines,
// drawing, moving inside the image, mirroring and the result record.
#include "app/measure/shapes/ZvShape.h"

#include "app/measure/MeasureHost.h"
#include "app/shell/MeasureTexts.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewGlobals.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

// The pixel size holds until scaledLabelFont() replaces it with a point size for the current zoom.
QFont defaultLabelFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(20);
    return f;
}

// Unknown style numbers fall back to a solid line, so an unexpected value still draws something
// visible.
Qt::PenStyle qtPenStyle(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

int g_instances = 0; // GUI thread only, like the shapes

} // namespace

// Needs a working measure host, because the starting colour, width and style come from its default
// pen for this shape type.
ZvShape::ZvShape(int shapeType) : type(shapeType), labelFont(defaultLabelFont())
{
    ++g_instances;
    const ShapeProperty pen = measureHost()->defaultPen(shapeType);
    penColor = pen.colour;
    penWidth = pen.width;
    penStyle = pen.style;
}

// The fields are copied by hand: a field added to the class must be added here as well, or clones
// get its default value. The label font is not taken over, as draw() derives it again from the
// zoom. Hit region and regionDirty travel together, so the clone's cache matches its points.
ZvShape::ZvShape(const ZvShape& o)
    : type(o.type), labelFont(defaultLabelFont()), labelOffset(o.labelOffset), hitRegion(o.hitRegion),
      name(o.name), penStyle(o.penStyle), regionDirty(o.regionDirty), visible(o.visible), locked(o.locked),
      selected(o.selected), penWidth(o.penWidth), points(o.points), auxPoints(o.auxPoints),
      geometryPoints(o.geometryPoints), handles(o.handles), labelItems(o.labelItems),
      shownLabelItems(o.shownLabelItems), penColor(o.penColor)
{
    // Counted here as well as in the other constructor, because the destructor decrements for
    // clones too.
    ++g_instances;
}

ZvShape::~ZvShape() { --g_instances; }

int ZvShape::instances() { return g_instances; }

// ---- virtual operations with a base behaviour ------------------------------------------------

bool ZvShape::hitTest(const QPointF& p)
{
    if (!visible || locked)
        return false;
    // The region is built on demand, with a margin of 5, and kept until regionDirty is set again.
    // Code that changes points must set that flag, or clicks are tested against the old outline.
    if (regionDirty) {
        hitRegion = buildHitRegion(5);
        regionDirty = false;
    }
    return hitRegion.contains(p.toPoint());
}

// Works on the handle rectangles stored by the last updateHandles(), which drawSelection() calls
// on each paint of a selected, unlocked shape.
bool ZvShape::hitHandle(const QPointF& p) const
{
    if (!visible || locked)
        return false;
    return handleAt(p) >= 0;
}

// Shortens the move so that the box of the points stays inside the image. With an image 1000 wide
// and a box from 950 to 990, a delta of 30 becomes 10.
void ZvShape::moveBy(const QPointF& delta)
{
    // The base version is called by name to get the box of the points alone; an override may
    // return the box of the whole drawn outline.
    const QRectF b = ZvShape::boundingRect();
    const double w = g_imageSize.width(), h = g_imageSize.height();
    QPointF d = delta;
    if (b.x() + delta.x() < 0)
        d.rx() = -b.x();
    if (b.x() + b.width() + delta.x() > w)
        d.rx() = w - (b.x() + b.width());
    if (b.y() + delta.y() < 0)
        d.ry() = -b.y();
    if (b.y() + b.height() + delta.y() > h)
        d.ry() = h - (b.y() + b.height());
    for (QPointF& p : points)
        p += d;
    // The order matters: derived points must follow the moved points before clampLabelOffset()
    // asks for the label rectangle, whose anchor may depend on them.
    updateGeometry();
    updateDerived();
    clampLabelOffset();
    regionDirty = true;
}

// An index equal to the number of points appends, which is how a shape grows while it is drawn; a
// larger or negative index is ignored, so no gaps arise. Derived geometry is left to overrides
// such as ZvArrow::setPoint().
void ZvShape::setPoint(int index, const QPointF& p)
{
    if (index < 0 || index > points.size())
        return;
    if (index == points.size())
        points.append(p);
    else
        points[index] = p;
    regionDirty = true;
}

QRectF ZvShape::boundingRect() const
{
    if (points.isEmpty())
        return QRectF(0, 0, 0, 0);
    double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
    for (const QPointF& p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

// Handle i sits on point i. Overrides that add handles append them afterwards, so these indices
// stay valid.
QList<QRectF> ZvShape::updateHandles()
{
    handles.clear();
    for (const QPointF& p : points)
        handles.append(handleRect(p));
    return handles;
}

QRectF ZvShape::labelRect() const { return QRectF(); }
QPointF ZvShape::labelAnchor() const { return QPointF(0, 0); }
QPointF ZvShape::auxPoint(int i) const { return auxPoints.value(i); }

// ---- drawing ---------------------------------------------------------------------------------

void ZvShape::draw(QPainter* painter)
{
    if (!visible)
        return;
    // Stored before painting so that the painter and the label measurement work from the same
    // zoom-dependent font.
    labelFont = scaledLabelFont();
    painter->setFont(labelFont);
    // paint() may change pen and render hints freely, as the restore below undoes it before the
    // selection is drawn.
    painter->save();
    painter->setPen(makePen());
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, true);
    paint(painter);
    painter->restore();
    if (selected && !locked)
        drawSelection(painter);
}

void ZvShape::drawSelection(QPainter* painter)
{
    painter->save();
    // Width 0 makes a cosmetic pen, one device pixel wide at any zoom.
    QPen pen(Qt::blue, 0);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Refreshing the handles here also updates the rectangles that handleAt() searches, so their
    // size follows the zoom.
    for (const QRectF& r : updateHandles())
        painter->drawRect(at(r));
    const QRectF label = labelRect();
    if (label.width() > 0 && label.height() > 0) {
        pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        painter->drawRect(at(label));
    }
    painter->restore();
}

QPen ZvShape::makePen() const
{
    double w = penWidth;
    // Width 0 stands for a hairline: the width is the inverse of the view scale, for example 0.25
    // at scale 4. Without a valid scale it stays 0, which Qt draws as a cosmetic pen.
    if (penWidth == 0) {
        const double scale = measureHost()->viewScale();
        w = scale > 0 ? 1.0 / scale : 0.0;
    }
    QPen pen(penColor);
    pen.setWidthF(w);
    pen.setStyle(qtPenStyle(penStyle));
    return pen;
}

// Shapes keep image coordinates; the origin is added just for painting, so hit tests and measures
// must use the points without it.
QPointF ZvShape::at(const QPointF& p) { return p + g_imageOrigin; }
QRectF ZvShape::at(const QRectF& r) { return r.translated(g_imageOrigin); }

// ---- points and handles ----------------------------------------------------------------------

QPointF ZvShape::point(int i) const { return points.value(i); }
// value() yields (0,0) for an index out of range instead of failing.
QPointF ZvShape::geometryPoint(int i) const { return geometryPoints.value(i); }

// Where handles overlap, the lowest index wins; -1 means no handle was hit.
int ZvShape::handleAt(const QPointF& p) const
{
    for (int i = 0; i < handles.size(); ++i)
        if (handles[i].contains(p))
            return i;
    return -1;
}

// Sizes the square in image units against the zoom: at scale 2 it is 4 wide, at scale 0.5 it is
// 16. Halving in whole numbers keeps it centred on p. An invalid scale falls back to 8.
QRectF ZvShape::handleRect(const QPointF& p)
{
    const double scale = measureHost()->viewScale();
    const int s = scale > 0 ? int(8 / scale) : 8;
    const int h = s / 2;
    return QRectF(p.x() - h, p.y() - h, 2 * h, 2 * h);
}

// For shapes given by two opposite corners. Indices 0 to 2 run along the x of point 0, 3 and 4 lie
// at the middle x, and 5 to 7 run along the x of point 1; point 0 is thus handle 0 and point 1 is
// handle 7. With another number of points the list ends up empty.
QList<QRectF> ZvShape::boxHandles()
{
    handles.clear();
    if (points.size() == 2) {
        const double x0 = points[0].x(), y0 = points[0].y(), x1 = points[1].x(), y1 = points[1].y();
        const double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
        for (const QPointF& c : {QPointF(x0, y0), QPointF(x0, ym), QPointF(x0, y1), QPointF(xm, y0),
                                 QPointF(xm, y1), QPointF(x1, y0), QPointF(x1, ym), QPointF(x1, y1)})
            handles.append(handleRect(c));
    }
    return handles;
}

void ZvShape::removeLastPoint()
{
    if (!points.isEmpty()) {
        points.removeLast();
        regionDirty = true;
    }
}

// ---- labels ----------------------------------------------------------------------------------

QString ZvShape::labelTitle(int kind) const
{
    // With an empty title labelLine() also drops the colon, so these two types show the bare
    // value.
    if (type == SHAPE_SCALE_BAR || type == SHAPE_CALIBRATION)
        return QString();
    const auto ui = [](const char* id) { return stringForId(g_uiStrings, id); };
    switch (kind) {
    case LK_PERIMETER: return ui("ids_perimeter");
    case LK_AREA: return ui("ids_sheet4");
    case LK_MAJOR_AXIS: return ui("ids_sheet3") + QLatin1Char('A');
    case LK_MINOR_AXIS: return ui("ids_sheet3") + QLatin1Char('B');
    case LK_LENGTH: return ui("ids_sheet5");
    case LK_ANGLE: return ui("ids_angle");
    case LK_DISTANCE: return ui("ids_sheet9");
    case LK_DIAMETER: return ui("ids_sheet3");
    case LK_HEIGHT: return ui("ids_width");
    default: return QString();
    }
}

// Measures arrive in pixels and are scaled by the length per pixel: lengths once, areas twice,
// angles not at all.
QString ZvShape::labelValue(int kind, int n) const
{
    const double k = lengthPerPixel();
    const auto f = [](double v) { return QString::number(v, 'f', 2); };
    switch (kind) {
    case LK_PERIMETER: return f(perimeter() * k);
    case LK_AREA: return f(area() * k * k);
    case LK_MAJOR_AXIS: return f(majorAxis() * k);
    case LK_MINOR_AXIS: return f(minorAxis() * k);
    case LK_LENGTH: {
        // In the test below, 50 leaves remainder 0 and prints as "50", while 12.5 leaves 0.5 and
        // prints as "12.50". Below 1 the divisor is 0 and fmod gives NaN, which fails the
        // comparison, so 0.5 prints as "0.50".
        const double v = (n == 2 ? secondWidth() : width()) * k;
        // A scale bar of a whole number of units shows no decimals.
        if (type == SHAPE_SCALE_BAR && std::fmod(v, std::trunc(v)) == 0.0)
            return QString::number(v, 'f', 0);
        return f(v);
    }
    case LK_POSITION: {
        const QPointF p = position();
        return QLatin1Char('(') + f(p.x() * k) + QLatin1Char(',') + f(p.y() * k) + QLatin1Char(')');
    }
    case LK_ANGLE: return f(angle()) + QChar(0x00B0);
    case LK_DISTANCE: return f(distance() * k);
    case LK_DIAMETER: return f((n == 2 ? outerDiameter() : diameter()) * k);
    case LK_HEIGHT: return f(height() * k);
    default: return QString();
    }
}

QString ZvShape::labelLine(int kind, int n) const
{
    QString title = labelTitle(kind);
    // A positive n numbers the title, to tell two values of the same kind apart; 0 leaves it
    // plain.
    if (n > 0)
        title += QString::number(n);
    QString line = title;
    if (!title.isEmpty())
        line += QLatin1Char(':');
    line += labelValue(kind, n);
    // This range test relies on the order of the LK_ values: a kind inserted between the two
    // bounds gets a length unit unless it is excluded like the angle.
    if (kind >= LK_PERIMETER && kind <= LK_HEIGHT && kind != LK_ANGLE) {
        line += unitName(measureHost()->currentUnitIndex());
        if (kind == LK_AREA)
            line += QChar(0x00B2);
    }
    // The trailing space is part of the text that labelLineRect() measures, so it widens the block
    // a little.
    return line + QLatin1Char(' ');
}

// Gives 20 points at scale 1, 10 at scale 2 and 40 at scale 0.5, so the text counteracts the zoom.
// The calculation starts from the constant, not from the current size, so repeated calls do not
// shrink the font further.
QFont ZvShape::scaledLabelFont() const
{
    QFont f = labelFont;
    const double scale = measureHost()->viewScale();
    if (scale > 0)
        f.setPointSizeF(20.0 / scale);
    return f;
}

// Rows stack upwards from the anchor, each centred on its x. With a font height of 20 a row is 24
// high: row 0 spans 24 to 0 above the anchor, row 1 spans 48 to 24. The user's shift is added
// last.
QRectF ZvShape::labelLineRect(const QString& text, int row) const
{
    // The font as it will be painted, also before the first paint: a label
    // kept inside the image must be measured as it is drawn.
    const QFontMetrics fm(scaledLabelFont());
    const double w = fm.horizontalAdvance(text);
    const double lh = 1.2 * fm.height();
    const QPointF a = labelAnchor();
    return QRectF(a.x() - w / 2 + labelOffset.x(), a.y() - (row + 1) * lh + labelOffset.y(), w, lh);
}

QRectF ZvShape::labelLinesRect(std::initializer_list<LabelLine> lines) const
{
    return labelLinesRect(QList<LabelLine>(lines));
}

// Builds the same texts and rows as paintLabelLines(); the two must agree, or clicks and clamping
// miss the drawn label. An empty list gives a rectangle of size 0.
QRectF ZvShape::labelLinesRect(const QList<LabelLine>& lines) const
{
    QRect united;
    for (int row = 0; row < lines.size(); ++row)
        united |= labelLineRect(labelLine(lines[row].kind, lines[row].n), row).toRect();
    return QRectF(united);
}

void ZvShape::paintLabelLines(QPainter* painter, const QList<LabelLine>& lines) const
{
    if (lines.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Labels are red whatever the pen of the shape.
    painter->setPen(QPen(Qt::red));
    for (int row = 0; row < lines.size(); ++row) {
        const QString text = labelLine(lines[row].kind, lines[row].n);
        painter->drawText(at(labelLineRect(text, row)), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

bool ZvShape::labelHit(const QPointF& p) const
{
    if (!visible || locked)
        return false;
    const QRectF r = labelRect();
    // Compared in whole pixels: for a block from x 10 to 40, a click at 10.7 truncates to 10 and
    // counts as border.
    const int px = int(p.x()), py = int(p.y());
    // The border lines of the block never count.
    if (px == int(r.x()) || py == int(r.y()) || px == int(r.x() + r.width()) || py == int(r.y() + r.height()))
        return false;
    return r.contains(p);
}

// labelRect() already includes the offset, so adding the overshoot is enough: a label 40 wide at x
// 990 in an image 1000 wide changes the offset by -30.
void ZvShape::clampLabelOffset()
{
    const QRectF r = labelRect();
    if (r.width() == 0 && r.height() == 0)
        return;
    const double w = g_imageSize.width(), h = g_imageSize.height();
    if (r.x() + r.width() > w)
        labelOffset.rx() += w - (r.x() + r.width());
    else if (r.x() < 0)
        labelOffset.rx() += -r.x();
    if (r.y() + r.height() > h)
        labelOffset.ry() += h - (r.y() + r.height());
    else if (r.y() < 0)
        labelOffset.ry() += -r.y();
}

// ---- mirroring -------------------------------------------------------------------------------

void ZvShape::flipHorizontally()
{
    // Integer division makes m even, so the mirror axis m / 2 falls on a whole pixel: width 101
    // gives m = 100 and axis 50, width 100 gives m = 98 and axis 49.
    const int m = (int(g_imageSize.width()) - 1) / 2 * 2;
    for (QPointF& p : points)
        p.rx() = m - p.x();
    // Stored extra points, such as the arrow head, are rebuilt from the mirrored points rather
    // than mirrored themselves.
    updateGeometry();
    updateDerived();
    regionDirty = true;
}

void ZvShape::flipVertically()
{
    // The same even sum as in flipHorizontally(), taken from the height.
    const int m = (int(g_imageSize.height()) - 1) / 2 * 2;
    for (QPointF& p : points)
        p.ry() = m - p.y();
    updateGeometry();
    updateDerived();
    regionDirty = true;
}

// ---- hit region of a segment -----------------------------------------------------------------

QRegion ZvShape::lineHitRegion(const QPointF& a, const QPointF& b, int half)
{
    // P1 is the end with the smaller x (b when the x are equal).
    const QPointF p1 = a.x() < b.x() ? a : b;
    const QPointF p2 = a.x() < b.x() ? b : a;
    // Horizontal, vertical and zero-length segments become a plain rectangle. From (10,20) to
    // (50,20) with half 5 it runs from (5,15) to (55,25), both corners included. Handling them
    // here also keeps the length used as a divisor below from being 0.
    if (std::abs(p1.x() - p2.x()) < 1e-6 || std::abs(p1.y() - p2.y()) < 1e-6) {
        const QPoint tl(qRound(std::min(p1.x(), p2.x()) - half), qRound(std::min(p1.y(), p2.y()) - half));
        const QPoint br(qRound(std::max(p1.x(), p2.x()) + half), qRound(std::max(p1.y(), p2.y()) + half));
        return QRegion(QRect(tl, br));
    }
    // The segment lengthened by half at both ends and widened by half on
    // both sides. (Taken from the direction itself: through the intercepts a
    // line through the origin would have no length to divide by.)
    const QPointF d = p2 - p1;
    const double len = std::hypot(d.x(), d.y());
    // u points along the segment and n across it, both of length half. For (0,0) to (30,40) with
    // half 5, u is (3,4) and n is (-4,3), so the corners are (1,-7), (-7,-1), (29,47) and (37,41).
    const QPointF u = d / len * half;
    const QPointF n(-u.y(), u.x());
    QPolygon poly;
    // The corners go round the outline in order; swapping two of them would cross the edges.
    for (const QPointF& c : {p1 - u - n, p1 - u + n, p2 + u + n, p2 + u - n})
        poly << c.toPoint();
    QPainterPath path;
    path.addPolygon(QPolygonF(poly));
    path.closeSubpath();
    return regionOf(path);
}

QRegion ZvShape::regionOf(const QPainterPath& path)
{
    // The image plus 64 pixels on each side. Outlines reaching further are cut to it, which bounds
    // the region of a very large shape, while clicks just outside the image still work.
    const QRectF image(-64, -64, g_imageSize.width() + 128, g_imageSize.height() + 128);
    // Without an image size there is nothing to clip against, so the path is used whole. The
    // odd-even fill leaves a hole where one closed outline lies inside another.
    if (g_imageSize.isEmpty() || image.contains(path.boundingRect()))
        return QRegion(path.toFillPolygon().toPolygon(), Qt::OddEvenFill);
    QPainterPath clip;
    clip.addRect(image);
    return QRegion(path.intersected(clip).toFillPolygon().toPolygon(), Qt::OddEvenFill);
}

// ---- result record ---------------------------------------------------------------------------

double ZvShape::toShapeInfo(int index, ZvShapeInfo& info) const
{
    // Points and lengths are multiplied by k once and the area twice; the angle is passed on in
    // its own unit.
    const double k = lengthPerPixel();
    info.index = index;
    info.type = type;
    info.name = name;
    info.visible = visible;
    info.locked = locked;
    info.penWidth = penWidth;
    info.penStyle = penStyle;
    info.penColor = penColor;
    info.labelItems = labelItems;
    info.shownLabelItems = shownLabelItems;
    info.text = text();
    info.center = center() * k;
    info.firstPoint = firstPoint() * k;
    info.secondPoint = secondPoint() * k;
    info.diameter = diameter() * k;
    info.perimeter = perimeter() * k;
    info.distance = distance() * k;
    info.height = height() * k;
    info.area = area() * k * k;
    info.angle = angle();
    // The -1 marker is checked on the raw pixel values, before scaling would alter it. Two widths
    // are written as a quoted pair, a single one with six significant digits; if neither applies,
    // sizeText keeps what the caller had in it.
    if (secondWidth() != -1.0)
        info.sizeText = QString::asprintf("\"%lf,%lf\"", width() * k, secondWidth() * k);
    else if (width() != -1.0)
        info.sizeText = QString::number(width() * k, 'g', 6);
    return info.area;
}

#pragma once
// Base of every measurement shape: the fields all shapes share, the virtual
// operations the concrete shapes override, and the common algorithms (handles,
// hit testing, label lines, drawing, mirroring, keeping a shape in the image).
// Coordinates are image pixels as doubles; measures are pixels and degrees,
// -1.0 where a measure does not apply. Shapes are plain objects owned by
// their manager; they read the current view's zoom, the calibration in force
// (through the measurement host), g_imageSize and the paint offset g_imageOrigin.

#include "app/measure/shapes/ZvShapeInfo.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <cstdint>

class QPainter;
class QPainterPath;
class QPen;

// Shape types: the number picks the class, the default pen, the name prefix
// and the record kind of the measurement layer.
enum eShapeType : int {
    SHAPE_RECT = 0,
    SHAPE_ELLIPSE = 1,
    SHAPE_POLYGON = 2,
    SHAPE_HLINE = 3,
    SHAPE_VLINE = 4,
    SHAPE_LINE = 5,
    SHAPE_ARROW = 6,
    SHAPE_POINT = 7,
    SHAPE_ANGLE = 8,
    SHAPE_ANGLE4 = 9,
    SHAPE_PARALLEL = 10,
    SHAPE_TWO_PARALLELS = 11,
    SHAPE_VERTICAL = 12,
    SHAPE_VERTICAL4 = 13,
    SHAPE_CIRCLE = 14,
    SHAPE_CIRCLE2 = 15,
    SHAPE_CIRCLE3 = 16,
    SHAPE_CURVE = 17,
    SHAPE_ANNULUS = 18,
    SHAPE_TWO_CIRCLES = 19,
    SHAPE_TWO_CIRCLES3 = 20,
    SHAPE_ARC = 21,
    SHAPE_TEXT = 22,
    SHAPE_SCALE_BAR = 23,
    SHAPE_CALIBRATION = 24,
    SHAPE_CROSS_HLINE = 25,
    SHAPE_CROSS_VLINE = 26,
};

// Label item bits (labelItems, shownLabelItems).
enum eLabelItem : uint32_t {
    LABEL_PERIMETER = 0x001,
    LABEL_AREA = 0x002,
    LABEL_AXES = 0x004,
    LABEL_LENGTH = 0x008,
    LABEL_POSITION = 0x010,
    LABEL_ANGLE = 0x020,
    LABEL_DISTANCE = 0x040,
    LABEL_DIAMETER = 0x080,
    LABEL_WIDTH_LENGTH = 0x100,
};

// The value kinds of one label line.
enum eLabelKind : int {
    LK_PERIMETER = 0,
    LK_AREA = 1,
    LK_MAJOR_AXIS = 2,
    LK_MINOR_AXIS = 3,
    LK_LENGTH = 4,   // width(), or secondWidth() for n = 2
    LK_POSITION = 5,
    LK_ANGLE = 6,
    LK_DISTANCE = 7,
    LK_DIAMETER = 8, // diameter(), or outerDiameter() for n = 2
    LK_HEIGHT = 9,
};

// Pi as every shape formula takes it.
constexpr double kPi = 3.1415926;
constexpr double kTwoPi = 6.2831852;

class ZvShape {
public:
    // One label line: its kind and number (lists of them run bottom up).
    struct LabelLine {
        int kind;
        int n;
    };

    explicit ZvShape(int type);
    virtual ~ZvShape();
    // Shapes alive in the process (tests check that none is leaked).
    static int instances();
    // A copy of the same class (text and scale-bar length included).
    virtual ZvShape* clone() const = 0;

    // False when hidden or locked; else the hit region (margin 5, rebuilt
    // when dirty) contains the point rounded to whole pixels.
    virtual bool hitTest(const QPointF& p);
    // False when hidden or locked; else one of the handles as last built contains the point.
    virtual bool hitHandle(const QPointF& p) const;
    // Moves the shape by delta, kept inside the image.
    virtual void moveBy(const QPointF& delta);
    // Replaces point index, appends at index == number of points, else ignored.
    virtual void setPoint(int index, const QPointF& p);
    virtual QRectF boundingRect() const;
    // Rebuilds the handle squares (one per point) and returns them.
    virtual QList<QRectF> updateHandles();
    // The label block with the label offset; null when the shape has no label.
    virtual QRectF labelRect() const;
    virtual QPointF labelAnchor() const;
    virtual QPointF auxPoint(int i) const;
    // Where a click hits the shape, widened by margin pixels.
    virtual QRegion buildHitRegion(int margin) const = 0;
    virtual double width() const { return -1.0; }
    virtual double height() const { return -1.0; }
    virtual QPointF firstPoint() const { return QPointF(); }
    virtual QPointF secondPoint() const { return QPointF(); }
    virtual QPointF center() const { return boundingRect().center(); }
    virtual QString text() const { return QString(); }
    virtual void setText(const QString&) {}
    // Rebuild geometryPoints and auxPoints after the points changed.
    virtual void updateGeometry() {}
    virtual void updateDerived() {}
    virtual double angle() const { return -1.0; }
    virtual double majorAxis() const { return -1.0; }
    virtual double minorAxis() const { return -1.0; }
    virtual double diameter() const { return -1.0; }
    virtual double outerDiameter() const { return -1.0; }
    virtual double perimeter() const { return -1.0; }
    virtual double area() const { return -1.0; }
    virtual double secondWidth() const { return -1.0; }
    virtual double distance() const { return -1.0; }
    // Draws the shape and its label with the pen draw() has set.
    virtual void paint(QPainter* painter) const = 0;
    virtual QPointF position() const { return QPointF(); }

    // Paints the shape (nothing when hidden), then its selection marks.
    void draw(QPainter* painter);
    // Handles and the label frame of a selected shape.
    void drawSelection(QPainter* painter);
    QPen makePen() const;
    QPointF point(int i) const;
    QPointF geometryPoint(int i) const;
    int handleAt(const QPointF& p) const;
    // The handle square around a point, about 8 screen pixels at any zoom.
    static QRectF handleRect(const QPointF& p);
    bool labelHit(const QPointF& p) const;
    QString labelTitle(int kind) const;
    QString labelValue(int kind, int n) const;
    QString labelLine(int kind, int n) const;
    QRectF labelLineRect(const QString& text, int row) const;
    // The label font at the current view's zoom (point size 20 / zoom), as draw() sets it.
    QFont scaledLabelFont() const;
    void clampLabelOffset();
    void savePoints() { savedPoints = points; }
    void removeLastPoint();
    void flipHorizontally();
    void flipVertically();
    // The band of one segment, for the line-like shapes.
    static QRegion lineHitRegion(const QPointF& a, const QPointF& b, int half);
    // The region a filled path covers, cut to the image first when it
    // reaches beyond it: a region is built row by row, and a shape read from
    // a file may reach far beyond any image.
    static QRegion regionOf(const QPainterPath& path);
    // Fills the result record; returns the scaled area.
    double toShapeInfo(int index, ZvShapeInfo& info) const;

    int32_t type;
    QFont labelFont;
    QList<QPointF> savedPoints;
    QPointF labelOffset;
    QRegion hitRegion;
    QString name;
    int32_t penStyle = 0;
    bool regionDirty = true;
    bool visible = true;
    bool locked = false;
    bool selected = true;
    int32_t penWidth = 0;
    QList<QPointF> points;
    QList<QPointF> auxPoints;
    QList<QPointF> geometryPoints;
    QList<QRectF> handles;
    uint32_t labelItems = 0;
    uint32_t shownLabelItems = 0;
    QColor penColor;

protected:
    // Copies everything but the label font (a default one) and the saved points.
    ZvShape(const ZvShape& other);
    ZvShape& operator=(const ZvShape&) = delete;

    // The union of the lines' rectangles, each rounded to whole pixels.
    QRectF labelLinesRect(std::initializer_list<LabelLine> lines) const;
    QRectF labelLinesRect(const QList<LabelLine>& lines) const;
    // Draws the lines in red without antialiasing, left-aligned and vertically
    // centred in their rectangles moved by the paint offset.
    void paintLabelLines(QPainter* painter, const QList<LabelLine>& lines) const;
    bool shows(uint32_t item) const { return (shownLabelItems & item) != 0; }
    // A point moved by the paint offset.
    static QPointF at(const QPointF& p);
    static QRectF at(const QRectF& r);
    // The eight box handles of a two-point shape (rectangle, ellipse, text).
    QList<QRectF> boxHandles();
};

#pragma once
// The single straight segments: horizontal, vertical and free lines and the
// arrow, which measure their length, and the two cross lines, plain guide
// lines without label that no tool draws and the layer does not store.

#include "app/measure/shapes/ZvShape.h"

// What the four measuring lines share: two points, the length and its label.
class ZvSegmentShape : public ZvShape {
public:
    double width() const override;
    QPointF labelAnchor() const override;
    QRectF labelRect() const override;
    QPointF firstPoint() const override { return point(0); }
    QPointF secondPoint() const override { return point(1); }
    QRegion buildHitRegion(int margin) const override;
    void paint(QPainter* painter) const override;

protected:
    explicit ZvSegmentShape(int type);
    ZvSegmentShape(const ZvSegmentShape&) = default;
    void paintLengthLabel(QPainter* painter) const;
};

class ZvHLine : public ZvSegmentShape {
public:
    ZvHLine() : ZvSegmentShape(SHAPE_HLINE) {}
    ZvShape* clone() const override { return new ZvHLine(*this); }
    // Within 4 pixels above or below the line, between its ends.
    bool hitTest(const QPointF& p) override;
    // Keeps the line on the y of its first point.
    void setPoint(int index, const QPointF& p) override;

private:
    ZvHLine(const ZvHLine&) = default;
};

class ZvVLine : public ZvSegmentShape {
public:
    ZvVLine() : ZvSegmentShape(SHAPE_VLINE) {}
    ZvShape* clone() const override { return new ZvVLine(*this); }
    bool hitTest(const QPointF& p) override;
    // Keeps the line on the x of its first point.
    void setPoint(int index, const QPointF& p) override;

private:
    ZvVLine(const ZvVLine&) = default;
};

class ZvArbLine : public ZvSegmentShape {
public:
    ZvArbLine() : ZvSegmentShape(SHAPE_LINE) {}
    ZvShape* clone() const override { return new ZvArbLine(*this); }
    bool hitTest(const QPointF& p) override;

private:
    ZvArbLine(const ZvArbLine&) = default;
};

// A line with a head at its second point: geometryPoints hold the head's two points.
class ZvArrow : public ZvSegmentShape {
public:
    ZvArrow() : ZvSegmentShape(SHAPE_ARROW) {}
    ZvShape* clone() const override { return new ZvArrow(*this); }
    bool hitTest(const QPointF& p) override;
    void setPoint(int index, const QPointF& p) override;
    QRegion buildHitRegion(int margin) const override;
    void updateGeometry() override;
    void paint(QPainter* painter) const override;

private:
    ZvArrow(const ZvArrow&) = default;
};

class ZvCrossHLine : public ZvShape {
public:
    ZvCrossHLine() : ZvShape(SHAPE_CROSS_HLINE) {}
    ZvShape* clone() const override { return new ZvCrossHLine(*this); }
    bool hitTest(const QPointF& p) override;
    bool hitHandle(const QPointF&) const override { return false; }
    // Moves up or down only, also beyond the image.
    void moveBy(const QPointF& delta) override;
    QList<QRectF> updateHandles() override;
    QRegion buildHitRegion(int margin) const override;
    void paint(QPainter* painter) const override;

protected:
    explicit ZvCrossHLine(int type) : ZvShape(type) {}
    ZvCrossHLine(const ZvCrossHLine&) = default;
};

class ZvCrossVLine : public ZvCrossHLine {
public:
    ZvCrossVLine() : ZvCrossHLine(SHAPE_CROSS_VLINE) {}
    ZvShape* clone() const override { return new ZvCrossVLine(*this); }
    bool hitTest(const QPointF& p) override;
    // Moves sideways only, also beyond the image.
    void moveBy(const QPointF& delta) override;

private:
    ZvCrossVLine(const ZvCrossVLine&) = default;
};

// The two points of an arrow head of the given length and half-width at the
// end `to` of the line from `from`.
void arrowHead(const QPointF& from, const QPointF& to, double length, double halfWidth, QPointF* a0, QPointF* a1);

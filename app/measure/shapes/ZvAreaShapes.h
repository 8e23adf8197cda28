#pragma once
// The shapes that enclose or mark a region: rectangle, ellipse, polygon,
// point and free-hand curve. None adds a field to ZvShape.

#include "app/measure/shapes/ZvShape.h"

class ZvRect : public ZvShape {
public:
    ZvRect();
    ZvShape* clone() const override { return new ZvRect(*this); }
    bool hitTest(const QPointF& p) override;
    QList<QRectF> updateHandles() override { return boxHandles(); }
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    double width() const override;
    double height() const override;
    QPointF firstPoint() const override { return point(0); }
    QPointF secondPoint() const override { return point(1); }
    double perimeter() const override;
    double area() const override;
    void paint(QPainter* painter) const override;

private:
    ZvRect(const ZvRect&) = default;
    QList<LabelLine> shownLines() const;
};

class ZvEllipse : public ZvShape {
public:
    ZvEllipse();
    ZvShape* clone() const override { return new ZvEllipse(*this); }
    bool hitTest(const QPointF& p) override;
    QList<QRectF> updateHandles() override { return boxHandles(); }
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    double majorAxis() const override;
    double minorAxis() const override;
    double perimeter() const override;
    double area() const override;
    void paint(QPainter* painter) const override;

private:
    ZvEllipse(const ZvEllipse&) = default;
    QList<LabelLine> shownLines() const;
};

class ZvPolygon : public ZvShape {
public:
    ZvPolygon();
    ZvShape* clone() const override { return new ZvPolygon(*this); }
    bool hitTest(const QPointF& p) override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    double perimeter() const override;
    double area() const override;
    void paint(QPainter* painter) const override;

private:
    ZvPolygon(const ZvPolygon&) = default;
    QList<LabelLine> shownLines() const;
};

class ZvPoint : public ZvShape {
public:
    ZvPoint();
    ZvShape* clone() const override { return new ZvPoint(*this); }
    // The bounding square contains the point; neither the visible nor the locked flag is tested.
    bool hitTest(const QPointF& p) override;
    bool hitHandle(const QPointF&) const override { return false; }
    QRectF boundingRect() const override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    void paint(QPainter* painter) const override;
    QPointF position() const override { return point(0); }

private:
    ZvPoint(const ZvPoint&) = default;
};

class ZvCurve : public ZvShape {
public:
    ZvCurve();
    ZvShape* clone() const override { return new ZvCurve(*this); }
    bool hitTest(const QPointF& p) override;
    bool hitHandle(const QPointF&) const override { return false; }
    QList<QRectF> updateHandles() override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    // The length of the polyline; 0 with fewer than two points.
    double width() const override;
    void paint(QPainter* painter) const override;

private:
    ZvCurve(const ZvCurve&) = default;
};

// The band of a closed ring of segments (polygon and curve).
QRegion closedPolylineRegion(const QList<QPointF>& points, int margin);
// The frame of width 2t centred on a box's outline, rectangular or elliptic.
QRegion boxBandRegion(const QRectF& box, int t, bool elliptic);

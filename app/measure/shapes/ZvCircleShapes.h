#pragma once
// The shapes built on circles: circle by centre and rim point, by a diameter
// and through three points, the ring, two circles with their centre distance
// (also from three points each) and the arc through three points.

#include "app/measure/shapes/ZvShape.h"

// Circle, two-point circle and three-point circle: area, perimeter, diameter,
// and a centre handle that selects and moves the circle instead of reshaping it.
class ZvRoundShape : public ZvShape {
public:
    bool hitTest(const QPointF& p) override;
    bool hitHandle(const QPointF& p) const override;
    QRectF labelRect() const override;
    QRegion buildHitRegion(int margin) const override;
    double perimeter() const override;
    double area() const override;

protected:
    ZvRoundShape(int type, int pointsNeeded);
    ZvRoundShape(const ZvRoundShape&) = default;
    // The circle's centre, and the index of the handle that sits on it.
    virtual QPointF circleCentre() const = 0;
    virtual int centreHandle() const = 0;
    QList<LabelLine> shownLines() const;
    void paintDiameterAndLabels(QPainter* painter, const QPointF& from, const QPointF& to) const;

    int m_pointsNeeded;
};

class ZvCircle : public ZvRoundShape {
public:
    ZvCircle() : ZvRoundShape(SHAPE_CIRCLE, 2) {}
    ZvShape* clone() const override { return new ZvCircle(*this); }
    QRectF boundingRect() const override;
    QPointF labelAnchor() const override;
    double diameter() const override;
    void paint(QPainter* painter) const override;

private:
    ZvCircle(const ZvCircle&) = default;
    QPointF circleCentre() const override { return point(0); }
    int centreHandle() const override { return 0; }
};

class Zv2PtCircle : public ZvRoundShape {
public:
    Zv2PtCircle() : ZvRoundShape(SHAPE_CIRCLE2, 2) {}
    ZvShape* clone() const override { return new Zv2PtCircle(*this); }
    QRectF boundingRect() const override;
    QList<QRectF> updateHandles() override;
    QPointF labelAnchor() const override;
    double diameter() const override;
    void paint(QPainter* painter) const override;

private:
    Zv2PtCircle(const Zv2PtCircle&) = default;
    QPointF circleCentre() const override { return (point(0) + point(1)) / 2; }
    int centreHandle() const override { return 2; }
};

class Zv3PtCircle : public ZvRoundShape {
public:
    Zv3PtCircle() : ZvRoundShape(SHAPE_CIRCLE3, 3) {}
    ZvShape* clone() const override { return new Zv3PtCircle(*this); }
    QRectF boundingRect() const override;
    QList<QRectF> updateHandles() override;
    QPointF labelAnchor() const override;
    double diameter() const override;
    void paint(QPainter* painter) const override;

private:
    Zv3PtCircle(const Zv3PtCircle&) = default;
    QPointF circleCentre() const override;
    int centreHandle() const override { return 3; }
};

// Two circles around P0, through P1 and through P2.
class ZvAnnulus : public ZvShape {
public:
    ZvAnnulus();
    ZvShape* clone() const override { return new ZvAnnulus(*this); }
    bool hitTest(const QPointF& p) override;
    QRectF boundingRect() const override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    double diameter() const override;
    double outerDiameter() const override;
    double area() const override;
    // The width of the ring.
    double distance() const override;
    void paint(QPainter* painter) const override;

private:
    ZvAnnulus(const ZvAnnulus&) = default;
    QList<LabelLine> shownLines() const;
};

// Circle 1 around P0 through P1, circle 2 around P2 through P3.
class ZvTwoCircles : public ZvShape {
public:
    ZvTwoCircles();
    ZvShape* clone() const override { return new ZvTwoCircles(*this); }
    bool hitTest(const QPointF& p) override;
    QRectF boundingRect() const override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    double diameter() const override;
    double outerDiameter() const override;
    // The distance between the centres.
    double distance() const override;
    void paint(QPainter* painter) const override;

private:
    ZvTwoCircles(const ZvTwoCircles&) = default;
};

// Circle 1 through P0..P2, circle 2 through P3..P5; auxPoints [C1, C2].
// Handles 6 and 7 sit on the centres and move a whole circle.
class Zv3PtTwoCircles : public ZvShape {
public:
    Zv3PtTwoCircles();
    ZvShape* clone() const override { return new Zv3PtTwoCircles(*this); }
    bool hitTest(const QPointF& p) override;
    void setPoint(int index, const QPointF& p) override;
    QRectF boundingRect() const override;
    QList<QRectF> updateHandles() override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    void updateDerived() override;
    double diameter() const override;
    double outerDiameter() const override;
    double distance() const override;
    void paint(QPainter* painter) const override;

private:
    Zv3PtTwoCircles(const Zv3PtTwoCircles&) = default;
};

// The arc from P0 through P1 to P2. Three collinear points make no arc: its
// measures do not apply and it is drawn as the two segments.
class ZvArc : public ZvShape {
public:
    ZvArc();
    ZvShape* clone() const override { return new ZvArc(*this); }
    bool hitTest(const QPointF& p) override;
    QRectF boundingRect() const override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    // The arc length.
    double width() const override;
    double angle() const override;
    double diameter() const override;
    void paint(QPainter* painter) const override;

    // True when the three points make an arc (not collinear).
    bool isArc() const;

private:
    ZvArc(const ZvArc&) = default;
    // Start and end directions in degrees, start < end, the arc through P1 between them.
    void span(double* start, double* end) const;
    QList<LabelLine> shownLines() const;
};

// The centre of the circle through three points; false (centre a) when they
// are collinear or so nearly so that the circle would be far beyond any image.
bool circumcentre(const QPointF& a, const QPointF& b, const QPointF& c, QPointF* centre);
// The frame of width 2t on a circle's box.
QRegion circleBandRegion(const QRectF& box, int t);

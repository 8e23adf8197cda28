#pragma once
// The shapes that relate two or more straight lines: the three-point angle,
// the angle between two lines, the point-to-line distance, the line with a
// perpendicular, the line with a parallel and two pairs of parallels.

#include "app/measure/shapes/ZvShape.h"

class ZvAngle : public ZvShape {
public:
    ZvAngle();
    ZvShape* clone() const override { return new ZvAngle(*this); }
    bool hitTest(const QPointF& p) override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    // The angle at the vertex P1, 0 to 180 degrees.
    double angle() const override;
    void paint(QPainter* painter) const override;

    // Direction of an arm point seen from the vertex, degrees counter-clockwise with y up on screen.
    static double armDirection(const QPointF& q, const QPointF& vertex);

private:
    ZvAngle(const ZvAngle&) = default;
};

class Zv4PtAngle : public ZvShape {
public:
    Zv4PtAngle();
    ZvShape* clone() const override { return new Zv4PtAngle(*this); }
    bool hitTest(const QPointF& p) override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    // The angle between the directions P0->P1 and P2->P3, 0 to 180 degrees.
    double angle() const override;
    void paint(QPainter* painter) const override;

    // Where the lines P0P1 and P2P3 meet; (0, 0) when they are parallel.
    QPointF intersection() const;
    // Direction of a point seen from the intersection (a point straight to the right gives 360).
    static double rayDirection(const QPointF& q, const QPointF& x);

private:
    Zv4PtAngle(const Zv4PtAngle&) = default;
};

// The distance from P2 to the line P0P1; auxPoints [F, P2], F the foot.
class ZvVertical : public ZvShape {
public:
    ZvVertical();
    ZvShape* clone() const override { return new ZvVertical(*this); }
    bool hitTest(const QPointF& p) override;
    void setPoint(int index, const QPointF& p) override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    void updateDerived() override;
    double distance() const override;
    void paint(QPainter* painter) const override;

private:
    ZvVertical(const ZvVertical&) = default;
};

// The base P0P1 and the segment P2P3 perpendicular to it; auxPoints [F], the foot of P2.
class Zv4PtVertical : public ZvShape {
public:
    Zv4PtVertical();
    ZvShape* clone() const override { return new Zv4PtVertical(*this); }
    bool hitTest(const QPointF& p) override;
    void setPoint(int index, const QPointF& p) override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    void updateDerived() override;
    double width() const override;
    double secondWidth() const override;
    void paint(QPainter* painter) const override;

private:
    Zv4PtVertical(const Zv4PtVertical&) = default;
    QList<LabelLine> shownLines() const;
};

// The base P0P1 and the parallel P2P3; auxPoints [M, F]: the base's midpoint and its foot.
class ZvParallel : public ZvShape {
public:
    ZvParallel();
    ZvShape* clone() const override { return new ZvParallel(*this); }
    bool hitTest(const QPointF& p) override;
    void setPoint(int index, const QPointF& p) override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    void updateDerived() override;
    double distance() const override;
    void paint(QPainter* painter) const override;

private:
    ZvParallel(const ZvParallel&) = default;
};

// Four segments parallel to P0P1; the distance between the mid-lines of the
// two pairs. geometryPoints [M0, M1, M2, M3]; auxPoints [K, L].
class ZvTwoParallels : public ZvShape {
public:
    ZvTwoParallels();
    ZvShape* clone() const override { return new ZvTwoParallels(*this); }
    bool hitTest(const QPointF& p) override;
    void setPoint(int index, const QPointF& p) override;
    QRectF labelRect() const override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    void updateGeometry() override;
    void updateDerived() override;
    double distance() const override;
    void paint(QPainter* painter) const override;

private:
    ZvTwoParallels(const ZvTwoParallels&) = default;
};

// The projection of q on the line through a with the direction of the base
// line p0p1 (the foot of the perpendicular from q).
QPointF projectOnParallel(const QPointF& q, const QPointF& a, const QPointF& p0, const QPointF& p1);
// The same on the line through a with slope k.
QPointF projectWithSlope(const QPointF& q, const QPointF& a, double k);
// acos of a cosine clamped to [-1, 1], in degrees.
double acosDegrees(double cosine);

#pragma once
// One measurement shape, in image pixel coordinates.

#include <QColor>
#include <QPointF>
#include <QVector>

class QPainter;

class ZvShape {
public:
    ZvShape() = default;
    ZvShape(QVector<QPointF> points, QColor colour) : points(std::move(points)), colour(colour) {}
    virtual ~ZvShape() = default;

    virtual ZvShape* clone() const { return new ZvShape(*this); }
    // Draws the shape with the painter's transform (image coordinates).
    virtual void paint(QPainter* painter) const;
    // Mirrors every point about the image's centre line (x' = ((w - 1) / 2) * 2 - x).
    virtual void flip(bool horizontally, int width, int height);

    QVector<QPointF> points;
    QColor colour = Qt::red;

protected:
    ZvShape(const ZvShape&) = default;
    ZvShape& operator=(const ZvShape&) = default;
};

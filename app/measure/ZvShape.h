#pragma once
// One measurement shape, in image pixel coordinates.

#include "app/measure/ZvShapeInfo.h"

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

    // Fills the result-table record of the shape.
    void toShapeInfo(int index, ZvShapeInfo& info) const;

    int type = 0;
    bool selected = false;
    bool locked = false;
    bool visible = true;
    QVector<QPointF> points;
    QColor colour = Qt::red;

protected:
    ZvShape(const ZvShape&) = default;
    ZvShape& operator=(const ZvShape&) = default;
};

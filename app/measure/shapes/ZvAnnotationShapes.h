#pragma once
// The shapes that annotate rather than measure: a text in a box, the scale
// bar, and the calibration line the manager shows while calibrating (never
// stored, never burnt into an image).

#include "app/measure/shapes/ZvShape.h"

// Two points: opposite corners of the text box.
class ZvText : public ZvShape {
public:
    ZvText() : ZvShape(SHAPE_TEXT) {}
    ZvShape* clone() const override { return new ZvText(*this); }
    bool hitTest(const QPointF& p) override;
    QList<QRectF> updateHandles() override { return boxHandles(); }
    QRegion buildHitRegion(int margin) const override;
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }
    void paint(QPainter* painter) const override;
    // The text's size in image pixels as it is drawn at the present zoom.
    QSizeF textSize() const;
    // Grows the box to hold the whole text at the present zoom.
    void fitToText();

private:
    ZvText(const ZvText&) = default;
    QString m_text;
};

// One point, the bar's centre; geometryPoints hold the four tick ends.
class ZvScaleBar : public ZvShape {
public:
    ZvScaleBar();
    ZvShape* clone() const override { return new ZvScaleBar(*this); }
    bool hitTest(const QPointF& p) override;
    bool hitHandle(const QPointF&) const override { return false; }
    void setPoint(int index, const QPointF& p) override;
    QRectF boundingRect() const override;
    QList<QRectF> updateHandles() override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    double width() const override { return pixelLength; }
    void updateGeometry() override;
    void paint(QPainter* painter) const override;

    // The bar's length in image pixels.
    double pixelLength = 0;

private:
    ZvScaleBar(const ZvScaleBar&) = default;
};

// Two points, the line's ends; geometryPoints hold the ends of its two ticks.
class ZvCalibrationShape : public ZvShape {
public:
    ZvCalibrationShape() : ZvShape(SHAPE_CALIBRATION) {}
    ZvShape* clone() const override { return new ZvCalibrationShape(*this); }
    bool hitTest(const QPointF& p) override;
    void setPoint(int index, const QPointF& p) override;
    QPointF labelAnchor() const override;
    QRegion buildHitRegion(int margin) const override;
    double width() const override;
    void updateGeometry() override;
    void paint(QPainter* painter) const override;

private:
    ZvCalibrationShape(const ZvCalibrationShape&) = default;
};

#pragma once
// One draggable region rectangle of the live view (white balance, black
// balance or auto exposure), in live-image pixels with inclusive corners.

#include "app/view/ViewTypes.h"

#include <QObject>
#include <QPen>
#include <QPointF>
#include <QRect>

class QPainter;
class ZvPresentWidget;

class ZvAuxRect : public QObject {
    Q_OBJECT
public:
    ZvAuxRect(const QString& caption, const QColor& colour, eAuxRectType type, ZvPresentWidget* owner);

    // Region of p against r: -1 none, 0 inside, 1..8 the handles row by row
    // (1 top-left, 2 top, 3 top-right, 4 left, 5 right, 6 bottom-left, 7 bottom, 8 bottom-right).
    static int hitTest(QPoint p, QRect r);
    bool containsPoint(QPoint p);
    int regionAt(QPoint p) const;
    void setPressPoint(QPointF p) { m_lastPoint = p; }
    void dragTo(QPointF p);
    void finishDrag();
    void paint(QPainter& painter, QPoint origin) const;

    eAuxRectType type() const { return m_type; }
    int hitRegion() const { return m_hitRegion; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    QRect rect() const { return m_rect; }
    void setRect(const QRect& r) { m_rect = r; }
    QString caption() const { return m_caption; }

signals:
    void sizeChanged(QRect newRect, eAuxRectType type);
    void sizeChangedFini(QRect newRect, eAuxRectType type);

private:
    eAuxRectType m_type;
    QString m_caption;
    int m_hitRegion = -1;
    bool m_hidden = true;
    QRect m_rect;
    QPointF m_lastPoint;
    QPen m_pen;
    ZvPresentWidget* m_owner;
};

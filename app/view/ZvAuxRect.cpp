/*
 * Turns mouse points in image pixels into moves and resizes of one rectangle, and draws it with
 * its caption and handles. A drag needs its calls in order: containsPoint records the part that
 * was hit, setPressPoint the starting point, dragTo changes the edges that belong to that part,
 * and finishDrag reports the result and forgets the part. The limits of a drag come from
 * g_liveScale and g_liveFrameSize, which are shared with the canvas.
 */
#include "app/view/ZvAuxRect.h"

#include "app/view/ViewGlobals.h"
#include "app/view/ZvPresentWidget.h"

#include <QColor>
#include <QPainter>

#include <array>

ZvAuxRect::ZvAuxRect(const QString& caption, const QColor& colour, eAuxRectType type, ZvPresentWidget* owner)
    : m_type(type), m_caption(caption), m_pen(colour, 0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin), m_owner(owner)
{
}

int ZvAuxRect::hitTest(QPoint p, QRect r)
{
    const int x = p.x(), y = p.y();
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    int region = -1;
    if (x1 < x && x < x2 && y1 < y && y < y2)
        region = 0;
    // Both bounds are strict, so a handle reaches 4 pixels each way: for b = 100, a may be 96 to
    // 104.
    const auto near = [](int a, int b) { return b - 5 < a && a < b + 5; };
    const int my = y1 + (y2 - y1 + 1) / 2;
    const int mx = x1 + (x2 - x1 + 1) / 2;
    // Later tests overwrite earlier ones, so a handle beats the inside, and where handles of a
    // small rectangle overlap the one tested last wins.
    if (near(x, x1) && near(y, y1))
        region = 1;
    if (near(x, x2) && near(y, y1))
        region = 3;
    if (near(x, x1) && near(y, y2))
        region = 6;
    if (near(x, x2) && near(y, y2))
        region = 8;
    if (near(x, x1) && near(y, my))
        region = 4;
    if (near(x, x2) && near(y, my))
        region = 5;
    if (near(x, mx)) {
        if (near(y, y1))
            region = 2;
        if (near(y, y2))
            region = 7;
    }
    return region;
}

bool ZvAuxRect::containsPoint(QPoint p)
{
    // The region is stored even for a hidden rectangle; dragTo and hitRegion use what the latest
    // call left here.
    m_hitRegion = hitTest(p, m_rect);
    return !m_hidden && m_hitRegion != -1;
}

int ZvAuxRect::regionAt(QPoint p) const { return m_hidden ? -1 : hitTest(p, m_rect); }

void ZvAuxRect::dragTo(QPointF p)
{
    if (m_hitRegion == -1)
        return;
    // Moving the whole rectangle uses the distance since the last point, while the handles put
    // their edges at the mouse position itself.
    const int dx = qRound(p.x() - m_lastPoint.x());
    const int dy = qRound(p.y() - m_lastPoint.y());
    const int X = int(p.x()), Y = int(p.y());
    int x1 = m_rect.left(), y1 = m_rect.top(), x2 = m_rect.right(), y2 = m_rect.bottom();
    switch (m_hitRegion) {
    case 0: x1 += dx; x2 += dx; y1 += dy; y2 += dy; break;
    case 1: x1 = X; y1 = Y; break;
    case 2: y1 = Y; break;
    case 3: y1 = Y; x2 = X; break;
    case 4: x1 = X; break;
    case 5: x2 = X; break;
    case 6: x1 = X; y2 = Y; break;
    case 7: y2 = Y; break;
    case 8: x2 = X; y2 = Y; break;
    default: return;
    }
    m_lastPoint = p;
    // At least 26 x 26, 5 pixels off the frame's borders and room for the caption above.
    if (x2 - x1 < 25 || y2 - y1 < 25 || x1 < 5 || y1 < 10.0 / g_liveScale + 5
        || x2 > g_liveFrameSize.width() - 5 || y2 > g_liveFrameSize.height() - 5)
        return;
    // A move that breaks a limit is dropped whole, not clamped, and sends no signal. At scale 0.5
    // the top edge must be at 10 / 0.5 + 5 = 25 or lower in the frame.
    m_rect = QRect(QPoint(x1, y1), QPoint(x2, y2));
    emit sizeChanged(m_rect, m_type);
}

void ZvAuxRect::finishDrag()
{
    emit sizeChangedFini(m_rect, m_type);
    // With the region at -1, dragTo does nothing until containsPoint finds a part again.
    m_hitRegion = -1;
}

void ZvAuxRect::paint(QPainter& painter, QPoint origin) const
{
    if (m_hidden || m_rect.left() > m_rect.right() || m_rect.top() > m_rect.bottom()
        || m_rect.right() - m_rect.left() + 1 <= 10)
        return;
    painter.save();
    // The painter's zero point is the image centre, passed as origin, so image pixels are shifted
    // by it before drawing.
    const QRect r = m_rect.translated(-origin.x(), -origin.y());
    painter.setPen(m_pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);

    QFont f = painter.font();
    // Dividing by the scale cancels the painter's zoom: at 0.5 the font is 30 points and appears
    // as 15.
    f.setPointSizeF(15.0 / g_liveScale);
    painter.setFont(f);
    painter.drawText(QPoint(r.left() + 10, r.top() - 10), m_caption);

    const int a = int(5 / g_liveScale);
    const auto handleAt = [&](int hx, int hy, int sx, int sy) {
        // The grey is the inverse of the pixel's lightness, so handles stand out: lightness 200
        // gives 55. Without an owner they are black.
        const int l = m_owner ? 255 - QColor(m_owner->pixelAt(sx, sy)).lightness() : 0;
        painter.setPen(QPen(QColor(l, l, l), 0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        painter.drawRect(QRect(QPoint(hx - a, hy - a), QPoint(hx + a - 1, hy + a - 1)));
    };
    // Rows 100 to 199 put the middle handle at 199 - 50 = 149, one off hitTest's 150 and well
    // within its reach.
    const auto centres = [](const QRect& q) {
        const int x1 = q.left(), y1 = q.top(), x2 = q.right(), y2 = q.bottom();
        const int hh = (y2 - y1 + 1) / 2, hw = (x2 - x1 + 1) / 2;
        return std::array<QPoint, 8>{QPoint(x1, y1), QPoint(x1, y2), QPoint(x2, y1), QPoint(x2, y2),
                                     QPoint(x1, y2 - hh), QPoint(x2 - hw, y1), QPoint(x2, y2 - hh),
                                     QPoint(x2 - hw, y2)};
    };
    const auto drawn = centres(r);
    // Colours are sampled at the unshifted positions, since pixelAt takes image pixels; both
    // arrays share one order, so index i is the same handle.
    const auto sampled = centres(m_rect);
    for (size_t i = 0; i < drawn.size(); ++i)
        handleAt(drawn[i].x(), drawn[i].y(), sampled[i].x(), sampled[i].y());
    painter.restore();
}

// The histogram widget: normalisation, level markers dragged with the mouse, painting.
#include "app/panels/ZvHistWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

// Keeps four histograms and four low/high level pairs, paints the chosen channel and lets the user
// drag its markers. setHistogram and setLevels take in data and only repaint; a drag or a switch
// to channel 3 changes levels and sends all four pairs out through levelChanged. A press grabs a
// marker, moves shift it and a release drops it, with two flags carrying the grab between events.
// Channels 0 to 2 show one colour, 3 all three together and 4 gray, whose bins sit at index 3.
ZvHistWidget::ZvHistWidget(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is down, and the resize cursor would not
    // appear on hover.
    setMouseTracking(true);
}

namespace {

// An empty histogram divides by the smallest normal float: zeros, never NaN.
float floorOf(float m) { return std::fabs(m) < std::numeric_limits<float>::min() ? std::numeric_limits<float>::min() : m; }

} // namespace

// The three colours share one maximum so their heights stay comparable: peaks of 50, 100 and 25
// become 0.5, 1 and 0.25. Gray is scaled by its own maximum.
void ZvHistWidget::setHistogram(const float bins[4][256])
{
    for (int k = 0; k < 4; ++k)
        std::copy(bins[k], bins[k] + 256, m_bins[size_t(k)].begin());
    float m = 0.0f;
    for (int k = 0; k < 3; ++k)
        for (float v : m_bins[size_t(k)])
            m = std::max(m, v);
    m = floorOf(m);
    for (int k = 0; k < 3; ++k)
        for (float& v : m_bins[size_t(k)])
            v /= m;
    float g = 0.0f;
    for (float v : m_bins[3])
        g = std::max(g, v);
    g = floorOf(g);
    for (float& v : m_bins[3])
        v /= g;
    update();
}

void ZvHistWidget::setChannel(int channel)
{
    // The level sets and histograms hold four entries; a larger channel would index past them.
    if (channel < 0 || channel > 4)
        return;
    m_channel = uint8_t(channel);
    // Channel 3 merges the colours' ranges into the widest one: lows 10, 20, 5 and highs 200, 250,
    // 240 give 5 to 250 for all three. The gray pair is left alone.
    if (channel == 3) {
        const ushort low = *std::min_element(m_low.begin(), m_low.begin() + 3) & 0xFF;
        const ushort high = *std::max_element(m_high.begin(), m_high.begin() + 3) & 0xFF;
        for (int i = 0; i < 3; ++i) {
            m_low[size_t(i)] = low;
            m_high[size_t(i)] = high;
        }
        emitLevels();
    }
    update();
}

void ZvHistWidget::setLevels(const unsigned short low[4], const unsigned short high[4])
{
    std::copy(low, low + 4, m_low.begin());
    std::copy(high, high + 4, m_high.begin());
    update();
}

void ZvHistWidget::emitLevels()
{
    // Listeners get non-const pointers, so they are handed copies; writing through them cannot
    // alter the widget's own levels. The next emission overwrites the copies.
    m_emittedLow = m_low;
    m_emittedHigh = m_high;
    emit levelChanged(m_emittedLow.data(), m_emittedHigh.data());
}

void ZvHistWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int p = int(std::lround(event->localPos().x()));
    const int set = levelSet();
    // The low marker is tried first and wins where both are within reach.
    if (std::abs(markerX(m_low[size_t(set)]) - p) < 3)
        m_lowGrabbed = true;
    else if (std::abs(markerX(m_high[size_t(set)]) - p) < 3)
        m_highGrabbed = true;
}

void ZvHistWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_lowGrabbed = false;
    m_highGrabbed = false;
}

void ZvHistWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int w = width();
    const int p = int(std::lround(event->localPos().x()));
    // Beyond the edges the drag pauses but the grab stays; the width test also guards the division
    // below.
    if (p < 0 || p > w || w <= 0)
        return;
    const size_t set = size_t(levelSet());
    const bool near = std::abs(markerX(m_low[set]) - p) < 3 || std::abs(markerX(m_high[set]) - p) < 3;
    setCursor(near ? Qt::SizeHorCursor : Qt::ArrowCursor);

    // With low 100 grabbed and high 120, a pointer at level 130 leaves low 120, high 130 and the
    // high marker held. The second pass sees that flag and sets high to 130 again, so this one
    // move emits levelChanged twice.
    for (bool lowMarker : {true, false}) {
        if (!(lowMarker ? m_lowGrabbed : m_highGrabbed))
            continue;
        (lowMarker ? m_low : m_high)[set] = ushort(p * 255 / w);
        if (m_low[set] > m_high[set]) {
            // The dragged marker keeps following the pointer across the other.
            std::swap(m_low[set], m_high[set]);
            std::swap(m_lowGrabbed, m_highGrabbed);
        }
        if (m_channel == 3)
            for (size_t i = 0; i < 2; ++i) {
                m_low[i] = m_low[set];
                m_high[i] = m_high[set];
            }
        update();
        emitLevels();
    }
    QWidget::mouseMoveEvent(event);
}

void ZvHistWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const int f = painter.fontMetrics().height();
    const int axis = h - f;
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawLine(0, axis, w, axis);

    // The labels 0 and 255 are drawn separately and aligned inwards, since centred ones would be
    // cut off at the edges.
    for (int k = 0; k <= 200; k += 50) {
        const int x = int(std::floor(k * w / 255.0));
        painter.drawLine(x, axis, x, h - 2 * f / 3);
        if (k == 0)
            continue;
        const QString text = QString::number(k);
        const int tw = painter.fontMetrics().horizontalAdvance(text);
        painter.drawText(QRect(x - tw / 2, axis, tw, f), Qt::AlignCenter, text);
    }
    painter.drawLine(0, axis, 0, h - 2 * f / 3);
    painter.drawText(QRect(0, axis, painter.fontMetrics().horizontalAdvance(QStringLiteral("0")), f), Qt::AlignLeft,
                     QStringLiteral("0"));
    painter.drawLine(w, axis, w, h - 2 * f / 3);
    const int w255 = painter.fontMetrics().horizontalAdvance(QStringLiteral("255"));
    painter.drawText(QRect(w - w255, axis, w255, f), Qt::AlignRight, QStringLiteral("255"));

    // A bin of 0 lies on the axis and a bin of 1 reaches the top edge; two corners on the axis
    // close the shape, making 258 points. The translucent fill lets overlapping colours show
    // through.
    auto curve = [&](int k, QColor colour) {
        QPolygonF poly;
        poly.reserve(258);
        for (int i = 0; i < 256; ++i)
            poly << QPointF(i * w / 255.0, (1.0 - m_bins[size_t(k)][size_t(i)]) * axis);
        poly << QPointF(w, axis) << QPointF(0, axis);
        colour.setAlpha(100);
        painter.setPen(colour);
        painter.setBrush(colour);
        painter.drawPolygon(poly, Qt::OddEvenFill);
    };
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    if (m_channel < 3)
        curve(m_channel, colours[m_channel]);
    else if (m_channel == 3)
        for (int k = 0; k < 3; ++k)
            curve(k, colours[k]);
    else if (m_channel == 4)
        curve(3, QColor(192, 192, 192));

    const size_t set = size_t(levelSet());
    painter.setBrush(Qt::NoBrush);
    // Each label sits on the inner side of its line, so it stays in view at levels 0 and 255.
    auto marker = [&](int level, QColor colour, bool left) {
        const int x = markerX(level);
        painter.setPen(QPen(colour, 2));
        painter.drawLine(x, 0, x, h - f / 2);
        const QString text = QString::number(level);
        const int tw = painter.fontMetrics().horizontalAdvance(text);
        const QRect box = left ? QRect(x + 2, axis / 2, tw, f) : QRect(x - 2 - tw, axis / 2, tw, f);
        painter.drawText(box, left ? Qt::AlignLeft : Qt::AlignRight, text);
    };
    marker(m_low[set], QColor(255, 0, 255), true);
    marker(m_high[set], QColor(0, 255, 255), false);
}

// The draggable live-picture overlay of the extended-depth view.
#include "app/view/ZvAdditionWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstring>

ZvAdditionWidget::ZvAdditionWidget(QWidget* parent, int position) : QWidget(parent), m_position(position) {}

// Copies one frame into the widget's own image, so paintEvent does not depend on the caller's
// buffer after this returns.
void ZvAdditionWidget::setImage(const uchar* data, int width, int height)
{
    if (!data || width <= 0 || height <= 0)
        return;
    // m_imageSize starts at (-1, -1), so the first frame allocates the image and later frames of
    // that size reuse it.
    if (QSize(width, height) != m_imageSize) {
        m_image = QImage(width, height, QImage::Format_RGB888);
        m_image.fill(QColor(171, 171, 171));
        m_imageSize = QSize(width, height);
    }
    // One copy covers all rows because QImage also pads RGB888 rows to 4 bytes: 101 pixels take
    // 303 bytes, stored as 304.
    std::memcpy(m_image.bits(), data, size_t(m_image.bytesPerLine()) * size_t(height));
    update();
}

void ZvAdditionWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_image.isNull())
        painter.drawImage(rect(), m_image);
}

void ZvAdditionWidget::enterEvent(QEvent*) { setCursor(Qt::OpenHandCursor); }

void ZvAdditionWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setCursor(Qt::ClosedHandCursor);
}

void ZvAdditionWidget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* host = parentWidget();
    if (!host || event->buttons() == Qt::NoButton)
        return;
    // The event is in the overlay's coordinates and the corners are in the parent's, so the point
    // is converted before the test.
    const QPoint p = mapToParent(event->pos());
    const int w = width(), h = height(), pw = host->width(), ph = host->height();
    const struct {
        QRect rect;
        int position;
    } corners[] = {{QRect(0, ph - h, w, h), POS_BOTTOM_LEFT},
                   {QRect(0, 0, w, h), POS_TOP_LEFT},
                   {QRect(pw - w, 0, w, h), POS_TOP_RIGHT},
                   {QRect(pw - w, ph - h, w, h), POS_BOTTOM_RIGHT}};
    // The first match wins: where the parent is so small that corner areas overlap, bottom left
    // comes before the others.
    for (const auto& c : corners)
        if (c.rect.contains(p)) {
            m_position = c.position;
            emit regionWillChange(c.rect);
            return;
        }
    m_position = POS_NONE;
}

void ZvAdditionWidget::mouseReleaseEvent(QMouseEvent*)
{
    setCursor(Qt::OpenHandCursor);
    if (m_position != POS_NONE)
        emit regionDidChange(ePOS(m_position));
}

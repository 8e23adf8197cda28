/*
 * Paints an image with its overlays and shares the mouse between the region rectangles and the
 * measurements. The picture arrives through setImage, resetImage or showFrame; the first two set
 * the size, and showFrame drops frames that do not match it. paintEvent draws the image, or a
 * reduced copy that shown() caches, and then the overlays on top. Mouse positions are turned into
 * image pixels, and m_currentRect and m_dragging decide whether a region rectangle or the measure
 * manager acts on them.
 */
#include "app/view/ZvPresentWidget.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewGlobals.h"
#include "app/view/ZvAuxRect.h"

#include <QMouseEvent>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace {

// Images above this many pixels are painted reduced when zoomed out: drawing
// a 20-megapixel frame scaled took the GUI thread longer than a frame lasts.
constexpr qint64 kReduceAbovePixels = 4'000'000;

} // namespace

ZvPresentWidget::ZvPresentWidget(bool auxRectsEnabled, QWidget* parent)
    : ZvWidget(parent), m_auxRectsEnabled(auxRectsEnabled)
{
    // The still and extended-depth canvases pass false and create no region rectangles.
    if (!auxRectsEnabled)
        return;
    m_wbRect = new ZvAuxRect(stringForId(g_uiStrings, "ids_whitebalance"), Qt::red, AUX_WHITE_BALANCE, this);
    m_bbRect = new ZvAuxRect(stringForId(g_uiStrings, "ids_blackbalance"), Qt::red, AUX_BLACK_BALANCE, this);
    m_aeRect = new ZvAuxRect(stringForId(g_uiStrings, "ids_autoe"), Qt::green, AUX_AUTO_EXPOSURE, this);
    for (ZvAuxRect* r : {m_bbRect, m_wbRect, m_aeRect}) {
        connect(r, &ZvAuxRect::sizeChanged, this, &ZvPresentWidget::auxRectChanged);
        connect(r, &ZvAuxRect::sizeChangedFini, this, &ZvPresentWidget::auxRectChangedFini);
    }
}

ZvPresentWidget::~ZvPresentWidget()
{
    delete m_wbRect;
    delete m_bbRect;
    delete m_aeRect;
}

void ZvPresentWidget::takeImageSize(const QSize& size)
{
    ZvWidget::takeImageSize(size);
    // ZvAuxRect::dragTo takes its limits from this global, so a canvas without region rectangles
    // must not overwrite it with its own size.
    if (m_auxRectsEnabled)
        g_liveFrameSize = size;
}

void ZvPresentWidget::setImage(const QImage& img)
{
    if (img.size() != m_imageSize)
        takeImageSize(img.size());
    // A deep copy, since a QImage can wrap memory that its owner later reuses or frees.
    m_image = img.copy();
    update();
}

void ZvPresentWidget::showFrame(const uchar* data, int width, int height)
{
    if (!data || QSize(width, height) != m_imageSize || m_image.isNull())
        return;
    // The frame's layout is that of an RGB888 image; an image of another
    // format (set from a file) would be overrun.
    if (m_image.format() != QImage::Format_RGB888)
        m_image = QImage(width, height, QImage::Format_RGB888);
    // Copying whole padded rows relies on the frame having QImage's 4-byte row alignment. The
    // non-const bits() also changes the cache key, which makes shown() rebuild its reduced copy.
    std::memcpy(m_image.bits(), data, size_t(m_image.bytesPerLine()) * size_t(height));
    update();
}

// Returns the reduced copy for the current zoom, or a null image when the full one should be
// drawn. The result is a reference to a member, valid until the next rebuild.
const QImage& ZvPresentWidget::shown()
{
    static const QImage none;
    const qint64 pixels = qint64(m_image.width()) * m_image.height();
    // How many whole image pixels fall on one screen pixel: scale 0.3 gives 3.33, so 3. The small
    // addend keeps a quotient just under a whole number from losing one, and a scale of 0 or less
    // gives 1 instead of a division by zero.
    const int k = m_scale > 0 ? int(std::floor(1.0 / m_scale + 1e-9)) : 1;
    if (pixels <= kReduceAbovePixels || k < 2 || m_image.format() != QImage::Format_RGB888)
        return none;
    // Any change of the image, whoever makes it, gives it a new cache key.
    if (m_shownFactor == k && m_shownKey == m_image.cacheKey())
        return m_shown;
    // Two samples a shown pixel each way, averaged: a fraction of the frame
    // is read, and the picture keeps its detail without aliasing much.
    const int w = std::max(1, m_image.width() / k), h = std::max(1, m_image.height() / k);
    // Wraps the image's memory without copying it. constBits avoids a detach, which would change
    // the cache key that is stored below.
    const cv::Mat src(m_image.height(), m_image.width(), CV_8UC3, const_cast<uchar*>(m_image.constBits()),
                      size_t(m_image.bytesPerLine()));
    cv::Mat sampled, averaged;
    // For 5472 x 3648 at scale 0.25, k is 4 and the target 1368 x 912: this step picks 2736 x 1824
    // samples, and the next averages each 2 x 2 block into one pixel.
    cv::resize(src, sampled, cv::Size(2 * w, 2 * h), 0, 0, cv::INTER_NEAREST);
    cv::resize(sampled, averaged, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    m_shown = QImage(w, h, QImage::Format_RGB32);
    // dst already has the size and type that cvtColor produces, so the pixels are written straight
    // into m_shown. With a mismatch OpenCV would allocate other memory and m_shown would stay
    // unfilled.
    cv::Mat dst(h, w, CV_8UC4, m_shown.bits(), size_t(m_shown.bytesPerLine()));
    cv::cvtColor(averaged, dst, cv::COLOR_RGB2BGRA); // RGB32 is B, G, R, A in memory
    m_shownFactor = k;
    m_shownKey = m_image.cacheKey();
    return m_shown;
}

void ZvPresentWidget::resetImage(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_RGB888);
    // The same grey as the background in paintEvent, so a canvas without a picture looks empty.
    m_image.fill(QColor(171, 171, 171));
    takeImageSize(QSize(width, height));
}

void ZvPresentWidget::setWatermark(const QString& text)
{
    m_watermark = text;
    update();
}

void ZvPresentWidget::setNotice(const QString& text)
{
    m_notice = text;
    update();
}

QRgb ZvPresentWidget::pixelAt(int x, int y) const
{
    // Points outside the image give opaque black, so callers such as the handle painting need no
    // range check.
    if (m_image.isNull() || !m_image.valid(x, y))
        return qRgba(0, 0, 0, 255);
    return m_image.pixel(x, y);
}

ZvAuxRect* ZvPresentWidget::auxRectAt(QPoint p) const
{
    if (!m_auxRectsEnabled)
        return nullptr;
    // containsPoint also stores the hit region in the rectangle, so the caller can read
    // hitRegion() at once. Where rectangles overlap, black balance comes first, then white
    // balance, then auto exposure.
    for (ZvAuxRect* r : {m_bbRect, m_wbRect, m_aeRect})
        if (r->containsPoint(p))
            return r;
    return nullptr;
}

ZvAuxRect* ZvPresentWidget::auxRect(int type) const
{
    switch (type) {
    case AUX_WHITE_BALANCE: return m_wbRect;
    case AUX_BLACK_BALANCE: return m_bbRect;
    case AUX_AUTO_EXPOSURE: return m_aeRect;
    default: return nullptr;
    }
}

void ZvPresentWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(171, 171, 171));
    painter.save();
    // Always the widget centre: a partial repaint must not shift the image.
    painter.translate((width() - 1) / 2, (height() - 1) / 2);
    painter.scale(m_scale, m_scale);
    // Together these map an image point p, counted from the image centre, to (p - offset) * scale
    // from the widget centre: at scale 0.5 and offset 100, p = 300 lands 100 pixels to the right.
    painter.translate(-m_offset.x(), -m_offset.y());
    if (!m_image.isNull()) {
        const QImage& reduced = shown();
        // The target is the full image size even for the reduced copy, so both cover the same area
        // and the overlays stay in place.
        painter.drawImage(QRect(-m_centre.x(), -m_centre.y(), m_image.width(), m_image.height()),
                          reduced.isNull() ? m_image : reduced);
    }
    if (m_auxRectsEnabled)
        for (const ZvAuxRect* r : {m_bbRect, m_wbRect, m_aeRect})
            r->paint(painter, m_centre);
    g_imageOrigin = QPointF(-m_centre.x(), -m_centre.y());
    // Keeps measurements and watermark inside the image. The region rectangles were painted before
    // it and are not clipped; the -1 is there because QRect corners are inclusive.
    painter.setClipRect(QRect(QPoint(-m_centre.x(), -m_centre.y()),
                              QPoint(-m_centre.x() + m_image.width() - 1, -m_centre.y() + m_image.height() - 1)));
    m_measureManager->paint(&painter);
    if (!m_watermark.isEmpty()) {
        painter.setPen(Qt::green);
        QFont f = painter.font();
        f.setWeight(75);
        // Divided by the zoom to keep its size on screen: at scale 0.5 the font is 20 points and
        // the margin 40 image pixels, seen as 10 and 20.
        f.setPointSizeF(10.0 / m_scale);
        painter.setFont(f);
        const int m = int(20 / m_scale);
        // The box runs from the image centre to just short of the bottom right corner, where the
        // text is aligned.
        painter.drawText(QRect(0, 0, m_centre.x() - m, m_centre.y() - m), Qt::AlignRight | Qt::AlignBottom,
                         m_watermark);
    }
    // Ends the zoom and the clip, so the notice is laid out over the whole widget in its own
    // coordinates.
    painter.restore();
    if (!m_notice.isEmpty()) {
        QFont f = painter.font();
        f.setPointSizeF(f.pointSizeF() * 1.5);
        painter.setFont(f);
        painter.setPen(QColor(60, 60, 60));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_notice);
    }
}

QPoint ZvPresentWidget::eventPoint(QMouseEvent* event) const
{
    const QPointF pos = event->localPos();
    return mapToImage(QPointF(qRound(pos.x()), qRound(pos.y())));
}

void ZvPresentWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = eventPoint(event);
    // In this state the measure manager gets the press before the region rectangles, so a shape
    // can be drawn across one.
    if (m_measureManager->drawingState == 1) {
        m_measureManager->mousePress(event, p);
    } else {
        if (m_auxRectsEnabled && event->button() == Qt::LeftButton) {
            // The rectangle and its hit region come from an earlier mouse move, and a drag starts
            // only if one was found then. Otherwise the press just looks one up.
            if (m_currentRect) {
                m_currentRect->setPressPoint(p);
                m_dragging = true;
                update();
                m_measureManager->setTool(1);
                // No shape stays current while a region rectangle is dragged.
                m_measureManager->setCurrentShape(nullptr);
            } else {
                m_currentRect = auxRectAt(p);
            }
        }
        // A press on a region rectangle is kept from the measure manager, so that the two do not
        // both react.
        if (!m_currentRect)
            m_measureManager->mousePress(event, p);
    }
    QWidget::mousePressEvent(event);
}

void ZvPresentWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = eventPoint(event);
    if (m_measureManager->drawingState == 1) {
        m_measureManager->mouseMove(p);
    } else if (m_dragging) {
        if (m_currentRect) {
            // The hit region is not tested again during a drag, so a fast mouse that leaves the
            // handle still pulls the same edges.
            m_currentRect->dragTo(p);
            update();
        } else {
            m_currentRect = auxRectAt(p);
        }
    } else {
        if (m_auxRectsEnabled) {
            // Looked up on every move outside a drag, which prepares both the cursor and the
            // rectangle for the next press.
            m_currentRect = auxRectAt(p);
            if (m_currentRect) {
                // Opposite corners share a cursor: 1 and 8 lie on the falling diagonal, 3 and 6 on
                // the rising one.
                switch (m_currentRect->hitRegion()) {
                case 0: setCursor(Qt::SizeAllCursor); break;
                case 1: case 8: setCursor(Qt::SizeFDiagCursor); break;
                case 3: case 6: setCursor(Qt::SizeBDiagCursor); break;
                case 2: case 7: setCursor(Qt::SizeVerCursor); break;
                case 4: case 5: setCursor(Qt::SizeHorCursor); break;
                default: setCursor(Qt::ArrowCursor); break;
                }
            }
        }
        if (!m_currentRect)
            m_measureManager->mouseMove(p);
    }
    QWidget::mouseMoveEvent(event);
}

void ZvPresentWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = eventPoint(event);
    m_dragging = false;
    // Also runs after a click that moved nothing, so sizeChangedFini can carry an unchanged
    // rectangle.
    if (m_auxRectsEnabled && m_currentRect)
        m_currentRect->finishDrag();
    // Sent whether or not a region rectangle was in use, unlike the press.
    m_measureManager->mouseRelease(event, p);
    update();
    QWidget::mouseReleaseEvent(event);
}

void ZvPresentWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The QWidget handler is left out on purpose of order: it would call mousePressEvent, and the
    // second click would count as a press too.
    m_measureManager->mouseDoubleClick(event, eventPoint(event));
}

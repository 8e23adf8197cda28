// The stitching view's canvas: the mosaic around the live frame during a run,
// the finished mosaic afterwards.
#include "app/view/ZvStitchWidget.h"

#include "app/imagepro/livestitch/ZvProcessor.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewGlobals.h"
#include "app/view/ViewHost.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <cmath>
#include <cstring>

ZvStitchWidget::ZvStitchWidget(QWidget* parent) : ZvWidget(parent)
{
    m_font = font();
    m_font.setPixelSize(32);
}

ZvStitchWidget::~ZvStitchWidget() = default;

// Must come before the first showStitchImage, which drops results while there is no processor;
// finishRun gives the pointer up again.
void ZvStitchWidget::setProcessor(std::shared_ptr<CZvProcessor> processor) { m_processor = std::move(processor); }

void ZvStitchWidget::setExpanding(bool on)
{
    m_expand = on;
    update();
}

// m_offset is the distance of the shown point from the canvas centre. During a run it is aimed at
// the middle of the frame, so m_framePos and m_frameSize must already hold the new result; when
// idle it returns to the centre.
void ZvStitchWidget::resetCanvas(int width, int height)
{
    m_imageSize = QSize(width, height);
    m_centre = QPoint((width - 1) / 2, (height - 1) / 2);
    g_imageSize = QSizeF(width, height);
    // A 1000 wide frame at x 1500 on a 4000 wide canvas gives 500 + 1500 - 2000 = 0: the frame
    // sits in the middle.
    m_offset = m_running ? QPoint(m_frameSize.width() / 2 + m_framePos.x() - width / 2,
                                  m_frameSize.height() / 2 + m_framePos.y() - height / 2)
                         : QPoint(0, 0);
}

void ZvStitchWidget::setTrackMode(const bool& on)
{
    m_trackMode = on;
    if (m_running)
        m_repaintPending = true;
    emit trackModeChanged(on);
}

// During a run a new zoom needs another part of the mosaic from the processor, so only a flag is
// set and the next showStitchImage renders it. When idle the finished image is just repainted.
void ZvStitchWidget::setZoom(double s)
{
    m_scale = s;
    if (m_running)
        m_repaintPending = true;
    else
        update();
}

void ZvStitchWidget::setOffsetX(int x)
{
    m_offset.setX(x);
    if (m_running)
        m_repaintPending = true;
    else
        update();
}

void ZvStitchWidget::setOffsetY(int y)
{
    m_offset.setY(y);
    if (m_running)
        m_repaintPending = true;
    else
        update();
}

void ZvStitchWidget::resizeEvent(QResizeEvent* event)
{
    // m_viewImage was rendered for the old widget size, so the next result must render again.
    if (m_running)
        m_repaintPending = true;
    ZvWidget::resizeEvent(event);
}

// Frames are dropped until a showStitchImage has set a visible region, because paintEvent places
// the frame relative to it.
void ZvStitchWidget::showLiveFrame(const uchar* data, int width, int height)
{
    if (!m_running || !m_visibleRegion.isValid() || !data || width <= 0 || height <= 0)
        return;
    // The first frame of a run fixes the size; frames of another size are skipped while this image
    // exists.
    if (m_liveImage.isNull())
        m_liveImage = QImage(width, height, QImage::Format_RGB888);
    if (m_liveImage.size() != QSize(width, height))
        return;
    // Rows are copied one by one because of the source padding: at width 1001 a row has 3003 pixel
    // bytes but takes 3004.
    const int rowBytes = ((width * 24 + 31) / 32) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(m_liveImage.scanLine(y), data + size_t(y) * size_t(rowBytes), size_t(width) * 3);
    update();
}

// Works out which canvas rectangle fits the widget, in mosaic pixels: a widget 800 wide at scale
// 0.5 covers 1600. It is centred on the frame when tracking and on m_offset otherwise, then kept
// inside the canvas.
void ZvStitchWidget::updateVisibleRegion()
{
    const int vw = int(width() / m_scale), vh = int(height() / m_scale);
    int left, top;
    if (m_trackMode) {
        left = m_frameSize.width() / 2 + m_framePos.x() - vw / 2;
        top = m_frameSize.height() / 2 + m_framePos.y() - vh / 2;
    } else {
        left = m_imageSize.width() / 2 + m_offset.x() - vw / 2;
        top = m_imageSize.height() / 2 + m_offset.y() - vh / 2;
    }
    int w = vw, h = vh;
    // A canvas smaller than the view is shown whole. This also keeps the upper limit of qBound
    // below from going negative.
    if (m_imageSize.width() < vw) {
        left = 0;
        w = m_imageSize.width();
    } else {
        left = qBound(0, left, m_imageSize.width() - vw);
    }
    if (m_imageSize.height() < vh) {
        top = 0;
        h = m_imageSize.height();
    } else {
        top = qBound(0, top, m_imageSize.height() - vh);
    }
    m_visibleRegion = QRect(left, top, w, h);
    // The offset is taken from the rectangle after clamping, so at a canvas edge the scroll bars
    // and the measurement shapes agree with what is shown. Left 1200 and width 1600 on a 4000 wide
    // canvas give centre 1999, equal to m_centre, hence offset 0.
    if (m_trackMode) {
        const QPoint c((m_visibleRegion.left() + m_visibleRegion.right()) / 2,
                       (m_visibleRegion.top() + m_visibleRegion.bottom()) / 2);
        m_offset = c - m_centre;
        emit changeHorScrollValue(m_offset.x() / 10);
        emit changeVerScrollValue(m_offset.y() / 10);
    }
}

void ZvStitchWidget::showStitchImage(const void* data, int outW, int outH, int curW, int curH, int posX, int posY,
                                     int quality, float sharpness, int bupdate, int bsize)
{
    if (!m_processor || !data)
        return;
    // The running flag and the frame geometry are set before resetCanvas, which reads them to
    // choose the offset.
    m_running = true;
    m_framePos = QPoint(posX, posY);
    m_frameSize = QSize(curW, curH);
    // A nonzero bsize resets the canvas even when its dimensions are unchanged.
    if (QSize(outW, outH) != m_imageSize || bsize != 0) {
        resetCanvas(outW, outH);
        emit canvasSizeChanged(m_scale);
    }
    m_frameColour = quality == 2 ? QColor(255, 255, 0) : quality == 3 ? QColor(255, 0, 0) : QColor(0, 255, 0);
    // Values up to about 0.01 become zero, for which paintEvent draws no bar.
    m_sharpness = sharpness - 0.01f > 1e-6f ? sharpness : 0.0f;
    // Without tracking, the mosaic is rendered again only on bupdate or a pending zoom, scroll or
    // resize. If the frame has no size or sits at (0, 0), nothing is rendered and a pending
    // request waits for a later result.
    if (m_frameSize != QSize(0, 0) && m_framePos != QPoint(0, 0)
        && (bupdate != 0 || m_repaintPending || m_trackMode)) {
        m_repaintPending = false;
        updateVisibleRegion();
        const int w = int(m_visibleRegion.width() * m_scale), h = int(m_visibleRegion.height() * m_scale);
        if (w > 0 && h > 0) {
            QImage view(w, h, QImage::Format_RGB888);
            // Grey until rendered: a render refused while the mosaic grows shows no stale memory.
            view.fill(QColor(171, 171, 171));
            m_processor->render(view.bits(), w, h, m_visibleRegion.x(), m_visibleRegion.y(),
                                m_visibleRegion.width(), m_visibleRegion.height());
            m_viewImage = view;
        }
    }
    // Repaints even without a new render, since the frame's place, colour and sharpness may have
    // changed.
    update();
}

// Ends the run in a fixed order: leave run and track mode, stop the processor, then copy its
// content rectangle into m_image. With m_running already false, resetCanvas centres the finished
// image.
void ZvStitchWidget::finishRun()
{
    const bool hadResults = m_running;
    m_repaintPending = false;
    m_running = false;
    m_trackMode = false;
    emit trackModeChanged(false);
    // Shapes drawn during the run use the coordinates of the run's canvas, which the crop to the
    // content rectangle below replaces.
    m_measureManager->clearShapes();
    m_measureManager->undoStack()->clear();
    if (!m_processor)
        return;
    // Emptying the member first makes showStitchImage ignore results that arrive from here on, so
    // they cannot set m_running again.
    std::shared_ptr<CZvProcessor> processor = std::move(m_processor);
    processor->stop(); // joins the worker and pastes what is still queued
    int x = 0, y = 0, w = 0, h = 0;
    // Asked only after stop, because the pieces pasted there can still enlarge the content.
    processor->getContentRect(&x, &y, &w, &h);
    // A run that showed nothing leaves an empty view with nothing to save.
    if (hadResults && w != 0 && h != 0) {
        resetCanvas(w, h);
        QImage finished(w, h, QImage::Format_RGB888);
        // QImage is null when its memory cannot be had; a mosaic of 20000 x 15000 needs 900 MB.
        if (finished.isNull()) {
            viewHost()->messageBox(this, stringForId(g_uiStrings, "ids_stitchfail"), ZV_BTN_OK, ZV_BTN_OK);
            return;
        }
        finished.fill(QColor(171, 171, 171));
        emit canvasSizeChanged(m_scale);
        // Source and target have the same size, so this copies one to one. After a failure the
        // image is still kept, grey wherever nothing was rendered.
        if (!processor->render(finished.bits(), w, h, x, y, w, h))
            viewHost()->messageBox(this, stringForId(g_uiStrings, "ids_stitchfail"), ZV_BTN_OK, ZV_BTN_OK);
        m_image = finished;
    }
    m_liveImage = QImage();
    m_viewImage = QImage();
    update();
}

void ZvStitchWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area = event->rect();
    painter.fillRect(area, QColor(171, 171, 171));
    // Around the widget centre, as the other canvases: a partial repaint must not shift the picture.
    const QPointF mid((width() - 1) / 2, (height() - 1) / 2);
    if (m_running) {
        // Already at screen size, so it is drawn before any scaling is applied.
        if (!m_viewImage.isNull())
            painter.drawImage(QPointF(mid.x() - m_viewImage.width() / 2.0, mid.y() - m_viewImage.height() / 2.0),
                              m_viewImage);
        if (!m_liveImage.isNull() && m_visibleRegion.isValid()) {
            painter.save();
            painter.translate(mid);
            painter.scale(m_scale, m_scale);
            // Moves from the region's centre to the frame's. With a region of 0 to 1599 (centre
            // 799) and a frame centre of 600, the frame lands 199 mosaic pixels to the left.
            painter.translate(m_framePos.x() + m_frameSize.width() / 2
                                  - (m_visibleRegion.left() + m_visibleRegion.right()) / 2,
                              m_framePos.y() + m_frameSize.height() / 2
                                  - (m_visibleRegion.top() + m_visibleRegion.bottom()) / 2);
            const int w = m_liveImage.width(), h = m_liveImage.height();
            const QRect r = QRect(0, 0, w, h).translated(-(w - 1) / 2, -(h - 1) / 2);
            painter.drawImage(r, m_liveImage);
            painter.setPen(QPen(m_frameColour, 6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            // The pen is 6 wide and the rectangle 3 larger on each side, so the border lies around
            // the frame, not over it.
            painter.drawRect(r.adjusted(-3, -3, 3, 3));
            if (m_sharpness > 1.1920929e-7f) {
                const QColor grey(98, 98, 98);
                painter.setPen(QPen(grey, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                const QRect bar(QPoint(r.left() - 2, r.top() - 35), QPoint(r.right() + 2, r.top() - 12));
                painter.drawRect(bar);
                // The bar is w + 4 wide; for w = 1000 a sharpness of 0.5 fills 502 of 1004.
                painter.fillRect(QRect(bar.left(), bar.top(), int((w + 4) * m_sharpness), bar.height()), grey);
            }
            if (m_expand) {
                painter.setPen(QColor("red"));
                QFont f = m_font;
                // Dividing by the scale cancels the painter's zoom: at 0.5 the font has 40 points
                // and appears as 20.
                f.setPointSizeF(20.0 / m_scale);
                painter.setFont(f);
                const int lh = QFontMetrics(f).height();
                painter.drawText(QRect(r.left() + 10, r.bottom() - 9 - lh, w - 20, lh), Qt::AlignLeft,
                                 stringForId(g_uiStrings, "ids_stitchexpand"));
            }
            painter.restore();
        }
    } else {
        painter.save();
        painter.translate(mid);
        painter.scale(m_scale, m_scale);
        painter.translate(-m_offset.x(), -m_offset.y());
        if (!m_image.isNull())
            painter.drawImage(QRect(-m_centre.x(), -m_centre.y(), m_image.width(), m_image.height()), m_image);
        painter.restore();
    }
    // The shapes are placed by m_offset in both modes and clipped to the canvas; g_imageOrigin is
    // set before the manager paints.
    painter.save();
    painter.translate(mid);
    painter.scale(m_scale, m_scale);
    painter.translate(-m_offset.x(), -m_offset.y());
    g_imageOrigin = QPointF(-m_centre.x(), -m_centre.y());
    painter.setClipRect(QRect(QPoint(-m_centre.x(), -m_centre.y()),
                              QPoint(-m_centre.x() + m_imageSize.width() - 1, -m_centre.y() + m_imageSize.height() - 1)));
    m_measureManager->paint(&painter);
    painter.restore();
}

QPoint ZvStitchWidget::eventPoint(QMouseEvent* event) const
{
    const QPointF pos = event->localPos();
    return mapToImage(QPointF(qRound(pos.x()), qRound(pos.y())));
}

void ZvStitchWidget::mousePressEvent(QMouseEvent* event)
{
    m_measureManager->mousePress(event, eventPoint(event));
    // The QWidget handler ignores the event, so Qt passes it on to the parent widget too.
    QWidget::mousePressEvent(event);
}

void ZvStitchWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_measureManager->mouseMove(eventPoint(event));
    QWidget::mouseMoveEvent(event);
}

void ZvStitchWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_measureManager->mouseRelease(event, eventPoint(event));
    QWidget::mouseReleaseEvent(event);
}

void ZvStitchWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The manager gets the double click first; only one it does not use toggles tracking.
    if (m_measureManager->mouseDoubleClick(event, eventPoint(event)))
        return;
    m_trackMode = !m_trackMode;
    if (m_running)
        m_repaintPending = true;
    emit trackModeChanged(m_trackMode);
}

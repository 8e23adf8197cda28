/*
 * Puts the general view interface on top of a single ZvPresentWidget that has its region
 * rectangles switched on. Frames, sizes and the watermark are handed straight to the canvas, while
 * zoom, scrolling and size syncing go through the presentview helpers. In the other direction, the
 * constructor ties the canvas's measurement, undo and rectangle signals to the view's own. Once
 * detachCamera has run, the view stays not live, as nothing here clears that flag.
 */
#include "app/view/ZvVideoView.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/view/PresentViewOps.h"
#include "app/view/ZvAuxRect.h"

#include <QHBoxLayout>
#include <QUndoStack>

ZvVideoView::ZvVideoView(QWidget* parent) : ZvView(parent), m_canvas(new ZvPresentWidget(true, this))
{
    m_canvasRow->insertWidget(0, m_canvas, 1);
    connect(m_canvas, &ZvWidget::postCustomMsg, this, &ZvView::customMeasureMsg);
    connect(m_canvas, qOverload<int*, int, bool>(&ZvWidget::postProMsg), this, &ZvView::profileMsg);
    connect(m_canvas->measureManager()->undoStack(), &QUndoStack::canUndoChanged, this, &ZvView::canUndoChanged);
    connect(m_canvas, &ZvPresentWidget::auxRectChanged, this, &ZvVideoView::auxRectChanged);
    connect(m_canvas, &ZvPresentWidget::auxRectChangedFini, this, &ZvVideoView::auxRectChangedFini);
}

ZvVideoView::~ZvVideoView() { delete m_canvas; }

void ZvVideoView::resetCanvas(int width, int height) { m_canvas->resetImage(width, height); }
void ZvVideoView::syncImageSize() { presentview::syncImageSize(m_canvas); }
ZvMeasureManager* ZvVideoView::measureManager() const { return m_canvas->measureManager(); }
QPointF ZvVideoView::imageCenter() const { return m_canvas->imageCenter(); }
double ZvVideoView::scale() const { return m_canvas->scale(); }
void ZvVideoView::showFrame(const uchar* data, int width, int height) { m_canvas->showFrame(data, width, height); }
void ZvVideoView::showFrameImage(const QImage& frame) { m_canvas->showFrameImage(frame); }

// The argument is ignored: the view closes without asking to save and always reports success.
bool ZvVideoView::closeView(bool)
{
    emit close(viewType());
    return true;
}

void ZvVideoView::setWatermark(const QString& text) { m_canvas->setWatermark(text); }
QString ZvVideoView::watermark() const { return m_canvas->watermark(); }
void ZvVideoView::setScale(const double& s) { presentview::setScale(m_canvas, s); }
QSize ZvVideoView::viewportSize() const { return m_canvas->size(); }
QSize ZvVideoView::imageSize() const { return m_canvas->imageSize(); }
void ZvVideoView::setVerticalOffset(const int& y) { presentview::setOffsetY(m_canvas, y); }
void ZvVideoView::setHorizontalOffset(const int& x) { presentview::setOffsetX(m_canvas, x); }
QPoint ZvVideoView::scrollOffset() const { return m_canvas->offset(); }
void ZvVideoView::setImage(const QImage& img) { m_canvas->setImage(img); }

void ZvVideoView::setAuxRect(int type, const QRect& rect)
{
    // The canvas returns null for an unknown type; then no rectangle changes and the canvas is
    // merely repainted.
    if (ZvAuxRect* r = m_canvas->auxRect(type))
        r->setRect(rect);
    m_canvas->update();
}

void ZvVideoView::detachCamera(const QString& notice)
{
    m_detached = true;
    // The grey image takes the size of the last frame, so the canvas keeps its dimensions; without
    // a valid size the reset is skipped.
    const QSize size = m_canvas->imageSize();
    if (size.width() > 0 && size.height() > 0)
        m_canvas->resetImage(size.width(), size.height());
    // Hides the rectangles but keeps the objects, so later setAuxRect calls still find them.
    for (int type : {AUX_WHITE_BALANCE, AUX_BLACK_BALANCE, AUX_AUTO_EXPOSURE})
        if (ZvAuxRect* r = m_canvas->auxRect(type))
            r->setHidden(true);
    m_canvas->setNotice(notice);
}

void ZvVideoView::setAuxRectHidden(int type, const bool& hidden)
{
    if (ZvAuxRect* r = m_canvas->auxRect(type))
        r->setHidden(hidden);
    m_canvas->update();
}

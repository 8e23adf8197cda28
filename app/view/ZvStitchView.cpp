// The stitching view: scroll bars that follow the live frame in track mode.
#include "app/view/ZvStitchView.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/view/PresentViewOps.h"
#include "app/view/ViewGlobals.h"
#include "app/view/ZvStitchWidget.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QUndoStack>

#include <cmath>

ZvStitchView::ZvStitchView(QWidget* parent) : ZvProView(parent), m_canvas(new ZvStitchWidget(this))
{
    // Index 0 puts the canvas ahead of whatever the row already holds, and stretch 1 lets it take
    // the spare width.
    m_canvasRow->insertWidget(0, m_canvas, 1);
    connect(m_canvas, &ZvWidget::postCustomMsg, this, &ZvView::customMeasureMsg);
    connect(m_canvas, qOverload<int*, int, bool>(&ZvWidget::postProMsg), this, &ZvView::profileMsg);
    connect(m_canvas->measureManager()->undoStack(), &QUndoStack::canUndoChanged, this, &ZvView::canUndoChanged);
    connect(m_canvas, &ZvStitchWidget::canvasSizeChanged, this, &ZvStitchView::onCanvasSizeChanged);
    connect(m_canvas, &ZvStitchWidget::trackModeChanged, this, &ZvStitchView::onTrackModeChanged);
    // The canvas sends tenths of its pixel offset, and only while it tracks the frame.
    connect(m_canvas, &ZvStitchWidget::changeVerScrollValue, m_vScrollBar, &QScrollBar::setValue);
    connect(m_canvas, &ZvStitchWidget::changeHorScrollValue, m_hScrollBar, &QScrollBar::setValue);
    // Comes after the connections: the canvas announces the mode by signal, and onTrackModeChanged
    // must receive it to disable the bars.
    m_canvas->setTrackMode(true);
}

// As a child the canvas would otherwise go only in the QWidget destructor, after this class and
// ZvView are torn down. Deleting it here also takes it off the parent's child list, so it is not
// deleted twice.
ZvStitchView::~ZvStitchView() { delete m_canvas; }

void ZvStitchView::setProcessor(std::shared_ptr<CZvProcessor> processor) { m_canvas->setProcessor(std::move(processor)); }

void ZvStitchView::showStitchImage(void* outData, int outW, int outH, int curW, int curH, int posX, int posY,
                                   int quality, float sharpness, int bupdate, int bsize)
{
    m_canvas->showStitchImage(outData, outW, outH, curW, curH, posX, posY, quality, sharpness, bupdate, bsize);
}

void ZvStitchView::onCanvasSizeChanged(double s)
{
    updateScrollBars(s);
    emit canvChanged();
}

// While tracking, the frame sets the position and the bars only show it; they take user input
// again once tracking is off.
void ZvStitchView::onTrackModeChanged(bool bTrack)
{
    m_vScrollBar->setEnabled(!bTrack);
    m_hScrollBar->setEnabled(!bTrack);
}

void ZvStitchView::resetCanvas(int width, int height) { m_canvas->resetCanvas(width, height); }

// g_imageSize is a global that the canvas also writes in resetCanvas; it is written here only if
// its rounded value differs from this canvas.
void ZvStitchView::syncImageSize()
{
    const QSize own = m_canvas->imageSize();
    if (own != QSize(qRound(g_imageSize.width()), qRound(g_imageSize.height())))
        g_imageSize = QSizeF(own);
}

ZvMeasureManager* ZvStitchView::measureManager() const { return m_canvas->measureManager(); }
QPointF ZvStitchView::imageCenter() const { return m_canvas->imageCenter(); }
QString ZvStitchView::resolutionText() const { return presentview::resolutionText(m_canvas); }

bool ZvStitchView::isModified() const
{
    return m_canvas->measureManager()->undoStack()->canUndo() || (!m_saved && !m_canvas->image().isNull());
}

// Switching off blocks until the processor's worker has joined, since finishRun stops it and then
// copies the mosaic out.
void ZvStitchView::setProcessing(const bool& on)
{
    ZvView::setProcessing(on);
    if (!on)
        m_canvas->finishRun();
}

double ZvStitchView::scale() const { return m_canvas->scale(); }
void ZvStitchView::showFrame(const uchar* data, int width, int height) { m_canvas->showLiveFrame(data, width, height); }
QImage ZvStitchView::image() const { return m_canvas->image().copy(); }

void ZvStitchView::setScale(const double& s)
{
    // The negated test also turns away NaN, and a zero scale would be a divisor in the canvas's
    // updateVisibleRegion.
    if (!(s > 0) || std::abs(m_canvas->scale() - s) <= 1e-6)
        return;
    m_canvas->setZoom(s);
}

QSize ZvStitchView::viewportSize() const { return m_canvas->size(); }
QSize ZvStitchView::imageSize() const { return m_canvas->imageSize(); }

QSize ZvStitchView::canvasSize() const
{
    const QSize s = m_canvas->imageSize();
    if (!m_processing)
        return s;
    // A mosaic canvas of 8000 x 6000 is reported as 2000 x 1500 during the run and in full
    // afterwards.
    return QSize(qRound(s.width() * 0.25), qRound(s.height() * 0.25));
}

bool ZvStitchView::saveToFile(const QString& path, const bool& layerMode)
{
    if (!m_canvas->saveToFile(path, layerMode))
        return false;
    m_saved = true;
    return true;
}

void ZvStitchView::setVerticalOffset(const int& y) { m_canvas->setOffsetY(y); }
void ZvStitchView::setHorizontalOffset(const int& x) { m_canvas->setOffsetX(x); }
QPoint ZvStitchView::scrollOffset() const { return m_canvas->offset(); }

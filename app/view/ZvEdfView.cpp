// The extended-depth view: the fused image and the live overlay.
#include "app/view/ZvEdfView.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/view/PresentViewOps.h"
#include "app/view/ZvEdfWidget.h"

#include <QHBoxLayout>
#include <QUndoStack>

ZvEdfView::ZvEdfView(QWidget* parent, int position) : ZvProView(parent), m_canvas(new ZvEdfWidget(this, position))
{
    // Index 0 puts the canvas first in the row, and stretch 1 lets it take the spare width.
    m_canvasRow->insertWidget(0, m_canvas, 1);
    connect(m_canvas, &ZvWidget::postCustomMsg, this, &ZvView::customMeasureMsg);
    connect(m_canvas, qOverload<int*, int, bool>(&ZvWidget::postProMsg), this, &ZvView::profileMsg);
    connect(m_canvas->measureManager()->undoStack(), &QUndoStack::canUndoChanged, this, &ZvView::canUndoChanged);
}

// Deleted here, while the ZvView part that receives the canvas's signals still exists. Deleting a
// child also removes it from its parent, so Qt does not delete it twice.
ZvEdfView::~ZvEdfView() { delete m_canvas; }

void ZvEdfView::showEdfImage(const uchar* data, int width, int height)
{
    // A result of another size is ignored, so resetCanvas has to set the new size before the first
    // result arrives.
    if (!data || QSize(width, height) != m_canvas->imageSize())
        return;
    m_canvas->showFrame(data, width, height);
    m_hasResult = true;
}

void ZvEdfView::resetCanvas(int width, int height) { m_canvas->resetImage(width, height); }
void ZvEdfView::syncImageSize() { presentview::syncImageSize(m_canvas); }
ZvMeasureManager* ZvEdfView::measureManager() const { return m_canvas->measureManager(); }
QPointF ZvEdfView::imageCenter() const { return m_canvas->imageCenter(); }
QString ZvEdfView::resolutionText() const { return presentview::resolutionText(m_canvas); }

bool ZvEdfView::isModified() const
{
    // Replaces the base rule, under which a view is modified until saved: here a view without
    // shapes or a result has nothing to save.
    return m_canvas->measureManager()->undoStack()->canUndo() || (!m_saved && m_hasResult);
}

void ZvEdfView::setProcessing(const bool& on)
{
    ZvView::setProcessing(on);
    // The canvas shows or hides the overlay and clears the undo history, so right after this
    // isModified depends on the fused image alone.
    m_canvas->setProcessing(on);
}

double ZvEdfView::scale() const { return m_canvas->scale(); }
// Live frames go to the overlay; the fused image changes through showEdfImage instead.
void ZvEdfView::showFrame(const uchar* data, int width, int height) { m_canvas->showLiveFrame(data, width, height); }
QImage ZvEdfView::image() const { return m_canvas->image().copy(); }
void ZvEdfView::setScale(const double& s) { presentview::setScale(m_canvas, s); }
QSize ZvEdfView::viewportSize() const { return m_canvas->size(); }
QSize ZvEdfView::imageSize() const { return m_canvas->imageSize(); }

bool ZvEdfView::saveToFile(const QString& path, const bool& layerMode)
{
    if (!m_canvas->saveToFile(path, layerMode))
        return false;
    // Set after a successful save, so a failed one leaves the result counted as unsaved.
    m_saved = true;
    return true;
}

void ZvEdfView::setVerticalOffset(const int& y) { presentview::setOffsetY(m_canvas, y); }
void ZvEdfView::setHorizontalOffset(const int& x) { presentview::setOffsetX(m_canvas, x); }
QPoint ZvEdfView::scrollOffset() const { return m_canvas->offset(); }

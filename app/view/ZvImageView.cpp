/*
 * Shows still images and holds the closing steps shared by the processing views. ZvImageView hands
 * most calls to its canvas and keeps two things itself, the file path and whether the image is
 * unsaved; a successful saveToFile updates both. On closing, a view that is asked to save may go
 * only if saveImage returns a path. ZvProView first stops its run and announces the close, then
 * follows the same rule.
 */
#include "app/view/ZvImageView.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/shell/TextUtils.h"
#include "app/shell/UiStrings.h"
#include "app/view/PresentViewOps.h"
#include "app/view/ViewHost.h"

#include <QHBoxLayout>
#include <QUndoStack>

ZvImageView::ZvImageView(bool unsaved, QWidget* parent)
    : ZvView(parent), m_canvas(new ZvPresentWidget(false, this)), m_unsaved(unsaved)
{
    m_canvasRow->insertWidget(0, m_canvas, 1);
    connect(m_canvas, &ZvWidget::postCustomMsg, this, &ZvView::customMeasureMsg);
    connect(m_canvas, qOverload<int*, int, bool>(&ZvWidget::postProMsg), this, &ZvView::profileMsg);
    connect(m_canvas->measureManager()->undoStack(), &QUndoStack::canUndoChanged, this, &ZvView::canUndoChanged);
}

// The canvas goes while the ZvView part of this object, which its signals are connected to, is
// still alive.
ZvImageView::~ZvImageView() { delete m_canvas; }

void ZvImageView::resetCanvas(int width, int height) { m_canvas->resetImage(width, height); }
void ZvImageView::syncImageSize() { presentview::syncImageSize(m_canvas); }
ZvMeasureManager* ZvImageView::measureManager() const { return m_canvas->measureManager(); }
QPointF ZvImageView::imageCenter() const { return m_canvas->imageCenter(); }

QString ZvImageView::resolutionText() const { return presentview::resolutionText(m_canvas); }

// An opened file starts as saved, yet counts as modified once there is a measurement step to undo.
bool ZvImageView::isModified() const { return m_canvas->measureManager()->undoStack()->canUndo() || m_unsaved; }
double ZvImageView::scale() const { return m_canvas->scale(); }
QImage ZvImageView::image() const { return m_canvas->image().copy(); }

bool ZvImageView::allowsMeasurement() const
{
    if (m_filePath.isEmpty())
        return true;
    const int dot = m_filePath.lastIndexOf(QLatin1Char('.'));
    // The text after the last dot decides: "a.b.fits" yields "fits" and is refused. Without a dot
    // the whole path is compared, and a view without a path was accepted above.
    return (dot < 0 ? m_filePath : m_filePath.mid(dot + 1)) != QLatin1String("fits");
}

bool ZvImageView::closeView(bool askSave)
{
    if (!askSave)
        return true;
    // The image must outlive a failed or cancelled save.
    return !saveImage(false, viewHost()->measureWithLayer()).isEmpty();
}

void ZvImageView::setWatermark(const QString& text) { m_canvas->setWatermark(text); }
QString ZvImageView::watermark() const { return m_canvas->watermark(); }

QString ZvImageView::chooseSavePath()
{
    QString filter;
    // An image that already has a path with a known image suffix is saved back there; otherwise
    // the base class chooses the path.
    if (!m_filePath.isEmpty() && isImageSuffix(m_filePath, filter)) {
        ZvViewHost* host = viewHost();
        host->setDefaultImgFmt(host->defaultImgFmt());
        return m_filePath;
    }
    return ZvView::chooseSavePath();
}

void ZvImageView::setScale(const double& s) { presentview::setScale(m_canvas, s); }
QSize ZvImageView::viewportSize() const { return m_canvas->size(); }
QSize ZvImageView::imageSize() const { return m_canvas->imageSize(); }

bool ZvImageView::saveToFile(const QString& path, const bool& layerMode)
{
    // A failed save returns before the flag and path change, so the image stays unsaved. After a
    // success the new path is the one chooseSavePath offers next.
    if (!m_canvas->saveToFile(path, layerMode))
        return false;
    m_unsaved = false;
    m_filePath = path;
    return true;
}

void ZvImageView::setVerticalOffset(const int& y) { presentview::setOffsetY(m_canvas, y); }
void ZvImageView::setHorizontalOffset(const int& x) { presentview::setOffsetX(m_canvas, x); }
QPoint ZvImageView::scrollOffset() const { return m_canvas->offset(); }
// Only the pixels change here; the path and the unsaved flag stay as they were.
void ZvImageView::setImage(const QImage& img) { m_canvas->setImage(img); }

ZvProView::ZvProView(QWidget* parent) : ZvView(parent) {}

bool ZvProView::closeView(bool askSave)
{
    // This is a virtual call, so the extended-depth view also hides its overlay and clears its
    // undo history. It comes before the save, so the run has been told to stop even if the user
    // cancels and the view stays open.
    setProcessing(false);
    // The run ends with its tab: the control panel releases the processing button.
    emit close(viewType());
    if (!askSave)
        return true;
    // An empty path means that nothing was saved, so the view must not close.
    return !saveImage(false, viewHost()->measureWithLayer()).isEmpty();
}

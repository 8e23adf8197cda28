/*
 * Keeps zoom, scroll bars and saving consistent for an image view, while the image, scale and
 * offset come from virtual methods whose bodies here are neutral defaults. Zooming passes through
 * setScale and then updateScrollBars, which derives the bar ranges from viewport, image size and
 * offset. In the other direction, moving a bar calls a slot that sets the offset. Saving picks a
 * path, hands it to the virtual saveToFile and reports a failure through the view host. An empty
 * string returned from the save flow means nothing was saved.
 */
#include "app/view/ZvView.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/TextUtils.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewHost.h"

#include <QHBoxLayout>
#include <QImage>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

ZvView::ZvView(QWidget* parent) : QWidget(parent)
{
    m_vScrollBar = new QScrollBar(Qt::Vertical, this);
    m_hScrollBar = new QScrollBar(Qt::Horizontal, this);
    m_vScrollBar->hide();
    m_hScrollBar->hide();
    m_vScrollBar->setFixedWidth(dpiScale(14));
    m_hScrollBar->setFixedHeight(dpiScale(14));
    connect(m_vScrollBar, &QScrollBar::valueChanged, this, &ZvView::onVerScrollBarChanged);
    connect(m_hScrollBar, &QScrollBar::valueChanged, this, &ZvView::onHorScrollBarChanged);

    m_canvasRow = new QHBoxLayout;
    m_canvasRow->addWidget(m_vScrollBar, 0);
    m_canvasRow->setSpacing(2);
    m_canvasRow->setContentsMargins(0, 0, 0, 0);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(m_hScrollBar);
    // The right margin stops the horizontal bar short of the column that the vertical bar
    // occupies.
    barRow->setContentsMargins(0, 0, m_vScrollBar->sizeHint().width(), 0);
    auto* column = new QVBoxLayout;
    column->addLayout(m_canvasRow);
    column->addLayout(barRow);
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    setLayout(column);
}

void ZvView::resetCanvas(int, int) {}
void ZvView::syncImageSize() {}
ZvMeasureManager* ZvView::measureManager() const { return nullptr; }
QPointF ZvView::imageCenter() const { return QPointF(0, 0); }

double ZvView::visibleImageWidth() const
{
    // Dividing by the scale turns viewport pixels into image pixels: a 1000 pixel viewport at
    // scale 0.5 spans 2000 of a 4000 pixel wide image.
    return std::min(double(imageSize().width()), viewportSize().width() / scale());
}

QString ZvView::imageSizeText() const
{
    const QSize s = imageSize();
    if (s.width() <= 0 || s.height() <= 0)
        return QString();
    return QString::number(s.width()) + QStringLiteral(" x ") + QString::number(s.height());
}

QString ZvView::resolutionText() const { return QString(); }
bool ZvView::isModified() const { return false; }
bool ZvView::isLive() const { return false; }
void ZvView::setProcessing(const bool& on) { m_processing = on; }
double ZvView::scale() const { return 1.0; }
QImage ZvView::image() const { return QImage(); }
bool ZvView::allowsMeasurement() const { return true; }
bool ZvView::closeView(bool) { return true; }
void ZvView::setWatermark(const QString&) {}
QString ZvView::watermark() const { return QString(); }
void ZvView::setScale(const double&) {}
// Negative sizes stand for "no image": imageSizeText then gives an empty string, and
// updateScrollBars hides both bars because -1 is not greater than -1.
QSize ZvView::viewportSize() const { return QSize(-1, -1); }
QSize ZvView::imageSize() const { return QSize(-1, -1); }
QSize ZvView::canvasSize() const { return imageSize(); }
// Without an override each save counts as failed, so saveImage shows the failure message and
// returns an empty string.
bool ZvView::saveToFile(const QString&, const bool&) { return false; }
void ZvView::setVerticalOffset(const int&) {}
void ZvView::setHorizontalOffset(const int&) {}
QPoint ZvView::scrollOffset() const { return QPoint(0, 0); }

// One bar step is ten offset units, the inverse of the division by 10 in updateScrollBars; change
// both together.
void ZvView::onVerScrollBarChanged(int y) { setVerticalOffset(y * 10); }
void ZvView::onHorScrollBarChanged(int x) { setHorizontalOffset(x * 10); }

void ZvView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize leaves the scale alone but changes how much of the image is visible, so the ranges
    // must be computed again.
    if (scale() > 0)
        updateScrollBars(scale());
}

// Offset 0 means centred, so each range is symmetric and covers half the overflow in steps of ten.
// For a 5000 pixel wide image in a 1000 pixel viewport at scale 0.5, vw is 2000 and r is 3000 / 20
// = 150, which allows offsets from -1500 to 1500.
void ZvView::updateScrollBars(const double& s)
{
    if (s <= 0)
        return;
    const QSize v = viewportSize();
    const int vw = qRound(v.width() / s), vh = qRound(v.height() / s);
    const QSize img = imageSize();
    // Read before the ranges change: setRange may clamp a bar's value, and the resulting
    // valueChanged signal writes a new offset through the slot.
    const QPoint off = scrollOffset();
    const int bx = qRound(off.x() / 10.0), by = qRound(off.y() / 10.0);

    if (img.width() > vw) {
        const int r = (img.width() - vw) / 20;
        m_hScrollBar->setRange(-r, r);
        // A differing value goes through the slot and snaps the offset to a multiple of ten (47
        // gives step 5, then 50). An equal one emits nothing and leaves the offset as it is.
        if (m_hScrollBar->value() != bx)
            m_hScrollBar->setValue(bx);
        m_hScrollBar->show();
    } else {
        // An image that fits is centred again. The hidden bar may keep an old value, which the
        // comparison with the offset corrects when it is next shown.
        setHorizontalOffset(0);
        m_hScrollBar->hide();
    }
    if (img.height() > vh) {
        const int r = (img.height() - vh) / 20;
        m_vScrollBar->setRange(-r, r);
        if (m_vScrollBar->value() != by)
            m_vScrollBar->setValue(by);
        m_vScrollBar->show();
    } else {
        setVerticalOffset(0);
        m_vScrollBar->hide();
    }
}

void ZvView::fitToWindow()
{
    const QSize c = canvasSize();
    if (c.width() == 0 || c.height() == 0)
        return;
    const QSize v = viewportSize();
    // The tighter side decides: a 4000 x 3000 canvas in a 1000 x 600 viewport gives min(0.25,
    // 0.2), so d is 20 percent.
    const double d = std::min(double(v.width()) / c.width(), double(v.height()) / c.height()) * 100.0;
    int index = 0;
    // Searching down from the last step, the first one strictly below d wins, which is the largest
    // such step if the table ascends. If none is below d, index stays 0.
    for (int i = 12; i >= 0; --i) {
        if (g_zoomSteps[i] < d) {
            index = i;
            break;
        }
    }
    // Fitting never zooms in beyond 100 %.
    index = std::min(index, 8);
    // Set before setScale, so an override or a scaleIndexChanged listener that asks isFitted
    // already gets true.
    m_fitted = true;
    const double s = g_zoomSteps[index] / 100.0;
    setScale(s);
    updateScrollBars(s);
    emit scaleIndexChanged(index);
}

int ZvView::zoomIndex() const
{
    const int percent = int(scale() * 100);
    for (int i = 0; i < 13; ++i)
        if (g_zoomSteps[i] == percent)
            return i;
    // A scale that matches no step also yields 8, so this result alone does not prove that the
    // view stands at that step.
    return 8;
}

// Unlike fitToWindow, this emits no scaleIndexChanged. Zero is ignored because the scale serves as
// a divisor elsewhere.
void ZvView::setZoomPercent(const int& percent)
{
    if (percent == 0)
        return;
    const double s = percent / 100.0;
    setScale(s);
    updateScrollBars(s);
}

namespace {

void reportSaveFailure(const QString& path)
{
    // The text comes from a language file: its one "%s" takes the path, and
    // it is never handed to a printf-style formatter.
    QString text = stringForId(g_uiStrings, "ids_savefilefail2");
    const int slot = text.indexOf(QStringLiteral("%s"));
    if (slot >= 0)
        text.replace(slot, 2, path);
    else
        text = text.isEmpty() ? path : text + QLatin1Char(' ') + path;
    ZvViewHost* host = viewHost();
    host->messageBox(host->dialogParent(), text, ZV_BTN_OK, ZV_BTN_OK);
}

} // namespace

QString ZvView::saveImage(bool quick, bool layerMode, bool askPath)
{
    ZvViewHost* host = viewHost();
    if (quick) {
        const QString path = host->quickSaveFileName(0);
        if (path.isEmpty())
            return path;
        // A quick save that did not write its file must not look saved.
        if (!saveToFile(path, layerMode)) {
            reportSaveFailure(path);
            return QString();
        }
        return path;
    }

    // The qualified call bypasses virtual dispatch, so askPath opens the dialog even if a derived
    // view overrides chooseSavePath.
    const QString path = askPath ? ZvView::chooseSavePath() : chooseSavePath();
    if (path.isEmpty())
        return path;
    if (!saveToFile(path, layerMode)) {
        reportSaveFailure(path);
        return QString();
    }
    // Reached only after a successful write, so a failed save leaves the default directory alone.
    // "/data/a.png" stores "/data" and returns "a.png"; "/a.png" has its slash at 0 and is
    // returned whole.
    const int i = path.lastIndexOf(QLatin1Char('/'));
    if (i > 0) {
        host->setDefaultWorkDir(path.left(i));
        if (i + 1 < path.size())
            return path.mid(i + 1);
    }
    return path;
}

namespace {

// The named entries of the save dialog. The dialog hides the patterns, so a
// bare "*.png" would be listed as an empty line.
QStringList saveFilterEntries()
{
    return {QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("TIFF (*.tif *.tiff)"),
            QStringLiteral("FITS (*.fits)"), stringForId(g_uiStrings, "ids_allsupported").trimmed() + QStringLiteral(" (*.*)")};
}

QStringList entryPatterns(const QString& entry)
{
    // The last parenthesis is taken, so a label may contain others. "JPEG (*.jpg *.jpeg)" gives
    // "*.jpg" and "*.jpeg"; text without a closing group comes back as its own single pattern.
    const int open = entry.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !entry.endsWith(QLatin1Char(')')))
        return {entry};
    return entry.mid(open + 1, entry.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The stored choice is a pattern ("*.jpg", as the settings hold it): the entry that lists it.
QString entryForPattern(const QString& pattern)
{
    for (const QString& entry : saveFilterEntries())
        if (entryPatterns(entry).contains(pattern))
            return entry;
    return pattern;
}

} // namespace

QString ZvView::saveDialogFilter() { return saveFilterEntries().join(QStringLiteral(";;")); }

QString ZvView::chooseSavePath()
{
    ZvViewHost* host = viewHost();
    for (;;) {
        // Looked up again each round: a format picked before going back to the dialog has not been
        // stored yet.
        QString selected = entryForPattern(host->defaultImgFmt());
        const QString path = host->saveFileName(this, host->defaultWorkDir(), saveDialogFilter(), &selected);
        // Stored as the entry's first pattern, the form the settings keep.
        selected = entryPatterns(selected).value(0, selected);
        // The question is about measurements: without shapes there is nothing to keep.
        const bool hasShapes = measureManager() && !measureManager()->shapes().isEmpty();
        if (!path.isEmpty() && !isImageSuffix(path, selected) && hasShapes) {
            const QString text = stringForId(g_uiStrings, "IDD_SFT.com") + QStringLiteral("<p>  JPEG(*.jpg;*.jpeg)")
                                 + QStringLiteral("<p>  PNG(*.png)") + QStringLiteral("<p>  TIFF(*.tif;*.tiff)");
            const int answer = host->messageBox(host->dialogParent(), text,
                                                ZV_BTN_CONTINUE | ZV_BTN_RESTORE | ZV_BTN_CANCEL, ZV_BTN_CONTINUE);
            // Restore reopens the dialog and Continue accepts the path. Any other answer returns
            // an empty path, which saveImage passes on without an error message.
            if (answer == ZV_BTN_RESTORE)
                continue;
            if (answer != ZV_BTN_CONTINUE)
                return QString();
        }
        host->setDefaultImgFmt(selected);
        return path;
    }
}

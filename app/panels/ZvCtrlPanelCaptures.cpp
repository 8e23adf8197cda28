// Where images and status leave the open camera: snapshot tabs, time-lapse
// files, quick saves, the OEM timed capture, watermark, flips of the
// measurement shapes, processing runs, the recording state and the status texts.
#include "app/panels/ZvCtrlPanel.h"

#include "app/camera/ZvCamera.h"
#include "app/measure/layer/ZvLayerIo.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvExpPanel.h"
#include "app/panels/ZvImageAdjustPanels.h"
#include "app/panels/ZvWBPanel.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/MainWindow.h"
#include "app/shell/UiStrings.h"
#include "app/view/FitsWriter.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvVideoView.h"

#include <QComboBox>
#include <QStatusBar>

namespace {

// The live view when it is the current tab, else null.
ZvVideoView* currentLiveView() { return g_mainWindow ? qobject_cast<ZvVideoView*>(g_mainWindow->curView) : nullptr; }

} // namespace

void ZvCtrlPanel::onImageCaptured(QImage img)
{
    if (!camera || !g_mainWindow)
        return;
    ZvImageView* view = g_mainWindow->createImageView(1);
    if (!view)
        return;
    const int still = int(camera->currentParams[P_SnapResolution].value);
    // The still's own pixels: a snapshot at twice the live width has twice the
    // pixels per metre of the live view (the calibration is of full-resolution pixels).
    const double binning = g_mainWindow->cameraBinning(still);
    view->setSensorBinning(binning);
    const double res = g_mainWindow->calibrationResolution(binning);
    if (auto* live = qobject_cast<ZvVideoView*>(g_mainWindow->videoView())) {
        const int preview = int(camera->currentParams[P_PreviewResolution].value);
        // Shapes drawn on the preview fit only a still of the same size.
        if (preview == still && live->measureManager() && view->measureManager()) {
            QList<ZvShape*> shapes;
            live->measureManager()->cloneShapes(shapes);
            view->measureManager()->setShapes(shapes);
        }
        view->setWatermark(live->watermark());
    }
    g_mainWindow->addViewTab(view, QString(), img.width(), img.height(), res, false);
    view->setImage(img);
}

void ZvCtrlPanel::onImageAutoCaptured(QImage img)
{
    if (img.isNull()) {
        if (camera && camera->timeLapseRunning) {
            capturePanel->setTimedCaptureRunning(false);
            emit autoCaptureFinished();
        }
        return;
    }
    if (!g_mainWindow)
        return;
    const QString path = g_mainWindow->autoCaptureFileName();
    if (path.isEmpty())
        return;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? path : path.mid(dot + 1);
    bool written = false;
    // Any letter case: Qt has no FITS writer, so ".FITS" would otherwise be lost.
    if (suffix.compare(QLatin1String("fits"), Qt::CaseInsensitive) == 0) {
        written = saveImageAsFits(path, img);
    } else {
        if (ZvVideoView* live = currentLiveView())
            ZvLayerIo::instance().drawWatermarkText(live->watermark(), &img);
        written = img.save(path, suffix.toLatin1().constData(), 100);
    }
    if (!written && camera) {
        // Tell the user rather than lose the series silently.
        camera->failedSavePath = path;
        emit warnOccured(WARNING_SAVE_FAILED);
    }
}

void ZvCtrlPanel::onQuickSaveImage()
{
    if (!camera)
        return;
    if (!camera->isProcessing()) {
        camera->quickSnap(true);
        return;
    }
    if (ZvVideoView* live = currentLiveView()) {
        const QString text = live->saveImage(true, g_mainWindow->measureWithLayer);
        g_mainWindow->statusBar()->showMessage(text, 0);
    }
}

void ZvCtrlPanel::onStartCapture(bool start)
{
    if (!camera)
        return;
    if (start)
        exposurePanel->setAutoExposure(false);
    if (g_mainWindow)
        g_mainWindow->setOemCaptureActive(start);
    const int compensation = capturePanel->lightCompensationTime();
    camera->setLightOn(!(start && compensation > 0));
    camera->setAutoCapture(start);
}

void ZvCtrlPanel::onShowWatermark(QString text)
{
    if (ZvVideoView* live = currentLiveView())
        live->setWatermark(text);
}

void ZvCtrlPanel::onHFlipClicked(bool)
{
    if (g_mainWindow && g_mainWindow->curView && g_mainWindow->curView->viewType() == VIEW_LIVE)
        if (ZvMeasureManager* m = g_mainWindow->curView->measureManager())
            m->flipShapesHorizontally();
}

void ZvCtrlPanel::onVFlipClicked(bool)
{
    if (g_mainWindow && g_mainWindow->curView && g_mainWindow->curView->viewType() == VIEW_LIVE)
        if (ZvMeasureManager* m = g_mainWindow->curView->measureManager())
            m->flipShapesVertically();
}

void ZvCtrlPanel::onProcess(eAdvMode mode)
{
    if (camera)
        camera->toggleProcess(int(mode));
}

void ZvCtrlPanel::onStartedRecVideo(int flag)
{
    if (flag != 0) {
        emit errorOccured(ERROR_RECORD_START);
        return;
    }
    capturePanel->setRecording(true);
    capturePanel->previewList()->setEnabled(false);
    framePanel->setContentEnabled(false);
}

void ZvCtrlPanel::onStopedRecVideo(int flag, QString info)
{
    capturePanel->setRecording(false);
    capturePanel->previewList()->setEnabled(true);
    framePanel->setContentEnabled(true);
    if (flag != 0)
        emit errorOccured(ERROR_RECORD);
    else if (g_mainWindow)
        g_mainWindow->statusBar()->showMessage(info, 0);
}

void ZvCtrlPanel::onShowVideoInfo()
{
    if (!camera || !currentLiveView())
        return;
    emit notifyFpsInfo(camera->statusText());
    emit notifyTempInfo(camera->temperatureText(true));
    emit notifyRecordInfo(camera->recordInfoText());
    emit notifyAutoCapInfo(camera->autoCaptureInfoText());
    emit notifyProfileInfo();
}

void ZvCtrlPanel::onAuxRectChanged()
{
    if (!camera || !g_mainWindow)
        return;
    auto* live = qobject_cast<ZvVideoView*>(g_mainWindow->videoView());
    if (!live)
        return;
    QRect bb, exp, wb;
    camera->getAuxRects(bb, exp, wb);
    live->setAuxRect(3, exp);
    live->setAuxRect(1, wb);
    live->setAuxRect(2, bb);
    // Each rectangle shows only while the panel that sets it is expanded and uses it.
    bool expHidden;
    if (triggerPanelActive)
        expHidden = capturePanel->hideStatus() || capturePanel->isTriggerMode() || !capturePanel->isAutoExposure();
    else
        expHidden = !camera->hasExpAuxRect() || exposurePanel->hideStatus() || !exposurePanel->isAutoExposure();
    live->setAuxRectHidden(3, expHidden);
    live->setAuxRectHidden(1, !camera->isColor() || !camera->hasWbAuxRect() || wbPanel->hideStatus() ||
                                  !wbPanel->isWBRectShown());
    live->setAuxRectHidden(2, !bbPanel || bbPanel->hideStatus());
}

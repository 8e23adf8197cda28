/*
 * Takes each camera frame on to the current view, to image and video files and to a stitching or
 * focus-fusion processor, and runs the time-lapse, recording and dark-frame work around it.
 * Requests for a snapshot or a quick save are flags that the next frame consumes. The main window
 * is reached only through cameraHost(). Processors report from their workers through static
 * functions that emit signals, and the connected slots check that the run still exists before they
 * act. The video writer is shared between threads under recordMutex. Processors have to be stopped
 * before the camera goes, since they hold a plain pointer to it.
 */
#include "app/camera/ZvCamera.h"

#include "app/camera/ZvCameraHost.h"
#include "app/camera/ZvDfc.h"
#include "app/camera/ZvFrameProcessor.h"
#include "app/measure/layer/ZvLayerIo.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/view/FitsWriter.h"
#include "app/view/ZvView.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QString text(const char* id) { return stringForId(g_uiStrings, id); }

// The width is a minimum: 5 becomes "05", while 123 stays "123".
QString twoDigits(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

} // namespace

ZvCamera::ZvCamera(QObject* parent) : QObject(parent)
{
    // A queued signal can carry an eEvent only if the type is registered with Qt.
    qRegisterMetaType<eEvent>("eEvent");
    // The camera connects to its own signals to change threads: emitted on a worker, they are
    // queued and their slots run on the thread the camera lives in.
    connect(this, &ZvCamera::showStitchImage, this, &ZvCamera::onShowStitchImage);
    connect(this, &ZvCamera::doStitchEvent, this, &ZvCamera::onDoStitchEvent);
    connect(this, &ZvCamera::showEdfImage, this, &ZvCamera::onShowEdfImage);
    connect(this, &ZvCamera::doEdfEvent, this, &ZvCamera::onDoEdfEvent);
}

ZvCamera::~ZvCamera()
{
    // This timer has no parent, so it is deleted by hand; the light timers are children of the
    // camera and go with it.
    delete timeLapseTimer;
    // The workers report to this object: they end before it goes, also the
    // stitching worker whose processor the stitch view still shares.
    if (stitchProcessor)
        stitchProcessor->stop();
    if (edfProcessor)
        edfProcessor->stop();
}

// ---- texts -----------------------------------------------------------------------------------

QString ZvCamera::statusText() const
{
    return QStringLiteral("%1: %2, %3: %4")
        .arg(text("ids_framerate"))
        .arg(double(frameRate), 0, 'f', 1)
        .arg(text("ids_frame"))
        .arg(frameCount);
}

QString ZvCamera::autoCaptureInfoText() const
{
    if (!timeLapseRunning)
        return {};
    ZvCameraHost* host = cameraHost();
    const int n = host->autoCaptureCount();
    const int total = host->autoCaptureTotalTime();
    const int s = timeLapseSeconds;
    // 3725 seconds give "01:02:05".
    const QString hms = twoDigits(s / 3600) + ':' + twoDigits(s / 60 % 60) + ':' + twoDigits(s % 60);
    QString figures;
    // A total time takes precedence over a count. After 12 images and 120 seconds, a total of 3600
    // shows "12; 00:02:00/01:00", a count of 50 shows "12/50; 00:02:00", and with neither it is
    // "12; 00:02:00".
    if (total > 0)
        figures = QStringLiteral("%1; %2/%3:%4").arg(timeLapseCount).arg(hms, twoDigits(total / 3600),
                                                                         twoDigits(total / 60 % 60));
    else if (n > 0)
        figures = QStringLiteral("%1/%2; %3").arg(timeLapseCount).arg(n).arg(hms);
    else
        figures = QStringLiteral("%1; %2").arg(timeLapseCount).arg(hms);
    return text("ids_dspz") + QStringLiteral(": ") + figures;
}

QString ZvCamera::recordInfoText() const
{
    if (!recording || !recordStart.isValid())
        return {};
    // The timer counts milliseconds and the splitter takes microseconds, hence the factor.
    const SplitTime t = splitMicroseconds(uint64_t(recordStart.elapsed()) * 1000u);
    return QStringLiteral("%1: %2:%3:%4")
        .arg(text("ids_record"), twoDigits(t.hours), twoDigits(t.minutes), twoDigits(t.seconds));
}

QString ZvCamera::temperatureText(bool withLabel)
{
    const float t = temperature();
    // -999 is the marker for no reading. It is exact in a float, so comparing with == works.
    if (t == -999.0f)
        return {};
    const QString label = withLabel ? text("ids_stemp") + QStringLiteral(": ") : QString();
    return QStringLiteral("%1%2%3").arg(label, QString::number(double(t), 'f', 1), text("ids_ucelsius"));
}

QSize ZvCamera::largestResolution() const
{
    // Width alone decides and the first of equal widths is kept; without resolutions the result is
    // 0x0.
    QSize best(0, 0);
    for (const QSize& s : resolutions)
        if (s.width() > best.width())
            best = s;
    return best;
}

// ---- exposure slider -------------------------------------------------------------------------

void ZvCamera::setExpTimeRange(int minimum, int maximum, int* sliderMinimum, int* sliderMaximum)
{
    expTimeMin = minimum;
    expTimeMax = maximum;
    // A maximum below 1 ms would give an empty slider and divide by zero: keep one position.
    sliderMax = std::max(1, maximum / 1000);
    // The slider is cubic, so this is the position where the curve reaches the minimum time: the
    // cube root of minimum times maximum squared, in thousands. With 100 and 1000000 microseconds
    // the root is about 46416, and adding 1 before truncating gives position 47. The product is
    // formed in double because it would overflow an int.
    const double cube = std::pow(double(minimum) * double(maximum) * double(maximum), 1.0 / 3.0);
    sliderMin = std::min(sliderMax, int(cube / 1000.0 + 1.0));
    if (sliderMinimum)
        *sliderMinimum = sliderMin;
    if (sliderMaximum)
        *sliderMaximum = sliderMax;
}

int ZvCamera::sliderPosToExpTime(int position) const
{
    // The ends return the exact limits, as the curve only comes near them: with a maximum of
    // 1000000, position 47 would compute to 103 microseconds instead of 100.
    if (position == sliderMin)
        return expTimeMin;
    if (position == sliderMax || sliderMax <= 0)
        return expTimeMax;
    // The cube gives short exposures finer steps. With sliderMax 1000, position 500 is 0.5 cubed
    // times 1000000, or 125000 microseconds.
    const double x = double(position) / double(sliderMax);
    const double t = x * x * x * double(sliderMax) * 1000.0;
    return std::clamp(int(t), expTimeMin, std::max(expTimeMin, expTimeMax));
}

int ZvCamera::expTimeToSliderPos(int microseconds) const
{
    if (sliderMax <= 0)
        return sliderMin;
    // The inverse of sliderPosToExpTime: with sliderMax 1000, 125000 microseconds give a ratio of
    // 0.125, a root of 0.5 and position 500. Truncation loses precision, so a round trip need not
    // return the same time.
    const double r = std::pow(double(microseconds) / (double(sliderMax) * 1000.0), 1.0 / 3.0);
    int pos = int(r * double(sliderMax));
    pos = std::max(pos, int(sliderMin));
    return std::min(pos, int(sliderMax));
}

// ---- frame steps -----------------------------------------------------------------------------

QImage ZvCamera::copyFrame(const uint8_t* data, int width, int height)
{
    if (!data || width <= 0 || height <= 0)
        return {};
    const int stride = int(rgbRowStride(uint32_t(width)));
    // The constructor's image borrows the bytes; copy() makes it our own.
    return QImage(data, width, height, stride, QImage::Format_RGB888).copy();
}

void ZvCamera::updateAverageFrameRate(uint32_t framesSinceStart)
{
    const qint64 ms = elapsed.isValid() ? elapsed.elapsed() : 0;
    // 300 frames in 10000 ms give 30. In the first millisecond the old value is kept, which avoids
    // a division by zero.
    if (ms > 0)
        averageFrameRate = float(double(framesSinceStart) * 1000.0 / double(ms));
}

void ZvCamera::writeVideoFrame(const uint8_t* data, int, int)
{
    // The lock is held through the write so that stopRecord cannot close the writer in the middle
    // of a frame.
    std::lock_guard<std::mutex> lock(recordMutex);
    if (!recording || !videoWriter || !g_sdkApi)
        return;
    sdkCall(g_sdkApi->nam_WriteVideo, int32_t(-1), videoWriter, static_cast<const void*>(data),
            uint32_t(elapsed.isValid() ? elapsed.elapsed() : 0));
}

void ZvCamera::deliverFrame(const uint8_t* data, int width, int height)
{
    ZvView* view = cameraHost()->currentView();
    // A view holding a still keeps its image; live frames must not replace it.
    if (view && view->viewType() != VIEW_STILL)
        view->showFrame(data, width, height);
}

void ZvCamera::feedProcessor(const uint8_t* data, int width, int height, int depth)
{
    // At most one processor exists at a time, because toggleProcess ends a run before another can
    // begin.
    if (stitchProcessor)
        stitchProcessor->pushFrame(data, width, height, depth, 0);
    else if (edfProcessor)
        edfProcessor->pushFrame(data, width, height, depth, 0);
}

void ZvCamera::emitPendingSnapshot(const uint8_t* data, int width, int height)
{
    if (!captureRequested)
        return;
    // The flag is cleared before the signal, so a slot that asks for another snapshot gets the
    // next frame instead of losing its request.
    captureRequested = false;
    emit imageCaptured(copyFrame(data, width, height));
}

void ZvCamera::savePendingFrame(const uint8_t* data, int width, int height)
{
    if (!quickSaveRequested)
        return;
    quickSaveRequested = false;
    saveFrameImage(copyFrame(data, width, height));
}

bool ZvCamera::saveImageFile(const QImage& image, const QString& path)
{
    // Qt picks the format from the file suffix; 100 is the highest quality.
    if (image.save(path, nullptr, 100))
        return true;
    // The path is stored before the event goes out, because the event carries only a code and its
    // receiver looks the path up here.
    failedSavePath = path;
    emit sendEvent(EVT_WARNING, WARNING_SAVE_FAILED);
    return false;
}

void ZvCamera::saveFrameImage(QImage image)
{
    ZvCameraHost* host = cameraHost();
    ZvView* view = host->currentView();
    // Only a live view is saved this way. The view also supplies the watermark and the shapes used
    // below.
    if (!view || view->viewType() != VIEW_LIVE || image.isNull())
        return;
    const QString path = host->quickSaveFileName(0);
    if (path.isEmpty())
        return;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : path.mid(dot + 1);
    // FITS in any letter case goes to the FITS writer: Qt has no FITS format.
    if (suffix.compare(QLatin1String("fits"), Qt::CaseInsensitive) == 0) {
        // A FITS file gets the bare pixels: the function returns before the watermark, shapes and
        // metadata steps.
        if (saveImageAsFits(path, image)) {
            emit quickSaveDone(path);
        } else {
            failedSavePath = path;
            emit sendEvent(EVT_WARNING, WARNING_SAVE_FAILED);
        }
        return;
    }
    const ZvLayerIo& layer = ZvLayerIo::instance();
    layer.drawWatermarkText(view->watermark(), &image);
    // Shapes fit the image only when still and preview use the same resolution entry; otherwise
    // they are left out further down.
    const bool liveGeometry = currentParams[P_SnapResolution].value == currentParams[P_PreviewResolution].value;
    ZvMeasureManager* shapes = view->measureManager();
    if (liveGeometry && host->measureWithLayer()) {
        if (!saveImageFile(image, path))
            return;
        // The metadata goes into a file that already exists, so this has to follow a successful
        // save. The shapes stay out of the pixels.
        layer.writeLayerToImageMetadata(path, host->currentResolution(),
                                        shapes ? shapes->shapes() : QList<ZvShape*>());
    } else if (liveGeometry) {
        // Here the shapes become part of the pixels, so they are drawn before the save and no
        // metadata is written.
        if (shapes)
            layer.burnShapesIntoImage(shapes->shapes(), &image);
        if (!saveImageFile(image, path))
            return;
    } else {
        if (!saveImageFile(image, path))
            return;
        // Pixels per metre grow with the pixel count: a still of half the
        // binning has twice the live view's resolution.
        const double preview = resolutionRatio(int(currentParams[P_PreviewResolution].value));
        const double still = resolutionRatio(int(currentParams[P_SnapResolution].value));
        // With 1000 pixels per metre, a preview ratio of 2 and a still ratio of 1, the file gets
        // 2000. A still ratio of 0 would divide by zero, so the resolution becomes 0.
        const double resolution = still != 0.0 ? host->currentResolution() * preview / still : 0.0;
        layer.writeLayerToImageMetadata(path, resolution, {});
    }
    emit quickSaveDone(path);
}

// ---- time-lapse ------------------------------------------------------------------------------

void ZvCamera::setAutoCapture(bool on)
{
    if (on == timeLapseRunning)
        return;
    timeLapseRunning = on;
    ZvCameraHost* host = cameraHost();
    if (on) {
        timeLapseCount = 0;
        timeLapseSeconds = 0;
        const double interval = host->autoCaptureInterval();
        if (interval == 0.0 || timeLapseTimer)
            return; // no interval: every frame makes one tick
        timeLapseTimer = new QTimer;
        timeLapseTimer->setInterval(int(interval * 1000.0));
        connect(timeLapseTimer, &QTimer::timeout, this, &ZvCamera::onAutoCaptureTimeout);
        const int light = host->autoCaptureLightCompensation();
        if (light > 0) {
            // Owned, not a bare single shot: stopping the series must cancel it,
            // or it would start a light cycle inside the next series.
            lightStartTimer = new QTimer(this);
            lightStartTimer->setSingleShot(true);
            // The light leads the image: an interval of 10 s and a compensation of 2 s switch it
            // on after 8000 ms. A compensation longer than the interval starts it at once.
            lightStartTimer->setInterval(std::max(0, int((interval - light) * 1000.0)));
            connect(lightStartTimer, &QTimer::timeout, this, &ZvCamera::onLightCycleStart);
            lightStartTimer->start();
        }
        // Started right after the light timer, so both delays count from nearly the same moment.
        timeLapseTimer->start();
        return;
    }
    // Deleting a timer cancels its pending shot, and the null pointer lets the next series create
    // it again.
    for (QTimer** t : {&lightStartTimer, &lightOffTimer, &lightTimer, &timeLapseTimer}) {
        delete *t;
        *t = nullptr;
    }
}

void ZvCamera::onAutoCaptureTimeout()
{
    if (!timeLapseRunning)
        return;
    ZvCameraHost* host = cameraHost();
    const int n = host->autoCaptureCount();
    const int total = host->autoCaptureTotalTime();
    const int c = timeLapseTimer ? timeLapseTimer->interval() / 1000 : 0;
    // With a total of 60 s, an interval of 10 s and no count, images are taken while fewer than 50
    // s are counted, which makes five.
    const bool take = (total > 0 && timeLapseSeconds < total - c) || (n > 0 && timeLapseCount < n) ||
                      (total <= 0 && n <= 0);
    if (!take) {
        // A null image tells the listeners that the series is over. It stops no timer;
        // setAutoCapture(false) does that.
        emit imageAutoCaptured(QImage());
        return;
    }
    ++timeLapseCount;
    timeLapseSeconds += c;
    // The image is a deep copy, since later frames reuse the buffer.
    emit imageAutoCaptured(copyFrame(frameBuffer.data(), bmi.width, bmi.height));
    // The end is announced together with the last image, not one interval later: with a count of
    // 3, the null image follows the third at once.
    if ((n > 0 && timeLapseCount >= n) || (total > 0 && timeLapseSeconds >= total - c))
        emit imageAutoCaptured(QImage());
}

void ZvCamera::onLightCycleStart()
{
    if (!timeLapseRunning)
        return;
    // The first cycle runs now and the repeating timer covers the later ones. Its period equals
    // the capture interval, so the light keeps its lead over each image.
    lightCycleStep();
    const double interval = cameraHost()->autoCaptureInterval();
    if (interval != 0.0 && !lightTimer) {
        lightTimer = new QTimer(this);
        lightTimer->setInterval(int(interval * 1000.0));
        connect(lightTimer, &QTimer::timeout, this, &ZvCamera::lightCycleStep);
        lightTimer->start();
    }
}

void ZvCamera::lightCycleStep()
{
    if (!timeLapseRunning)
        return;
    setLightOn(true);
    const int light = cameraHost()->autoCaptureLightCompensation();
    // One timer is kept for the whole series and restarted each cycle.
    if (!lightOffTimer) {
        lightOffTimer = new QTimer(this);
        lightOffTimer->setSingleShot(true);
        connect(lightOffTimer, &QTimer::timeout, this, [this] {
            if (timeLapseRunning)
                setLightOn(false);
        });
    }
    // The light stays on for twice the compensation, which centres it on the image: with 2 s and
    // an interval of 10 s it is on from 8 s to 12 s, around the image at 10 s.
    lightOffTimer->start(std::max(0, light) * 2000);
}

// ---- recording -------------------------------------------------------------------------------

QString ZvCamera::recordFileName()
{
    const QString name = cameraHost()->quickSaveFileName(1);
    if (name.isEmpty())
        emit sendEvent(EVT_WARNING, WARNING_MAKE_PATH);
    return name;
}

void ZvCamera::startRecord(int width, int height)
{
    // Acts as a toggle: a call during a recording ends it.
    if (recording) {
        stopRecord();
        return;
    }
    const QString name = recordFileName();
    if (name.isEmpty())
        return;
    void* writer = g_sdkApi ? sdkCall(g_sdkApi->nam_OpenVideo, static_cast<void*>(nullptr), int32_t(width),
                                      int32_t(height), int32_t(averageFrameRate), int32_t(10000000),
                                      int32_t(100), name.toUtf8().constData(), int32_t(0))
                            : nullptr;
    // Reached when the library is absent or cannot open the file; the 1 reports failure, and 0
    // below reports success.
    if (!writer) {
        emit startedRecVideo(1);
        return;
    }
    {
        // The writer is published before recording turns true, under the same lock that
        // writeVideoFrame takes, so a frame sees both or neither.
        std::lock_guard<std::mutex> lock(recordMutex);
        videoWriter = writer;
        recordStart.start();
        recording = true;
    }
    recordPath = name;
    emit startedRecVideo(0);
}

void ZvCamera::stopRecord()
{
    void* writer = nullptr;
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        recording = false;
        writer = videoWriter;
        videoWriter = nullptr;
        // Closed while the lock is held: a frame being written finishes first, and later ones find
        // recording false.
        if (writer && g_sdkApi)
            sdkRun(g_sdkApi->nam_CloseVideo, writer);
    }
    // Emitted after the lock is released, because the mutex is not recursive and a slot might
    // reach code that takes it. With no writer there was nothing to stop, so no signal is sent.
    if (writer)
        emit stopedRecVideo(0, recordPath);
}

// ---- processing runs -------------------------------------------------------------------------

void ZvCamera::toggleProcess(int mode)
{
    // A click during any run ends that run, whatever mode was asked for.
    if (stitchProcessor || edfProcessor) {
        stopProcess();
        return;
    }
    if (mode != 0 && mode != 1)
        return;
    ZvCameraHost* host = cameraHost();
    ZvView* view = host->createProcessingView(mode);
    if (!view)
        return;
    view->setProcessing(true);
    const int w = bmi.width, h = bmi.height;
    const double resolution = host->calibrationResolution();
    if (mode == 0)
        host->addViewTab(view, text("ids_stitch"), 4 * w, 4 * h, resolution);
    else
        host->addViewTab(view, text("ids_edf"), w, h, resolution);
    std::shared_ptr<ZvFrameProcessor> processor = host->createProcessor(mode, this, w, h);
    if (!processor) {
        // Nothing runs: the tab is finished at once and the button released, so
        // the next click starts afresh instead of adding tabs to a run that is not there.
        host->showMessage(text(mode == 0 ? "ids_stitchfail" : "ids_errgeneric"));
        host->finishProcessingView();
        host->enableProcessActions(true);
        return;
    }
    if (mode == 0) {
        // The member is set before the worker starts, because the report slots discard anything
        // that arrives while it is null.
        stitchProcessor = processor;
        host->attachProcessor(view, stitchProcessor);
    } else {
        edfProcessor = processor;
    }
    processor->start();
    emit sendEvent(EVT_AUTO_EXPOSURE, 0);
}

void ZvCamera::stopProcess()
{
    cameraHost()->finishProcessingView();
    // The stitch view may still hold the processor; its worker, which reports
    // to this camera, ends here all the same (stop is idempotent).
    if (stitchProcessor)
        stitchProcessor->stop();
    stitchProcessor.reset();
    if (edfProcessor) {
        edfProcessor->stop();
        edfProcessor.reset();
    }
    // clear() keeps the memory; shrink_to_fit asks for it to be given back, as a fused frame can
    // be large.
    edfBuffer.clear();
    edfBuffer.shrink_to_fit();
    if (dfc) {
        emit sendEvent(EVT_DFC_RESET, 0);
        dfc.reset();
    }
    emit sendEvent(EVT_FFC_RESET, 0);
    emit sendEvent(EVT_FPNC_RESET, 0);
}

void ZvCamera::processingFailed()
{
    ZvCameraHost* host = cameraHost();
    // The text depends on which processor exists, so it is chosen before stopProcess resets both.
    host->showMessage(text(edfProcessor ? "ids_errgeneric" : "ids_stitchfail"));
    host->enableProcessActions(true);
    stopProcess();
}

void ZvCamera::reportStitchImage(void* camera, void* outData, int outW, int outH, int curW, int curH, int posX,
                                 int posY, int quality, float sharpness, int update, int size)
{
    emit static_cast<ZvCamera*>(camera)->showStitchImage(outData, outW, outH, curW, curH, posX, posY, quality,
                                                         sharpness, update, size);
}

void ZvCamera::reportStitchEvent(void* camera, int evt) { emit static_cast<ZvCamera*>(camera)->doStitchEvent(evt); }

void ZvCamera::reportEdfImage(void* camera, int result, void* outData, int stride, int outW, int outH, int outType)
{
    emit static_cast<ZvCamera*>(camera)->showEdfImage(result, outData, stride, outW, outH, outType);
}

void ZvCamera::reportEdfEvent(void* camera, int evt) { emit static_cast<ZvCamera*>(camera)->doEdfEvent(evt); }

void ZvCamera::onShowStitchImage(void* outData, int outW, int outH, int curW, int curH, int posX, int posY,
                                 int quality, float sharpness, int bupdate, int bsize)
{
    if (!outData) {
        stopProcess(); // the run ended
        return;
    }
    ZvCameraHost* host = cameraHost();
    ZvView* view = host->currentView();
    // Reports queued before a stop can arrive afterwards, and the user may be looking at another
    // tab; either way the image is dropped.
    if (view && stitchProcessor && view->isProcessing() && host->isProcessingView(view, 0))
        host->showStitchImage(view, outData, outW, outH, curW, curH, posX, posY, quality, sharpness, bupdate, bsize);
}

void ZvCamera::onDoStitchEvent(int evt)
{
    ZvCameraHost* host = cameraHost();
    // Events go to the view of the run even while another tab is on show, unlike images, which
    // need the current view.
    ZvView* view = host->processingView();
    if (!view || !stitchProcessor || !host->isProcessingView(view, 0))
        return;
    // 3 to 5 tell the canvas that the mosaic grows (its notice), not track mode.
    if (evt == 1 || evt == 2)
        processingFailed();
    else if (evt == 3)
        host->setStitchExpanding(view, true);
    else if (evt == 4 || evt == 5)
        host->setStitchExpanding(view, false);
}

void ZvCamera::onShowEdfImage(int, void*, int stride, int outW, int outH, int)
{
    // A report still queued when the run was stopped finds no processor and is dropped.
    if (!edfProcessor || stride <= 0 || outW <= 0 || outH <= 0)
        return;
    // The fused image goes to the view as a frame: rows padded to 4 bytes, not
    // the result's own (unpadded) stride, or every row after the first slips.
    const int rowBytes = ((outW * 24 + 31) / 32) * 4;
    // For 1001 by 10 pixels a row has 3003 bytes, padded to 3004, so the buffer takes 30040.
    const std::size_t bytes = std::size_t(rowBytes) * std::size_t(outH);
    // The buffer is reused between results and allocated again only when the size changes.
    if (edfBuffer.size() != bytes) {
        try {
            edfBuffer.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            stopProcess();
            return;
        }
    }
    // The result is taken from the processor rather than through the signal's pointer, and is
    // written row by row at the padded stride.
    edfProcessor->copyResult(edfBuffer.data(), rowBytes);
    ZvCameraHost* host = cameraHost();
    ZvView* view = host->currentView();
    if (view && view->isProcessing() && host->isProcessingView(view, 1))
        host->showEdfImage(view, edfBuffer.data(), outW, outH);
}

void ZvCamera::onDoEdfEvent(int evt)
{
    ZvCameraHost* host = cameraHost();
    ZvView* view = host->processingView();
    if (edfProcessor && view && host->isProcessingView(view, 1) && (evt == 1 || evt == 2))
        processingFailed();
}

// ---- software dark field ---------------------------------------------------------------------

bool ZvCamera::startDfcCapture(int frames)
{
    if (!dfc)
        dfc = std::make_unique<ZvDfc>();
    // Set before start, so the colour order is known when the first dark frame comes in.
    dfc->redFirst = framesRedFirst;
    return dfc->start(bmi.width, bmi.height, frames, &ZvCamera::onDfcProgress, this);
}

void ZvCamera::onDfcProgress(void* camera, int step, int total, const uint8_t* darkFrame)
{
    auto* self = static_cast<ZvCamera*>(camera);
    // One callback serves two purposes: without a dark frame it reports progress, with one it
    // delivers the result.
    if (!darkFrame) {
        emit self->dfcCaptureCallback(step, total);
        return;
    }
    // step, total are the frame's width and height here.
    std::vector<uint8_t> copy(darkFrame, darkFrame + std::size_t(step) * std::size_t(total) * 3);
    // The frame is stored as a copy of tightly packed rows, three bytes a pixel: 1920 by 1080 is
    // 6220800 bytes. It is in place before the signal below, whose 0 of 0 marks the end, so a slot
    // can use it at once.
    self->dfc->setDarkFrame(std::move(copy));
    emit self->dfcCaptureCallback(0, 0);
}

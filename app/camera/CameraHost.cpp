// What a camera asks of the main window, backed by g_mainWindow, and the
// stitching and focus-fusion processors it makes for a processing run.
#include "app/camera/ZvCameraHost.h"

#include "app/camera/ZvCamera.h"
#include "app/camera/ZvFrameProcessor.h"
#include "app/imagepro/ZvEdfProcessor.h"
#include "app/imagepro/livestitch/ZvProcessor.h"
#include "app/shell/MainWindow.h"
#include "app/shell/ZvMessageBox.h"
#include "app/view/ZvEdfView.h"
#include "app/view/ZvStitchView.h"
#include "app/view/ZvStitchWidget.h"
#include "app/view/ZvView.h"

namespace {

// The processors' callbacks carry more than the camera's report signals: the
// canvas stride and matrix type are dropped here, on the worker thread.
void stitchResult(ZvCamera* camera, void* canvasData, int, int canvasWidth, int canvasHeight, int frameWidth,
                  int frameHeight, int, int posX, int posY, int quality, float sharpness, int bupdate, int bsize)
{
    // The report only emits a signal on the camera, so no view is touched from the worker; drawing
    // happens later in onShowStitchImage.
    ZvCamera::reportStitchImage(camera, canvasData, canvasWidth, canvasHeight, frameWidth, frameHeight, posX, posY,
                                quality, sharpness, bupdate, bsize);
}

void stitchEvent(ZvCamera* camera, int event) { ZvCamera::reportStitchEvent(camera, event); }

void edfResult(ZvCamera* camera, int result, void* data, int stride, int width, int height, int matType)
{
    // Unlike the stitching result, the stride and matrix type travel on. onShowEdfImage uses the
    // stride only as a check and ignores the data pointer, because it copies the result out of the
    // processor itself.
    ZvCamera::reportEdfImage(camera, result, data, stride, width, height, matType);
}

void edfEvent(ZvCamera* camera, int event) { ZvCamera::reportEdfEvent(camera, event); }

// Forwards to the main window.
class MainWindowCameraHost final : public ZvCameraHost {
public:
    // The window pointer is read on every call rather than stored, so a camera may run with no
    // main window. There is no view then, and deliverFrame drops the frame.
    ZvView* currentView() override { return g_mainWindow ? g_mainWindow->curView : nullptr; }
    QString quickSaveFileName(int kind) override
    {
        // An empty name means "do not save": saveFrameImage returns quietly, recordFileName sends
        // a warning.
        return g_mainWindow ? g_mainWindow->quickSaveFileName(kind) : QString();
    }
    // Without a window the answer is true, the setting under which saveFrameImage keeps shapes in
    // the file's metadata instead of drawing them into the pixels.
    bool measureWithLayer() override { return g_mainWindow ? g_mainWindow->measureWithLayer : true; }
    double currentResolution() override { return g_mainWindow ? g_mainWindow->currentResolution() : 0.0; }
    // For images of live frames (stitching, focus fusion): at the preview's binning.
    double calibrationResolution() override
    {
        return g_mainWindow ? g_mainWindow->calibrationResolution(g_mainWindow->liveBinning()) : 0.0;
    }
    // An interval of 0.0 makes setAutoCapture create no timer.
    double autoCaptureInterval() override { return g_mainWindow ? g_mainWindow->autoCaptureInterval() : 0.0; }
    int autoCaptureCount() override { return g_mainWindow ? g_mainWindow->autoCaptureCount() : 0; }
    // Zero or less means no time limit. Together with a count of 0, onAutoCaptureTimeout then
    // takes an image on every tick.
    int autoCaptureTotalTime() override { return g_mainWindow ? g_mainWindow->autoCaptureTotalTime() : -1; }
    int autoCaptureLightCompensation() override
    {
        // setAutoCapture starts the light cycle only for values above 0, so -1 leaves the light
        // alone.
        return g_mainWindow ? g_mainWindow->autoCaptureLightCompensation() : -1;
    }
    ZvIoOptions ioOptions() override { return g_mainWindow ? g_mainWindow->ioOptions : ZvIoOptions{}; }
    // Mode 0 is stitching and any other value focus fusion; toggleProcess lets only 0 and 1
    // through.
    ZvView* createProcessingView(int mode) override
    {
        if (!g_mainWindow)
            return nullptr;
        // The two create calls return different view types, so both are cast to the base to give
        // the conditional one type.
        ZvView* view = mode == 0 ? static_cast<ZvView*>(g_mainWindow->createStitchView())
                                 : static_cast<ZvView*>(g_mainWindow->createEdfView(6));
        view->setSensorBinning(g_mainWindow->liveBinning()); // made of live frames
        return view;
    }
    void addViewTab(ZvView* view, const QString& name, int width, int height, double resolution) override
    {
        if (g_mainWindow)
            g_mainWindow->addViewTab(view, name, width, height, resolution, true);
    }
    std::shared_ptr<ZvFrameProcessor> createProcessor(int mode, ZvCamera* camera, int width, int height) override
    {
        // The mosaic starts four frames wide and high, the first frame in its middle.
        try {
            // Frames of 1920 by 1080 start with a canvas of 7680 by 4320, the same size
            // toggleProcess gives the stitch tab. The callbacks receive the camera pointer back as
            // their first argument.
            if (mode == 0)
                return std::make_shared<CZvProcessor>(width, height, 4 * width, 4 * height, 0, &stitchResult,
                                                      &stitchEvent, camera, 0);
            // Focus fusion is given no size here; width and height matter to stitching only.
            return std::make_shared<CZvEdfProcessor>(0, &edfResult, &edfEvent, camera, 0);
        } catch (const std::exception&) {
            // toggleProcess answers a null processor with a message and closes the run it had
            // begun.
            return nullptr; // no memory for the canvas: the camera reports it
        }
    }
    void attachProcessor(ZvView* view, const std::shared_ptr<ZvFrameProcessor>& processor) override
    {
        // The view gets a shared pointer, so the processor can outlive the camera's own reference.
        // That is why the camera calls stop() on it instead of relying on its destruction. Views
        // of another type are left alone.
        if (auto* stitch = dynamic_cast<ZvStitchView*>(view))
            stitch->setProcessor(std::dynamic_pointer_cast<CZvProcessor>(processor));
    }
    bool isProcessingView(ZvView* view, int mode) override
    {
        // A null view fails both casts, so the answer is false and callers need no separate test.
        return mode == 0 ? dynamic_cast<ZvStitchView*>(view) != nullptr : dynamic_cast<ZvEdfView*>(view) != nullptr;
    }
    void showStitchImage(ZvView* view, void* outData, int outW, int outH, int curW, int curH, int posX, int posY,
                         int quality, float sharpness, int update, int size) override
    {
        // The caller passes whatever view is current; one that is not a stitch view ignores the
        // image.
        if (auto* stitch = dynamic_cast<ZvStitchView*>(view))
            stitch->showStitchImage(outData, outW, outH, curW, curH, posX, posY, quality, sharpness, update, size);
    }
    void setStitchExpanding(ZvView* view, bool on) override
    {
        if (auto* stitch = dynamic_cast<ZvStitchView*>(view))
            stitch->canvas()->setExpanding(on);
    }
    void showEdfImage(ZvView* view, const uint8_t* data, int width, int height) override
    {
        if (auto* edf = dynamic_cast<ZvEdfView*>(view))
            edf->showEdfImage(data, width, height);
    }
    // This is the view of the run, which need not be the tab on show; currentView gives that one.
    ZvView* processingView() override { return g_mainWindow ? g_mainWindow->processingView() : nullptr; }
    void finishProcessingView() override
    {
        if (g_mainWindow)
            g_mainWindow->finishProcessingView();
    }
    void enableProcessActions(bool on) override
    {
        if (g_mainWindow)
            g_mainWindow->enableProcessActions(on);
    }
    void showMessage(const QString& text) override { ZvMessageBox(g_mainWindow, text, ZvMsgOk, ZvMsgOk).run(); }
};

ZvCameraHost* g_installedHost = nullptr;

} // namespace

ZvCameraHost* cameraHost()
{
    // An installed host takes precedence. Otherwise the host backed by the main window is built on
    // the first call that needs it and lives until the program ends.
    if (g_installedHost)
        return g_installedHost;
    static MainWindowCameraHost host;
    return &host;
}

// The pointer is only borrowed: the caller keeps the host alive while it is installed. Passing
// null brings the main window's host back.
void setCameraHost(ZvCameraHost* host) { g_installedHost = host; }

#include "app/camera/ZvCameraHost.h"

#include "app/camera/ZvFrameProcessor.h"
#include "app/shell/MainWindow.h"
#include "app/shell/ZvMessageBox.h"
#include "app/view/ZvEdfView.h"
#include "app/view/ZvStitchView.h"
#include "app/view/ZvView.h"

namespace {

// Stands in for the stitching and focus-fusion processors until they are
// built: a run starts and stops with its button and has its one tab, and the
// frames go nowhere.
class IdleProcessor final : public ZvFrameProcessor {
public:
    void start() override {}
    void stop() override {}
    void pushFrame(const uint8_t*, int, int, int, int) override {}
};

// Forwards to the main window. The processing views show nothing until the
// stitching and focus-fusion processors are built.
class MainWindowCameraHost final : public ZvCameraHost {
public:
    ZvView* currentView() override { return g_mainWindow ? g_mainWindow->curView : nullptr; }
    QString quickSaveFileName(int kind) override
    {
        return g_mainWindow ? g_mainWindow->quickSaveFileName(kind) : QString();
    }
    bool measureWithLayer() override { return g_mainWindow ? g_mainWindow->measureWithLayer : true; }
    double currentResolution() override { return g_mainWindow ? g_mainWindow->currentResolution() : 0.0; }
    double calibrationResolution() override
    {
        return g_mainWindow ? g_mainWindow->currentCalibration().resolution : 0.0;
    }
    double autoCaptureInterval() override { return g_mainWindow ? g_mainWindow->autoCaptureInterval() : 0.0; }
    int autoCaptureCount() override { return g_mainWindow ? g_mainWindow->autoCaptureCount() : 0; }
    int autoCaptureTotalTime() override { return g_mainWindow ? g_mainWindow->autoCaptureTotalTime() : -1; }
    int autoCaptureLightCompensation() override
    {
        return g_mainWindow ? g_mainWindow->autoCaptureLightCompensation() : -1;
    }
    ZvIoOptions ioOptions() override { return g_mainWindow ? g_mainWindow->ioOptions : ZvIoOptions{}; }
    ZvView* createProcessingView(int mode) override
    {
        if (!g_mainWindow)
            return nullptr;
        if (mode == 0)
            return g_mainWindow->createStitchView();
        return g_mainWindow->createEdfView(6);
    }
    void addViewTab(ZvView* view, const QString& name, int width, int height, double resolution) override
    {
        if (g_mainWindow)
            g_mainWindow->addViewTab(view, name, width, height, resolution, true);
    }
    std::shared_ptr<ZvFrameProcessor> createProcessor(int, ZvCamera*, int, int) override
    {
        return std::make_shared<IdleProcessor>();
    }
    void attachProcessor(ZvView*, const std::shared_ptr<ZvFrameProcessor>&) override {}
    bool isProcessingView(ZvView* view, int mode) override
    {
        return mode == 0 ? dynamic_cast<ZvStitchView*>(view) != nullptr : dynamic_cast<ZvEdfView*>(view) != nullptr;
    }
    void showStitchImage(ZvView*, void*, int, int, int, int, int, int, int, float, int, int) override {}
    void setStitchTrackMode(ZvView*, bool) override {}
    void showEdfImage(ZvView*, const uint8_t*, int, int) override {}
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
    if (g_installedHost)
        return g_installedHost;
    static MainWindowCameraHost host;
    return &host;
}

void setCameraHost(ZvCameraHost* host) { g_installedHost = host; }

#include "app/camera/ZvCameraHost.h"

#include "app/shell/MainWindow.h"
#include "app/shell/ZvMessageBox.h"
#include "app/camera/ZvFrameProcessor.h"

namespace {

// Backed by the main window: its current view, names, calibration and
// time-lapse values; processing views come once the main window offers them.
class MainWindowCameraHost final : public ZvCameraHost {
public:
    ZvView* currentView() override { return g_mainWindow ? g_mainWindow->curView : nullptr; }
    QString quickSaveFileName(int kind) override { return g_mainWindow ? g_mainWindow->quickSaveFileName(kind) : QString(); }
    bool measureWithLayer() override { return g_mainWindow ? g_mainWindow->measureWithLayer : true; }
    double currentResolution() override { return g_mainWindow ? g_mainWindow->currentResolution() : 0.0; }
    double calibrationResolution() override { return g_mainWindow ? g_mainWindow->currentCalibration().resolution : 0.0; }
    double autoCaptureInterval() override { return g_mainWindow ? g_mainWindow->autoCaptureInterval() : 0.0; }
    int autoCaptureCount() override { return g_mainWindow ? g_mainWindow->autoCaptureCount() : 0; }
    int autoCaptureTotalTime() override { return g_mainWindow ? g_mainWindow->autoCaptureTotalTime() : -1; }
    int autoCaptureLightCompensation() override { return g_mainWindow ? g_mainWindow->autoCaptureLightCompensation() : -1; }
    ZvIoOptions ioOptions() override { return g_mainWindow ? g_mainWindow->ioOptions : ZvIoOptions{}; }
    ZvView* createProcessingView(int) override { return nullptr; }
    void addViewTab(ZvView*, const QString&, int, int, double) override {}
    std::shared_ptr<ZvFrameProcessor> createProcessor(int, ZvCamera*, int, int) override { return {}; }
    void attachProcessor(ZvView*, const std::shared_ptr<ZvFrameProcessor>&) override {}
    bool isProcessingView(ZvView*, int) override { return false; }
    void showStitchImage(ZvView*, void*, int, int, int, int, int, int, int, float, int, int) override {}
    void setStitchTrackMode(ZvView*, bool) override {}
    void showEdfImage(ZvView*, const uint8_t*, int, int) override {}
    ZvView* processingView() override { return nullptr; }
    void finishProcessingView() override {}
    void enableProcessActions(bool) override {}
    void showMessage(const QString& text) override
    {
        ZvMessageBox(g_mainWindow, text, ZvMsgOk, ZvMsgOk).run();
    }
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

#include "app/camera/ZvCameraHost.h"

#include "app/shell/MainWindow.h"
#include "app/shell/ZvMessageBox.h"
#include "app/camera/ZvFrameProcessor.h"

namespace {

// Backed by the main window's settings; views, names and time-lapse values
// come once the main window offers them.
class MainWindowCameraHost final : public ZvCameraHost {
public:
    ZvView* currentView() override { return nullptr; }
    QString quickSaveFileName(int) override { return {}; }
    bool measureWithLayer() override { return g_mainWindow ? g_mainWindow->measureWithLayer : true; }
    double currentResolution() override { return 0.0; }
    double calibrationResolution() override { return 0.0; }
    double autoCaptureInterval() override { return 0.0; }
    int autoCaptureCount() override { return 0; }
    int autoCaptureTotalTime() override { return -1; }
    int autoCaptureLightCompensation() override { return -1; }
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

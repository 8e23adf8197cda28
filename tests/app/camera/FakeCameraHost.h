/*
 * Puts a camera under test between doubles that record calls instead of drawing or computing.
 * Constructing a FakeCameraHost registers it through setCameraHost; its answers then come from
 * plain fields the test fills beforehand, while shown frames, processors and messages collect in
 * other fields to be read afterwards. Views the host makes belong to it and are deleted with it.
 */
#pragma once
// A main window for cameras under test: a current view, names from a
// temporary folder and the time-lapse values a test sets.

#include "app/camera/ZvCameraHost.h"
#include "app/camera/ZvFrameProcessor.h"
#include "app/view/ZvView.h"

#include <QDir>
#include <QImage>
#include <QVariant>
#include <QStringList>

#include <vector>

// A live (or still) view that keeps every frame it was shown, as top-down RGB bytes.
class FakeView : public ZvView {
public:
    explicit FakeView(eViewType type = VIEW_LIVE) : type(type) {}
    void showFrame(const uchar* data, int width, int height) override
    {
        // Rows are padded to a multiple of 4 bytes: 5 pixels give (15 + 3) & ~3 = 16. The padding
        // is kept too, so a test must index a stored frame with this stride.
        const int stride = (width * 3 + 3) & ~3;
        frames.emplace_back(data, data + std::size_t(stride) * height);
        sizes.push_back(QSize(width, height));
    }
    eViewType viewType() const override { return type; }
    eViewType type;
    std::vector<std::vector<uchar>> frames;
    std::vector<QSize> sizes;
};

class FakeProcessor : public ZvFrameProcessor {
public:
    void start() override { started = true; }
    void stop() override { stopped = true; }
    void pushFrame(const uint8_t*, int, int, int, int) override { ++frames; }
    // The buffer is left untouched; only the row size asked for is recorded.
    void copyResult(uint8_t*, int rowBytes) override { copiedRowBytes = rowBytes; }
    bool started = false, stopped = false;
    int frames = 0;
    int copiedRowBytes = 0;
};

class FakeCameraHost : public ZvCameraHost {
public:
    FakeCameraHost() { setCameraHost(this); }
    ~FakeCameraHost() override
    {
        // Unregisters before deleting, so the host is no longer registered while its views go
        // away.
        setCameraHost(nullptr);
        for (ZvView* v : madeViews)
            delete v;
    }

    // Set by the test and not owned: the destructor deletes only madeViews.
    ZvView* view = nullptr;
    QStringList names[2]; // next names for images and videos, taken from the front
    double interval = 0.0;
    int count = 0;
    int totalTime = -1;
    int light = -1;
    ZvIoOptions io{};
    std::vector<ZvView*> madeViews;
    std::vector<std::shared_ptr<FakeProcessor>> processors;
    int finished = 0;
    QStringList messages;

    ZvView* currentView() override { return view; }
    QString quickSaveFileName(int kind) override
    {
        // kind indexes names and must be 0 or 1. Each call uses up one name, and an exhausted list
        // gives a null string.
        return names[kind].isEmpty() ? QString() : names[kind].takeFirst();
    }
    bool measureWithLayer() override { return true; }
    double currentResolution() override { return 2.0; }
    double calibrationResolution() override { return 2.0; }
    double autoCaptureInterval() override { return interval; }
    int autoCaptureCount() override { return count; }
    int autoCaptureTotalTime() override { return totalTime; }
    int autoCaptureLightCompensation() override { return light; }
    ZvIoOptions ioOptions() override { return io; }
    ZvView* createProcessingView(int mode) override
    {
        auto* v = new FakeView(VIEW_PROCESSING);
        // The mode is kept as a dynamic property, which isProcessingView compares later.
        v->setProperty("mode", mode);
        madeViews.push_back(v);
        return v;
    }
    void addViewTab(ZvView*, const QString&, int, int, double) override {}
    std::shared_ptr<ZvFrameProcessor> createProcessor(int, ZvCamera*, int, int) override
    {
        // The host keeps its own share, so a test can still read the counters after the camera has
        // let go.
        processors.push_back(std::make_shared<FakeProcessor>());
        return processors.back();
    }
    void attachProcessor(ZvView*, const std::shared_ptr<ZvFrameProcessor>&) override {}
    bool isProcessingView(ZvView* v, int mode) override { return v && v->property("mode").toInt() == mode; }
    void showStitchImage(ZvView*, void*, int, int, int, int, int, int, int, float, int, int) override {}
    void setStitchExpanding(ZvView*, bool) override {}
    void showEdfImage(ZvView*, const uint8_t*, int, int) override {}
    ZvView* processingView() override { return madeViews.empty() ? nullptr : madeViews.back(); }
    void finishProcessingView() override { ++finished; }
    void enableProcessActions(bool) override {}
    void showMessage(const QString& text) override { messages << text; }

};

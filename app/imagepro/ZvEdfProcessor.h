#pragma once
// Extended depth of field: fuses the live frames into one image that keeps
// the sharpest detail of every frame while the user turns the focus. A
// worker prepares (CEdfPipeline) and fuses each frame and reports the result
// through a plain callback; the GUI thread copies it out with copyResult.
//
// Threads: pushFrame on the frame-delivering (GUI) thread; the worker runs
// preparation and fusion; start, stop and copyResult on the GUI thread.
// `resultLock` guards the result; the queue has its own lock.

#include "app/camera/ZvFrameProcessor.h"
#include "app/imagepro/EdfPipeline.h"
#include "app/imagepro/LiveFrameQueue.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class ZvCamera;

class CZvEdfProcessor : public ZvFrameProcessor {
public:
    using ResultCallback = void (*)(ZvCamera* camera, int result, void* data, int stride, int width, int height,
                                    int matType);
    using EventCallback = void (*)(ZvCamera* camera, int event);

    // mode: 0 pyramid selection, 1 pyramid weighting, 2 stack blending.
    CZvEdfProcessor(int mode, ResultCallback resultCallback, EventCallback eventCallback, ZvCamera* camera,
                    int frameType);
    ~CZvEdfProcessor() override;

    // A second start while running does nothing; after the worker ended it is joined first.
    void start() override;
    void stop() override;
    void pushFrame(const uint8_t* data, int width, int height, int pixelSize, int stride) override;
    // Copies the result's rows into out, rowBytes apart: each row's pixels
    // (at most rowBytes of them), the rest of a padded row zero. So a caller
    // may pass the padded row length of a frame (4-byte rows).
    void copyResult(uint8_t* out, int rowBytes) override;

    bool isRunning() const { return running; }
    size_t queuedFrames() const;
    // One pass of the worker; false when nothing was queued.
    bool processNext();
    void processFrame(cv::Mat& frame);

private:
    void run();
    void event(int code);

    const int frameType;
    std::mutex resultLock;
    std::unique_ptr<std::thread> worker;
    LiveFrameQueue frames{3}; // fusion keeps up with the newest frames only
    ResultCallback resultCallback;
    EventCallback eventCallback;
    ZvCamera* camera;
    std::atomic<bool> running{false};
    cv::Mat result;
    CEdfPipeline pipeline;
};

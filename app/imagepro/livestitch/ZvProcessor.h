#pragma once
// Live stitching: turns the live frames into one growing mosaic while the
// user moves the specimen. A worker registers each frame against a reference
// frame, decides whether it may be added and hands keyframes with their
// canvas place to the mosaic (CStitchCanvas), which pastes them on its own
// thread. Results and status go out through two plain callbacks on the
// worker thread.
//
// Threads: pushFrame on the frame-delivering (GUI) thread; the worker runs
// registration and reporting; start, stop, getContentRect and render on the
// GUI thread. The callbacks must only hand their values on (queued signals).

#include "app/camera/ZvFrameProcessor.h"
#include "app/imagepro/LiveFrameQueue.h"
#include "app/imagepro/livestitch/StitchCanvas.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class ZvCamera;

// Event codes of the event callback.
enum eStitchEvent {
    STITCH_EVT_FAILED = 1,      // processing failed; the worker has stopped
    STITCH_EVT_NO_MEMORY = 2,   // out of memory; the worker has stopped
    STITCH_EVT_EXPANDING = 3,   // the canvas is about to be enlarged
    STITCH_EVT_EXPAND_FAILED = 4,
    STITCH_EVT_EXPANDED = 5,
    STITCH_EVT_LOST = 7,        // tracking lost
    STITCH_EVT_REGAINED = 8,    // tracking regained
};

// Quality codes of a result.
enum eStitchQuality { STITCH_ACCEPTED = 1, STITCH_GOOD = 2, STITCH_LOST = 3, STITCH_POOR = 4 };

// The marker of "no estimate" (2^32) in both coordinates.
constexpr float kNoShift = 4294967296.0f;

// Gradient sharpness in [0, 1]: Sobel magnitudes through v*v/255, RMS / 255.
double stitchSharpness(const cv::Mat& image, const cv::Mat& table);

class CZvProcessor : public ZvFrameProcessor {
public:
    using ResultCallback = void (*)(ZvCamera* camera, void* canvasData, int canvasStride, int canvasWidth,
                                    int canvasHeight, int frameWidth, int frameHeight, int frameMatType, int posX,
                                    int posY, int quality, float sharpness, int bupdate, int bsize);
    using EventCallback = void (*)(ZvCamera* camera, int event);

    CZvProcessor(int frameWidth, int frameHeight, int canvasWidth, int canvasHeight, int mode,
                 ResultCallback resultCallback, EventCallback eventCallback, ZvCamera* camera, int frameType);
    ~CZvProcessor() override;

    // Starts the worker; a second start while it runs does nothing, and one
    // after the worker ended (stop or a failure) joins the old thread first.
    void start() override;
    // Ends the worker, joins it and waits until the keyframes still queued
    // are pasted, so the mosaic is complete for the final render.
    void stop() override;
    void pushFrame(const uint8_t* data, int width, int height, int pixelSize, int stride) override;
    void getContentRect(int* x, int* y, int* width, int* height) const;
    bool render(void* out, int outWidth, int outHeight, int x, int y, int width, int height);
    static void onCanvasEvent(CZvProcessor* processor, int event);

    bool isRunning() const { return running; }
    int state() const { return stateValue; }
    size_t queuedFrames() const;
    CStitchCanvas& stitchCanvas() { return canvas; }
    double sharpness(const cv::Mat& image) const { return stitchSharpness(image, sharpnessTable); }

    // Frame steps and registration, public so they can be checked on their own.
    // One pass of the worker: chooses a queued frame and processes it; false when none was queued.
    bool processNext();
    int processFrame(const cv::Mat& frame);
    int classifyMatch(const cv::Mat& gray, const cv::Mat& refGray, double* dx, double* dy);
    double estimateShift(const cv::Mat& cur, const cv::Mat& ref, double* dx, double* dy, double* meanCorrelation);
    double coarseShift(const cv::Mat& cur, const cv::Mat& smallRef, double* cx, double* cy);
    static double overlapCorrelation(const cv::Mat& a, const cv::Mat& b, int x, int y);
    void selectTemplate(const cv::Mat& energy, const int* width, const int* height, const int* x0, const int* y0,
                        cv::Point* templateOrigin, cv::Point* searchOrigin) const;
    std::pair<double, double> templateShift(const cv::Mat& cur, const cv::Mat& ref, double* dx, double* dy,
                                            bool* distinctPeak);
    static cv::Point2d weightedCentroid(const cv::Mat& src, cv::Point center, cv::Size window, double* peak);
    cv::Point2f orbShift(const cv::Mat& tile, const cv::Mat& roi);
    cv::Point2f chainConsensus(const std::vector<cv::Point2f>& first, const std::vector<cv::Point2f>& second,
                               const std::vector<cv::Point2f>& allFirst, const std::vector<cv::Point2f>& allSecond,
                               const int* chainLength, const double* outlierFraction) const;
    static int adaptiveFastThreshold(const cv::Mat& tile);

    // Tuning sizes derived from the frame size (fitted to small frames).
    int tileSize() const { return tileW; }
    int templateSide() const { return templW; }
    int windowSide() const { return windowW; }
    bool hasDistinctPeak() const { return distinctPeak; }
    void setGoodStreak(bool on) { goodStreak = on; }
    void setCurrentSharpness(double s) { curSharpness = s; }
    cv::Point2d currentPosition() const { return curPos; }
    cv::Point2d referencePosition() const { return refPos; }

private:
    void run();
    void reportFrame(const cv::Mat& frame, int x, int y, int code, double sharpnessValue);
    void event(int code);

    const int scaleDivisor = 10;
    const int frameType;
    const int frameWidth, frameHeight;
    CStitchCanvas canvas;
    std::unique_ptr<std::thread> worker;
    cv::Ptr<cv::DescriptorMatcher> matcher;
    ResultCallback resultCallback;
    EventCallback eventCallback;
    ZvCamera* camera;
    LiveFrameQueue frames{21};
    std::atomic<int> stateValue{0};
    cv::Ptr<cv::ORB> detector;
    cv::Point2d curPos, refPos;
    cv::Point2d secondCoarse;
    cv::Point templOrigin, searchOrigin, secondTemplOrigin, secondSearchOrigin;
    cv::Mat refFrame;
    cv::Mat sharpnessTable;
    cv::Mat refGray;
    std::atomic<bool> running{false};
    std::atomic<int> bsize{0}, bupdate{0};
    bool goodStreak = true;
    bool firstPasted = false;
    bool distinctPeak = true;
    bool far = false;
    int tileW, tileH;
    int windowW, windowH;
    int goodCount = 0, poorCount = 0;
    int templW, templH;
    const int marginX = 20, marginY = 20;
    const int fastMax = 30, fastMin = 3;
    const int chainLong = 30, chainShort = 20;
    const int consensusIterations = 80;
    const int filterLimit = 250;
    const int leastGoodMatches = 20;
    double refSharpness = 0, curSharpness = 0;
};

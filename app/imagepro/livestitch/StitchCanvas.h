#pragma once
// The mosaic of a live-stitching run. The processor's worker tells it where
// each frame lies and which frames are keyframes; a paste thread of its own
// refines each keyframe's place against what is already there, blends it in
// and marks the covered area. The canvas grows by four frame sizes whenever
// the camera leaves it. The GUI thread renders scaled views of it.
//
// Threads: updatePosition, toRelative, pushKeyframe, expand and setSharp on
// the processor's worker; the paste thread below pasteKeyframe; render,
// getContentRect and drain on the GUI thread. `lock` guards the canvas, the
// coverage, the keyframe queue, the offset and the content box.

#include <opencv2/core.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CZvProcessor;

struct StitchKeyframe {
    cv::Mat frame; // the paste thread's own copy
    int x = 0, y = 0;
};

class CStitchCanvas {
public:
    using Relay = void (*)(CZvProcessor* processor, int event);

    CStitchCanvas(int frameType, int width, int height, int canvasWidth, int canvasHeight, cv::Point origin,
                  int mode, Relay relay, CZvProcessor* processor);
    ~CStitchCanvas();
    CStitchCanvas(const CStitchCanvas&) = delete;
    CStitchCanvas& operator=(const CStitchCanvas&) = delete;

    // Relative position in, canvas pixels out; true when the frame may become a keyframe.
    bool updatePosition(int* x, int* y, bool* far, bool* outside);
    void toRelative(int* x, int* y) const;
    bool isOutside(int x, int y) const;
    bool pushKeyframe(const cv::Mat& frame, int x, int y);
    // Grows the canvas towards the side the frame at (x, y) leaves it and moves
    // (x, y), the queued keyframes and the one being pasted with the content.
    // All or nothing: a failed allocation leaves the old canvas in place.
    void expand(int* x, int* y);
    // Scales canvas region (x, y, width, height), or all of it when width is
    // 0, into outHeight rows of outWidth pixels padded to 4 bytes. False
    // (buffer untouched) while enlarging or for a region off the canvas.
    bool render(void* out, int outWidth, int outHeight, int x, int y, int width, int height);
    // The box of the pasted keyframes in canvas pixels; 0 x 0 before the first paste.
    void getContentRect(int* x, int* y, int* width, int* height) const;
    // The frame-sized region at (x, y): read copies it out as 8-bit BGR with
    // its coverage, write puts image and coverage back.
    bool accessRegion(cv::Mat& image, cv::Mat& coverage, const int* x, const int* y, bool read);
    // Waits until every queued keyframe has been pasted (the end of a run).
    void drain();
    // Stops and joins the paste thread; the destructor does it too.
    void shutdown();

    void setSharp(bool on) { sharp = on; }
    bool pasteFailedFlag() const { return pasteFailed; }
    bool isEnlarging() const { return enlarging; }
    int canvasCols() const { return canvasWidth; }
    int canvasRows() const { return canvasHeight; }
    int pyramidLevelCount() const { return pyramidLevels; }
    size_t queuedKeyframes() const;
    // The canvas matrix and its geometry; worker thread only (it alone enlarges).
    const cv::Mat& canvasMat() const { return canvas; }
    cv::Point offsetNow() const;
    // Where each keyframe went, relative to the first frame, in paste order.
    std::vector<cv::Point> pastedPositions() const;

    // Paste steps, public so they can be checked on their own.
    bool pasteKeyframe(const cv::Mat& frame, int x, int y, cv::Point base);
    bool estimateFrameShift(const cv::Mat& region, const cv::Mat& frame, const cv::Mat& coverage, int* x, int* y,
                            bool* corrected) const;
    // The most textured f x f window (f as the registration's template side)
    // that lies wholly on covered canvas; x < 0 when there is none.
    static cv::Rect selectTrackRect(const cv::Mat& gray, const cv::Mat& coverage);
    void blendRegion(cv::Mat& region, cv::Mat& coverage, const cv::Mat& frame, cv::Mat& result) const;
    bool blendParameters(const cv::Mat& coverage, int* width, int* levels, int brightness) const;
    static int brightnessDifference(const cv::Mat& region, const cv::Mat& frame, const cv::Mat& coverage);
    void fillBackground(cv::Mat& image) const;

private:
    void run();
    // accessRegion for a keyframe taken out at `base` (the total shift then):
    // moves (x, y) by what the canvas grew on the left or top since.
    bool accessRegionAt(cv::Mat& image, cv::Mat& coverage, int* x, int* y, bool read, cv::Point* base);

    const int frameType;
    const int frameWidth, frameHeight;
    cv::Point origin;
    const int mode;
    int accumX = 0, accumY = 0;
    const int thresholdX, thresholdY;
    cv::Point lastPosition;
    cv::Point lastStep{-1, -1};
    cv::Point offset{0, 0};
    cv::Point totalShift{0, 0}; // sum of every enlargement's shift: in-flight keyframes follow it
    cv::Rect content; // the pasted keyframes' box, without the offset; empty before the first paste
    int canvasWidth, canvasHeight;
    cv::Mat canvas;
    cv::Mat coverage;
    mutable std::mutex lock;
    std::condition_variable wake; // a keyframe was queued or the thread must end
    std::condition_variable idle; // the queue ran empty with no paste in flight
    std::atomic<bool> running{true};
    std::unique_ptr<std::thread> pasteThread;
    Relay relay;
    CZvProcessor* processor;
    std::deque<StitchKeyframe> keyframes;
    std::vector<cv::Point> pasted;
    bool pasting = false;
    cv::Point lastKeyframe{-1, -1};
    const int pyramidLevels;
    std::atomic<bool> pasteFailed{false};
    std::atomic<bool> sharp{true};
    std::atomic<bool> enlarging{false};
};

// Live stitching: the worker, frame choice, classification and reporting.
#include "app/imagepro/livestitch/ZvProcessor.h"

#include "app/imagepro/livestitch/FrameFormat.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>

namespace {

// Thrown once the run has been ended and reported: the worker only stops.
struct RunEnded {};

// The smallest frame side the registration's windows fit in.
constexpr int kMinFrameSide = 100;

// Adding 0.05 before rounding sends places just under a half upwards: 2.46 becomes 2.51 and gives
// 3, where plain rounding gives 2.
int reported(double v) { return int(std::lround(v + 0.05)); }

cv::Mat grayOf(const cv::Mat& image)
{
    cv::Mat gray;
    if (image.channels() > 1)
        cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
    else
        gray = image.clone();
    // Single-channel input was cloned, so the result never shares pixels with the argument.
    return gray;
}

} // namespace

double stitchSharpness(const cv::Mat& image, const cv::Mat& table)
{
    if (image.empty())
        return 0;
    const cv::Mat gray = grayOf(image);
    cv::Mat gx, gy, ax, ay, g, mapped, squared;
    // The derivatives are signed and can pass 255, hence 16 bits. convertScaleAbs then takes the
    // magnitude and caps it at 255, which gives cv::LUT the 8-bit index it needs.
    cv::Sobel(gray, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(gray, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::convertScaleAbs(gx, ax);
    cv::convertScaleAbs(gy, ay);
    cv::max(ax, ay, g);
    cv::LUT(g, table, mapped);
    // Squares reach 255 * 255 = 65025, so the product is kept in double instead of the 8 bits of
    // its inputs.
    cv::multiply(mapped, mapped, squared, 1.0, CV_64F);
    return std::sqrt(cv::mean(squared)[0]) / 255.0;
}

CZvProcessor::CZvProcessor(int frameWidth, int frameHeight, int canvasWidth, int canvasHeight, int mode,
                           ResultCallback resultCallback, EventCallback eventCallback, ZvCamera* camera,
                           int frameType)
    : frameType(frameType), frameWidth(frameWidth), frameHeight(frameHeight),
      canvas(frameType, frameWidth, frameHeight, canvasWidth, canvasHeight,
             cv::Point(canvasWidth / 2, canvasHeight / 2), mode, &CZvProcessor::onCanvasEvent, this),
      matcher(cv::DescriptorMatcher::create("BruteForce-Hamming")), resultCallback(resultCallback),
      eventCallback(eventCallback), camera(camera)
{
    // The sizes follow the fourth root of the pixel count. For 640 x 480 it is about 23.5, half of
    // it rounds to 12 and m is 120, so tile starts at 300. The limits below leave m alone and cut
    // tile to 280, as 480 * 6 / 100 * 10 gives 280 in integer steps. For 320 x 240, m goes from 80
    // to 70 and tile from 200 to 140.
    const double root = std::sqrt(std::sqrt(double(frameWidth) * frameHeight)) * 0.5;
    int m = int(std::lround(root)) * 10;
    int tile = m < 120 ? 200 : m < 300 ? 300 : 400;
    // Small frames (320 x 240 and the like): the windows shrink, in steps of
    // 10, so the 3m search window fits inside the frame and the tile leaves
    // room for the shift (at most about 60 % of the shorter side, as a 300
    // tile in a 480-row frame), instead of reaching past the frame.
    const int side = std::max(1, std::min(frameWidth, frameHeight));
    m = std::max(10, std::min(m, (side - 1) / 3 / 10 * 10));
    tile = std::max(10, std::min({tile, (side - 2 * marginX - 1) / 10 * 10, side * 6 / 100 * 10}));
    tileW = tileH = tile;
    windowW = windowH = 3 * m;
    templW = templH = m;

    sharpnessTable.create(1, 256, CV_8U);
    // The curve holds weak gradients down and keeps both ends: 0 stays 0, 128 becomes 64 and 255
    // stays 255.
    for (int v = 0; v < 256; ++v)
        sharpnessTable.at<uint8_t>(0, v) = uint8_t(std::lround(v * v / 255.0));
    detector = cv::ORB::create(5000, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
}

CZvProcessor::~CZvProcessor()
{
    frames.stopWorker(running);
    // A thread cannot join itself, so the join is skipped if the worker is the caller.
    if (worker && worker->joinable() && worker->get_id() != std::this_thread::get_id())
        worker->join();
    // The paste thread calls back into this object: it ends before the members go.
    canvas.shutdown();
}

void CZvProcessor::start()
{
    if (running)
        return;
    if (worker && worker->joinable())
        worker->join(); // a worker that ended after an error
    // Set before the thread is created, because run() leaves its loop as soon as it reads false.
    // The reference frame and the positions are not reset, so a restart goes on from them.
    running = true;
    worker = std::make_unique<std::thread>(&CZvProcessor::run, this);
    stateValue = 1;
}

void CZvProcessor::stop()
{
    frames.stopWorker(running);
    if (worker && worker->joinable() && worker->get_id() != std::this_thread::get_id())
        worker->join();
    // Cleared after the join, when the worker takes no more frames: what still waits here is
    // dropped without being registered.
    frames.clear();
    canvas.drain();
}

void CZvProcessor::pushFrame(const uint8_t* data, int width, int height, int, int stride)
{
    if (!running)
        return;
    // The clone gives the queue its own pixels, since the worker reads them after this call has
    // returned.
    cv::Mat copy = frameToMat(frameType, data, width, height, stride, true).clone();
    if (copy.empty())
        return;
    frames.push(std::move(copy));
}

size_t CZvProcessor::queuedFrames() const
{
    return frames.size();
}

void CZvProcessor::getContentRect(int* x, int* y, int* width, int* height) const
{
    canvas.getContentRect(x, y, width, height);
}

bool CZvProcessor::render(void* out, int outWidth, int outHeight, int x, int y, int width, int height)
{
    return canvas.render(out, outWidth, outHeight, x, y, width, height);
}

// Static, so that it fits a plain function pointer, with the object passed as context. It only
// raises a flag that the next result carries out, so several canvas events between two results
// merge into one.
void CZvProcessor::onCanvasEvent(CZvProcessor* processor, int)
{
    if (processor)
        processor->bupdate = 1;
}

void CZvProcessor::event(int code)
{
    if (eventCallback)
        eventCallback(camera, code);
}

// ---- worker ----------------------------------------------------------------------------------

void CZvProcessor::run()
{
    while (running) {
        bool processed = false;
        // An exception that left a thread function would end the process, so each one stops here
        // and becomes an event. The specific handlers must precede std::exception, the base of
        // cv::Exception and std::bad_alloc. RunEnded sends nothing, because its thrower has
        // already reported.
        try {
            processed = processNext();
        } catch (const RunEnded&) {
            running = false;
        } catch (const cv::Exception& e) {
            running = false;
            event(e.code == cv::Error::StsNoMem ? STITCH_EVT_NO_MEMORY : STITCH_EVT_FAILED);
        } catch (const std::bad_alloc&) {
            running = false;
            event(STITCH_EVT_NO_MEMORY);
        } catch (const std::exception&) {
            running = false;
            event(STITCH_EVT_FAILED);
        }
        if (!processed && running)
            frames.waitForFrame(running); // nothing queued: wait for the next push (or stop)
    }
}

bool CZvProcessor::processNext()
{
    cv::Mat chosen;
    // The sharpest of up to six oldest frames: a blurred frame from a
    // moving stage is skipped when a better one waits behind it.
    const bool taken = frames.take(chosen, [this](const std::deque<cv::Mat>& queued) {
        // Starting at -1 lets a frame with sharpness 0 be chosen, and the strict comparison keeps
        // the older frame on a tie: 0.10, 0.25, 0.25 picks index 1.
        double best = -1;
        size_t bestIndex = 0;
        const size_t n = std::min<size_t>(6, queued.size());
        for (size_t i = 0; i < n; ++i) {
            const cv::Mat& f = queued[i];
            cv::Mat small;
            const cv::Size size(f.cols / scaleDivisor, f.rows / scaleDivisor);
            double s = 0;
            // cv::resize rejects an empty target size, so a frame with a side below scaleDivisor
            // simply counts as 0.
            if (size.width > 0 && size.height > 0) {
                cv::resize(f, small, size, 0, 0, cv::INTER_LINEAR);
                s = sharpness(small);
            }
            if (s > best) {
                best = s;
                bestIndex = i;
            }
        }
        // Measured on the reduced image; classifyMatch compares it with its sharpness limits.
        curSharpness = best;
        return bestIndex;
    });
    if (!taken)
        return false;
    processFrame(chosen);
    return true;
}

int CZvProcessor::processFrame(const cv::Mat& frame)
{
    if (frame.empty())
        return 0;
    if (frame.cols != frameWidth || frame.rows != frameHeight)
        throw std::runtime_error("the frame size changed during the run");
    if (frameWidth < kMinFrameSide || frameHeight < kMinFrameSide)
        throw std::invalid_argument("frames are too small to register");
    cv::Mat gray;
    grayOf(frame).convertTo(gray, CV_32F);
    // The first frame becomes the reference at place (0, 0) and needs no registration. The
    // reference must be set before reportFrame, which cuts its sharpness tile from refFrame.
    if (refFrame.empty()) {
        refFrame = frame;
        refGray = gray;
        const cv::Rect centre((frameWidth - tileW) / 2, (frameHeight - tileH) / 2, tileW, tileH);
        refSharpness = sharpness(frame(centre));
        reportFrame(frame, reported(refPos.x), reported(refPos.y), STITCH_ACCEPTED, refSharpness);
        return 2;
    }
    const int stateAtEntry = stateValue;
    double dx = 0, dy = 0;
    const int code = classifyMatch(gray, refGray, &dx, &dy);
    // far still holds the answer of updatePosition for the previous frame; reportFrame renews it
    // for this one. While it is set the frame goes out as lost and the reference is left alone.
    if (far) {
        reportFrame(frame, reported(curPos.x), reported(curPos.y), STITCH_LOST, curSharpness);
    } else {
        reportFrame(frame, reported(curPos.x), reported(curPos.y), code, curSharpness);
        if (code == STITCH_ACCEPTED && (std::abs(dx) > 0.3 * frameWidth || std::abs(dy) > 0.3 * frameHeight)) {
            // Renew the reference with this frame when its overlap is about as sharp.
            const int w = int(frameWidth - std::abs(dx)), h = int(frameHeight - std::abs(dy));
            if (w > 0 && h > 0) {
                // Both rectangles show the same part of the specimen. With dx = 200 and dy = -10
                // in a 640 x 480 frame the overlap is 440 x 470, starting at (200, 0) in the
                // reference and at (0, 10) in the new frame.
                const cv::Rect inRef(std::max(int(dx), 0), std::max(int(dy), 0), w, h);
                const cv::Rect inFrame(dx > 0 ? 0 : int(std::abs(dx)), dy > 0 ? 0 : int(std::abs(dy)), w, h);
                cv::Mat a, b;
                cv::resize(refFrame(inRef), a, cv::Size(), 0.25, 0.25, cv::INTER_LINEAR);
                cv::resize(frame(inFrame), b, cv::Size(), 0.25, 0.25, cv::INTER_LINEAR);
                const double sRef = a.empty() ? 0 : sharpness(a), sNew = b.empty() ? 0 : sharpness(b);
                if (curSharpness > 0.1 && sNew > 0.75 * sRef) {
                    // These change together: later shifts are measured against refGray and added
                    // to refPos, so a new image with the old place would displace everything after
                    // it.
                    refFrame = frame;
                    refGray = gray.clone();
                    refSharpness = curSharpness;
                    refPos = curPos;
                }
            }
        }
    }
    // Only a frame that began in the lost state and was accepted ends it, so the event is sent
    // once per recovery.
    if (stateValue == 2 && stateAtEntry == 2 && code == STITCH_ACCEPTED) {
        stateValue = 1;
        event(STITCH_EVT_REGAINED);
    }
    return 1;
}

int CZvProcessor::classifyMatch(const cv::Mat& gray, const cv::Mat& refGrayImage, double* dx, double* dy)
{
    double meanCorrelation = 0;
    const double score = estimateShift(gray, refGrayImage, dx, dy, &meanCorrelation);
    // Staying good is easier than becoming good. A score of 0.85 with mean 0.15 passes during a
    // streak, as 0.70 is above 0.65, but fails after a bad frame, where the score itself must
    // exceed 0.9.
    const bool good = goodStreak ? (score - meanCorrelation > 0.65 || score > 0.9) && curSharpness > 0.07
                                 : score - meanCorrelation > 0.5 && score > 0.9;
    goodStreak = good;
    if (good) {
        curPos = refPos + cv::Point2d(*dx, *dy);
        ++goodCount;
        // A repeated-texture match can still be accepted by persistence, on the eleventh good
        // frame since the last acceptance. curPos moves for good frames only, so other results
        // repeat the last good place.
        if (((score > 0.88 && distinctPeak) || goodCount > 10) && curSharpness > 0.08) {
            goodCount = poorCount = 0;
            return STITCH_ACCEPTED;
        }
        return STITCH_GOOD;
    }
    // Only an acceptance clears poorCount. Nine frames scoring 0.2 are reported poor and the tenth
    // is lost.
    const bool lost =
        ((std::abs(*dx) > 0.6 * frameWidth || std::abs(*dy) > 0.6 * frameHeight) && score > 0.35) || poorCount > 8;
    if (stateValue == 2) {
        if (lost)
            return STITCH_LOST;
    } else if (lost) {
        stateValue = 2;
        event(STITCH_EVT_LOST);
        return STITCH_LOST;
    }
    if (score < 0.3)
        ++poorCount;
    return STITCH_POOR;
}

void CZvProcessor::reportFrame(const cv::Mat& frame, int x, int y, int code, double sharpnessValue)
{
    bool outside = false;
    const bool accept = canvas.updatePosition(&x, &y, &far, &outside);
    bool sharp = false;
    if (accept && code == STITCH_ACCEPTED) {
        // Copies are converted for comparison with refPos; x and y themselves go on to the paste
        // and the result.
        int rx = x, ry = y;
        canvas.toRelative(&rx, &ry);
        const int dx = int(rx - refPos.x), dy = int(ry - refPos.y);
        const int w = std::min(tileW, frameWidth - std::abs(dx)), h = std::min(tileH, frameHeight - std::abs(dy));
        if (w > 0 && h > 0) {
            const double sA = sharpness(refFrame(cv::Rect(std::max(dx, 0), std::max(dy, 0), w, h)));
            const double sB =
                sharpness(frame(cv::Rect(dx > 0 ? 0 : std::abs(dx), dy > 0 ? 0 : std::abs(dy), w, h)));
            // Both tiles cover the same overlap. At dx = -520 in a 640-wide frame with tile 280
            // they are 120 wide, and as 520 exceeds 512 the looser 0.9 limit applies.
            sharp = sB > 0.95 * sA
                    || ((std::abs(dx) > 0.8 * frameWidth || std::abs(dy) > 0.8 * frameHeight) && sB > 0.9 * sA);
        }
        canvas.setSharp(sharp);
    }
    // The first frame is pasted whatever its sharpness, since later ones need something to attach
    // to.
    if (!firstPasted) {
        firstPasted = true;
        canvas.pushKeyframe(frame, x, y);
        goodCount = 0;
        refFrame = frame.clone();
        refSharpness = curSharpness;
        refPos = curPos;
    } else if (!far) {
        if (outside) {
            event(STITCH_EVT_EXPANDING);
            bsize = 1;
            try {
                // Must come before the paste and the result, as it may rewrite x and y. It depends
                // on the place alone, so a frame that will not be pasted can enlarge the canvas
                // too.
                canvas.expand(&x, &y);
                event(STITCH_EVT_EXPANDED);
            } catch (const cv::Exception& e) {
                // The canvas stays as it was, but this frame lies off it: the run ends.
                event(e.code == cv::Error::StsNoMem ? STITCH_EVT_NO_MEMORY : STITCH_EVT_EXPAND_FAILED);
                if (e.code != cv::Error::StsNoMem)
                    event(STITCH_EVT_FAILED);
                throw RunEnded{};
            } catch (const std::bad_alloc&) {
                event(STITCH_EVT_NO_MEMORY);
                throw RunEnded{};
            } catch (const std::exception&) {
                event(STITCH_EVT_EXPAND_FAILED);
                event(STITCH_EVT_FAILED);
                throw RunEnded{};
            }
        }
        if (accept && code == STITCH_ACCEPTED && sharp)
            canvas.pushKeyframe(frame, x, y);
    }
    // Fetched after a possible expansion, so the callback gets the current buffer and size.
    // exchange(0) reads and clears a flag in one step, so one raised by another thread meanwhile
    // is kept for the next result.
    const cv::Mat& c = canvas.canvasMat();
    if (resultCallback)
        resultCallback(camera, c.data, int(c.step), c.cols, c.rows, frame.cols, frame.rows, frame.type(), x, y, code,
                       float(sharpnessValue), bupdate.exchange(0), bsize.exchange(0));
    else {
        bupdate = 0;
        bsize = 0;
    }
}

// The stitching mosaic: keyframe queue, paste thread, refinement, blending,
// enlargement and rendering.
#include "app/imagepro/livestitch/StitchCanvas.h"

#include "app/imagepro/livestitch/FrameFormat.h"
#include "app/imagepro/livestitch/PyramidBlender.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The shorter side decides: 1080 gives log2 = 10.08, less 4, cut to 6; 7 is reached from 2048 on.
// Very small frames give zero or a negative count, which the users of the value must bear.
int levelsFor(int w, int h)
{
    const int m = std::max(1, std::min(w, h));
    return std::min(int(std::log2(double(m)) - 4.0), 7);
}

// Clears a flag on every way out of a scope.
struct FlagGuard {
    std::atomic<bool>& flag;
    explicit FlagGuard(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

} // namespace

CStitchCanvas::CStitchCanvas(int frameType, int width, int height, int canvasWidth, int canvasHeight,
                             cv::Point origin, int mode, Relay relay, CZvProcessor* processor)
    : frameType(frameType), frameWidth(width), frameHeight(height), origin(origin), mode(mode),
      thresholdX(width / 2), thresholdY(height / 2), lastPosition(origin), canvasWidth(canvasWidth), canvasHeight(canvasHeight), relay(relay), processor(processor),
      pyramidLevels(levelsFor(width, height))
{
    coverage = cv::Mat::zeros(canvasHeight, canvasWidth, CV_8U);
    canvas.create(canvasHeight, canvasWidth, frameType == 0 ? CV_8UC3 : CV_8UC4);
    fillBackground(canvas);
    // Started last, because run() uses the canvas, the coverage and the queue at once.
    pasteThread = std::make_unique<std::thread>(&CStitchCanvas::run, this);
}

CStitchCanvas::~CStitchCanvas()
{
    shutdown();
    keyframes.clear();
}

// Ends the paste thread after the keyframe it is working on; those still queued are not pasted. A
// second call finds nothing to join.
void CStitchCanvas::shutdown()
{
    {
        // The flag changes under the lock so that a waiter cannot test it, miss the notification
        // and then sleep for good.
        std::lock_guard guard(lock);
        running = false;
    }
    wake.notify_all();
    // A caller blocked in drain() must also learn that the run is over.
    idle.notify_all();
    // A thread cannot join itself, so a call from the paste thread only sets the flag.
    if (pasteThread && pasteThread->joinable() && pasteThread->get_id() != std::this_thread::get_id())
        pasteThread->join();
}

// ---- positions ---------------------------------------------------------------------------------

bool CStitchCanvas::updatePosition(int* x, int* y, bool* far, bool* outside)
{
    *x += origin.x;
    *y += origin.y;
    // Steps are measured before the offset is added, so an enlargement of the canvas never looks
    // like camera movement.
    const int dx = *x - lastPosition.x, dy = *y - lastPosition.y;
    lastPosition = cv::Point(*x, *y);
    accumX += std::abs(dx);
    accumY += std::abs(dy);

    bool accept = false;
    // Travel is summed as absolute steps, so moving back and forth counts too. Half a frame on
    // either axis accepts the frame; an axis that has not reached its half keeps its sum.
    if (accumX >= thresholdX) {
        accumX = 0;
        if (accumY >= thresholdY)
            accumY = 0;
        accept = true;
    } else if (accumY >= thresholdY) {
        accumY = 0;
        accept = true;
    } else {
        // Short of that travel, a frame is accepted when the camera has just come to rest, after a
        // failed paste, or while the sharp flag is off. lastStep starts at (-1, -1), so a first
        // frame at the origin counts as coming to rest.
        accept = (dx == 0 && dy == 0 && (lastStep.x != 0 || lastStep.y != 0)) || pasteFailed || !sharp;
    }
    lastStep = cv::Point(dx, dy);
    if (lastKeyframe == cv::Point(-1, -1))
        lastKeyframe = cv::Point(*x + frameWidth / 10 + 1, *y + frameHeight / 10 + 1);
    *x += offset.x;
    *y += offset.y;
    *far = std::abs(double(lastKeyframe.x - *x)) / frameWidth > 1.0
           || std::abs(double(lastKeyframe.y - *y)) / frameHeight > 1.0;
    // Only ever sets the flag; the caller must clear it beforehand.
    if (*x < 0 || *x + frameWidth > canvasWidth || *y < 0 || *y + frameHeight > canvasHeight)
        *outside = true;
    return accept;
}

// Takes off the origin and the offset that updatePosition added, giving back a position relative
// to the first frame.
void CStitchCanvas::toRelative(int* x, int* y) const
{
    *x -= offset.x + origin.x;
    *y -= offset.y + origin.y;
}

// A frame flush with the right or bottom edge is inside: it is pasted, not refused.
bool CStitchCanvas::isOutside(int x, int y) const
{
    return x < 0 || y < 0 || x + frameWidth > canvasWidth || y + frameHeight > canvasHeight;
}

cv::Point CStitchCanvas::offsetNow() const
{
    std::lock_guard guard(lock);
    return offset;
}

// The box is stored without the offset, so enlarging need not touch it; adding the offset here
// gives present canvas pixels.
void CStitchCanvas::getContentRect(int* x, int* y, int* width, int* height) const
{
    std::lock_guard guard(lock);
    *x = content.x + offset.x;
    *y = content.y + offset.y;
    *width = content.width;
    *height = content.height;
}

// ---- keyframes and the paste thread ---------------------------------------------------------

bool CStitchCanvas::pushKeyframe(const cv::Mat& frame, int x, int y)
{
    // The paste thread gets a copy of its own: it alone reads and frees it,
    // with no reference count shared across threads.
    cv::Mat own = frame.clone();
    {
        std::lock_guard guard(lock);
        // Bounds the memory held by waiting frames: with 11 queued the oldest is dropped.
        if (keyframes.size() > 10)
            keyframes.pop_front();
        // A keyframe must lie more than a tenth of a frame from the last one on some axis. After a
        // failed paste this is waived, so that the same spot can be tried again.
        if (!(pasteFailed || std::abs(x - lastKeyframe.x) > frameWidth / 10
              || std::abs(y - lastKeyframe.y) > frameHeight / 10))
            return false;
        keyframes.push_back({std::move(own), x, y});
        pasteFailed = false;
        lastKeyframe = cv::Point(x, y);
    }
    wake.notify_one();
    return true;
}

size_t CStitchCanvas::queuedKeyframes() const
{
    std::lock_guard guard(lock);
    return keyframes.size();
}

// Takes one keyframe at a time and pastes it without holding the lock for the whole paste, so
// rendering and queueing go on meanwhile.
void CStitchCanvas::run()
{
    for (;;) {
        StitchKeyframe k;
        cv::Point base;
        {
            std::unique_lock guard(lock);
            wake.wait(guard, [this] { return !keyframes.empty() || !running; });
            if (!running)
                return;
            k = keyframes.front();
            keyframes.pop_front();
            // Read under the same lock as the removal: expand() moves queued keyframes itself, but
            // one already taken out is moved later by the difference between totalShift and this
            // base.
            base = totalShift;
            // Set before the lock is released, or drain() could see an empty queue while this
            // keyframe is still unpasted.
            pasting = true;
        }
        bool ok = false;
        try {
            ok = pasteKeyframe(k.frame, k.x, k.y, base);
        } catch (const std::exception&) {
            ok = false; // a keyframe that cannot be pasted is dropped like a failed one
        }
        pasteFailed = !ok;
        // Called after every attempt, failed ones too, and without the lock held. It comes before
        // pasting is cleared, so drain() returns from a normal wait only after the callback is
        // done.
        if (relay)
            relay(processor, 0);
        {
            std::lock_guard guard(lock);
            pasting = false;
        }
        idle.notify_all();
    }
}

void CStitchCanvas::drain()
{
    std::unique_lock guard(lock);
    // Also ends on shutdown, when keyframes may be left in the queue.
    idle.wait(guard, [this] { return (keyframes.empty() && !pasting) || !running; });
}

bool CStitchCanvas::accessRegion(cv::Mat& image, cv::Mat& cover, const int* x, const int* y, bool read)
{
    int px = *x, py = *y;
    std::unique_lock guard(lock);
    cv::Point base = totalShift;
    // accessRegionAt takes the same non-recursive mutex, so it must be free here. Should the
    // canvas grow in between, base lets the position follow.
    guard.unlock();
    return accessRegionAt(image, cover, &px, &py, read, &base);
}

bool CStitchCanvas::accessRegionAt(cv::Mat& image, cv::Mat& cover, int* x, int* y, bool read, cv::Point* base)
{
    cv::Mat converted;
    // Converted before the lock is taken, to keep the time others wait for the canvas short.
    if (!read)
        converted = matToFrame(frameType, image, true);
    std::lock_guard guard(lock);
    *x += totalShift.x - base->x;
    *y += totalShift.y - base->y;
    *base = totalShift;
    // Tested after the move and before the rectangle is used, since OpenCV throws for a region
    // beyond the matrix. Because base was brought up to date above, a later call adds only new
    // growth: with a shift of 2560, x = 10 becomes 2570 once.
    if (canvas.empty() || coverage.empty() || isOutside(*x, *y))
        return false;
    const cv::Rect r(*x, *y, frameWidth, frameHeight);
    if (read) {
        if (canvas.channels() == 4)
            cv::cvtColor(canvas(r), image, cv::COLOR_BGRA2BGR);
        else
            canvas(r).copyTo(image);
        coverage(r).copyTo(cover);
    } else {
        converted.copyTo(canvas(r));
        cover.copyTo(coverage(r));
    }
    return true;
}

// Reads the canvas under the frame, refines the place, blends on private copies and writes back.
// The lock is held only for the single accesses, so each one may move x, y and base after an
// enlargement.
bool CStitchCanvas::pasteKeyframe(const cv::Mat& frame, int x, int y, cv::Point base)
{
    if (frame.empty() || frame.cols != frameWidth || frame.rows != frameHeight)
        return false;
    cv::Mat region, cover;
    if (!accessRegionAt(region, cover, &x, &y, true, &base))
        return false;
    bool corrected = true;
    // True means either a new place or a rejected estimate; corrected tells them apart. False
    // leaves the place as reported, and the paste goes on with the region already read.
    if (estimateFrameShift(region, frame, cover, &x, &y, &corrected)) {
        if (!corrected)
            return false; // the refinement's error is too large to trust the place
        // The region read before belongs to the old place, so image and coverage are fetched
        // again; the refined place may also lie off the canvas.
        if (!accessRegionAt(region, cover, &x, &y, true, &base))
            return false;
    }
    cv::Mat result = region.clone();
    blendRegion(region, cover, frame, result);
    // blendRegion has altered cover to use it as a blend mask. After the paste the entire frame
    // area counts as covered.
    cover.setTo(255);
    if (!accessRegionAt(result, cover, &x, &y, false, &base))
        return false;
    // The canvas may have grown since the write. Growth adds the same amount to totalShift and
    // offset, so it cancels out and the stored position stays independent of enlargements.
    std::lock_guard guard(lock);
    // The content box holds what was pasted, never a frame that was only
    // reported: a saved mosaic must not end in bare background.
    const cv::Point at = cv::Point(x, y) + totalShift - base - offset;
    const cv::Rect frameBox(at, cv::Size(frameWidth, frameHeight));
    content = content.empty() ? frameBox : (content | frameBox);
    pasted.push_back(at - origin);
    return true;
}

std::vector<cv::Point> CStitchCanvas::pastedPositions() const
{
    std::lock_guard guard(lock);
    return pasted;
}

// ---- refinement ------------------------------------------------------------------------------

cv::Rect CStitchCanvas::selectTrackRect(const cv::Mat& gray, const cv::Mat& cover)
{
    // The window side grows with the fourth root of the pixel count and is a multiple of 10: 1280
    // x 1024 gives 33.8, halved and rounded to 17, so f = 170 and g = 17 cells.
    const int f = int(std::lround(std::sqrt(std::sqrt(double(gray.cols) * gray.rows)) * 0.5)) * 10;
    const int g = f / 10;
    cv::Mat small, lap;
    const cv::Size smallSize(gray.cols / 10, gray.rows / 10);
    if (smallSize.width < 1 || smallSize.height < 1)
        return {-1, -1, f, f};
    cv::resize(gray, small, smallSize, 0, 0, cv::INTER_LINEAR);
    cv::Laplacian(small, lap, CV_32F, 1);
    cv::Mat energy, covered;
    // The search runs at a tenth of the size on squared Laplacian values; the integral image gives
    // the sum of any window from four lookups.
    cv::integral(lap.mul(lap), energy, CV_64F);
    // The window must lie on covered canvas: the edge of the covered part is
    // the strongest texture of the masked image, and corners on it, which the
    // frame does not show, would drag the estimate.
    cv::Mat full;
    cv::resize(cover.empty() ? cv::Mat(gray.size(), CV_8U, cv::Scalar(255)) : cover, full, smallSize, 0, 0,
               cv::INTER_AREA);
    // INTER_AREA averages each block, so a cell is 255 only when its whole block is covered: one
    // bare pixel in 100 already gives 252.
    cv::integral(full == 255, covered, CV_64F);
    double best = 0;
    int bx = -1, by = -1;
    for (int x = 1; x <= small.cols - g - 2; ++x)
        for (int y = 1; y <= small.rows - g - 2; ++y) {
            // Sums g + 2 cells a side, the window plus one cell all round, which is why the loops
            // start at 1 and stop 2 short. For g = 17 the sum must reach 255 * 19 * 19 = 92055.
            const double c = covered.at<double>(y + g + 1, x + g + 1) + covered.at<double>(y - 1, x - 1)
                             - covered.at<double>(y - 1, x + g + 1) - covered.at<double>(y + g + 1, x - 1);
            if (c < 255.0 * (g + 2) * (g + 2))
                continue;
            const double v = std::abs(energy.at<double>(y + g, x + g) + energy.at<double>(y, x)
                                      - energy.at<double>(y, x + g) - energy.at<double>(y + g, x));
            // Starting from 0 with a strict comparison, a textureless window is never chosen, and
            // of equal ones the first is kept.
            if (v > best) {
                best = v;
                bx = x;
                by = y;
            }
        }
    if (bx < 0)
        return {-1, -1, f, f};
    return {std::min(std::max(10 * bx, 10), 10 * small.cols - f - 6),
            std::min(std::max(10 * by, 10), 10 * small.rows - f - 6), f, f};
}

// Tracks corners from the canvas to the frame inside one window and moves (x, y) by the mean
// shift. Returns false, with the place unchanged, when there is nothing to track or the shift
// rounds to zero.
bool CStitchCanvas::estimateFrameShift(const cv::Mat& region, const cv::Mat& frame, const cv::Mat& cover, int* x,
                                       int* y, bool* corrected) const
{
    cv::Mat gray, masked;
    cv::cvtColor(region, gray, cv::COLOR_RGB2GRAY);
    masked = cv::Mat::zeros(gray.size(), gray.type());
    gray.copyTo(masked, cover);
    const cv::Rect s = selectTrackRect(masked, cover);
    if (s.x < 0 || s.y < 0 || s.width > frame.cols || s.height > frame.rows || s.x + s.width > frame.cols
        || s.y + s.height > frame.rows)
        return false;
    cv::Mat frameGray;
    cv::cvtColor(frame, frameGray, cv::COLOR_RGB2GRAY);
    const cv::Mat p = masked(s), f = frameGray(s);
    std::vector<cv::Point2f> corners, next;
    cv::goodFeaturesToTrack(p, corners, 30, 0.01, 10.0, cv::noArray(), 3, false, 0.04);
    // With 10 corners or fewer no estimate is made, and corrected keeps the caller's value: the
    // frame is still pasted where it was reported.
    if (corners.size() <= 10)
        return false;
    std::vector<uint8_t> status;
    std::vector<float> err;
    // Level 0 means no image pyramid, so just small shifts, in the order of the 21-pixel search
    // window, can be followed.
    cv::calcOpticalFlowPyrLK(p, f, corners, next, status, err, cv::Size(21, 21), 0,
                             cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.01), 0, 1e-4);
    double errSum = 0;
    for (float e : err)
        errSum += e;
    if (errSum / double(err.size()) > 35.0) {
        *corrected = false;
        return true;
    }
    // Only the corners the flow found: a lost corner's position is whatever
    // the search stopped at, and one of them can move the mean by pixels.
    double mx = 0, my = 0;
    int found = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        if (!status[i])
            continue;
        mx += next[i].x - corners[i].x;
        my += next[i].y - corners[i].y;
        ++found;
    }
    if (found == 0) {
        *corrected = false;
        return true;
    }
    // A corner at 50 on the canvas that shows at 53 in the frame gives a shift of 3; the frame
    // must move 3 to the left for the two to coincide, hence the subtraction.
    const int sx = int(std::lround(mx / found));
    const int sy = int(std::lround(my / found));
    *x -= sx;
    *y -= sy;
    return sx != 0 || sy != 0;
}

// ---- blending ----------------------------------------------------------------------------------

int CStitchCanvas::brightnessDifference(const cv::Mat& region, const cv::Mat& frame, const cv::Mat& cover)
{
    cv::Mat hsvFrame, hsvRegion;
    cv::cvtColor(frame, hsvFrame, cv::COLOR_BGR2HSV);
    cv::cvtColor(region, hsvRegion, cv::COLOR_BGR2HSV);
    const cv::Mat mask = cover > 0;
    return int(cv::mean(hsvFrame, mask)[2] - cv::mean(hsvRegion, mask)[2]);
}

// Derives pyramid levels and seam width from how the covered area lies in the frame. True means
// its edge meets the frame's border. The width is 4 * 2^levels, such as 32 for 3 levels, and is at
// least 1.
bool CStitchCanvas::blendParameters(const cv::Mat& cover, int* width, int* levels, int brightness) const
{
    cv::Mat eroded, boundary;
    cv::erode(cover, eroded, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    // Leaves the covered pixels that have an uncovered neighbour. Erosion takes the outside of the
    // image as covered, so the frame's own border is no edge, and full coverage yields no contours
    // at all.
    boundary = cover - eroded;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(boundary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const int cols = cover.cols, rows = cover.rows;
    int dX = cols, dY = rows;
    int leftmost = cols, rightmost = 0, topmost = rows, bottommost = 0;
    bool touching = false;
    for (const auto& contour : contours)
        for (const cv::Point& p : contour) {
            dX = std::min(dX, p.x);
            if (cols - p.x - 1 < dX)
                dX = cols - p.x;
            dY = std::min(dY, p.y);
            if (rows - p.y - 1 < dY)
                dY = rows - p.y;
            if (p.x > 0 && p.x < cols - 1 && (p.y == 0 || p.y == rows - 1)) {
                touching = true;
                // Counts the point only when the covered part continues to its left; the three
                // tests like it do the same for the other directions.
                if (p.x < leftmost && cover.at<uint8_t>(p.y, p.x - 1) == 255)
                    leftmost = p.x;
                if (p.x > rightmost && cover.at<uint8_t>(p.y, p.x + 1) == 255)
                    rightmost = p.x;
            }
            if (p.y > 0 && p.y < rows - 1 && (p.x == 0 || p.x == cols - 1)) {
                touching = true;
                if (p.y < topmost && cover.at<uint8_t>(p.y - 1, p.x) == 255)
                    topmost = p.y;
                if (p.y > bottommost && cover.at<uint8_t>(p.y + 1, p.x) == 255)
                    bottommost = p.y;
            }
        }
    if (touching) {
        // The narrowest covered strip limits the blend; directions without an edge keep harmless
        // start values. In a 640 x 480 frame with the left 200 columns covered, leftmost is 199
        // and so is w, giving l = 5.
        const int w = std::max(1, std::min({topmost, rows - bottommost + 1, leftmost, cols - rightmost + 1}));
        int l = int(std::log2(double(w)) - 2.0);
        if (brightness < -1)
            --l;
        int limit = pyramidLevels;
        // Nearly equal brightness allows one level fewer. For the 480-row frame pyramidLevels is
        // 4, so the limit of 3 replaces the 5.
        if (std::abs(brightness) <= 1)
            --limit;
        *levels = std::max(std::min(l, limit), 1);
    } else {
        // With full coverage dX and dY are still the frame's sides. A very small d makes the level
        // count negative; the shift below is clamped for that, and PyramidBlender treats it as 0.
        const int d = std::max(1, std::min(dX, dY));
        *levels = std::min(int(std::log2(double(d)) - 2.0), pyramidLevels);
    }
    *width = 1 << std::clamp(*levels + 2, 0, 20);
    return touching;
}

// Turns cover into the blend mask, 255 for canvas and 0 for frame. Both region and cover are
// changed, so the caller must not go on using them as they were read.
void CStitchCanvas::blendRegion(cv::Mat& region, cv::Mat& cover, const cv::Mat& frame, cv::Mat& result) const
{
    const int b = brightnessDifference(region, frame, cover);
    int width = 0, levels = 0;
    const bool touching = blendParameters(cover, &width, &levels, b);
    if (touching) {
        cv::Mat m3;
        cv::cvtColor(cover, m3, cv::COLOR_GRAY2BGR);
        // Makes the mask 1 or 0, a factor for the multiplication.
        m3.convertTo(m3, CV_8U, 1.0 / 255.0);
        region = region.mul(m3); // uncovered canvas (background) must not bleed into the blend
        // Pulls the seam about half a width into the covered area, so that the fade runs over real
        // canvas pixels. The default border value keeps the mask from shrinking at the frame's
        // border.
        cv::erode(cover, cover, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(width, width)), cv::Point(-1, -1),
                  1, cv::BORDER_CONSTANT);
    } else {
        const int r = cover.rows - 1, c = cover.cols - 1;
        // With all four corners bare, as on an empty canvas, the frame is taken over unblended.
        if (cover.at<uint8_t>(0, 0) == 0 && cover.at<uint8_t>(0, c) == 0 && cover.at<uint8_t>(r, 0) == 0
            && cover.at<uint8_t>(r, c) == 0) {
            result = frame.clone();
            return;
        }
        // Here the new frame replaces the middle and the canvas stays in a rim where it is
        // covered. At 640 x 480 and width 64 the cleared part is 576 x 416 at (32, 32), leaving 32
        // pixels a side.
        const int w = std::max(0, cover.cols - width), h = std::max(0, cover.rows - width);
        if (w > 0 && h > 0)
            cover(cv::Rect(std::min(width / 2, cover.cols - 1), std::min(width / 2, cover.rows - 1), w, h)).setTo(0);
    }
    PyramidBlender(levels, region, frame, cover).blend().convertTo(result, CV_8UC3);
}

// ---- enlargement and drawing ---------------------------------------------------------------

void CStitchCanvas::expand(int* x, int* y)
{
    FlagGuard guardFlag(enlarging);
    const int stepX = 4 * frameWidth, stepY = 4 * frameHeight;
    int shiftX = 0, shiftY = 0, newWidth = canvasWidth, newHeight = canvasHeight;
    if (*x < 0) {
        shiftX = stepX;
        newWidth += stepX;
    } else if (*x + frameWidth > canvasWidth) {
        newWidth += stepX;
    }
    if (*y < 0) {
        shiftY = stepY;
        newHeight += stepY;
    } else if (*y + frameHeight > canvasHeight) {
        newHeight += stepY;
    }
    // Allocate first: a failure throws before anything changed.
    cv::Mat newCoverage = cv::Mat::zeros(newHeight, newWidth, CV_8U);
    cv::Mat newCanvas(newHeight, newWidth, canvas.type());
    fillBackground(newCanvas);
    {
        // The paste thread writes to the canvas under this lock, so copy, swap and new geometry
        // must form one step; otherwise a paste could land in the old matrix and be lost.
        std::lock_guard guard(lock);
        const cv::Rect old(shiftX, shiftY, canvasWidth, canvasHeight);
        coverage.copyTo(newCoverage(old));
        canvas.copyTo(newCanvas(old));
        coverage = newCoverage;
        canvas = newCanvas;
        canvasWidth = newWidth;
        canvasHeight = newHeight;
        offset += cv::Point(shiftX, shiftY);
        totalShift += cv::Point(shiftX, shiftY);
        for (StitchKeyframe& k : keyframes) {
            k.x += shiftX;
            k.y += shiftY;
        }
        // Moves along so that the distances tested in updatePosition and pushKeyframe stay the
        // same.
        lastKeyframe += cv::Point(shiftX, shiftY);
    }
    *x += shiftX;
    *y += shiftY;
}

void CStitchCanvas::fillBackground(cv::Mat& image) const
{
    // Fills every channel, a fourth one included: 0 in mode 2, 255 otherwise.
    image.setTo(cv::Scalar::all(mode == 2 ? 0 : 255));
    if (mode != 0)
        return;
    const cv::Scalar grey = cv::Scalar::all(204);
    // Mode 0 draws 128-pixel squares counted from the bottom row, alternate bands starting one
    // square further right. With 300 rows the bands are 172 to 300, 44 to 172 and a cut one from 0
    // to 44.
    for (int band = 0; band * 128 < image.rows; ++band) {
        const int bottom = image.rows - band * 128;
        const int top = std::max(0, bottom - 128);
        for (int col = (band % 2) * 128; col < image.cols; col += 256)
            image(cv::Rect(col, top, std::min(128, image.cols - col), bottom - top)).setTo(grey);
    }
}

bool CStitchCanvas::render(void* out, int outWidth, int outHeight, int x, int y, int width, int height)
{
    // Testing the flag before locking lets the caller return at once instead of waiting for the
    // enlargement.
    if (!out || outWidth <= 0 || outHeight <= 0 || enlarging)
        return false;
    std::lock_guard guard(lock);
    if (canvas.empty())
        return false;
    const cv::Rect r = width == 0 ? cv::Rect(0, 0, canvas.cols, canvas.rows) : cv::Rect(x, y, width, height);
    // The region must lie wholly on the canvas: clipping it must change nothing.
    if (r.width <= 0 || r.height <= 0 || (r & cv::Rect(0, 0, canvas.cols, canvas.rows)) != r)
        return false;
    const int channels = canvas.channels();
    const size_t stride = size_t((outWidth * channels + 3) & ~3);
    // Wraps the caller's buffer. Size and type already match what resize produces, so it writes
    // there directly. Five 3-channel pixels take rows of 16 bytes, which the buffer must provide.
    cv::Mat dst(outHeight, outWidth, canvas.type(), out, stride);
    const double whole = double(canvas.cols) * canvas.rows;
    const int interpolation = double(outWidth) * outHeight >= whole ? cv::INTER_AREA : cv::INTER_CUBIC;
    cv::resize(canvas(r), dst, dst.size(), 0, 0, interpolation);
    return true;
}

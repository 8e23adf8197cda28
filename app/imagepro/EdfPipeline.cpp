// Focus fusion: brightness equalisation, alignment and warping of each frame.
#include "app/imagepro/EdfPipeline.h"

#include "app/imagepro/EdfFusers.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

// Brings each new frame into line with the last fused result and then hands it to the fuser chosen
// by the mode. When a previous result exists, process evens out the brightness of both images,
// searches for the shift and scale between them and resamples the frame; this order matters
// because the search compares raw gray values. The fused output is copied as the reference for the
// next call, so the steps always work against the latest result.
CEdfPipeline::CEdfPipeline(int mode) : fuserObject(createEdfFuser(mode)) {}

// Defined here, where CEdfFuser is a complete type; the header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
CEdfPipeline::~CEdfPipeline() = default;

// Only the constructor creates a fuser, so process throws after this call.
void CEdfPipeline::clear()
{
    fuserObject.reset();
    previous.release();
}

void CEdfPipeline::process(cv::Mat& next, cv::Mat& out)
{
    if (!fuserObject)
        throw std::logic_error("focus fusion has no fuser");
    if (!previous.empty()) {
        equalizeBrightness(next, previous);
        if (!next.empty() && !previous.empty()) {
            double dx = 0, dy = 0, s = 1;
            alignFrames(next, previous, &dx, &dy, &s);
            // The search maps positions in next to positions in previous, while the warp needs the
            // source in next for each output pixel, hence the reversed signs and scale. With dx =
            // 3 and s = 1, output column j reads column j + 3.
            warpFrame(next, -dx, -dy, 1.0 / s);
        }
    }
    fuserObject->fuse(next, out);
    previous = out.clone();
}

void CEdfPipeline::equalizeBrightness(cv::Mat& a, cv::Mat& b)
{
    // Sums in 64 bits: a bright frame overflows 32 bits once the table multiplies them.
    // Frames under 100 pixels a side sample every pixel (a step of 0 would never advance).
    const int r = std::max(1, a.rows / 100), c = std::max(1, a.cols / 100);
    int64_t ea = 1, eb = 1;
    for (int y = 0; y < a.rows - r; y += r) {
        const uint8_t* pa = a.ptr<uint8_t>(y);
        const uint8_t* pb = b.ptr<uint8_t>(y);
        for (int x = 0; x < a.cols - c; x += c) {
            ea += pa[3 * x] + pa[3 * x + 1] + pa[3 * x + 2];
            eb += pb[3 * x] + pb[3 * x + 1] + pb[3 * x + 2];
        }
    }
    // Both images move to the mean of the two sums, which start at 1 so that black frames do not
    // divide by zero. Sums of 300 and 500 give k = 400: a value of 90 becomes 120 in a and 72 in
    // b.
    const int64_t k = (ea + eb) / 2;
    cv::Mat ta(1, 256, CV_8U), tb(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        ta.at<uint8_t>(i) = uint8_t(std::min<int64_t>(i * k / ea, 255));
        tb.at<uint8_t>(i) = uint8_t(std::min<int64_t>(i * k / eb, 255));
    }
    cv::LUT(a, ta, a);
    cv::LUT(b, tb, b);
}

// Sums squared gray differences over a sparse grid of b, so lower is better. Samples that land
// outside a add nothing. Both images must be single-channel.
double CEdfPipeline::alignmentCost(const cv::Mat& a, const cv::Mat& b, double dx, double dy, double s)
{
    const int w = a.cols, h = a.rows;
    const int sy = h < 300 ? 2 : h / 100, sx = w < 300 ? 2 : w / 100;
    const float hh = float(h) / 2.0f, hw = float(w) / 2.0f;
    double sum = 0;
    for (int y = 0; y < h - sy; y += sy) {
        const int t = int(((y - dy) - hh) * s + hh);
        if (t < 0 || t >= h)
            continue;
        const uint8_t* rb = b.ptr<uint8_t>(y);
        const uint8_t* ra = a.ptr<uint8_t>(t);
        for (int x = 0; x < w - sx; x += sx) {
            const int u = int(((x - dx) - hw) * s + hw);
            if (u >= 0 && u < w) {
                const double d = double(rb[x]) - double(ra[u]);
                sum += d * d;
            }
        }
    }
    return sum;
}

void CEdfPipeline::alignFrames(const cv::Mat& next, const cv::Mat& prev, double* dx, double* dy, double* s)
{
    std::vector<cv::Mat> pa, pb;
    cv::Mat a, b;
    cv::cvtColor(prev, a, cv::COLOR_RGB2GRAY);
    cv::cvtColor(next, b, cv::COLOR_RGB2GRAY);
    pa.push_back(a);
    pb.push_back(b);
    for (;;) {
        cv::Mat da, db;
        cv::pyrDown(pa.back(), da);
        // Stops before either side falls to 32 pixels or less: 640x480 gives levels down to 80x60,
        // where one pixel of shift stands for 8 at full size.
        if (da.cols <= 32 || da.rows <= 32)
            break;
        cv::pyrDown(pb.back(), db);
        pa.push_back(da);
        pb.push_back(db);
    }
    for (int level = int(pa.size()) - 1; level >= 0; --level) {
        const cv::Mat& la = pa[size_t(level)];
        const cv::Mat& lb = pb[size_t(level)];
        const double step = std::max(double(0.01f), 1.0 / la.cols);
        // Bounded: each pass must lower the cost, but a level never loops for ever.
        for (int pass = 0; pass < 1000; ++pass) {
            double cost = alignmentCost(la, lb, *dx, *dy, *s);
            const double startCost = cost;
            double best = *s;
            // The loop bound reads *s, so the best scale waits in best until the scan ends. The
            // scan upwards stays below 1.1, the one downwards above 0.9.
            for (double m = *s; m < std::min(1.1, *s + 0.1); m += step) {
                const double c = alignmentCost(la, lb, *dx, *dy, m);
                if (c < cost) {
                    cost = c;
                    best = m;
                }
            }
            *s = best;
            for (double m = *s; m > std::max(0.9, *s - 0.1); m -= step) {
                const double c = alignmentCost(la, lb, *dx, *dy, m);
                if (c < cost) {
                    cost = c;
                    best = m;
                }
            }
            *s = best;
            // The centre is fixed here so that all eight neighbours are tried around the same
            // point, even after *dx and *dy change.
            const double x0 = *dx, y0 = *dy;
            for (int ox = -1; ox <= 1; ++ox)
                for (int oy = -1; oy <= 1; ++oy) {
                    if (ox == 0 && oy == 0)
                        continue;
                    const double c = alignmentCost(la, lb, x0 + ox, y0 + oy, *s);
                    if (c < cost) {
                        cost = c;
                        *dx = x0 + ox;
                        *dy = y0 + oy;
                    }
                }
            if (!(cost < startCost))
                break;
        }
        if (level > 0) {
            *dx *= 2;
            *dy *= 2;
        }
    }
}

// Reads from a copy because the image is overwritten as it goes. Pixels whose source falls outside
// the frame keep their old value.
void CEdfPipeline::warpFrame(cv::Mat& image, double dx, double dy, double s)
{
    const cv::Mat copy = image.clone();
    const int w = image.cols, h = image.rows;
    const float hw = float(w) / 2.0f, hh = float(h) / 2.0f;
    for (int i = 0; i < h; ++i) {
        const int e = int(int(i - h / 2 - dy) * s + hh);
        if (e < 0 || e >= h)
            continue;
        const uint8_t* src = copy.ptr<uint8_t>(e);
        uint8_t* dst = image.ptr<uint8_t>(i);
        for (int j = 0; j < w; ++j) {
            const int o = int((j - w / 2 - dx) * s + hw);
            if (o >= 0 && o < w)
                std::copy_n(src + 3 * o, 3, dst + 3 * j);
        }
    }
}

// Frame layouts of the processors: the caller's rows to matrices and back.
#include "app/imagepro/livestitch/FrameFormat.h"

#include <opencv2/imgproc.hpp>

// Types 0 and 1 round the row up to a multiple of 4 bytes: 5 pixels of type 0 take 15 bytes, (120
// + 31) / 8 gives 18, and the mask makes it 16. Pixels of 4 or 8 bytes need no padding.
int defaultFrameStride(int type, int width)
{
    switch (type) {
    case 0: return ((width * 24 + 31) / 8) & ~3;
    case 1: return ((width * 48 + 31) / 8) & ~3;
    case 2: return width * 4;
    default: return width * 8;
    }
}

cv::Mat frameToMat(int type, const uint8_t* data, int width, int height, int stride, bool toEightBit)
{
    if (!data || width <= 0 || height <= 0)
        return {};
    if (stride <= 0)
        stride = defaultFrameStride(type, width);
    void* p = const_cast<uint8_t*>(data); // wrapped read-only: every caller copies before writing
    cv::Mat m;
    switch (type) {
    // The one case that returns a view of the caller's buffer, which must therefore outlive the
    // matrix; the other types return pixels of their own.
    case 0: return cv::Mat(height, width, CV_8UC3, p, size_t(stride));
    case 1: m = cv::Mat(height, width, CV_16UC3, p, size_t(stride)); break;
    case 2: {
        cv::Mat out;
        cv::cvtColor(cv::Mat(height, width, CV_8UC4, p, size_t(stride)), out, cv::COLOR_BGRA2BGR);
        return out;
    }
    default: cv::cvtColor(cv::Mat(height, width, CV_16UC4, p, size_t(stride)), m, cv::COLOR_BGRA2BGR); break;
    }
    cv::Mat out;
    // 65535 / 257 is exactly 255. Without the flag the values stay unscaled, 0 to 65535, as
    // doubles.
    if (toEightBit)
        m.convertTo(out, CV_8UC3, 1.0 / 257.0);
    else
        m.convertTo(out, CV_64FC3);
    return out;
}

cv::Mat matToFrame(int type, const cv::Mat& src, bool toSixteenBit)
{
    cv::Mat out;
    switch (type) {
    case 0: return src;
    case 2: cv::cvtColor(src, out, cv::COLOR_BGR2BGRA); return out;
    // 257 takes 255 to 65535, so white stays white in 16 bits.
    case 1: src.convertTo(out, CV_16UC3, toSixteenBit ? 257.0 : 1.0); return out;
    default: {
        cv::Mat wide;
        src.convertTo(wide, CV_16UC3, toSixteenBit ? 257.0 : 1.0);
        cv::cvtColor(wide, out, cv::COLOR_BGR2BGRA);
        return out;
    }
    }
}

// Demosaic quality: full-colour images are mosaiced here, demosaiced by each
// kind, and compared with the original (PSNR over the frame less a 4-pixel
// margin). The better kinds must beat bilinear; OpenCV's VNG and edge-aware
// conversions of the same mosaics are measured beside them. The figures are
// printed for docs/performance.md.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/kernels/DemosaicKinds.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/pipeline/DemosaicDispatch.h"
#include "sim/scene/Scene.h"

using namespace zedra;

namespace {

constexpr int kMargin = 4;
constexpr uint32_t kPattern = 1;  // R G / G B: OpenCV calls it BayerBG
const char* kKindNames[5] = {"bilinear", "vng", "gradient", "ahd", "ipp"};

struct Scores {
    double kind[5] = {};
    double cvVng = 0, cvEa = 0;
};

// PSNR of two 3-channel images of the same size and depth, margin excluded.
double psnr(const cv::Mat& a, const cv::Mat& b, double peak) {
    const cv::Rect inner(kMargin, kMargin, a.cols - 2 * kMargin, a.rows - 2 * kMargin);
    cv::Mat da, db;
    a(inner).convertTo(da, CV_64FC3);
    b(inner).convertTo(db, CV_64FC3);
    const cv::Mat d = da - db;
    const double mse = d.dot(d) / (double(inner.area()) * 3);
    return mse == 0 ? 99 : 10 * std::log10(peak * peak / mse);
}

// The mosaic of a BGR image: each sample keeps its site's colour.
template <class T>
cv::Mat mosaicOf(const cv::Mat& bgr) {
    cv::Mat raw(bgr.rows, bgr.cols, sizeof(T) == 1 ? CV_8UC1 : CV_16UC1);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x)
            raw.at<T>(y, x) = bgr.at<cv::Vec<T, 3>>(y, x)[bayerChannel(kBayerColorTableBgr, kPattern, x, y)];
    return raw;
}

template <class T>
Scores score(const cv::Mat& bgr, uint8_t bits) {
    const int w = bgr.cols, h = bgr.rows;
    const cv::Mat raw = mosaicOf<T>(bgr);
    const double peak = sizeof(T) == 1 ? 255 : maxUshort(bits);
    Scores s;
    std::vector<uint8_t> scratch;
    AhdWork work;
    for (uint32_t kind = 0; kind < 5; ++kind) {
        DemosaicSetup setup;
        setup.bitDepth = bits;
        setup.upsideDown = true;
        setup.useIpp = kind == 4;
        setup.useSimd = true;
        setup.scratch = &scratch;
        setup.ahdWork = &work;
        cv::Mat out(h, w, sizeof(T) == 1 ? CV_8UC3 : CV_16UC3);
        if constexpr (sizeof(T) == 1)
            DemosaicByte(setup, false, kPattern, kBayerColorTableBgr, kind, w, h, raw.ptr<uint8_t>(), out.ptr<uint8_t>());
        else
            DemosaicUshort(setup, false, kPattern, kBayerColorTableBgr, kind, w, h, raw.ptr<uint16_t>(),
                           out.ptr<uint16_t>());
        s.kind[kind] = psnr(out, bgr, peak);
    }
    if constexpr (sizeof(T) == 1) {  // OpenCV's VNG takes bytes only
        cv::Mat cvOut;
        cv::cvtColor(raw, cvOut, cv::COLOR_BayerBG2BGR_VNG);
        s.cvVng = psnr(cvOut, bgr, peak);
    }
    cv::Mat ea;
    cv::cvtColor(raw, ea, cv::COLOR_BayerBG2BGR_EA);
    s.cvEa = psnr(ea, bgr, peak);
    return s;
}

void print(const std::string& what, const Scores& s) {
    std::printf("%-28s", what.c_str());
    for (int k = 0; k < 5; ++k) std::printf(" %s %.2f", kKindNames[k], s.kind[k]);
    std::printf(" | opencv vng %.2f ea %.2f\n", s.cvVng, s.cvEa);
}

// Rows and columns cut to a multiple of 4 (the row stride then needs no padding).
cv::Mat evenCrop(const cv::Mat& m) { return m(cv::Rect(0, 0, m.cols & ~3, m.rows & ~3)).clone(); }

void expectBetterKindsBeatBilinear(const Scores& s, const std::string& what) {
    EXPECT_GT(s.kind[1], s.kind[0]) << what << ": vng";
    EXPECT_GT(s.kind[2], s.kind[0]) << what << ": gradient";
    EXPECT_GT(s.kind[3], s.kind[0]) << what << ": ahd";
}

// A field of the simulated slide in focus, 512 x 512 samples, as 8 or 12 bits.
cv::Mat slide(int shift) {
    sim::scene::Scene scene(7);
    cv::Mat bgr(512, 512, shift == 8 ? CV_8UC3 : CV_16UC3);
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx) {
            const auto tile = scene.sharp(0, 30 + tx, 30 + ty);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const uint16_t v = uint16_t(tile->plane(2 - c)[y * 256 + x] >> shift);  // planes R, G, B
                        if (shift == 8) bgr.at<cv::Vec3b>(ty * 256 + y, tx * 256 + x)[c] = uint8_t(v);
                        else bgr.at<cv::Vec3w>(ty * 256 + y, tx * 256 + x)[c] = v;
                    }
        }
    return bgr;
}

} // namespace

TEST(DemosaicQuality, PhotographsEveryKindAgainstTheOriginal) {
    const char* files[] = {ZEDRA_SAMPLE_IMAGES "/baboon.jpg", ZEDRA_SAMPLE_IMAGES "/building.jpg",
                           ZEDRA_SAMPLE_IMAGES "/butterfly.jpg", ZEDRA_SAMPLE_IMAGES "/fruits.jpg",
                           ZEDRA_SAMPLE_IMAGES "/starry_night.jpg"};
    Scores mean;
    for (const char* f : files) {
        const cv::Mat img = cv::imread(f, cv::IMREAD_COLOR);
        ASSERT_FALSE(img.empty()) << f << " missing: scripts/deps.sh installs opencv-doc";
        const Scores s = score<uint8_t>(evenCrop(img), 8);
        print(f, s);
        expectBetterKindsBeatBilinear(s, f);
        for (int k = 0; k < 5; ++k) mean.kind[k] += s.kind[k] / std::size(files);
        mean.cvVng += s.cvVng / std::size(files);
        mean.cvEa += s.cvEa / std::size(files);
    }
    print("mean of photographs", mean);
    // Beside OpenCV on the same mosaics: our VNG at least as good as its VNG,
    // our AHD better than its edge-aware conversion.
    EXPECT_GE(mean.kind[1], mean.cvVng);
    EXPECT_GT(mean.kind[3], mean.cvEa);
}

TEST(DemosaicQuality, SimulatedSlideIn8And12Bits) {
    const Scores s8 = score<uint8_t>(slide(8), 8);
    print("slide 8-bit", s8);
    expectBetterKindsBeatBilinear(s8, "slide 8-bit");
    const Scores s12 = score<uint16_t>(slide(4), 12);
    print("slide 12-bit", s12);
    expectBetterKindsBeatBilinear(s12, "slide 12-bit");
}

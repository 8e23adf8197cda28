// The 8-bit Bayer frame path: the whole RAW8 -> RGB24 path (white-balance
// tables, bilinear demosaic, colour stage with a colour matrix; optionally
// contrast and gamma, and sharpening) with 0 to 3 band workers on three frame
// sizes, in megapixels per second beside a memcpy of the output; and two of
// its stages alone against OpenCV on the 5440 x 3648 frame, one thread each,
// in turns: the colour stage against cv::transform and the white-balance
// tables against cv::LUT (counters ours_ms, peer_ms, ratio = ours / OpenCV).
#include "bench/BenchSupport.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlModel.h"
#include "sdk/pipeline/PlStages.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace zedra;

constexpr int kW = 5440, kH = 3648;
constexpr double kMatrix[9] = {1.4, -0.4, 0.0, -0.15, 1.3, -0.15, 0.0, -0.5, 1.5};

PlCallbacks callbacks() {
    PlCallbacks c;
    c.eventNotify = [](uint32_t) {};
    c.exposureApply = [](uint16_t) { return int32_t(0); };
    c.tempTintResult = [](int32_t, int32_t) {};
    c.whiteBalanceResult = [](const int32_t*) {};
    c.blackBalanceResult = [](const uint16_t*) {};
    c.ffcNotify = c.dfcNotify = c.fpncNotify = [] {};
    c.ispMatrixPush = [](const double*) {};
    c.ispWhiteBalancePush = [](const int32_t*) {};
    c.ispBlackBalancePush = [](const uint16_t*) {};
    c.ispCurvePush = [](const void*) {};
    c.actualExposureTime = [](uint32_t t) { return t; };
    return c;
}

// Frame sizes of the runs: the largest model's, full HD, VGA.
constexpr int kSizes[3][2] = {{kW, kH}, {1920, 1080}, {640, 480}};

// An 8-bit engine for a frame of w x h with a colour matrix and white-balance
// gains, so the colour stage and the white-balance tables have work; with
// `workers` band workers taking part in every pass whatever the frame size
// (-1: as many as the library chooses for the frame).
struct Engine {
    PlModelInfo model;
    PlEngine8* e = nullptr;
    explicit Engine(int workers, int w = kW, int h = kH) {
        model.maxWidth = w;
        model.maxHeight = h;
        PlParam p;
        p.callbacks = callbacks();
        p.width = w;
        p.height = h;
        p.bayerPattern = 1;
        p.model = &model;
        std::copy(kMatrix, kMatrix + 9, p.colorMatrix);
        e = PL_New<uint8_t>(p);
        e->wbGain = {300, 256, 380};
        PL_UpdateWbGain(e);
        if (workers != 0) PL_Start(e, workers == 1 ? 4u : 8u);
        if (workers >= 0) {
            e->bandLimit = uint32_t(workers);
            e->bandMinPixels = 0;
        }
    }
    ~Engine() { PL_Delete(e); }
};

const std::vector<uint8_t>& rawFrame() {
    static const std::vector<uint8_t> f = [] {
        std::vector<uint8_t> v(size_t(kW) * kH);
        std::mt19937 rng(1);
        for (auto& s : v) s = uint8_t(rng());
        return v;
    }();
    return f;
}

// The whole RAW8 -> RGB24 path, in turns with a memcpy of its output (one
// thread) in the same loop. Arguments: band workers (-1: the library's
// choice for the frame size), frame size (kSizes), stages (0: white balance,
// demosaic, colour matrix; 1: also contrast 30 and gamma 120; 2: also
// sharpening, strength 100, radius 2). Counters: MPix/s of the path,
// copy_MPix/s, of_copy = path / copy, ns_per_pixel.
void RawByteToRgb24(benchmark::State& state) {
    const int workers = int(state.range(0));
    const int w = kSizes[state.range(1)][0], h = kSizes[state.range(1)][1];
    Engine engine(workers, w, h);
    PlEngine8* e = engine.e;
    if (workers > 0 && e->bandWorkers < uint32_t(workers)) return state.SkipWithError("worker count not available");
    if (state.range(2) >= 1) PL_SetContrastGamma(e, 30, 120);
    if (state.range(2) >= 2) PL_SetUSM(e, 100u | 2u << 16);
    const std::vector<uint8_t> raw(rawFrame().begin(), rawFrame().begin() + size_t(w) * h);
    std::vector<uint8_t> frame(raw.size());
    std::vector<uint8_t> out(OutputPitch<uint8_t>(w, 3) * h), copy(out.size());
    const auto ms = bench::rotate<2>(
        state, [&] { std::memcpy(frame.data(), raw.data(), raw.size()); }, // the path works on the samples in place
        {[&] { PL_PipeLineRawByte(e, frame.data(), out.data(), nullptr, nullptr, 1, false, nullptr); },
         [&] {
             std::memcpy(copy.data(), out.data(), out.size());
             benchmark::DoNotOptimize(copy.data());
         }});
    const double mpix = double(w) * h / 1e6;
    state.counters["MPix/s"] = mpix / ms[0] * 1e3;
    state.counters["copy_MPix/s"] = mpix / ms[1] * 1e3;
    state.counters["of_copy"] = ms[1] / ms[0];
    state.counters["ns_per_pixel"] = ms[0] * 1e6 / (mpix * 1e6);
}

// The demosaiced frame the colour stage starts from.
const std::vector<uint8_t>& rgbFrame() {
    static const std::vector<uint8_t> f = [] {
        Engine engine(0);
        std::vector<uint8_t> raw = rawFrame(), out(OutputPitch<uint8_t>(kW, 3) * kH);
        PL_PipeLineRawByte(engine.e, raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        return out;
    }();
    return f;
}

void ColourStageVsTransform(benchmark::State& state) {
    Engine engine(0);
    PlEngine8* e = engine.e;
    const auto& src = rgbFrame();
    std::vector<uint8_t> image(src.size());
    const cv::Mat in(kH, kW, CV_8UC3, const_cast<uint8_t*>(src.data()));
    cv::Mat out(kH, kW, CV_8UC3);
    // The same 3 x 3 matrix (rows: outputs of blue, green, red in this BGR image).
    const int bgr[3] = {2, 1, 0};
    cv::Matx33f m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m(r, c) = float(kMatrix[3 * bgr[r] + bgr[c]]);
    bench::alternate(
        state, [&] { std::memcpy(image.data(), src.data(), src.size()); },
        [&] {
            ColorStageSelect(e, image.data(), kW, kH, false);
            benchmark::DoNotOptimize(image.data());
        },
        [&] {
            cv::transform(in, out, m);
            benchmark::DoNotOptimize(out.data);
        });
}

void WhiteBalanceVsLut(benchmark::State& state) {
    Engine engine(0);
    PlEngine8* e = engine.e;
    const auto& raw = rawFrame();
    std::vector<uint8_t> samples(raw.size());
    const cv::Mat in(kH, kW, CV_8UC1, const_cast<uint8_t*>(raw.data()));
    cv::Mat out(kH, kW, CV_8UC1);
    const cv::Mat lut(1, 256, CV_8UC1, e->wbTables[2].data());
    bench::alternate(
        state, [&] { std::memcpy(samples.data(), raw.data(), raw.size()); },
        [&] {
            RawLutByte(e, samples.data(), kW, kH, e->bayerPattern);
            benchmark::DoNotOptimize(samples.data());
        },
        [&] {
            cv::LUT(in, lut, out);
            benchmark::DoNotOptimize(out.data);
        });
}

// The three sizes with 0 to 3 workers taking part and with the library's
// choice; the largest frame also with the tone stages and with sharpening.
BENCHMARK(RawByteToRgb24)
    ->ArgNames({"workers", "size", "stages"})
    ->ArgsProduct({{0, 1, 2, 3, -1}, {0, 1, 2}, {0}})
    ->ArgsProduct({{0, 1, 3}, {0}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(ColourStageVsTransform)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(WhiteBalanceVsLut)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    return zedra::bench::runBenchmarks(argc, argv);
}

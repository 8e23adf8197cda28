// The 8-bit Bayer frame path on one 5440 x 3648 frame: the whole RAW8 ->
// RGB24 path (white-balance tables, bilinear demosaic, colour stage with a
// colour matrix) with 0, 1 and 3 band workers in megapixels per second, and
// two of its stages alone against OpenCV on the same frame, one thread each,
// alternately: the colour stage against cv::transform and the white-balance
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

// An 8-bit engine for the full frame with a colour matrix and white-balance
// gains, so the colour stage and the white-balance tables have work.
struct Engine {
    PlModelInfo model;
    PlEngine8* e = nullptr;
    explicit Engine(uint32_t logicalProcessors) {
        model.maxWidth = kW;
        model.maxHeight = kH;
        PlParam p;
        p.callbacks = callbacks();
        p.width = kW;
        p.height = kH;
        p.bayerPattern = 1;
        p.model = &model;
        std::copy(kMatrix, kMatrix + 9, p.colorMatrix);
        e = PL_New<uint8_t>(p);
        e->wbGain = {300, 256, 380};
        PL_UpdateWbGain(e);
        if (logicalProcessors) PL_Start(e, logicalProcessors);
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

void RawByteToRgb24(benchmark::State& state) {
    const auto workers = uint32_t(state.range(0));
    Engine engine(workers == 0 ? 0 : workers == 1 ? 4 : 8);
    PlEngine8* e = engine.e;
    if (e->bandWorkers != workers) state.SkipWithError("worker count not available");
    const auto& raw = rawFrame();
    std::vector<uint8_t> frame(raw.size());
    std::vector<uint8_t> out(OutputPitch<uint8_t>(kW, 3) * kH);
    auto run = [&] {
        std::memcpy(frame.data(), raw.data(), raw.size()); // the path works on the samples in place
        return bench::secondsOf([&] { PL_PipeLineRawByte(e, frame.data(), out.data(), nullptr, nullptr, 1, false, nullptr); });
    };
    run();
    for (auto _ : state) state.SetIterationTime(run());
    state.counters["MPix/s"] = benchmark::Counter(double(kW) * kH / 1e6, benchmark::Counter::kIsIterationInvariantRate);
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

BENCHMARK(RawByteToRgb24)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ColourStageVsTransform)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(WhiteBalanceVsLut)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    return zedra::bench::runBenchmarks(argc, argv);
}

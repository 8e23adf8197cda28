// Unsharp-mask sharpening of one 5440 x 3648 frame of 3-sample pixels
// (strength 100, radius 2, threshold 0) through the engine's stage, one
// thread, with the own blur and with the IPP layer's blur, 8-bit and 16-bit
// (12 significant bits), against the same unsharp mask built from OpenCV
// (GaussianBlur of 5 taps, replicated border, then 2 x frame - blur), in
// turns on the same frame. The stage's buffers are made by the warm-up call.
// Counters: ours_ms, peer_ms, ratio = ours / OpenCV; ours_ns_per_pixel.
#include "bench/BenchSupport.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlStages.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace zedra;

constexpr int kW = 5440, kH = 3648;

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

// A smooth scene with detail and noise, so every branch of the blend runs.
template <class T>
const std::vector<T>& frame() {
    static const std::vector<T> f = [] {
        const int scale = sizeof(T) == 1 ? 1 : 16;
        std::vector<T> out(size_t(kW) * kH * 3);
        std::mt19937 rng(1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c)
                    out[(size_t(y) * kW + x) * 3 + c] = T(
                        scale * (128 + 60 * std::sin(x * 0.02 + c) * std::cos(y * 0.015) + int(rng() % 21) - 10));
        return out;
    }();
    return f;
}

template <class T>
void SharpenVsOpenCv(benchmark::State& state) {
    const bool ipp = state.range(0) != 0;
    PlModelInfo model;
    model.maxWidth = kW;
    model.maxHeight = kH;
    PlParam p;
    p.callbacks = callbacks();
    p.width = kW;
    p.height = kH;
    p.model = &model;
    p.pixelFormat = sizeof(T) == 1 ? 0 : 2; // RAW8, RAW12
    p.outputMode = sizeof(T) == 1 ? kOutRgb24 : kOutRgb48;
    PlEngineT<T>* e = PL_New<T>(p);
    e->useIpp = ipp;
    PL_SetUSM(e, 100u | 2u << 16);
    const auto& src = frame<T>();
    std::vector<T> image(src.size());
    const int type = sizeof(T) == 1 ? CV_8UC3 : CV_16UC3;
    const cv::Mat in(kH, kW, type, const_cast<T*>(src.data()));
    cv::Mat blur(kH, kW, type), out(kH, kW, type);
    bench::alternate(
        state, [&] { std::memcpy(image.data(), src.data(), src.size() * sizeof(T)); },
        [&] {
            if constexpr (sizeof(T) == 1) UsmStageByte(e, image.data(), kW, kH, true);
            else UsmStageUshort(e, image.data(), kW, kH, true);
            benchmark::DoNotOptimize(image.data());
        },
        [&] {
            cv::GaussianBlur(in, blur, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
            cv::addWeighted(in, 2.0, blur, -1.0, 0, out);
            benchmark::DoNotOptimize(out.data);
        });
    state.counters["ours_ns_per_pixel"] = state.counters["ours_ms"] * 1e6 / (double(kW) * kH);
    PL_Delete(e);
}

BENCHMARK(SharpenVsOpenCv<uint8_t>)->Name("Sharpen8")->ArgName("ipp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SharpenVsOpenCv<uint16_t>)->Name("Sharpen16")->ArgName("ipp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    return zedra::bench::runBenchmarks(argc, argv);
}

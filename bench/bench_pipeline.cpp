// The whole RAW8 -> RGB24 frame path on a full 5440 x 3648 frame, with 0, 1
// and 3 band workers, in megapixels per second.
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlModel.h"
#include "sdk/pipeline/PlStages.h"

#include <benchmark/benchmark.h>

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

void RawByteToRgb24(benchmark::State& state) {
    const auto workers = uint32_t(state.range(0));
    PlModelInfo model;
    model.maxWidth = kW;
    model.maxHeight = kH;
    PlParam p;
    p.callbacks = callbacks();
    p.width = kW;
    p.height = kH;
    p.bayerPattern = 1;
    p.model = &model;
    // A colour matrix and white-balance gains so the colour stage has work.
    p.colorMatrix[0] = 1.4;
    p.colorMatrix[1] = -0.4;
    PlEngine8* e = PL_New<uint8_t>(p);
    e->wbGain = {300, 256, 380};
    PL_UpdateWbGain(e);
    PL_Start(e, workers == 0 ? 1 : workers == 1 ? 4 : 8);
    if (e->bandWorkers != workers) state.SkipWithError("worker count not available");

    std::vector<uint8_t> raw(size_t(kW) * kH);
    std::mt19937 rng(1);
    for (auto& v : raw) v = uint8_t(rng());
    std::vector<uint8_t> frame(raw.size());
    std::vector<uint8_t> out(OutputPitch<uint8_t>(kW, 3) * kH);
    for (auto _ : state) {
        state.PauseTiming();
        frame = raw; // the path works on the samples in place
        state.ResumeTiming();
        PL_PipeLineRawByte(e, frame.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(double(kW) * kH * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
    PL_Delete(e);
}

BENCHMARK(RawByteToRgb24)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

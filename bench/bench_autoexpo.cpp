// Brightness measures of auto exposure over a whole 5440 x 3648 frame (the
// widest rectangle the step can be given), in megapixels per second. The
// measure runs once per frame on the grab thread, before the frame is queued.
#include "sdk/pipeline/PlAutoExposure.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace zedra;

constexpr int kW = 5440, kH = 3648;
constexpr PlRect kAll{0, 0, kW, kH};

template <typename S>
std::vector<S> noise(unsigned maxValue) {
    std::vector<S> v(size_t(kW) * kH);
    std::mt19937 rng(7);
    std::uniform_int_distribution<unsigned> d(0, maxValue);
    for (auto& s : v) s = S(d(rng));
    return v;
}

void rate(benchmark::State& state) {
    state.counters["Mpx/s"] = benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_MeanByte(benchmark::State& state) {
    const auto f = noise<uint8_t>(255);
    for (auto _ : state) benchmark::DoNotOptimize(AvgIntensityByte(kW, kH, kAll, f.data()));
    rate(state);
}
BENCHMARK(BM_MeanByte)->Unit(benchmark::kMillisecond);

void BM_MeanUshort12(benchmark::State& state) {
    const auto f = noise<uint16_t>(4095);
    for (auto _ : state) benchmark::DoNotOptimize(AvgIntensityUshort(kW, kH, kAll, 12, f.data()));
    rate(state);
}
BENCHMARK(BM_MeanUshort12)->Unit(benchmark::kMillisecond);

void BM_PeakAverageUshort12(benchmark::State& state) {
    const auto f = noise<uint16_t>(4095);
    std::vector<uint32_t> hist(65536);
    for (auto _ : state)
        benchmark::DoNotOptimize(PeakAverageIntensityUshort(10, kW, kH, kAll, 12, f.data(), hist.data()));
    rate(state);
}
BENCHMARK(BM_PeakAverageUshort12)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return zedra::bench::runBenchmarks(argc, argv); }

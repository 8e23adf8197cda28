// Bilinear demosaic of a 5440 x 3648 frame, ours against OpenCV's Bayer to
// BGR conversion on the same frame and a memcpy of our output (what writing
// it costs at least), all on one thread, in turns in one loop with every
// buffer allocated and touched beforehand. Counters: ours_ms, peer_ms
// (OpenCV), ratio = ours / OpenCV, base_ms (the memcpy), per_base = ours /
// memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchSupport.h"
#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/KernelConventions.h"

namespace {

constexpr int kW = 5440, kH = 3648;

template <class T>
const std::vector<T>& frame() {
    static const std::vector<T> f = [] {
        std::vector<T> v(size_t(kW) * kH);
        std::mt19937 rng(1);
        for (auto& s : v) s = T(rng() & (sizeof(T) == 1 ? 0xFF : 0xFFF));
        return v;
    }();
    return f;
}

// Avx2 false: the 16-byte body, as on a processor without AVX2.
template <class T, bool Avx2>
void demosaic(benchmark::State& state) {
    const bool saved = zedra::CpuAvx2;
    zedra::CpuAvx2 = saved && Avx2;
    const auto& raw = frame<T>();
    const size_t stride = sizeof(T) == 1 ? zedra::strideByte(kW, 3) : zedra::strideUshort(kW, 3);
    std::vector<T> out(stride * kH);
    const int type = sizeof(T) == 1 ? CV_8UC1 : CV_16UC1;
    const cv::Mat in(kH, kW, type, const_cast<T*>(raw.data()));
    cv::Mat cvOut(kH, kW, sizeof(T) == 1 ? CV_8UC3 : CV_16UC3);
    std::vector<T> copy(out.size());
    const bool simd = zedra::simdAllowed();
    zedra::bench::alternate(
        state, [] {},
        [&] {
            if constexpr (sizeof(T) == 1)
                zedra::DemosaicBilinearBgrByte(1, zedra::kBayerColorTableBgr, kW, kH, raw.data(), out.data(), 8, 3, true, simd);
            else
                zedra::DemosaicBilinearBgrUshort(1, zedra::kBayerColorTableBgr, kW, kH, raw.data(), out.data(), 12, 3, true, simd);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            cv::cvtColor(in, cvOut, cv::COLOR_BayerBG2BGR);
            benchmark::DoNotOptimize(cvOut.data);
        },
        [&] {
            std::memcpy(copy.data(), out.data(), out.size() * sizeof(T));
            benchmark::DoNotOptimize(copy.data());
        });
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    zedra::CpuAvx2 = saved;
}

BENCHMARK(demosaic<uint8_t, true>)->Name("bilinear8/avx2")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(demosaic<uint8_t, false>)->Name("bilinear8/sse4.1")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(demosaic<uint16_t, true>)->Name("bilinear16/avx2")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(demosaic<uint16_t, false>)->Name("bilinear16/sse4.1")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    return zedra::bench::runBenchmarks(argc, argv);
}

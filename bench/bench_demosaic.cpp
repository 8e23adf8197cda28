// Bilinear demosaic of a 5440 x 3648 frame, ours against OpenCV's Bayer to
// BGR conversion on the same frame, both single-threaded. After the run the
// program prints our time / OpenCV's time for each sample width.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

// avx2 false: the 16-byte body, as on a processor without AVX2.
template <class T, bool Avx2 = true>
void ours(benchmark::State& state) {
    const bool saved = zedra::CpuAvx2;
    zedra::CpuAvx2 = saved && Avx2;
    const auto& raw = frame<T>();
    const size_t stride = sizeof(T) == 1 ? zedra::strideByte(kW, 3) : zedra::strideUshort(kW, 3);
    std::vector<T> out(stride * kH);
    for (auto _ : state) {
        if constexpr (sizeof(T) == 1)
            zedra::DemosaicBilinearBgrByte(1, zedra::kBayerColorTableBgr, kW, kH, raw.data(), out.data(), 8, 3, true, true);
        else
            zedra::DemosaicBilinearBgrUshort(1, zedra::kBayerColorTableBgr, kW, kH, raw.data(), out.data(), 12, 3, true, true);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    zedra::CpuAvx2 = saved;
}

template <class T>
void opencv(benchmark::State& state) {
    const auto& raw = frame<T>();
    const int type = sizeof(T) == 1 ? CV_8UC1 : CV_16UC1;
    const cv::Mat in(kH, kW, type, const_cast<T*>(raw.data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::cvtColor(in, out, cv::COLOR_BayerBG2BGR);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

BENCHMARK(ours<uint8_t>)->Name("bilinear8/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(opencv<uint8_t>)->Name("bilinear8/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK(ours<uint16_t>)->Name("bilinear16/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ours<uint8_t, false>)->Name("bilinear8/ours-sse")->Unit(benchmark::kMillisecond);
BENCHMARK(ours<uint16_t, false>)->Name("bilinear16/ours-sse")->Unit(benchmark::kMillisecond);
BENCHMARK(opencv<uint16_t>)->Name("bilinear16/opencv")->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        for (const char* kind : {"bilinear8", "bilinear16"})
            for (const char* body : {"ours", "ours-sse"}) {
                const auto o = times_.find(std::string(kind) + "/" + body), c = times_.find(std::string(kind) + "/opencv");
                if (o != times_.end() && c != times_.end() && c->second > 0)
                    std::printf("%s: %s / opencv = %.2f\n", kind, body, o->second / c->second);
            }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

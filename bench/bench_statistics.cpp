// Image statistics on a 1920 x 1080 frame: the clarity (focus) factor of the
// whole image against OpenCV's mean and standard deviation of the same gray
// values, and the 256-bin histograms of a 24-bit frame (gray, red, green,
// blue) against OpenCV's calcHist of the three channels and of the gray image;
// alternately, one thread each, every buffer made before timing.
#include "sdk/pipeline/PipelineServices.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlModel.h"
#include "sdk/pipeline/PlParam.h"
#include "sdk/pipeline/PlStages.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

using namespace zedra;

constexpr int kW = 1920, kH = 1080;

cv::Mat noise(int type) {
    cv::Mat m(kH, kW, type);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(256));
    return m;
}

void BM_ClarityGray8(benchmark::State& state) {
    const cv::Mat img = noise(CV_8UC1);
    double ours = 0;
    cv::Scalar mean, dev;
    bench::alternate(
        state, [] {}, [&] { ours = ClarityFactor(img.data, 8, kW, kH, 0, 0, kW, kH); },
        [&] { cv::meanStdDev(img, mean, dev); });
    benchmark::DoNotOptimize(ours);
}
BENCHMARK(BM_ClarityGray8)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ClarityBgr24(benchmark::State& state) {
    const cv::Mat img = noise(CV_8UC3);
    cv::Mat gray(kH, kW, CV_8UC1);
    double ours = 0;
    cv::Scalar mean, dev;
    bench::alternate(
        state, [] {}, [&] { ours = ClarityFactor(img.data, 24, kW, kH, 0, 0, kW, kH); },
        [&] {
            cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
            cv::meanStdDev(gray, mean, dev);
        });
    benchmark::DoNotOptimize(ours);
}
BENCHMARK(BM_ClarityBgr24)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_HistogramBgr24(benchmark::State& state) {
    const cv::Mat img = noise(CV_8UC3);
    PlModelInfo model;
    model.maxWidth = kW;
    model.maxHeight = kH;
    static const uint32_t range[3] = {100, 1'000'000, 10'000};
    PlParam p;
    p.width = kW;
    p.height = kH;
    p.model = &model;
    p.expoRange = range;
    PlEngine8* e = PL_New<uint8_t>(p);
    BandHistogram counts{};
    cv::Mat gray(kH, kW, CV_8UC1), hist[4];
    const int size = 256;
    const float span[] = {0, 256};
    const float* ranges[] = {span};
    bench::alternate(
        state, [] {}, [&] { HistogramByte(e, img.data, kW, kH, false, &counts); },
        [&] {
            cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
            for (int c = 0; c < 3; ++c) cv::calcHist(&img, 1, &c, cv::Mat(), hist[c], 1, &size, ranges);
            const int zero = 0;
            cv::calcHist(&gray, 1, &zero, cv::Mat(), hist[3], 1, &size, ranges);
        });
    benchmark::DoNotOptimize(counts);
    PL_Delete(e);
}
BENCHMARK(BM_HistogramBgr24)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1); // ours runs on one thread
    return zedra::bench::runBenchmarks(argc, argv);
}

// The better demosaics on one 5440 x 3648 frame (a photograph scaled up and
// mosaiced, so the directional choices meet real edges), ours against OpenCV's
// VNG and edge-aware Bayer conversions, one thread each, alternating in one
// loop with all buffers allocated and touched first; and AHD as the frame
// path runs it with its band workers on a processor of eight or more threads
// (argument: workers taking part, 3 or 1: four or two lanes) against OpenCV's
// VNG allowed as many threads. Counters: ours_ms, peer_ms and ratio = ours /
// peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchSupport.h"
#include "sdk/kernels/DemosaicKinds.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlModel.h"

namespace {

constexpr int kW = 5440, kH = 3648;
constexpr uint32_t kPattern = 1;  // R G / G B: OpenCV's BayerBG

// The mosaic of fruits.jpg scaled to the frame (noise if the image is missing).
const cv::Mat& mosaic() {
    static const cv::Mat raw = [] {
        cv::Mat img = cv::imread("/usr/share/doc/opencv-doc/examples/data/fruits.jpg", cv::IMREAD_COLOR);
        cv::Mat big(kH, kW, CV_8UC3);
        if (img.empty()) cv::randu(big, 0, 255);
        else cv::resize(img, big, big.size(), 0, 0, cv::INTER_CUBIC);
        cv::Mat m(kH, kW, CV_8UC1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                m.at<uint8_t>(y, x) = big.at<cv::Vec3b>(y, x)[zedra::bayerChannel(zedra::kBayerColorTableBgr, kPattern, x, y)];
        return m;
    }();
    return raw;
}

enum class Ours { Vng, Ahd, Gradient };
enum class Peer { Vng, EdgeAware };

void run(benchmark::State& state, Ours ours, Peer peer) {
    const cv::Mat& raw = mosaic();
    std::vector<uint8_t> out(zedra::strideByte(kW, 3) * kH);
    zedra::AhdWork work;
    cv::Mat cvOut(kH, kW, CV_8UC3);
    const uint8_t* in = raw.ptr<uint8_t>();
    const uint8_t* table = zedra::kBayerColorTableBgr;
    zedra::bench::alternate(
        state, [] {},
        [&] {
            switch (ours) {
            case Ours::Vng: zedra::DemosaicVngBgrByte(kPattern, table, kW, kH, in, out.data(), 8, 3, true, zedra::simdAllowed()); break;
            case Ours::Ahd: zedra::DemosaicAhdBgrByte(work, kPattern, table, kW, kH, in, out.data(), 8, 3, true, zedra::simdAllowed()); break;
            case Ours::Gradient:
                zedra::DemosaicGradientBgrByte(kPattern, table, kW, kH, in, out.data(), 8, 3, true,
                                               zedra::simdAllowed());
                break;
            }
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            cv::cvtColor(raw, cvOut, peer == Peer::Vng ? cv::COLOR_BayerBG2BGR_VNG : cv::COLOR_BayerBG2BGR_EA);
            benchmark::DoNotOptimize(cvOut.data);
        });
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

// An 8-bit engine for the frame with the band workers of an eight-thread processor.
void ahdInBands(benchmark::State& state) {
    zedra::PlModelInfo model;
    model.maxWidth = kW;
    model.maxHeight = kH;
    zedra::PlParam p;
    p.width = kW;
    p.height = kH;
    p.bayerPattern = kPattern;
    p.model = &model;
    zedra::PlEngine8* e = zedra::PL_New<uint8_t>(p);
    zedra::PL_Start(e, 8);
    e->bandLimit = uint32_t(state.range(0));
    const cv::Mat& raw = mosaic();
    std::vector<uint8_t> out(zedra::strideByte(kW, e->bytesPerPixel) * kH);
    cv::Mat cvOut(kH, kW, CV_8UC3);
    cv::setNumThreads(int(zedra::PL_BandWorkersFor(e, kW, kH)) + 1);
    uint64_t frames = 0;
    const uint64_t mendedBefore = e->ahdWork.mendedRows;
    zedra::bench::alternate(
        state, [] {},
        [&] {
            zedra::PL_DemosaicAhdInBands(e, kPattern, raw.ptr<uint8_t>(), out.data(), kW, kH);
            ++frames;
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            cv::cvtColor(raw, cvOut, cv::COLOR_BayerBG2BGR_VNG);
            benchmark::DoNotOptimize(cvOut.data);
        });
    state.counters["lanes"] = double(zedra::PL_BandWorkersFor(e, kW, kH) + 1);
    // Rows the seams' check redid after a wrong guess (of 3644 median rows).
    state.counters["mended_rows"] =
        double(e->ahdWork.mendedRows - mendedBefore) / double(std::max<uint64_t>(frames, 1));
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    cv::setNumThreads(1);
    zedra::PL_Delete(e);
}

BENCHMARK(ahdInBands)->Name("run/ahd8_bands_vs_cv_vng")->ArgName("workers")->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(run, vng8_vs_cv_vng, Ours::Vng, Peer::Vng)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(run, ahd8_vs_cv_vng, Ours::Ahd, Peer::Vng)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(run, gradient8_vs_cv_ea, Ours::Gradient, Peer::EdgeAware)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    return zedra::bench::runBenchmarks(argc, argv);
}

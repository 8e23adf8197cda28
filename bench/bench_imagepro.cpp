// Live stitching and focus fusion at 1920 x 1080: the stitching registration
// (the worker's per-frame gray conversion and shift estimate) alternating
// with the same registration built from OpenCV alone, and focus fusion (one
// frame fused into the kept state; one whole prepared frame). OpenCV runs
// with its default thread pool on both sides, as in the application.
#include "app/imagepro/EdfFusers.h"
#include "app/imagepro/EdfPipeline.h"
#include "app/imagepro/livestitch/ZvProcessor.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include <memory>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

// A textured scene larger than a frame, and frames cut from it along a stage path.
struct Frames {
    std::vector<cv::Mat> rgb, gray;
    Frames()
    {
        cv::Mat scene(kH + 400, kW + 400, CV_8UC3);
        cv::randu(scene, cv::Scalar::all(0), cv::Scalar::all(255));
        cv::GaussianBlur(scene, scene, cv::Size(0, 0), 2.0);
        for (int i = 0; i < 8; ++i) {
            const cv::Mat f = scene(cv::Rect(100 + 23 * i, 100 + 11 * i, kW, kH)).clone();
            cv::Mat g, g32;
            cv::cvtColor(f, g, cv::COLOR_RGB2GRAY);
            g.convertTo(g32, CV_32F);
            rgb.push_back(f);
            gray.push_back(g32);
        }
    }
};

const Frames& frames()
{
    static const Frames f;
    return f;
}

void fps(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Registration as the stitching worker does it per frame (gray conversion,
// then estimateShift: phase correlation of tenth-size images, ORB inside one
// tile, the scoring match), alternating in one loop with the same job done
// by OpenCV alone at the same sizes: gray conversion, phase correlation of
// the tenth-size images, then phase correlation of one full-resolution tile
// pair of the worker's tile size at the predicted place.
void BM_StitchRegistration(benchmark::State& state)
{
    const Frames& f = frames();
    CZvProcessor p(kW, kH, 4 * kW, 4 * kH, 0, nullptr, nullptr, nullptr, 0);
    const int tile = p.tileSize();
    cv::Mat g, g32, pg, pg32, smallCur, smallRef, a, b;
    size_t i = 1, calls = 0;
    double dx = 0, dy = 0, mean = 0;
    zedra::bench::alternate(
        state, [&] { i = (calls++ / 2) % (f.rgb.size() - 1) + 1; }, // both sides get the same frame
        [&] {
            cv::cvtColor(f.rgb[i], g, cv::COLOR_RGB2GRAY);
            g.convertTo(g32, CV_32F);
            benchmark::DoNotOptimize(p.estimateShift(g32, f.gray[0], &dx, &dy, &mean));
        },
        [&] {
            cv::cvtColor(f.rgb[i], pg, cv::COLOR_RGB2GRAY);
            pg.convertTo(pg32, CV_32F);
            cv::resize(pg32, smallCur, cv::Size(kW / 10, kH / 10), 0, 0, cv::INTER_LINEAR);
            cv::resize(f.gray[0], smallRef, cv::Size(kW / 10, kH / 10), 0, 0, cv::INTER_LINEAR);
            const cv::Point2d c = cv::phaseCorrelate(smallCur, smallRef);
            const int x = std::clamp((kW - tile) / 2 + int(std::lround(10 * c.x)), 0, kW - tile);
            const int y = std::clamp((kH - tile) / 2 + int(std::lround(10 * c.y)), 0, kH - tile);
            pg32(cv::Rect((kW - tile) / 2, (kH - tile) / 2, tile, tile)).copyTo(a);
            f.gray[0](cv::Rect(x, y, tile, tile)).copyTo(b);
            benchmark::DoNotOptimize(cv::phaseCorrelate(a, b));
        });
    state.counters["fps"] = 1000.0 / state.counters["ours_ms"];
}
BENCHMARK(BM_StitchRegistration)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FuseFrame(benchmark::State& state)
{
    const Frames& f = frames();
    std::unique_ptr<CEdfFuser> fuser(createEdfFuser(int(state.range(0))));
    fuser->reset(f.rgb[0]);
    cv::Mat out;
    size_t i = 1;
    for (auto _ : state) {
        fuser->fuse(f.rgb[i], out);
        i = i % (f.rgb.size() - 1) + 1;
    }
    fps(state);
}
BENCHMARK(BM_FuseFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the focus-fusion worker does per frame: brightness, alignment, warp, pyramid fusion.
void BM_EdfPipelineFrame(benchmark::State& state)
{
    const Frames& f = frames();
    CEdfPipeline pipeline(0);
    pipeline.fuser()->reset(f.rgb[0]);
    cv::Mat out;
    cv::Mat first = f.rgb[0].clone();
    pipeline.process(first, out);
    size_t i = 1;
    for (auto _ : state) {
        state.PauseTiming();
        cv::Mat next = f.rgb[i].clone(); // prepared in place
        state.ResumeTiming();
        pipeline.process(next, out);
        i = i % (f.rgb.size() - 1) + 1;
    }
    fps(state);
}
BENCHMARK(BM_EdfPipelineFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

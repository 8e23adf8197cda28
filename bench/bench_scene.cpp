// The simulated scene: one 5440 x 3648 frame (the largest model's) rendered
// from cached tiles with noise, per colour-filter and bit depth, against the
// same sensor step done with OpenCV (Gaussian noise of variance = signal,
// gain, rounding to 8 bits); the cost of a new tile of the slide and of a
// frame at a new focus position. All single-threaded. Items are pixels, so
// items/s reads as pixels a second.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <vector>

#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"

namespace {

using namespace zedra::sim::scene;

constexpr uint32_t kW = 5440, kH = 3648;

SensorFrame largest(int cfa, uint8_t depth)
{
    SensorFrame f;
    f.width = f.sensorWidth = kW;
    f.height = f.sensorHeight = kH;
    f.cfa = cfa;
    f.bitDepth = depth;
    f.format = depth > 8 ? PixelFormat::Raw16 : PixelFormat::Raw8;
    return f;
}

// A frame of the slide at a fixed view: after the first, every tile comes from the cache.
void frame(benchmark::State& state, int cfa, uint8_t depth)
{
    Scene& scene = *Scene::shared(1);
    SensorFrame f = largest(cfa, depth);
    const View view;
    std::vector<uint8_t> out(frameBytes(f));
    renderFrame(scene, view, f, SensorModel{}, out.data()); // fills the cache
    for (auto _ : state) {
        ++f.frame;
        renderFrame(scene, view, f, SensorModel{}, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

// The peer: the sensor step of one frame with OpenCV, from a ready signal image.
void opencvSensor(benchmark::State& state)
{
    cv::Mat signal(int(kH), int(kW), CV_32F), noise(int(kH), int(kW), CV_32F), sigma, out;
    cv::randu(signal, 100, 9000);
    for (auto _ : state) {
        cv::sqrt(signal + 9.0f, sigma);
        cv::randn(noise, 0, 1);
        cv::Mat e = signal + sigma.mul(noise);
        e.convertTo(out, CV_8U, 255.0 / 12000, 4);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

// A new 256 x 256 tile of the slide in focus each time (tissue, away from the cache).
void sharpTile(benchmark::State& state)
{
    Scene scene(7);
    int64_t tx = 20;
    for (auto _ : state) benchmark::DoNotOptimize(scene.sharp(0, tx++, 40).get());
    state.SetItemsProcessed(state.iterations() * int64_t(Tile::kSamples));
}

// The frame at a new focus position each time: every tile is blended anew
// from blurred tiles, which the first frames put in the cache.
void focusStep(benchmark::State& state)
{
    Scene& scene = *Scene::shared(1);
    SensorFrame f = largest(1, 8);
    View view;
    view.focusUm = 3;
    std::vector<uint8_t> out(frameBytes(f));
    for (int i = 0; i < 3; ++i) renderFrame(scene, view, f, SensorModel{}, out.data());
    for (auto _ : state) {
        view.focusUm += 0.01;
        renderFrame(scene, view, f, SensorModel{}, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

BENCHMARK_CAPTURE(frame, bayer8, 1, 8)->Name("frame/bayer8")->Unit(benchmark::kMillisecond);
BENCHMARK(opencvSensor)->Name("frame/opencv-sensor-step")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, bayer12, 1, 12)->Name("frame/bayer12")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, mono8, -1, 8)->Name("frame/mono8")->Unit(benchmark::kMillisecond);
BENCHMARK(focusStep)->Name("frame/new-focus")->Unit(benchmark::kMillisecond);
BENCHMARK(sharpTile)->Name("tile/sharp")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The simulated scene, on one thread, at the largest model's 5440 x 3648:
//   frame/*      a frame from cached tiles with noise (per colour filter and
//                bit depth) against the sensor step alone done with OpenCV
//                (Gaussian noise of variance = signal, gain, rounding to 8 bits
//                from a ready signal image), alternately in one loop
//   new-focus    a frame at a new focus position each time (every tile blended
//                anew from cached blurs) against OpenCV blurring one 8-bit plane
//                of the frame (sigma 4), what a simulator without tiles would do
//   tile/sharp   a new 256 x 256 tile of the slide
// Items are pixels, so items/s reads as pixels a second.
#include "bench/BenchSupport.h"
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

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

void frame(benchmark::State& state, int cfa, uint8_t depth)
{
    Scene& scene = *Scene::shared(1);
    SensorFrame f = largest(cfa, depth);
    const View view;
    std::vector<uint8_t> out(frameBytes(f));
    renderFrame(scene, view, f, SensorModel{}, out.data()); // fills the cache
    // Every OpenCV image exists before timing, so its calls allocate nothing.
    const cv::Size size{int(kW), int(kH)};
    cv::Mat signal(size, CV_32F), noise(size, CV_32F), sigma(size, CV_32F), e(size, CV_32F), peerOut(size, CV_8U);
    cv::randu(signal, 100, 9000);
    zedra::bench::alternate(
        state, [&] { ++f.frame; },
        [&] {
            renderFrame(scene, view, f, SensorModel{}, out.data());
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            cv::add(signal, cv::Scalar(9.0), e);
            cv::sqrt(e, sigma);
            cv::randn(noise, 0, 1);
            cv::multiply(sigma, noise, e);
            cv::add(signal, e, e);
            e.convertTo(peerOut, CV_8U, 255.0 / 12000, 4);
            benchmark::DoNotOptimize(peerOut.data);
        });
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

void newFocus(benchmark::State& state)
{
    Scene& scene = *Scene::shared(1);
    SensorFrame f = largest(1, 8);
    View view;
    view.focusUm = 3;
    std::vector<uint8_t> out(frameBytes(f));
    for (int i = 0; i < 3; ++i) renderFrame(scene, view, f, SensorModel{}, out.data()); // the blurs go to the cache
    const cv::Mat plane(int(kH), int(kW), CV_8U, out.data());
    cv::Mat blurred(plane.size(), CV_8U);
    zedra::bench::alternate(
        state, [&] { view.focusUm += 0.01; },
        [&] {
            renderFrame(scene, view, f, SensorModel{}, out.data());
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            cv::GaussianBlur(plane, blurred, cv::Size(0, 0), 4.0);
            benchmark::DoNotOptimize(blurred.data);
        });
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

void sharpTile(benchmark::State& state)
{
    Scene scene(7);
    int64_t tx = 20;
    for (auto _ : state) benchmark::DoNotOptimize(scene.sharp(0, tx++, 40).get());
    state.SetItemsProcessed(state.iterations() * int64_t(Tile::kSamples));
}

BENCHMARK_CAPTURE(frame, bayer8, 1, 8)->Name("frame/bayer8")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(frame, bayer12, 1, 12)->Name("frame/bayer12")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(frame, mono8, -1, 8)->Name("frame/mono8")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(newFocus)->Name("new-focus")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(sharpTile)->Name("tile/sharp")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    return zedra::bench::runBenchmarks(argc, argv);
}

// Streaming end to end with a simulated camera at 5440 x 3648 (model rows 36
// and 38). The simulator's pacing is off (and it sends its stripe pattern),
// so frames come as fast as the host takes them and only the host side's work
// sets the rate.
//   RawFrameRoad   raw output (one copy into a back buffer), pulled; fps and process CPU per frame
//   Rgb24Road      the whole frame path to RGB24, started and pulled through the exported
//                  functions, with the band workers the processor count gives; fps and
//                  fps / the model's full-resolution frame rate
//   StreamStart    how long starting the stream takes (allocating front and back buffers)
#include "bench/BenchSupport.h"
#include "platform/time/Clock.h"
#include "sdk/core/GenericCamera.h"
#include "sdk/core/Implcfg.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/usb/CameraRows.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"

#include <zedracam.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using namespace zedra;

void eventSink(uint32_t, void*) {}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A simulated camera of one model row, plugged in with its own registry and
// configuration file, unpaced.
struct SimCamera {
    plat::ManualClock clock{1000};
    std::filesystem::path dir;
    std::shared_ptr<sim::SimUsbCamera> device;
    std::u16string id;

    explicit SimCamera(int row) {
        dir = std::filesystem::temp_directory_path() / ("zedra-bench-stream-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        std::ofstream(dir / "c.ini") << "";
        sim::SimUsbCamera::Options o;
        o.folderBase = dir.string();
        device = std::make_shared<sim::SimUsbCamera>(row, o);
        // Unpaced, and the stripe pattern: the host's frame path is measured, not the scene.
        device->stream().setPacing(false);
        device->stream().setStripes(true);
        sim::plugUsb(device);
        const auto list = enumerateDevices(EnumForm::V2);
        const std::string ini = (dir / "c.ini").string();
        if (!list.empty()) id = std::u16string(list[0].id) + u";ini=" + std::u16string(ini.begin(), ini.end());
    }
    ~SimCamera() {
        sim::unplugAll();
        std::filesystem::remove_all(dir);
    }
};

void RawFrameRoad(benchmark::State& state) {
    SimCamera sc(36);
    ICam* cam = sc.id.empty() ? nullptr : openCamera(sc.id.c_str());
    if (!cam) return state.SkipWithError("no camera");
    auto* obj = dynamic_cast<GenericCamera*>(cam);
    cam->put_eSize(0);
    const uint32_t w = obj->FrameWidth(), h = obj->FrameHeight();
    sc.device->stream().setGeometry(w, h, 1);
    obj->BaseImpl::store()->rawOutput = true;
    cam->start(nullptr, nullptr, nullptr, nullptr, &eventSink, nullptr, nullptr, nullptr, 0);
    std::vector<uint8_t> buf(size_t(w) * h);
    FrameInfo info{};
    const double cpu0 = cpuSeconds();
    int64_t frames = 0;
    for (auto _ : state)
        if (cam->WaitImage(60000, buf.data(), 0, 0, &info) == 0) ++frames;
    const double cpu = cpuSeconds() - cpu0;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / double(frames) : 0.0;
    cam->stop();
    cam->close();
}

void Rgb24Road(benchmark::State& state) {
    const int row = int(state.range(0));
    SimCamera sc(row);
    HZedracam h = sc.id.empty() ? nullptr : Zedracam_Open(reinterpret_cast<const zwchar*>(sc.id.c_str()));
    if (!h) return state.SkipWithError("no camera");
    Zedracam_put_eSize(h, 0);
    int32_t w = 0, hgt = 0;
    Zedracam_get_Size(h, &w, &hgt);
    sc.device->stream().setGeometry(uint32_t(w), uint32_t(hgt), 1);
    if (Zedracam_StartPullModeWithCallback(h, &eventSink, nullptr) < 0) {
        Zedracam_Close(h);
        return state.SkipWithError("no start");
    }
    std::vector<uint8_t> buf(size_t((w * 24 + 31) / 32 * 4) * size_t(hgt));
    FrameInfoV4 info{};
    // Let the first frames through before timing (buffers touched, workers awake).
    for (int i = 0; i < 3; ++i) Zedracam_WaitImageV4(h, 60000, buf.data(), 0, 24, 0, &info);
    int64_t frames = 0;
    for (auto _ : state)
        if (Zedracam_WaitImageV4(h, 60000, buf.data(), 0, 24, 0, &info) >= 0) ++frames;
    double full = 0;
    for (const auto& r : models::kCameraRows)
        if (r.row == row) full = double(r.res[0].fps);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["MPix/s"] = benchmark::Counter(double(frames) * w * hgt / 1e6, benchmark::Counter::kIsRate);
    state.counters["model_fps"] = full;
    Zedracam_Stop(h);
    Zedracam_Close(h);
}

void StreamStart(benchmark::State& state) {
    SimCamera sc(int(state.range(0)));
    HZedracam h = sc.id.empty() ? nullptr : Zedracam_Open(reinterpret_cast<const zwchar*>(sc.id.c_str()));
    if (!h) return state.SkipWithError("no camera");
    Zedracam_put_eSize(h, 0);
    for (auto _ : state) {
        state.SetIterationTime(bench::secondsOf([&] { Zedracam_StartPullModeWithCallback(h, &eventSink, nullptr); }));
        Zedracam_Stop(h);
    }
    Zedracam_Close(h);
}

BENCHMARK(RawFrameRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Rgb24Road)->Arg(36)->Arg(38)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(StreamStart)->Arg(36)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) { return zedra::bench::runBenchmarks(argc, argv); }

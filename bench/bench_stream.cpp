// The raw frame road end to end: the simulated camera of model row 36 at its
// largest resolution (5440 x 3648, RAW8) streams bulk blocks; the library
// reads them into front buffers on its grab thread, passes them through the
// pipeline thread with raw output (pass-through copy into a back buffer) and
// the benchmark pulls each frame. Reported: frames per second and process CPU
// time per frame. The simulator's pacing runs on a manual clock, so only the
// host side's work sets the rate.
#include "platform/time/Clock.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/core/GenericCamera.h"
#include "sdk/core/Implcfg.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

using namespace zedra;

void eventSink(uint32_t, void*) {}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_RawFrameRoad(benchmark::State& state)
{
    plat::ManualClock clock(1000);
    const auto dir = std::filesystem::temp_directory_path() / ("zedra-bench-stream-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "registry");
    ::setenv("ZEDRA_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    std::ofstream(dir / "c.ini") << "";
    sim::SimUsbCamera::Options o;
    o.folderBase = dir.string();
    auto simCam = std::make_shared<sim::SimUsbCamera>(36, o);
    simCam->stream().setPacing(false);
    simCam->stream().setStripes(true);
    sim::plugUsb(simCam);
    const auto list = enumerateDevices(EnumForm::V2);
    const std::string ini = (dir / "c.ini").string();
    ICam* cam = list.empty() ? nullptr
                             : openCamera((std::u16string(list[0].id) + u";ini=" + std::u16string(ini.begin(), ini.end())).c_str());
    if (!cam) {
        state.SkipWithError("no camera");
        return;
    }
    auto* obj = dynamic_cast<GenericCamera*>(cam);
    cam->put_eSize(0);
    const uint32_t w = obj->FrameWidth(), h = obj->FrameHeight();
    simCam->stream().setGeometry(w, h, 1);
    obj->BaseImpl::store()->rawOutput = true;
    cam->start(nullptr, nullptr, nullptr, nullptr, &eventSink, nullptr, nullptr, nullptr, 0);
    std::vector<uint8_t> buf(size_t(w) * h);
    FrameInfo info{};
    const double cpu0 = cpuSeconds();
    int64_t frames = 0;
    for (auto _ : state) {
        if (cam->WaitImage(60000, buf.data(), 0, 0, &info) == 0) ++frames;
    }
    const double cpu = cpuSeconds() - cpu0;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / double(frames) : 0.0;
    state.counters["MB_per_frame"] = double(w) * h / 1e6;
    cam->stop();
    cam->close();
    sim::unplugAll();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RawFrameRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();

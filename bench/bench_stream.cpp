// The raw frame road with a simulated camera of row 36 at 5440 x 3648 RAW8,
// unpaced (its stripe pattern, sent as fast as the host takes it): the grab
// thread reads bulk blocks into front buffers, the pipeline thread passes
// each frame through with raw output (one copy into a back buffer) and the
// benchmark pulls it (a second copy); fps and process CPU time per frame.
// The RGB24 road through the shared library is in bench_export.
#include "bench/BenchSupport.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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
// configuration file, unpaced, with the stripe pattern.
struct SimCamera {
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
    auto* obj = dynamic_cast<BaseImpl*>(cam); // every model's camera object is one
    if (!obj) return state.SkipWithError("not a camera object");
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

BENCHMARK(RawFrameRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // The library's bus is the simulated one only while ZEDRA_SIM is set (even empty).
    ::setenv("ZEDRA_SIM", "", 0);
    return zedra::bench::runBenchmarks(argc, argv);
}

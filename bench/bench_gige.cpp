// The Ethernet stream end to end over loopback: the simulated camera (preset
// 1, 1920 x 1080 RAW8, 2.07 MB a frame, its test pattern rather than the
// rendered scene) sends back to back without pacing;
// the library's receive thread reassembles the packets (asking again for any
// the socket dropped), copies each frame into a front buffer, the pipeline
// thread passes it through with raw output and the benchmark pulls it.
// Argument: the simulated adapter's MTU (1500: 1408-byte payloads; 9000:
// 8000-byte payloads). Reported: frames and megabytes per second, and the
// process CPU time per frame (the simulator's share included).
#include "platform/time/Clock.h"
#include "sdk/net/GCam.h"
#include "sdk/net/GMngr.h"
#include "sdk/net/NetServices.h"
#include "sdk/runtime/RuntimeSeams.h"
#include "sim/SimEnv.h"
#include "sim/gige/SimGigeCamera.h"
#include "sim/gige/SimGigeNetwork.h"

#include <benchmark/benchmark.h>
#include <zedracam.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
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

void BM_GigeStream(benchmark::State& state)
{
    const uint32_t mtu = uint32_t(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / ("zedra-bench-gige-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "registry");
    ::setenv("ZEDRA_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    sim::SimGigeNetwork::instance().setMtu(mtu);
    gigeForgetStart();
    gige_init(nullptr);
    const int n = sim::plugGige(1);
    auto simCam = sim::gigeCamera(n);
    simCam->setPattern(true); // the scene's renderer would be the measure otherwise
    simCam->setRate(0);
    simCam->setFrameIntervalUs(0);
    // The manager finds the camera within a discovery pass (one second).
    std::vector<DeviceRecordV2> list;
    for (int i = 0; i < 400 && list.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gige_enum(list);
    }
    HZedracam h = list.empty() ? nullptr : Zedracam_Open(list[0].id);
    if (!h) {
        state.SkipWithError("no camera");
        return;
    }
    Zedracam_put_Option(h, 4, 1); // raw output: the pipeline passes the samples through
    int32_t w = 0, hh = 0;
    Zedracam_get_Size(h, &w, &hh);
    Zedracam_StartPullModeWithCallback(h, &eventSink, nullptr);
    std::vector<uint8_t> buf(size_t(w) * size_t(hh));
    FrameInfoV3 info{};
    for (int i = 0; i < 10; ++i) Zedracam_WaitImageV3(h, 60000, buf.data(), 0, 0, 0, &info); // warm up
    const double cpu0 = cpuSeconds();
    int64_t frames = 0;
    for (auto _ : state)
        if (Zedracam_WaitImageV3(h, 60000, buf.data(), 0, 0, 0, &info) == 0) ++frames;
    const double cpu = cpuSeconds() - cpu0;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["MB_per_s"] = benchmark::Counter(double(frames) * double(w) * double(hh) / 1e6, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / double(frames) : 0.0;
    uint8_t stat[56] = {};
    if (auto c = gigeManager() ? gigeManager()->findBySn(simCam->sn()) : nullptr) c->query("stat", stat, sizeof stat);
    uint64_t recv, fwd, back;
    std::memcpy(&recv, stat, 8);
    std::memcpy(&fwd, stat + 8, 8);
    std::memcpy(&back, stat + 16, 8);
    state.counters["resent_per_mille"] = recv ? double(fwd + back) * 1000.0 / double(recv) : 0.0;
    Zedracam_Stop(h);
    Zedracam_Close(h);
    gigeManagerShutdown();
    sim::unplugAll();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GigeStream)->Arg(1500)->Arg(9000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("ZEDRA_SIM", "", 0); // the simulated network stands in for the adapters
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

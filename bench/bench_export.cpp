// The frame road as a host drives it: this program links the shared library
// (which starts itself as it loads), plugs a simulated 5440 x 3648 camera
// through the simulator's control file with its no-pacing knob (frames as
// fast as the host takes them) and the stripe pattern (so the simulator's
// own drawing costs little), and calls only exported functions.
//   Rgb24Road/row  the whole frame path to RGB24 with the band workers the processor count
//                  gives, pulled with Zedracam_WaitImageV4; fps, MPix/s, model_fps (the
//                  model's full-resolution frame rate) and pull_cpu_ms (CPU time of the
//                  pulling thread a frame: the copy out, what a host's GUI thread pays)
//   StreamStart    Zedracam_StartPullModeWithCallback (allocating front and back buffers)
//   FirstFrame/row the start call and the time to the first image event, paced
#include <zedracam.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "sdk/usb/CameraRows.h"

namespace {

void eventSink(uint32_t, void*) {}

std::filesystem::path workDir() {
    static const auto dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("zedra-bench-export-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "registry");
        return d;
    }();
    return dir;
}

// Plugs exactly the simulated camera of `row` (unpaced, with the stripe
// pattern, unless `knobs` says otherwise) and opens it.
HZedracam openRow(int row, const char* knobs = ",pace:off,pattern:stripes") {
    std::ofstream(workDir() / "control") << "usb:" << row << knobs << "\n";
    std::vector<DeviceRecordV2> list(ZEDRACAM_MAX_DEVICES);
    if (Zedracam_EnumV2(list.data()) == 0) return nullptr;
    return Zedracam_Open(list[0].id);
}

double modelFps(int row) {
    for (const auto& r : zedra::models::kCameraRows)
        if (r.row == row) return double(r.res[0].fps);
    return 0;
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

void Rgb24Road(benchmark::State& state) {
    const int row = int(state.range(0));
    HZedracam h = openRow(row);
    if (!h) return state.SkipWithError("no camera");
    Zedracam_put_eSize(h, 0);
    int32_t w = 0, ht = 0;
    Zedracam_get_Size(h, &w, &ht);
    if (Zedracam_StartPullModeWithCallback(h, &eventSink, nullptr) < 0) {
        Zedracam_Close(h);
        return state.SkipWithError("no start");
    }
    std::vector<uint8_t> buf(size_t((w * 24 + 31) / 32 * 4) * size_t(ht));
    FrameInfoV4 info{};
    // The first frames touch the buffers and wake the workers.
    for (int i = 0; i < 3; ++i) Zedracam_WaitImageV4(h, 10000, buf.data(), 0, 24, 0, &info);
    int64_t frames = 0;
    const double cpu0 = threadCpuMs();
    for (auto _ : state)
        if (Zedracam_WaitImageV4(h, 10000, buf.data(), 0, 24, 0, &info) >= 0) ++frames;
    state.counters["pull_cpu_ms"] = frames ? (threadCpuMs() - cpu0) / double(frames) : 0.0;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["MPix/s"] = benchmark::Counter(double(frames) * w * ht / 1e6, benchmark::Counter::kIsRate);
    state.counters["model_fps"] = modelFps(row);
    Zedracam_Stop(h);
    Zedracam_Close(h);
}

void StreamStart(benchmark::State& state) {
    HZedracam h = openRow(int(state.range(0)));
    if (!h) return state.SkipWithError("no camera");
    Zedracam_put_eSize(h, 0);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Zedracam_StartPullModeWithCallback(h, &eventSink, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        Zedracam_Stop(h);
    }
    Zedracam_Close(h);
}

// The first picture a user waits for: the time from the start call to the
// first image event at full resolution. Every iteration opens the camera
// anew and starts it twice (the first start after an open, then a start
// after a stop). Arguments: the row; slide 1 shows the simulated slide
// instead of the stripes; paced 1 sends frames at the sensor's frame time as
// programmed (what a user sees), 0 as soon as the stream starts (what is
// left is the library's own time, and the simulator's drawing). Counters:
// start_ms (the start call), first_ms (start call to first image event),
// again_start_ms and again_first_ms (the second start), in ms, means.
struct ImageEvents {
    std::mutex m;
    std::condition_variable cv;
    bool seen = false;
};

void onEvent(uint32_t event, void* ctx) {
    if (event != 4) return;
    auto* e = static_cast<ImageEvents*>(ctx);
    {
        std::lock_guard lock(e->m);
        e->seen = true;
    }
    e->cv.notify_all();
}

void FirstFrame(benchmark::State& state) {
    const int row = int(state.range(0));
    const std::string knobs = std::string(state.range(2) ? ",pace:on" : ",pace:off") + (state.range(1) ? "" : ",pattern:stripes");
    double sums[4] = {};
    int64_t n = 0;
    for (auto _ : state) {
        HZedracam h = openRow(row, knobs.c_str());
        if (!h) return state.SkipWithError("no camera");
        Zedracam_put_eSize(h, 0);
        double total = 0;
        for (int run = 0; run < 2; ++run) {
            ImageEvents events;
            const auto t0 = std::chrono::steady_clock::now();
            if (Zedracam_StartPullModeWithCallback(h, &onEvent, &events) < 0) {
                Zedracam_Close(h);
                return state.SkipWithError("no start");
            }
            const auto t1 = std::chrono::steady_clock::now();
            {
                std::unique_lock lock(events.m);
                if (!events.cv.wait_for(lock, std::chrono::seconds(20), [&] { return events.seen; })) {
                    lock.unlock();
                    Zedracam_Stop(h);
                    Zedracam_Close(h);
                    return state.SkipWithError("no image");
                }
            }
            const auto t2 = std::chrono::steady_clock::now();
            Zedracam_Stop(h);
            sums[2 * run] += std::chrono::duration<double, std::milli>(t1 - t0).count();
            const double first = std::chrono::duration<double, std::milli>(t2 - t0).count();
            sums[2 * run + 1] += first;
            if (run == 0) total = first;
        }
        Zedracam_Close(h);
        state.SetIterationTime(total / 1e3);
        ++n;
    }
    const char* names[4] = {"start_ms", "first_ms", "again_start_ms", "again_first_ms"};
    for (int i = 0; i < 4; ++i) state.counters[names[i]] = n ? sums[i] / double(n) : 0;
}

BENCHMARK(Rgb24Road)->Arg(36)->Arg(38)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(StreamStart)->Arg(36)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(FirstFrame)
    ->ArgNames({"row", "slide", "paced"})
    ->ArgsProduct({benchmark::CreateDenseRange(5, 43, 1), {0}, {1, 0}})
    ->Args({36, 1, 1})
    ->Args({36, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Before the first enumeration: a registry of our own, the control file
    // that plugs the camera each benchmark wants, nothing plugged until then.
    ::setenv("ZEDRA_REGISTRY_DIR", (workDir() / "registry").c_str(), 1);
    ::setenv("ZEDRA_SIM_CONTROL", (workDir() / "control").c_str(), 1);
    ::setenv("ZEDRA_SIM", "", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(workDir());
    return 0;
}

// What the CPU policy's usage monitor (policy 2) costs while a camera
// streams: the process's processor time over 3 s of wall time with only the
// monitor running, in percent of one core (counter cpu_percent).
#include "bench/BenchSupport.h"
#include "sdk/runtime/CpuPolicy.h"
#include "sdk/runtime/ProcessConfig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>
#include <thread>

namespace {

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void UsageMonitor(benchmark::State& state) {
    using namespace zedra;
    processConfig().cpuPolicy = 2;
    cpuPolicySetup();
    for (auto _ : state) {
        cpu_powrprof(1, 0, 0);
        const double cpu0 = processCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (processCpuSeconds() - cpu0) / wall;
        cpu_powrprof(0, 0, 0);
    }
}

BENCHMARK(UsageMonitor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return zedra::bench::runBenchmarks(argc, argv); }

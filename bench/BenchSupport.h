// What the benchmarks share: starting the library core the way the shared
// library's constructor does (processor features and the SIMD switch as a
// host gets them), and timing ours against a peer alternately in one loop.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "sdk/runtime/Startup.h"

namespace zedra::bench {

// Start-up and tear-down around a benchmark program's main.
struct LibraryRun {
    LibraryRun() { InitDll(); }
    ~LibraryRun() { FiniDll(); }
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;
};

// main of every benchmark program: the library starts first.
inline int runBenchmarks(int argc, char** argv) {
    const LibraryRun library;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

template <class F>
double secondsOf(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration runs `prepare` (untimed), then ours and the peer, in turns
// first, each after its own `prepare`. Iteration time is ours; counters give
// both times in ms and ours / peer. Both run once before timing starts, so
// their buffers are allocated and touched.
template <class Prepare, class Ours, class Peer>
void alternate(benchmark::State& state, Prepare prepare, Ours ours, Peer peer) {
    prepare();
    ours();
    prepare();
    peer();
    double oursSum = 0, peerSum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        double a, b;
        if (n % 2 == 0) {
            prepare();
            a = secondsOf(ours);
            prepare();
            b = secondsOf(peer);
        } else {
            prepare();
            b = secondsOf(peer);
            prepare();
            a = secondsOf(ours);
        }
        state.SetIterationTime(a);
        oursSum += a;
        peerSum += b;
        ++n;
    }
    state.counters["ours_ms"] = oursSum * 1e3 / double(n);
    state.counters["peer_ms"] = peerSum * 1e3 / double(n);
    state.counters["ratio"] = peerSum > 0 ? oursSum / peerSum : 0;
}

} // namespace zedra::bench

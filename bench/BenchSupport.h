// What the benchmarks share: starting the library core the way the shared
// library's constructor does (processor features and the SIMD switch as a
// host gets them), and timing ours against a peer alternately in one loop.
#pragma once
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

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

// Each iteration runs every side once, each after its own `prepare`
// (untimed), starting with a different side each time in turn. Every side
// runs once before timing starts, so its buffers are allocated and touched.
// The iteration time is side 0's (ours); answers each side's mean in ms.
template <size_t N, class Prepare>
std::array<double, N> rotate(benchmark::State& state, Prepare prepare, const std::array<std::function<void()>, N>& sides) {
    for (const auto& side : sides) {
        prepare();
        side();
    }
    std::array<double, N> sum{};
    int64_t n = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < N; ++k) {
            const size_t i = (size_t(n) + k) % N;
            prepare();
            const double t = secondsOf(sides[i]);
            sum[i] += t;
            if (i == 0) state.SetIterationTime(t);
        }
        ++n;
    }
    for (double& v : sum) v = n ? v * 1e3 / double(n) : 0;
    return sum;
}

// Ours against a peer: counters ours_ms, peer_ms and ratio = ours / peer.
template <class Prepare, class Ours, class Peer>
void alternate(benchmark::State& state, Prepare prepare, Ours ours, Peer peer) {
    const auto ms = rotate<2>(state, prepare, {std::function<void()>(ours), std::function<void()>(peer)});
    state.counters["ours_ms"] = ms[0];
    state.counters["peer_ms"] = ms[1];
    state.counters["ratio"] = ms[1] > 0 ? ms[0] / ms[1] : 0;
}

// The same with a baseline in the same turns (such as a memcpy of what ours
// writes): further counters base_ms and per_base = ours / baseline.
template <class Prepare, class Ours, class Peer, class Base>
void alternate(benchmark::State& state, Prepare prepare, Ours ours, Peer peer, Base base) {
    const auto ms = rotate<3>(state, prepare,
                              {std::function<void()>(ours), std::function<void()>(peer), std::function<void()>(base)});
    state.counters["ours_ms"] = ms[0];
    state.counters["peer_ms"] = ms[1];
    state.counters["ratio"] = ms[1] > 0 ? ms[0] / ms[1] : 0;
    state.counters["base_ms"] = ms[2];
    state.counters["per_base"] = ms[2] > 0 ? ms[0] / ms[2] : 0;
}

} // namespace zedra::bench

// Runs a check under every instruction-set level the kernels choose from, by
// lowering the process-wide feature flags; restores them afterwards.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sdk/kernels/KernelConventions.h"

namespace zedra::test {

struct Isa {
    const char* name;
    bool avx2, sse41, ssse3;
};

// The list is built from the flags as they stand at the call, so call it before an IsaGuard lowers
// them; inside a guard that cleared CpuAvx2 the "avx2" entry would be absent. The "sse2" entry is
// added unconditionally, so a loop over the result runs at least once.
inline std::vector<Isa> isaLevels() {
    const Isa native{"native", CpuAvx2, CpuSse41, CpuSsse3};
    std::vector<Isa> v;
    if (native.avx2) v.push_back({"avx2", true, native.sse41, native.ssse3});
    if (native.sse41 && native.ssse3) v.push_back({"sse4.1", false, true, true});
    v.push_back({"sse2", false, false, false});
    return v;
}

// The flags are process-wide, so kernels on other threads see the lowered level too. Nested guards
// must end in reverse order, which scoping gives; copying is deleted because a second destructor
// would write the saved values again.
class IsaGuard {
public:
    explicit IsaGuard(const Isa& isa) : avx2_(CpuAvx2), sse41_(CpuSse41), ssse3_(CpuSsse3) {
        CpuAvx2 = isa.avx2;
        CpuSse41 = isa.sse41;
        CpuSsse3 = isa.ssse3;
    }
    ~IsaGuard() {
        CpuAvx2 = avx2_;
        CpuSse41 = sse41_;
        CpuSsse3 = ssse3_;
    }
    IsaGuard(const IsaGuard&) = delete;
    IsaGuard& operator=(const IsaGuard&) = delete;

private:
    bool avx2_, sse41_, ssse3_;
};

// Sets or clears bits of the trace word for one scope.
class TraceFlagGuard {
public:
    // Clearing comes before setting, so a bit named in both masks ends up set.
    TraceFlagGuard(uint32_t set, uint32_t clear) : saved_(g_traceFlags.load()) { g_traceFlags = (saved_ & ~clear) | set; }
    ~TraceFlagGuard() { g_traceFlags = saved_; }
    TraceFlagGuard(const TraceFlagGuard&) = delete;
    TraceFlagGuard& operator=(const TraceFlagGuard&) = delete;

private:
    uint32_t saved_;
};

// The same seed repeats the same samples, and max is inclusive.
template <class T>
std::vector<T> randomSamples(size_t n, uint32_t seed, uint32_t max = sizeof(T) == 1 ? 255 : 65535) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> dist(0, max);
    std::vector<T> v(n);
    for (auto& s : v) s = T(dist(rng));
    return v;
}

} // namespace zedra::test

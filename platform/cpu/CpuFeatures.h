// Processor SIMD features, read once from CPUID.
#pragma once
#include <cstdint>

namespace zedra::plat {

struct CpuFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
};

// Features of the processor we run on (cached after the first call).
const CpuFeatures& cpuFeatures();

} // namespace zedra::plat

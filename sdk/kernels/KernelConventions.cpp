/*
 * Sets the processor switches once, during static initialisation, from plat::cpuFeatures().
 */
#include "sdk/kernels/KernelConventions.h"

#include "platform/cpu/CpuFeatures.h"

namespace zedra {

bool CpuSsse3 = plat::cpuFeatures().ssse3;
bool CpuSse41 = plat::cpuFeatures().sse41;
bool CpuAvx2 = plat::cpuFeatures().avx2;

} // namespace zedra

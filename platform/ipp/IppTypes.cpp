/*
 * Keeps one process-wide vector level, which starts at what the processor offers and can be
 * lowered, and puts status codes into words.
 */
#include "platform/ipp/IppTypes.h"

#include <algorithm>
#include <atomic>

#include "platform/cpu/CpuFeatures.h"

namespace zedra::plat::ipp {

namespace {
int32_t processorLevel() {
    const CpuFeatures& f = cpuFeatures();
    return f.avx2 ? 2 : f.sse2 ? 1 : 0;
}
// Being set up on first use, the level is ready even for calls made while other globals are still
// being constructed.
std::atomic<int32_t>& level() {
    static std::atomic<int32_t> l{processorLevel()};
    return l;
}
} // namespace

int32_t cpuLevel() { return level().load(std::memory_order_relaxed); }
// On a processor with SSE2 alone, 2 is stored as 1, and -1 as 0.
void setCpuLevel(int32_t l) { level().store(std::clamp(l, 0, processorLevel()), std::memory_order_relaxed); }

const char* statusText(Status s) {
    switch (s) {
    case kOk: return "ok";
    case kBadArg: return "bad argument";
    case kSizeErr: return "bad size";
    case kNullPtrErr: return "null pointer";
    case kMemAllocErr: return "out of memory";
    case kStepErr: return "bad row step";
    }
    return "unknown";
}

} // namespace zedra::plat::ipp

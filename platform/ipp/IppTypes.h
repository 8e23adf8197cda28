// Shared types of our stand-in for the vendor image-primitive operations the
// kernels call. Every operation returns a status; anything but kOk means the
// destination was not written and must not be used as a result.
#pragma once
#include <cstdint>

namespace zedra::plat::ipp {

enum Status : int32_t {
    kOk = 0,
    kBadArg = -5,
    kSizeErr = -6,
    kNullPtrErr = -8,
    kMemAllocErr = -9,
    kStepErr = -14,
};

struct Size {
    int32_t width;
    int32_t height;
};

const char* statusText(Status s);

// The widest vector bodies the operations use: the processor's, unless
// lowered (as the vendor library's own feature switch does; tests reach every
// body so). Levels: 0 plain loops, 1 SSE2, 2 AVX2.
int32_t cpuLevel();
void setCpuLevel(int32_t level); // at most the processor's level

} // namespace zedra::plat::ipp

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

} // namespace zedra::plat::ipp

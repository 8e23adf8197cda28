/*
 * Copies three colour channels between 3-channel and 4-channel rows. The four entry points fix the
 * sample type and channel counts of one template, which checks pointers, size and steps before it
 * writes anything.
 */
#include "platform/ipp/IppCopy.h"

#include <cstddef>
#include <cstdlib>

namespace zedra::plat::ipp {

namespace {

template <class T, int In, int Out>
Status copy(const T* src, int32_t srcStep, T* dst, int32_t dstStep, Size size) {
    if (!src || !dst) return kNullPtrErr;
    if (size.width <= 0 || size.height <= 0) return kSizeErr;
    // Steps are bytes and may be negative, with the pointer at the first row handled. Five 16-bit
    // pixels of three channels need a step of at least 30 either way.
    if (std::llabs(srcStep) < int64_t(size.width) * In * int64_t(sizeof(T)) ||
        std::llabs(dstStep) < int64_t(size.width) * Out * int64_t(sizeof(T)))
        return kStepErr;
    for (int32_t y = 0; y < size.height; ++y) {
        const T* s = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) + ptrdiff_t(y) * srcStep);
        T* d = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + ptrdiff_t(y) * dstStep);
        // A fourth source channel is skipped, and a fourth destination channel keeps its old
        // value, so a caller that needs alpha must set it.
        for (int32_t x = 0; x < size.width; ++x, s += In, d += Out) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return kOk;
}

} // namespace

Status copyAC4C3_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, Size size) {
    return copy<uint8_t, 4, 3>(src, srcStep, dst, dstStep, size);
}
Status copyAC4C3_16u(const uint16_t* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, Size size) {
    return copy<uint16_t, 4, 3>(src, srcStep, dst, dstStep, size);
}
Status copyC3AC4_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, Size size) {
    return copy<uint8_t, 3, 4>(src, srcStep, dst, dstStep, size);
}
Status copyC3AC4_16u(const uint16_t* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, Size size) {
    return copy<uint16_t, 3, 4>(src, srcStep, dst, dstStep, size);
}

} // namespace zedra::plat::ipp

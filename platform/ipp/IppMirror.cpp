/*
 * Checks the arguments, then swaps pixels within each row, whole rows, or one after the other,
 * inside the caller's buffer. A refused call returns before the first swap and leaves the image as
 * it was. Padding bytes between rows are not touched.
 */
#include "platform/ipp/IppMirror.h"

#include <cstddef>
#include <utility>

namespace zedra::plat::ipp {

namespace {

template <class T>
Status mirror(T* buf, int32_t step, Size size, int32_t channels, MirrorAxis axis) {
    if (!buf) return kNullPtrErr;
    if (size.width <= 0 || size.height <= 0) return kSizeErr;
    if (channels != 1 && channels != 3 && channels != 4) return kBadArg;
    if (step < int64_t(size.width) * channels * int64_t(sizeof(T))) return kStepErr;
    auto row = [&](int32_t y) { return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(buf) + ptrdiff_t(y) * step); };
    // Both sets the two flags, which together turn the image by 180 degrees.
    const bool lr = axis != MirrorAxis::TopBottom, tb = axis != MirrorAxis::LeftRight;
    if (lr) {
        for (int32_t y = 0; y < size.height; ++y) {
            T* r = row(y);
            // Pixels move as units, so their channel order is kept. Of 5 pixels, 0 and 4 and then
            // 1 and 3 change places, and the middle one stays.
            for (int32_t a = 0, b = size.width - 1; a < b; ++a, --b)
                for (int32_t c = 0; c < channels; ++c) std::swap(r[a * channels + c], r[b * channels + c]);
        }
    }
    if (tb) {
        const size_t n = size_t(size.width) * channels;
        for (int32_t a = 0, b = size.height - 1; a < b; ++a, --b) {
            T* ra = row(a);
            T* rb = row(b);
            for (size_t i = 0; i < n; ++i) std::swap(ra[i], rb[i]);
        }
    }
    return kOk;
}

} // namespace

Status mirror8u(uint8_t* buf, int32_t step, Size size, int32_t channels, MirrorAxis axis) {
    return mirror(buf, step, size, channels, axis);
}
Status mirror16u(uint16_t* buf, int32_t step, Size size, int32_t channels, MirrorAxis axis) {
    return mirror(buf, step, size, channels, axis);
}

} // namespace zedra::plat::ipp

/*
 * Expands per-channel level lists into full tables with one entry for every possible sample value,
 * then maps images in place through them. The levels are walked once, in create(); apply() does
 * one lookup per sample and only reads the tables. Since apply() first matches the sample type to
 * the bit depth, a sample cannot index outside its table.
 */
#include "platform/ipp/IppLut.h"

#include <cstddef>
#include <new>

namespace zedra::plat::ipp {

Status LutSpec::create(int32_t bits, int32_t channels, const int32_t* const values[], const int32_t* const levels[],
                       const int32_t counts[], std::unique_ptr<LutSpec>& out) {
    out.reset();
    if (!values || !levels || !counts) return kNullPtrErr;
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 3 && channels != 4)) return kBadArg;
    const uint32_t range = 1u << bits, top = range - 1;
    std::unique_ptr<LutSpec> spec(new (std::nothrow) LutSpec(bits, channels));
    if (!spec) return kMemAllocErr;
    for (int32_t c = 0; c < channels; ++c) {
        if (!values[c] || !levels[c]) return kNullPtrErr;
        const int32_t n = counts[c];
        // n levels bound n - 1 intervals, so two is the least, and values[c][n - 1] is not read.
        if (n < 2) return kSizeErr;
        for (int32_t k = 1; k < n; ++k)
            if (levels[c][k] <= levels[c][k - 1]) return kBadArg;
        auto& t = spec->table_[c];
        try {
            t.resize(range);
        } catch (const std::bad_alloc&) {
            return kMemAllocErr;
        }
        for (uint32_t v = 0; v < range; ++v) t[v] = v;
        for (int32_t k = 0; k + 1 < n; ++k) {
            // Levels may lie outside the sample range and are cut to it, and mapped values are
            // clamped. In 8 bits, levels -5, 128, 300 with values 10, 400 send 0 to 127 to 10 and
            // 128 to 255 to 255.
            const int64_t lo = levels[c][k] < 0 ? 0 : levels[c][k];
            const int64_t hi = levels[c][k + 1] > int64_t(range) ? int64_t(range) : levels[c][k + 1];
            const int32_t val = values[c][k];
            const uint32_t mapped = val < 0 ? 0 : uint32_t(val) > top ? top : uint32_t(val);
            for (int64_t v = lo; v < hi; ++v) t[size_t(v)] = mapped;
        }
    }
    out = std::move(spec);
    return kOk;
}

template <class T>
Status LutSpec::apply(T* buf, int32_t step, Size size) const {
    if (!buf) return kNullPtrErr;
    if (size.width <= 0 || size.height <= 0) return kSizeErr;
    if (int32_t(sizeof(T) * 8) != bits_) return kBadArg;
    // The product is formed in 64 bits, so a huge width cannot overflow it; a negative step fails
    // here too.
    if (step < int64_t(size.width) * channels_ * int64_t(sizeof(T))) return kStepErr;
    for (int32_t y = 0; y < size.height; ++y) {
        T* p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(buf) + ptrdiff_t(y) * step);
        for (int32_t x = 0; x < size.width; ++x)
            for (int32_t c = 0; c < channels_; ++c, ++p) *p = T(table_[c][*p]);
    }
    return kOk;
}

Status LutSpec::apply8u(uint8_t* buf, int32_t step, Size size) const { return apply(buf, step, size); }
Status LutSpec::apply16u(uint16_t* buf, int32_t step, Size size) const { return apply(buf, step, size); }

} // namespace zedra::plat::ipp

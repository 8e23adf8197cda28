// Unsharp masking: the scalar loops define every sample; the vector bodies
// (UsmBodies.h) take the interior of each row, and the scalar loop the
// borders, where fewer taps count.
#include "sdk/kernels/UsmKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/UsmBodies.h"

namespace zedra {

namespace {

using kbody::UsmBlendArgs;
using kbody::UsmTaps;
using kbody::UsmTapsInt;

// The vector bodies of one instruction set for samples of type T. Each returns the index of the
// first sample it did not do; for h and hInt that index counts from the start of the row, not from
// begin, so callers assign it straight to i.
template <class T>
struct Bodies {
    size_t (*h)(const double*, T*, size_t, size_t, size_t, const UsmTaps&);
    size_t (*v)(const T* const*, const UsmTaps&, T*, size_t);
    size_t (*hInt)(const T*, T*, size_t, size_t, size_t, const UsmTapsInt&);
    size_t (*vInt)(const T* const*, const UsmTapsInt&, T*, size_t);
    size_t (*blend)(const T*, const T*, T*, size_t, const UsmBlendArgs&);
};

constexpr Bodies<uint8_t> kByteSse41{kbody::usmHRunByteSse41, kbody::usmVRunByteSse41, kbody::usmHIntRunByteSse41,
                                     kbody::usmVIntRunByteSse41, kbody::usmBlendRunByteSse41};
constexpr Bodies<uint8_t> kByteAvx2{kbody::usmHRunByteAvx2, kbody::usmVRunByteAvx2, kbody::usmHIntRunByteAvx2,
                                    kbody::usmVIntRunByteAvx2, kbody::usmBlendRunByteAvx2};
constexpr Bodies<uint16_t> kWordSse41{kbody::usmHRunUshortSse41, kbody::usmVRunUshortSse41,
                                      kbody::usmHIntRunUshortSse41, kbody::usmVIntRunUshortSse41,
                                      kbody::usmBlendRunUshortSse41};
constexpr Bodies<uint16_t> kWordAvx2{kbody::usmHRunUshortAvx2, kbody::usmVRunUshortAvx2, kbody::usmHIntRunUshortAvx2,
                                     kbody::usmVIntRunUshortAvx2, kbody::usmBlendRunUshortAvx2};

template <class T>
const Bodies<T>* bodies() {
    if (!simdAllowed()) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2:
        // The choice must be made at compile time, because the byte and word tables have different
        // types and only one converts to the return type.
        if constexpr (sizeof(T) == 1) return &kByteAvx2;
        else return &kWordAvx2;
    case SimdLevel::Sse41:
        if constexpr (sizeof(T) == 1) return &kByteSse41;
        else return &kWordSse41;
    default: return nullptr;
    }
}

// Weights added in tap order, as every form adds them.
double weightSum(const double* w, uint32_t from, uint32_t to) {
    double s = 0;
    for (uint32_t k = from; k < to; ++k) s += w[k];
    return s;
}

template <class T>
T rounded(double acc, double wsum) {
    // Dividing by the weights really used keeps a border as bright as the interior: acc 75 over a
    // weight sum of 0.75 gives 100. Adding 0.5 before the truncating cast rounds to nearest for
    // values that are not negative.
    return T(acc / wsum + 0.5);
}

// The integer form of weights that allow it (see UsmTapsInt): every weight a
// multiple of 2^-shift (shift at most 8), their sum exactly 1, mirrored
// about the centre. Weights of a border, which do not sum to 1, never do.
bool intTaps(const double* w, uint32_t taps, UsmTapsInt& t) {
    // The exact comparison with 1.0 is intended: the integer form has no division, so any other
    // sum needs the double form. 21 is the size of UsmTapsInt::w.
    if (taps == 0 || taps > 21 || taps % 2 == 0 || weightSum(w, 0, taps) != 1.0) return false;
    // Tries the smallest shift first. The fixed weights 0.25, 0.5, 0.25 fail at shifts 0 and 1 and
    // pass at 2 as 1, 2, 1; those of 7 taps pass at 6 as 2, 7, 14, 18, 14, 7, 2, which add up to
    // 64.
    for (uint32_t shift = 0; shift <= 8; ++shift) {
        const double scale = double(1u << shift);
        bool whole = true;
        for (uint32_t k = 0; k < taps && whole; ++k) whole = std::trunc(w[k] * scale) == w[k] * scale;
        if (!whole) continue;
        for (uint32_t k = 0; k < taps; ++k) {
            // No larger shift can cure an asymmetric or negative weight, so the search ends here.
            // t may then be partly written and must not be used.
            if (w[k] != w[taps - 1 - k] || w[k] < 0) return false;
            t.w[k] = int32_t(w[k] * scale);
        }
        t.taps = taps;
        t.shift = shift;
        return true;
    }
    return false;
}

// src and dst must not overlap, since later samples still read earlier pixels of src. s needs room
// for width * bpp doubles and is filled only when the double vector body runs.
template <class T>
void blurRowH(const T* src, T* dst, int32_t width, uint8_t bpp, const double* w, uint32_t radius, double* s) {
    if (width <= 0) return;
    const size_t n = size_t(width) * bpp, step = bpp, taps = 2 * radius + 1;
    // Sample i (pixel x) reads pixels x + k - radius for the taps k inside the row.
    auto sample = [&](size_t i) {
        const int64_t x = int64_t(i / step);
        // With radius 2 and width 10, pixel 0 uses taps 2 to 4 (pixels 0 to 2), and pixel 9 uses
        // taps 0 to 2 (pixels 7 to 9).
        const uint32_t from = uint32_t(std::max<int64_t>(0, int64_t(radius) - x));
        const uint32_t to = uint32_t(std::min<int64_t>(int64_t(taps), int64_t(radius) + width - x));
        double acc = 0;
        // Moving by step samples stays in the same channel of neighbouring pixels.
        for (uint32_t k = from; k < to; ++k) acc += w[k] * double(src[i + k * step - radius * step]);
        dst[i] = rounded<T>(acc, weightSum(w, from, to));
    };
    // Pixels whose taps all lie inside the row.
    const size_t begin = std::min(n, size_t(radius) * step);
    // With width 10, 3 samples a pixel and radius 2, n is 30 and the interior is [6, 24). A row of
    // at most 2 * radius pixels has no interior, and the scalar loop does it all.
    const size_t end = size_t(width) > 2 * radius ? n - size_t(radius) * step : begin;
    size_t i = 0;
    for (; i < begin; ++i) sample(i);
    if (const Bodies<T>* b = bodies<T>(); b && end > begin) {
        if (UsmTapsInt ti; intTaps(w, uint32_t(taps), ti)) {
            i = b->hInt(src, dst, begin, end, step, ti);
        } else {
            // The whole row is converted, not just the interior, because taps of interior samples
            // reach into both borders.
            for (size_t j = 0; j < n; ++j) s[j] = src[j];
            i = b->h(s, dst, begin, end, step, UsmTaps{w, uint32_t(taps), weightSum(w, 0, uint32_t(taps))});
        }
    }
    // Finishes what the vector body left of the interior and then the right border; without a
    // vector body it does everything after the left border.
    for (; i < n; ++i) sample(i);
}

// rows[k] goes with w[k]. At the top and bottom of an image the caller passes fewer rows and only
// their weights.
template <class T>
void blurRowV(const T* const* rows, const double* w, uint32_t taps, T* dst, int32_t width, uint8_t bpp) {
    if (width <= 0 || taps == 0) return;
    const size_t n = size_t(width) * bpp;
    // Every sample of the row uses the same taps, so one sum serves them all, unlike in the
    // horizontal pass.
    const double wsum = weightSum(w, 0, taps);
    size_t i = 0;
    if (const Bodies<T>* b = bodies<T>()) {
        if (UsmTapsInt ti; intTaps(w, taps, ti)) i = b->vInt(rows, ti, dst, n);
        else i = b->v(rows, UsmTaps{w, taps, wsum}, dst, n);
    }
    for (; i < n; ++i) {
        double acc = 0;
        for (uint32_t k = 0; k < taps; ++k) acc += w[k] * rows[k][i];
        dst[i] = rounded<T>(acc, wsum);
    }
}

template <class T>
void blendRow(const T* src, const T* blurred, T* dst, int32_t width, uint8_t bpp, const UsmBlend& b) {
    if (width <= 0) return;
    const size_t n = size_t(width) * bpp;
    size_t i = 0;
    if (const Bodies<T>* v = bodies<T>()) i = v->blend(src, blurred, dst, n, UsmBlendArgs{b.amount, b.threshold, b.max, bpp});
    for (; i < n; ++i) {
        // The fourth sample keeps what dst already held; it is not copied from src. The test on i
        // relies on the row starting at a pixel boundary.
        if (bpp == 4 && i % 4 == 3) continue;
        const int32_t o = src[i], d = o - int32_t(blurred[i]);
        // A difference equal to the threshold still counts as flat: at threshold 3, a difference
        // of 3 keeps the original sample and 4 is sharpened. Threshold 0 turns the test off.
        if (b.threshold > 0 && uint32_t(d < 0 ? -d : d) <= b.threshold) {
            dst[i] = T(o);
            continue;
        }
        // An amount of 128 adds the full difference. With o = 100, d = -5 and amount 64, -320 >> 7
        // is -3, rounded down, and r is 97.
        const int32_t r = o + ((b.amount * d) >> 7);
        // The clamp must come before the cast to T, which would wrap values out of range.
        dst[i] = T(r < 0 ? 0 : r > int32_t(b.max) ? b.max : uint32_t(r));
    }
}

template <class T> size_t strideOf(int32_t w, uint32_t bpp);
template <> size_t strideOf<uint8_t>(int32_t w, uint32_t bpp) { return strideByte(uint32_t(w), bpp); }
template <> size_t strideOf<uint16_t>(int32_t w, uint32_t bpp) { return strideUshort(uint32_t(w), bpp); }

template <class T>
void sharpen(const T* src, T* dst, int32_t width, int32_t height, uint8_t bpp, uint32_t radius, const UsmBlend& b) {
    // With nothing to sharpen dst is not written at all, so a caller with a separate dst gets no
    // copy of src.
    if (width <= 0 || height <= 0 || b.amount <= 0 || radius == 0) return;
    const size_t stride = strideOf<T>(width, bpp), n = size_t(width) * bpp, taps = 2 * radius + 1;
    // w and s are made once and reused for every row; s is the scratch row that blurRowH needs.
    std::vector<double> w(taps), s(n);
    GaussianWeights(int32_t(taps), w.data());
    // The whole horizontal pass first: dst may be src.
    std::vector<T> work(stride * size_t(height)), blurred(n), original(n);
    for (int32_t y = 0; y < height; ++y)
        blurRowH(src + size_t(y) * stride, work.data() + size_t(y) * stride, width, bpp, w.data(), radius, s.data());
    std::vector<const T*> rows(taps);
    for (int32_t y = 0; y < height; ++y) {
        // The vertical twin of the tap range in blurRowH: with radius 2 and y = 0, from is 2 and
        // the taps cover rows 0 to 2.
        const int32_t from = std::max<int32_t>(0, int32_t(radius) - y);
        const int32_t to = std::min<int32_t>(int32_t(taps), int32_t(radius) + height - y);
        // The rows are packed from index 0, which is why the weights are passed from w + from, to
        // keep each row with its own weight.
        for (int32_t k = from; k < to; ++k) rows[size_t(k - from)] = work.data() + size_t(y + k - int32_t(radius)) * stride;
        blurRowV(rows.data(), w.data() + from, uint32_t(to - from), blurred.data(), width, bpp);
        const T* row = src + size_t(y) * stride;
        // When dst is src, blendRow would otherwise read and write the same row; the copy keeps
        // its input apart from its output. Lower rows may be overwritten freely, as their blur is
        // taken from work.
        std::copy(row, row + n, original.begin());
        blendRow(original.data(), blurred.data(), dst + size_t(y) * stride, width, bpp, b);
    }
}

} // namespace

void GaussianWeights(int32_t n, double* w) {
    static const double k3[3] = {0.25, 0.5, 0.25};
    static const double k5[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
    // These fixed weights are multiples of 1/64 that sum to exactly 1, which is what lets intTaps
    // choose the integer bodies. Values without that property would still work, but through the
    // double form.
    static const double k7[7] = {0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125};
    if (n <= 0) return;
    const double* fixed = n == 1 ? nullptr : n == 3 ? k3 : n == 5 ? k5 : n == 7 ? k7 : nullptr;
    if (n == 1) {
        w[0] = 1;
        return;
    }
    if (fixed) {
        std::copy(fixed, fixed + n, w);
        return;
    }
    // The spread grows with the tap count: 9 taps give c = 4 and sigma = 0.3 * 3 + 0.8 = 1.7.
    const double sigma = 0.3 * ((n - 1) * 0.5 - 1) + 0.8, c = (n - 1) * 0.5;
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        w[i] = std::exp(-(i - c) * (i - c) / (2 * sigma * sigma));
        sum += w[i];
    }
    // After rounding the weights may add up to slightly more or less than 1, so the blurs still
    // divide by their own sum.
    for (int32_t i = 0; i < n; ++i) w[i] /= sum;
}

// scratch must hold width * bpp doubles, and w must hold 2 * radius + 1 weights.
void UsmBlurRowHByte(const uint8_t* src, uint8_t* dst, int32_t width, uint8_t bpp, const double* w, uint32_t radius,
                     double* scratch) {
    blurRowH(src, dst, width, bpp, w, radius, scratch);
}
void UsmBlurRowHUshort(const uint16_t* src, uint16_t* dst, int32_t width, uint8_t bpp, const double* w,
                       uint32_t radius, double* scratch) {
    blurRowH(src, dst, width, bpp, w, radius, scratch);
}
// Here taps counts the rows given, so a caller at an image edge passes the reduced count and moves
// w to the first weight in use.
void UsmBlurRowVByte(const uint8_t* const* rows, const double* w, uint32_t taps, uint8_t* dst, int32_t width,
                     uint8_t bpp) {
    blurRowV(rows, w, taps, dst, width, bpp);
}
void UsmBlurRowVUshort(const uint16_t* const* rows, const double* w, uint32_t taps, uint16_t* dst, int32_t width,
                       uint8_t bpp) {
    blurRowV(rows, w, taps, dst, width, bpp);
}
void UsmBlendRowByte(const uint8_t* src, const uint8_t* blurred, uint8_t* dst, int32_t width, uint8_t bpp,
                     const UsmBlend& b) {
    blendRow(src, blurred, dst, width, bpp, b);
}
void UsmBlendRowUshort(const uint16_t* src, const uint16_t* blurred, uint16_t* dst, int32_t width, uint8_t bpp,
                       const UsmBlend& b) {
    blendRow(src, blurred, dst, width, bpp, b);
}
// dst may be src, since the horizontal pass is finished before the first row of dst is written.
void UsmSharpenByte(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, uint8_t bpp, uint32_t radius,
                    const UsmBlend& b) {
    sharpen(src, dst, width, height, bpp, radius, b);
}
void UsmSharpenUshort(const uint16_t* src, uint16_t* dst, int32_t width, int32_t height, uint8_t bpp,
                      uint32_t radius, const UsmBlend& b) {
    sharpen(src, dst, width, height, bpp, radius, b);
}

} // namespace zedra

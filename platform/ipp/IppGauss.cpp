/*
 * Gaussian blur done as a horizontal and then a vertical pass over fixed-point weights built once
 * per set-up. create() checks the request and quantises the weights. apply() walks a band of
 * output rows, keeps the horizontal sums of the k source rows around the current one in a ring
 * inside the caller's buffer, and combines them vertically. Each row sum gives the leading samples
 * to the vector bodies the CPU level allows and finishes with a plain loop. A finished set-up is
 * only read, so threads can share it.
 */
#include "platform/ipp/IppGauss.h"
#include "platform/ipp/IppGaussBodies.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace zedra::plat::ipp {

Status GaussianSpec::create(int32_t kernelSize, float sigma, int32_t bits, int32_t channels, Size roi,
                            std::unique_ptr<GaussianSpec>& out) {
    // A refused request leaves out null, since the new set-up is moved into it only once its
    // weights are done.
    out.reset();
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 3 && channels != 4)) return kBadArg;
    // The form !(sigma > 0) also refuses a NaN, which sigma <= 0 would let through. The limit of
    // 63 fits the 64-entry tap arrays below.
    if (kernelSize < 3 || kernelSize > 63 || kernelSize % 2 == 0 || !(sigma > 0)) return kBadArg;
    if (roi.width < kernelSize || roi.height < kernelSize) return kSizeErr;
    std::unique_ptr<GaussianSpec> spec(new (std::nothrow) GaussianSpec);
    if (!spec) return kMemAllocErr;
    spec->radius_ = kernelSize / 2;
    spec->bits_ = bits;
    spec->channels_ = channels;
    spec->roi_ = roi;
    std::vector<float> w(static_cast<size_t>(kernelSize));
    float sum = 0;
    for (int32_t k = 0; k < kernelSize; ++k) {
        const float d = float(k - spec->radius_);
        w[size_t(k)] = std::exp(-d * d / (2 * sigma * sigma));
        sum += w[size_t(k)];
    }
    spec->weights_.resize(size_t(kernelSize));
    int32_t total = 0;
    for (int32_t k = 0; k < kernelSize; ++k) {
        // Size 3 with sigma 1 gives 0.607, 1, 0.607, sum 2.213, and rounds to 70, 116, 70. Taps
        // equally far from the centre share d * d and so get the same weight, which keeps the
        // mirror symmetry.
        spec->weights_[size_t(k)] = uint16_t(std::lround(w[size_t(k)] / sum * 256));
        total += spec->weights_[size_t(k)];
    }
    spec->weights_[size_t(spec->radius_)] = uint16_t(spec->weights_[size_t(spec->radius_)] + (256 - total));
    out = std::move(spec);
    return kOk;
}

// The ring of k rows of sums, then one padded row. Of the 64 spare bytes up to 31 go to apply()'s
// rounding of the start address to a multiple of 32.
size_t GaussianSpec::bufferSize() const {
    const size_t k = 2 * size_t(radius_) + 1, n = size_t(roi_.width) * size_t(channels_);
    const size_t h = bits_ == 8 ? sizeof(uint16_t) : sizeof(uint32_t), t = bits_ == 8 ? 1 : 2;
    const size_t padded = (size_t(roi_.width) + 2 * size_t(radius_)) * size_t(channels_);
    return k * n * h + padded * t + 64;
}

namespace {

// The plain loops define every value; the vector bodies (SSE2 here, AVX2 in
// IppGaussAvx2.cpp) take the leading samples of a row. The weights mirror
// about the centre, which the AVX2 horizontal bodies rely on.

// h = sum q_k s over the padded row (16-bit sums for bytes: at most
// 255 * 256, exact).
size_t horizontal8Sse2(const uint8_t* pad, uint16_t* out, size_t n, size_t step, const uint16_t* q, int32_t k) {
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        __m128i acc = zero;
        for (int32_t t = 0; t < k; ++t) {
            // Tap t lies t * step samples on, step being the channel count, so a sum stays within
            // its own channel.
            const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pad + i + t * step)), zero);
            acc = _mm_add_epi16(acc, _mm_mullo_epi16(s, _mm_set1_epi16(int16_t(q[t]))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), acc);
    }
    return i;
}

// v = sum ((h_k q_k) >> 8), then (v + 128) >> 8.
size_t vertical8Sse2(const uint16_t* const* h, uint8_t* out, size_t n, const uint16_t* q, int32_t k) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i acc = _mm_setzero_si128();
        for (int32_t t = 0; t < k; ++t) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h[t] + i));
            // (h q) >> 8 as the high half of h * (q << 8); a weight of 256 is h itself.
            acc = _mm_add_epi16(acc, q[t] == 256 ? v : _mm_mulhi_epu16(v, _mm_set1_epi16(int16_t(q[t] << 8))));
        }
        // With weights totalling 256 the sum is at most 65280, and 65408 after rounding, which has
        // the top bit set; the shift therefore has to be the logical one.
        const __m128i r = _mm_srli_epi16(_mm_add_epi16(acc, _mm_set1_epi16(128)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r, r));
    }
    return i;
}

// Each body continues where the one before stopped: of 45 samples AVX2 takes 32, SSE2 the next 8
// and the plain loop the last 5.
void horizontal8(const uint8_t* pad, uint16_t* out, size_t n, size_t step, const uint16_t* q, int32_t k) {
    const int32_t level = cpuLevel();
    size_t i = level >= 2 ? body::horizontal8Avx2(pad, out, n, step, q, k) : 0;
    if (level >= 1) i += horizontal8Sse2(pad + i, out + i, n - i, step, q, k);
    for (; i < n; ++i) {
        uint32_t acc = 0;
        for (int32_t t = 0; t < k; ++t) acc += uint32_t(q[t]) * pad[i + t * step];
        out[i] = uint16_t(acc);
    }
}

void vertical8(const uint16_t* const* h, uint8_t* out, size_t n, const uint16_t* q, int32_t k) {
    const int32_t level = cpuLevel();
    size_t i = level >= 2 ? body::vertical8Avx2(h, out, n, q, k) : 0;
    if (level >= 1) {
        const uint16_t* rest[64];
        // The SSE2 body counts from 0, so its row pointers are first moved past the samples AVX2
        // has finished.
        for (int32_t t = 0; t < k; ++t) rest[t] = h[t] + i;
        i += vertical8Sse2(rest, out + i, n - i, q, k);
    }
    for (; i < n; ++i) {
        uint32_t acc = 0;
        // The shift belongs inside the sum: each tap drops its own fraction, and one shift of the
        // total could give a larger value than the vector bodies do.
        for (int32_t t = 0; t < k; ++t) acc += (uint32_t(h[t][i]) * q[t]) >> 8;
        out[i] = uint8_t((acc + 128) >> 8);
    }
}

// 16-bit samples have no SSE2 body, so at level 1 the plain loop does the whole row.
void horizontal16(const uint16_t* pad, uint32_t* out, size_t n, size_t step, const uint16_t* q, int32_t k) {
    size_t i = cpuLevel() >= 2 ? body::horizontal16Avx2(pad, out, n, step, q, k) : 0;
    for (; i < n; ++i) {
        uint32_t acc = 0;
        for (int32_t t = 0; t < k; ++t) acc += uint32_t(q[t]) * pad[i + t * step];
        out[i] = acc;
    }
}

void vertical16(const uint32_t* const* h, uint16_t* out, size_t n, const uint16_t* q, int32_t k) {
    size_t i = cpuLevel() >= 2 ? body::vertical16Avx2(h, out, n, q, k) : 0;
    for (; i < n; ++i) {
        uint32_t acc = 0;
        for (int32_t t = 0; t < k; ++t) acc += (h[t][i] * q[t]) >> 8;
        out[i] = uint16_t((acc + 128) >> 8);
    }
}

} // namespace

size_t GaussianSpec::padBytes() const {
    return (size_t(roi_.width) + 2 * size_t(radius_)) * size_t(channels_) * (bits_ == 8 ? 1 : 2);
}

// The interior sums read the row where it lies; only the r values at each
// end, whose taps reach beyond the row, go through a short padded copy (the
// region is at least k pixels wide, so the interior is never empty).
template <class T, class H>
void GaussianSpec::horizontalRow(const T* row, H* sums, T* pad) const {
    const size_t ch = size_t(channels_), n = rowValues(), r = size_t(radius_) * ch;
    const int32_t k = 2 * radius_ + 1;
    auto run = [&](const T* from, H* out, size_t count) {
        if constexpr (sizeof(T) == 1) horizontal8(from, out, count, ch, weights_.data(), k);
        else horizontal16(from, out, count, ch, weights_.data(), k);
    };
    // Output i of a run is centred on input i + r, so these sums start r entries in. With 5
    // one-channel pixels and radius 1 this fills sums[1] to sums[3].
    run(row, sums + r, n - 2 * r);
    // Left end: the first pixel repeated, with i % ch keeping its channels in order. In that
    // example pad holds row[0], row[0], row[1] and gives sums[0].
    for (size_t i = 0; i < r; ++i) pad[i] = row[i % ch];
    std::copy(row, row + 2 * r, pad + r);
    run(pad, sums, r);
    // Right end: the last 2 * radius pixels, then copies of the last one, here row[3], row[4],
    // row[4] for sums[4]. The left run is finished, so pad can be overwritten.
    std::copy(row + n - 2 * r, row + n, pad);
    for (size_t i = 0; i < r; ++i) pad[2 * r + i] = row[n - ch + i % ch];
    run(pad, sums + n - r, r);
}

// The row-by-row calls check nothing; the caller picks the 8u or 16u form that matches the bits
// given to create().
void GaussianSpec::horizontalRow8u(const uint8_t* row, uint16_t* sums, uint8_t* pad) const {
    horizontalRow(row, sums, pad);
}
void GaussianSpec::horizontalRow16u(const uint16_t* row, uint32_t* sums, uint8_t* pad) const {
    horizontalRow(row, sums, reinterpret_cast<uint16_t*>(pad));
}
void GaussianSpec::verticalRow8u(const uint16_t* const* sums, uint8_t* out) const {
    vertical8(sums, out, rowValues(), weights_.data(), 2 * radius_ + 1);
}
void GaussianSpec::verticalRow16u(const uint32_t* const* sums, uint16_t* out) const {
    vertical16(sums, out, rowValues(), weights_.data(), 2 * radius_ + 1);
}

template <class T, class H>
Status GaussianSpec::apply(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t firstRow, int32_t rows,
                           uint8_t* buffer) const {
    if (!src || !dst || !buffer) return kNullPtrErr;
    if (int32_t(sizeof(T) * 8) != bits_) return kBadArg;
    if (rows <= 0 || firstRow < 0 || firstRow + rows > roi_.height) return kSizeErr;
    const size_t n = rowValues();
    if (size_t(srcStep) < n * sizeof(T) || size_t(dstStep) < n * sizeof(T)) return kStepErr;
    const int32_t k = 2 * radius_ + 1;
    // Work buffer: a ring of k horizontal rows, then one padded source row.
    auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buffer) + 31) & ~uintptr_t(31));
    H* ring = reinterpret_cast<H*>(base);
    T* pad = reinterpret_cast<T*>(base + size_t(k) * n * sizeof(H));
    // Ring slot of unclamped input row j: (j - (firstRow - radius)) mod k.
    const int32_t top = firstRow - radius_;
    int32_t next = top;
    const H* taps[64];
    for (int32_t y = firstRow; y < firstRow + rows; ++y) {
        // The first output row fills all k slots; each later one adds a single row, in the slot of
        // the row that has just left the window. With radius 1 from row 0, rows -1, 0, 1 take
        // slots 0, 1, 2, and row 2 then replaces row -1 in slot 0.
        for (; next <= y + radius_; ++next) {
            const int32_t j = std::clamp(next, 0, roi_.height - 1);
            horizontalRow(reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) + ptrdiff_t(j) * srcStep),
                          ring + size_t((next - top) % k) * n, pad);
        }
        // Taps run from the top row down wherever the rows sit in the ring: for y = 1 in that
        // example, slots 1, 2, 0.
        for (int32_t t = 0; t < k; ++t) taps[t] = ring + size_t((y - radius_ + t - top) % k) * n;
        T* out = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + ptrdiff_t(y - firstRow) * dstStep);
        if constexpr (sizeof(T) == 1) vertical8(taps, out, n, weights_.data(), k);
        else vertical16(taps, out, n, weights_.data(), k);
    }
    return kOk;
}

Status GaussianSpec::apply8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t firstRow,
                             int32_t rows, uint8_t* buffer) const {
    return apply<uint8_t, uint16_t>(src, srcStep, dst, dstStep, firstRow, rows, buffer);
}

Status GaussianSpec::apply16u(const uint16_t* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, int32_t firstRow,
                              int32_t rows, uint8_t* buffer) const {
    return apply<uint16_t, uint32_t>(src, srcStep, dst, dstStep, firstRow, rows, buffer);
}

} // namespace zedra::plat::ipp

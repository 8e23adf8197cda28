// 32-byte bodies of the Gaussian filter's row sums. Every sum is exact in
// its lanes: 8-bit rows sum to at most 255 * 256 in 16 bits, 16-bit rows to
// below 2^24 in 32 bits, and (h * q) fits 32 bits unsigned.
#include "platform/ipp/IppGaussBodies.h"

#include <immintrin.h>

// After the includes: only the functions below are compiled for AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

namespace zedra::plat::ipp::body {

namespace {
// The unaligned forms are needed because a row or its sums can start at any sample; horizontalRow,
// for one, writes its middle sums from r entries in.
inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
} // namespace

namespace {

// The weights are broadcast once per row, and the common kernel sizes of the
// sharpening (3, 5, 7) get bodies unrolled over their taps, whose weights stay
// in registers; a run-time tap loop broadcast every weight for every block.
template <int K>
size_t horizontal8K(const uint8_t* pad, uint16_t* out, size_t n, size_t step, const uint16_t* q) {
    constexpr int r = K / 2;
    __m256i w[r + 1];
    // Only one side and the centre are broadcast; the other side is reached through the mirror.
    for (int t = 0; t <= r; ++t) w[t] = _mm256_set1_epi16(int16_t(q[t]));
    size_t i = 0;
    // A block runs only while 16 whole results remain, so its furthest load, at tap K - 1, ends at
    // a sample the plain loop would read as well.
    for (; i + 16 <= n; i += 16) {
        auto at = [&](int t) {
            return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + i + size_t(t) * step)));
        };
        // A mirrored pair shares its weight: (a + b) q, at most 510 q.
        __m256i acc = _mm256_mullo_epi16(at(r), w[r]);
        // With weights 70, 116, 70 and samples 10, 20, 30 a lane gets 20 * 116 + (10 + 30) * 70 =
        // 5120, the same as three separate products with one multiplication fewer.
        for (int t = 0; t < r; ++t) acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(_mm256_add_epi16(at(t), at(K - 1 - t)), w[t]));
        store(out + i, acc);
    }
    // A multiple of 16; the samples from here on are left to the caller.
    return i;
}

size_t horizontal8Any(const uint8_t* pad, uint16_t* out, size_t n, size_t step, const uint16_t* q, int32_t k) {
    const int32_t r = k / 2;
    // The largest kernel, 63, has r = 31, so weights 0 to r just fill the 32 entries.
    __m256i w[32];
    for (int32_t t = 0; t <= r; ++t) w[t] = _mm256_set1_epi16(int16_t(q[t]));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        auto at = [&](int32_t t) {
            return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + i + size_t(t) * step)));
        };
        // The centre tap is added by itself, as pairing it with its own mirror image would count
        // it twice.
        __m256i acc = _mm256_mullo_epi16(at(r), w[r]);
        for (int32_t t = 0; t < r; ++t)
            acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(_mm256_add_epi16(at(t), at(k - 1 - t)), w[t]));
        store(out + i, acc);
    }
    return i;
}

// (h q) >> 8 as the high half of h * (q << 8), 32 values a block; the sum
// starts at the rounding 128 (at most 65280 + 128, no wrap).
template <int K>
size_t vertical8K(const uint16_t* const* h, uint8_t* out, size_t n, const uint16_t* q) {
    __m256i w[K];
    const uint16_t* rows[K];
    for (int t = 0; t < K; ++t) {
        // Weights from 128 up turn negative as int16_t, but mulhi_epu16 reads the same bits as
        // unsigned. A weight of 256 would be shifted out to 0, so vertical8Avx2 keeps such kernels
        // away from here.
        w[t] = _mm256_set1_epi16(int16_t(q[t] << 8));
        rows[t] = h[t];
    }
    const __m256i half = _mm256_set1_epi16(128);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i a = half, b = half;
        for (int t = 0; t < K; ++t) {
            // For h = 1000 and q = 70 the product 1000 * 17920 = 17920000 has the high half 273,
            // which equals 70000 >> 8.
            a = _mm256_add_epi16(a, _mm256_mulhi_epu16(load(rows[t] + i), w[t]));
            b = _mm256_add_epi16(b, _mm256_mulhi_epu16(load(rows[t] + i + 16), w[t]));
        }
        // packus works within 128-bit halves and leaves the quarters as a low, b low, a high, b
        // high; 0xD8 swaps the middle two back into sample order. The shift leaves at most 255 in
        // a lane, so nothing saturates.
        store(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)), 0xD8));
    }
    return i;
}

// Any size; a weight of 256 (every other tap rounded to 0) is h itself.
size_t vertical8Any(const uint16_t* const* h, uint8_t* out, size_t n, const uint16_t* q, int32_t k) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i acc[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        for (int32_t t = 0; t < k; ++t) {
            // This comes out as 0 for a weight of 256, hence the choice in the inner loop.
            const __m256i w = _mm256_set1_epi16(int16_t(q[t] << 8));
            for (int j = 0; j < 2; ++j) {
                const __m256i v = load(h[t] + i + 16 * size_t(j));
                acc[j] = _mm256_add_epi16(acc[j], q[t] == 256 ? v : _mm256_mulhi_epu16(v, w));
            }
        }
        // Rounding added after the taps gives the same total as vertical8K, which starts from it.
        const __m256i half = _mm256_set1_epi16(128);
        const __m256i a = _mm256_srli_epi16(_mm256_add_epi16(acc[0], half), 8);
        const __m256i b = _mm256_srli_epi16(_mm256_add_epi16(acc[1], half), 8);
        store(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    return i;
}

} // namespace

// Needs a processor with AVX2, which horizontal8 makes sure of through cpuLevel(). Only the
// weights up to the centre are read, so a kernel that is not mirrored would give wrong sums.
size_t horizontal8Avx2(const uint8_t* pad, uint16_t* out, size_t n, size_t step, const uint16_t* q, int32_t k) {
    switch (k) {
    case 3: return horizontal8K<3>(pad, out, n, step, q);
    case 5: return horizontal8K<5>(pad, out, n, step, q);
    case 7: return horizontal8K<7>(pad, out, n, step, q);
    default: return horizontal8Any(pad, out, n, step, q, k);
    }
}

// The test for 256 comes before the switch because the fixed-size bodies cannot represent that
// weight. A narrow sigma produces it even for small kernels: size 3 with sigma 0.1 rounds to 0,
// 256, 0.
size_t vertical8Avx2(const uint16_t* const* h, uint8_t* out, size_t n, const uint16_t* q, int32_t k) {
    for (int32_t t = 0; t < k; ++t)
        if (q[t] == 256) return vertical8Any(h, out, n, q, k);
    switch (k) {
    case 3: return vertical8K<3>(h, out, n, q);
    case 5: return vertical8K<5>(h, out, n, q);
    case 7: return vertical8K<7>(h, out, n, q);
    default: return vertical8Any(h, out, n, q, k);
    }
}

namespace {

// Eight samples a block, as each sum needs a 32-bit lane; a mirrored pair adds up to at most
// 131070 before it is multiplied.
template <int K>
size_t horizontal16K(const uint16_t* pad, uint32_t* out, size_t n, size_t step, const uint16_t* q) {
    constexpr int r = K / 2;
    __m256i w[r + 1];
    for (int t = 0; t <= r; ++t) w[t] = _mm256_set1_epi32(q[t]);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto at = [&](int t) {
            return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + i + size_t(t) * step)));
        };
        __m256i acc = _mm256_mullo_epi32(at(r), w[r]);
        for (int t = 0; t < r; ++t) acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(_mm256_add_epi32(at(t), at(K - 1 - t)), w[t]));
        store(out + i, acc);
    }
    return i;
}

template <int K>
size_t vertical16K(const uint32_t* const* h, uint16_t* out, size_t n, const uint16_t* q) {
    __m256i w[K];
    const uint32_t* rows[K];
    for (int t = 0; t < K; ++t) {
        // In 32-bit lanes the weight stays unshifted, so 256 needs no case of its own.
        w[t] = _mm256_set1_epi32(q[t]);
        rows[t] = h[t];
    }
    const __m256i half = _mm256_set1_epi32(128);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i a = half, b = half;
        for (int t = 0; t < K; ++t) {
            // mullo keeps the low 32 bits, which hold the whole product: the largest sum,
            // 16776960, times 256 is 4294901760, just below 2^32. Shifting each tap before adding
            // matches the plain loop's truncation.
            a = _mm256_add_epi32(a, _mm256_srli_epi32(_mm256_mullo_epi32(load(rows[t] + i), w[t]), 8));
            b = _mm256_add_epi32(b, _mm256_srli_epi32(_mm256_mullo_epi32(load(rows[t] + i + 8), w[t]), 8));
        }
        // As in vertical8K, the pack interleaves the halves of a and b, and 0xD8 puts the 16
        // results back in order.
        store(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_srli_epi32(a, 8), _mm256_srli_epi32(b, 8)), 0xD8));
    }
    return i;
}

// Serves the sizes without an unrolled body; the weights are broadcast inside the block loop, once
// per mirrored pair.
size_t horizontal16Any(const uint16_t* pad, uint32_t* out, size_t n, size_t step, const uint16_t* q, int32_t k) {
    const int32_t r = k / 2;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto at = [&](int32_t t) {
            return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pad + i + size_t(t) * step)));
        };
        __m256i acc = _mm256_mullo_epi32(at(r), _mm256_set1_epi32(q[r]));
        for (int32_t t = 0; t < r; ++t)
            acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(_mm256_add_epi32(at(t), at(k - 1 - t)), _mm256_set1_epi32(q[t])));
        store(out + i, acc);
    }
    return i;
}

// acc[0] gathers samples i to i + 7 and acc[1] samples i + 8 to i + 15, so that one store writes
// 16 results.
size_t vertical16Any(const uint32_t* const* h, uint16_t* out, size_t n, const uint16_t* q, int32_t k) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i acc[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        for (int32_t t = 0; t < k; ++t) {
            const __m256i w = _mm256_set1_epi32(q[t]);
            for (int j = 0; j < 2; ++j)
                acc[j] = _mm256_add_epi32(acc[j], _mm256_srli_epi32(_mm256_mullo_epi32(load(h[t] + i + 8 * size_t(j)), w), 8));
        }
        const __m256i half = _mm256_set1_epi32(128);
        const __m256i a = _mm256_srli_epi32(_mm256_add_epi32(acc[0], half), 8);
        const __m256i b = _mm256_srli_epi32(_mm256_add_epi32(acc[1], half), 8);
        store(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
    }
    return i;
}

} // namespace

// Answers a multiple of 8, where the 8-bit form answers a multiple of 16.
size_t horizontal16Avx2(const uint16_t* pad, uint32_t* out, size_t n, size_t step, const uint16_t* q, int32_t k) {
    switch (k) {
    case 3: return horizontal16K<3>(pad, out, n, step, q);
    case 5: return horizontal16K<5>(pad, out, n, step, q);
    case 7: return horizontal16K<7>(pad, out, n, step, q);
    default: return horizontal16Any(pad, out, n, step, q, k);
    }
}

// Unlike vertical8Avx2 this needs no test for a weight of 256, since the 32-bit products take it
// like any other.
size_t vertical16Avx2(const uint32_t* const* h, uint16_t* out, size_t n, const uint16_t* q, int32_t k) {
    switch (k) {
    case 3: return vertical16K<3>(h, out, n, q);
    case 5: return vertical16K<5>(h, out, n, q);
    case 7: return vertical16K<7>(h, out, n, q);
    default: return vertical16Any(h, out, n, q, k);
    }
}

} // namespace zedra::plat::ipp::body

#if defined(__clang__)
#pragma clang attribute pop
#endif

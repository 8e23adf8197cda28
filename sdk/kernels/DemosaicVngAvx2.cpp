// 32-byte vector bodies of the VNG demosaic (avx2; pixels are interleaved
// with the 128-bit shuffles, which need SSSE3 and SSE4.1).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicVngBodies.h"
#include "sdk/kernels/SimdTarget.h"

// Gives the shared VNG templates their 32-byte form and exports them for byte and 16-bit samples,
// as runs of one kind of site or as pairs of neighbouring sites. The row loop in vng picks them
// when simdLevel() is Avx2, advances two columns per unit returned, and finishes the remaining
// columns with scalar code.
ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {
// Stands ahead of the includes because their text is pasted in here; the unnamed namespace keeps
// these copies private to this file.
constexpr size_t VB = 32;
#include "sdk/kernels/PixelInterleave.inl"
#include "sdk/kernels/DemosaicVngSimd.inl"
} // namespace

namespace zedra::kbody {
// Sites lie two columns apart from x0. With W = 100 and x0 = 2 the caller passes count 48, so the
// last site is column 96 and the furthest read is column 99.
int32_t vngSitesByteAvx2(const uint8_t* const rows[5], int32_t x0, int32_t count, bool green, uint8_t* out,
                         uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max) {
    return vngSites(rows, x0, count, green, out, bpp, a, b, own, max);
}
int32_t vngSitesUshortAvx2(const uint16_t* const rows[5], int32_t x0, int32_t count, bool green, uint16_t* out,
                           uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max) {
    return vngSites(rows, x0, count, green, out, bpp, a, b, own, max);
}
// With W = 100 the caller asks for 47 pairs, columns 2 to 95.
int32_t vngPairsByteAvx2(const uint8_t* const rows[5], int32_t x0, int32_t pairs, const VngKinds& k, uint8_t* out,
                         int32_t max) {
    // Regrouped from per-field arrays to one record per column parity; x0 is even, so kinds[0]
    // describes each pair's first site.
    const VngSiteKind kinds[2] = {{k.green[0], k.a[0], k.b[0], k.own[0]}, {k.green[1], k.a[1], k.b[1], k.own[1]}};
    // No bpp is passed: the caller takes this path for three-sample pixels only.
    return vngPairs3(rows, x0, pairs, kinds, out, max);
}
int32_t vngPairsUshortAvx2(const uint16_t* const rows[5], int32_t x0, int32_t pairs, const VngKinds& k,
                           uint16_t* out, int32_t max) {
    const VngSiteKind kinds[2] = {{k.green[0], k.a[0], k.b[0], k.own[0]}, {k.green[1], k.a[1], k.b[1], k.own[1]}};
    return vngPairs3(rows, x0, pairs, kinds, out, max);
}
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END

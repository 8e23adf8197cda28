// 16-byte vector bodies of the VNG demosaic (sse4.1; pixels are interleaved
// with the 128-bit shuffles, which need SSSE3 and SSE4.1).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicVngBodies.h"
#include "sdk/kernels/SimdTarget.h"

// The vector templates pulled in by the .inl files below, and the wrappers that instantiate them,
// all lie between this line and ZEDRA_SIMD_TARGET_END; a body moved outside the pair would lose
// the target setting.
ZEDRA_SIMD_TARGET_BEGIN("sse4.1")

namespace {
// Sixteen bytes hold 16 byte samples or 8 ushort samples. The unnamed namespace keeps this file's
// copies of the .inl code apart from copies built elsewhere for another width.
constexpr size_t VB = 16;
#include "sdk/kernels/PixelInterleave.inl"
#include "sdk/kernels/DemosaicVngSimd.inl"
} // namespace

namespace zedra::kbody {
// The element type of rows and out selects the byte or ushort form of vngSites.
int32_t vngSitesByteSse(const uint8_t* const rows[5], int32_t x0, int32_t count, bool green, uint8_t* out,
                         uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max) {
    return vngSites(rows, x0, count, green, out, bpp, a, b, own, max);
}
int32_t vngSitesUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t count, bool green, uint16_t* out,
                           uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max) {
    return vngSites(rows, x0, count, green, out, bpp, a, b, own, max);
}
int32_t vngPairsByteSse(const uint8_t* const rows[5], int32_t x0, int32_t pairs, const VngKinds& k, uint8_t* out,
                         int32_t max) {
    // Regroups the field-wise arrays into one record per kind: entry 0 serves x0, x0 + 2, ...,
    // entry 1 the sites between.
    const VngSiteKind kinds[2] = {{k.green[0], k.a[0], k.b[0], k.own[0]}, {k.green[1], k.a[1], k.b[1], k.own[1]}};
    return vngPairs3(rows, x0, pairs, kinds, out, max);
}
int32_t vngPairsUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t pairs, const VngKinds& k,
                           uint16_t* out, int32_t max) {
    const VngSiteKind kinds[2] = {{k.green[0], k.a[0], k.b[0], k.own[0]}, {k.green[1], k.a[1], k.b[1], k.own[1]}};
    return vngPairs3(rows, x0, pairs, kinds, out, max);
}
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END

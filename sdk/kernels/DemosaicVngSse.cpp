// 16-byte vector bodies of the VNG demosaic (sse4.1).
#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicVngBodies.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("sse4.1")

namespace {
constexpr size_t VB = 16;
#include "sdk/kernels/DemosaicVngSimd.inl"
} // namespace

namespace zedra::kbody {
int32_t vngSitesByteSse(const uint8_t* const rows[5], int32_t x0, int32_t count, bool green, uint8_t* out,
                         uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max) {
    return vngSites(rows, x0, count, green, out, bpp, a, b, own, max);
}
int32_t vngSitesUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t count, bool green, uint16_t* out,
                           uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max) {
    return vngSites(rows, x0, count, green, out, bpp, a, b, own, max);
}
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END

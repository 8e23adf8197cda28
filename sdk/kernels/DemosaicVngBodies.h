// Vector bodies of the VNG demosaic: runs of sites of one kind (every other
// pixel of a raw row) with the scalar form's exact result.
#pragma once
#include <cstdint>

namespace zedra::kbody {

// Sites x0, x0 + 2, ... of raw row rows[2] (rows[k] is raw row y + k - 2), at
// most `count` of them; green sites when `green`. Writes channels a and b (the
// two missing colours, clamped to max) and `own` (the raw sample) of the
// pixels at out + x * bpp. Returns how many sites it did, a multiple of its
// lane count; the caller does the rest. Reads no sample past x0 + 2 * count + 2.
int32_t vngSitesByteSse(const uint8_t* const rows[5], int32_t x0, int32_t count, bool green, uint8_t* out,
                        uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max);
int32_t vngSitesByteAvx2(const uint8_t* const rows[5], int32_t x0, int32_t count, bool green, uint8_t* out,
                         uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max);
int32_t vngSitesUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t count, bool green, uint16_t* out,
                          uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max);
int32_t vngSitesUshortAvx2(const uint16_t* const rows[5], int32_t x0, int32_t count, bool green, uint16_t* out,
                           uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max);

// The two kinds of site of a row: [0] at x0, x0 + 2, ..., [1] one to the right.
struct VngKinds {
    bool green[2];
    uint32_t a[2], b[2], own[2];
};
// Whole pixels x0 .. x0 + 2 * pairs - 1 of 3-sample output (both kinds), at
// most `pairs` pairs; returns the pairs done. Reads no sample past
// x0 + 2 * pairs + 2.
int32_t vngPairsByteSse(const uint8_t* const rows[5], int32_t x0, int32_t pairs, const VngKinds& kinds, uint8_t* out,
                        int32_t max);
int32_t vngPairsByteAvx2(const uint8_t* const rows[5], int32_t x0, int32_t pairs, const VngKinds& kinds, uint8_t* out,
                         int32_t max);
int32_t vngPairsUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t pairs, const VngKinds& kinds,
                          uint16_t* out, int32_t max);
int32_t vngPairsUshortAvx2(const uint16_t* const rows[5], int32_t x0, int32_t pairs, const VngKinds& kinds,
                           uint16_t* out, int32_t max);

} // namespace zedra::kbody

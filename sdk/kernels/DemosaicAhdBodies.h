// Row steps of the AHD demosaic. The demosaic keeps its working images as
// 32-bit planes (one row per colour or component, indexed by x), so one set of
// vector bodies serves 8- and 16-bit frames; only the raw reads differ.
// Every step handles pixels x0, x0 + 1, ..., at most n of them, in whole
// vectors, and returns how many it did; the scalar form finishes the row.
#pragma once
#include <cstdint>

namespace zedra::kbody {

// Columns of one block of the median's raster-order pass, and the rows whose
// chains run side by side in the lanes.
inline constexpr int32_t kAhdBlock = 64;
inline constexpr int kAhdChainRows = 8;

// Up to this sample maximum the squared chroma distances (at most 2 max^2)
// take their floored root in single precision with the bytes of double
// precision.
inline constexpr int32_t kAhdFloatRootMax = 2896;

struct AhdBodies {
    // Both greens of an interior row (raw[k] is raw row y + k - 2); green sites
    // are those with (x & 1) == greenOdd.
    int32_t (*green8)(const uint8_t* const raw[5], int32_t x0, int32_t n, int32_t greenOdd, int32_t max, int32_t* hg,
                      int32_t* vg);
    int32_t (*green16)(const uint16_t* const raw[5], int32_t x0, int32_t n, int32_t greenOdd, int32_t max,
                       int32_t* hg, int32_t* vg);
    // Red and blue of one image (raw[k], g[k]: row y + k - 1). `mine` is the
    // plane of the row's own non-green colour, `other` the opposite colour's.
    int32_t (*colour8)(const uint8_t* const raw[3], const int32_t* const g[3], int32_t x0, int32_t n, int32_t greenOdd,
                       int32_t max, int32_t* mine, int32_t* other);
    int32_t (*colour16)(const uint16_t* const raw[3], const int32_t* const g[3], int32_t x0, int32_t n,
                        int32_t greenOdd, int32_t max, int32_t* mine, int32_t* other);
    // Studio-range YCbCr of red, green, blue planes; k = floor(max / 255).
    int32_t (*ycbcr)(const int32_t* r, const int32_t* g, const int32_t* b, int32_t x0, int32_t n, int32_t k,
                     int32_t max, int32_t* y, int32_t* cb, int32_t* cr);
    // Thresholds and homogeneity counts, as the vertical image's count less
    // the horizontal one's; h[c][k], v[c][k]: component c (Y, Cb, Cr) of row
    // y + k - 1 of the horizontal / vertical image. Only for max <= 32767
    // (squared chroma distances stay in 31 bits).
    int32_t (*homogeneity)(const int32_t* const h[3][3], const int32_t* const v[3][3], int32_t x0, int32_t n,
                           int32_t max, int32_t* diff);
    // The horizontal image where the 3 x 3 sum of those differences is above
    // 0, else the vertical one; img[c]: red, green, blue planes of row y.
    int32_t (*choose)(const int32_t* const diff[3], const int32_t* const hImg[3], const int32_t* const vImg[3],
                      int32_t x0, int32_t n, int32_t* const out[3]);
    // What the median needs of the seven neighbours that do not wait on the
    // pixel to the left: the 3rd..5th smallest red and blue differences, and
    // the sorted green differences of the upper, right and lower neighbours.
    // Entry k of pixel x goes to out[k * kAhdBlock + x - origin].
    int32_t (*medianPrep)(const int32_t* const up[3], const int32_t* const cur[3], const int32_t* const down[3],
                          int32_t x0, int32_t n, int32_t* out, int32_t origin);
    // The median's raster-order pass over one full block of kAhdChainRows rows
    // at once (a lane per row): e[k] holds row k's entries (prepared values
    // 0..11 and the greens 12, kAhdBlock apart); the results go to entries
    // 13..15 (red, green, blue). lr / lb carry each row's left red and blue
    // differences.
    void (*medianChains)(int32_t* const e[kAhdChainRows], int32_t max, int32_t lr[kAhdChainRows],
                         int32_t lb[kAhdChainRows]);
    // The same two for 8-bit frames, whose rows and entries fit 16 bits: the
    // neighbours sorted in 16-bit lanes, eight rows' chains in one 16-byte
    // vector.
    int32_t (*medianPrepNarrow)(const int16_t* const up[3], const int16_t* const cur[3],
                                const int16_t* const down[3], int32_t x0, int32_t n, int16_t* out, int32_t origin);
    void (*medianChainsNarrow)(int16_t* const e[kAhdChainRows], int32_t max, int16_t lr[kAhdChainRows],
                               int16_t lb[kAhdChainRows]);
    // The steps before the median for 8-bit frames, on 16-bit planes (every
    // value fits: samples, YCbCr and differences of 8 bits).
    int32_t (*greenNarrow)(const uint8_t* const raw[5], int32_t x0, int32_t n, int32_t greenOdd, int32_t max,
                           int16_t* hg, int16_t* vg);
    int32_t (*colourNarrow)(const uint8_t* const raw[3], const int16_t* const g[3], int32_t x0, int32_t n,
                            int32_t greenOdd, int32_t max, int16_t* mine, int16_t* other);
    int32_t (*ycbcrNarrow)(const int16_t* r, const int16_t* g, const int16_t* b, int32_t x0, int32_t n, int32_t k,
                           int32_t max, int16_t* y, int16_t* cb, int16_t* cr);
    int32_t (*homogeneityNarrow)(const int16_t* const h[3][3], const int16_t* const v[3][3], int32_t x0, int32_t n,
                                 int16_t* diff);
    int32_t (*chooseNarrow)(const int16_t* const diff[3], const int16_t* const hImg[3], const int16_t* const vImg[3],
                            int32_t x0, int32_t n, int16_t* const out[3]);
    // Three 16-bit rows of byte values (0..255) into n 3-byte pixels, a[i],
    // b[i], c[i] at out[3 i ..]; returns how many pixels it wrote, in whole
    // runs of 16.
    int32_t (*interleave3)(const int16_t* a, const int16_t* b, const int16_t* c, int32_t n, uint8_t* out);
};

const AhdBodies& ahdBodiesSse();
const AhdBodies& ahdBodiesAvx2();

} // namespace zedra::kbody

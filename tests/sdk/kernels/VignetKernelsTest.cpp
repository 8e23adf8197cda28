/*
 * Checks vignetting correction, in which a distance table gives each pixel an index into a table
 * of gains. Small maps with known gains fix the colour formulas, truncation, clamping and the
 * untouched fourth sample. A larger synthetic frame then compares each level from isaLevels with a
 * run made while the SIMD flag is withheld. Guards must outlive the kernel call they apply to, and
 * each run gets its own copy because the correction is in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/VignetKernels.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::isaLevels;
using zedra::test::IsaGuard;
using zedra::test::randomSamples;
using zedra::test::TraceFlagGuard;

namespace {

template <class T> size_t strideFor(int32_t w, uint8_t bpp) {
    return sizeof(T) == 1 ? strideByte(uint32_t(w), bpp) : strideUshort(uint32_t(w), bpp);
}

// Only the 16-bit kernel takes the bit depth, since its sample type does not fix the maximum
// value.
template <class T>
void apply(std::vector<T>& img, int32_t w, int32_t h, uint8_t bpp, bool bgr, const VignetMap& map, uint8_t bits) {
    if constexpr (sizeof(T) == 1) VignetApplyByte(img.data(), w, h, bpp, bgr, map);
    else VignetApplyUshort(img.data(), w, h, bpp, bgr, bits, map);
}

} // namespace

TEST(VignetKernels, UnityGainFollowsTheFormulas) {
    // Gain 1 everywhere: the formulas' constants take a grey pixel one step
    // down (255 -> 254, 128 -> 127, 9 -> 8) and leave black; one-sample pixels keep v.
    const int32_t dist[4] = {0, 0, 0, 0};
    const double gain[1] = {1.0};
    // The map holds the distance table, the entries from one visited row to the next, the column
    // step, the gains and their count.
    const VignetMap map{dist, 4, 1, gain, 1};
    std::vector<uint8_t> px = {255, 255, 255, 128, 128, 128, 0, 0, 0, 9, 9, 9};
    VignetApplyByte(px.data(), 4, 1, 3, true, map);
    // At gain 1 the red formula turns a grey 255 into about 254.99, and truncation makes it 254.
    // Black gives about -0.004, which is clamped to 0.
    EXPECT_EQ(px, (std::vector<uint8_t>{254, 254, 254, 127, 127, 127, 0, 0, 0, 8, 8, 8}));
    std::vector<uint8_t> gray = {255, 128, 0, 7};
    VignetApplyByte(gray.data(), 4, 1, 1, true, map);
    EXPECT_EQ(gray, (std::vector<uint8_t>{255, 128, 0, 7}));
}

TEST(VignetKernels, GainScalesLumaAndClampsAndKeepsTheFourthSample) {
    const int32_t dist[2] = {0, 1};
    const double gain[2] = {1.5, 3.0};
    const VignetMap map{dist, 2, 1, gain, 2};
    // One sample per pixel: trunc(v * g), at most the bit depth's maximum.
    std::vector<uint16_t> gray = {1000, 2000};
    VignetApplyUshort(gray.data(), 2, 1, 1, false, 12, map);
    // 1000 * 1.5 = 1500 fits, whereas 2000 * 3 = 6000 is limited to the 12-bit maximum 4095.
    EXPECT_EQ(gray, (std::vector<uint16_t>{1500, 4095}));
    // Four samples, blue first: the formulas worked out here; the fourth sample stays.
    auto ref = [](double g, double r, double gr, double b, int colour) {
        // The rows produce red, green and blue; the columns are the terms for the red, green and
        // blue inputs and a constant. The gain scales only the luma weights added to them, so at
        // gain 1 the matrix is close to the identity.
        const double k[3][4] = {{0.70096, -0.58701, -0.11395, -18.634},
                                {-0.299, 0.41304, -0.11403, -18.639},
                                {-0.29895, -0.58701, 0.88595, -18.635}};
        const double* c = k[colour];
        const double v = (((0.29901792 * g + c[0]) * r + (0.58697404 * g + c[1]) * gr) + (0.11399476 * g + c[2]) * b) +
                         (18.6304 * g + c[3]);
        return v > 255 ? 255 : v < 0 ? 0 : int(v);
    };
    std::vector<uint8_t> px = {10, 20, 200, 77, 10, 20, 30, 66};
    VignetApplyByte(px.data(), 2, 1, 4, true, map);
    // Expected samples are listed blue, green, red to match the input order. For the first pixel's
    // red, gain 1.5 gives about 229.90 + 5.87 + 0.57 + 9.31 = 245.65, truncated to 245.
    EXPECT_EQ(px, (std::vector<uint8_t>{uint8_t(ref(1.5, 200, 20, 10, 2)), uint8_t(ref(1.5, 200, 20, 10, 1)),
                                        uint8_t(ref(1.5, 200, 20, 10, 0)), 77, uint8_t(ref(3, 30, 20, 10, 2)),
                                        uint8_t(ref(3, 30, 20, 10, 1)), uint8_t(ref(3, 30, 20, 10, 0)), 66}));
}

// Sweeps step, width, pixel size and channel order over one synthetic lens map, with 14-bit data
// for the 16-bit type.
template <class T>
void expectVectorBodiesMatchScalar() {
    const uint8_t bits = sizeof(T) == 1 ? 8 : 14;
    const int32_t fw = 80, fh = 9;
    // A distance table of the full frame and gains around 1; the band walks
    // it in steps of two (a binned frame).
    std::vector<int32_t> dist(size_t(fw) * fh);
    for (int32_t y = 0; y < fh; ++y)
        for (int32_t x = 0; x < fw; ++x) dist[size_t(y) * fw + x] = int32_t(std::sqrt(double((y - 4) * (y - 4) + (x - 40) * (x - 40))));
    // The farthest corner is sqrt(4 * 4 + 40 * 40), truncated to 40, so 42 gains cover every
    // distance. They rise from 1 at the centre to about 4.2 at distance 40, enough to drive bright
    // samples into the clamp.
    std::vector<double> gain(42);
    for (size_t r = 0; r < gain.size(); ++r) gain[r] = 1.0 / std::pow(std::cos(r * 0.02), 4);
    for (uint32_t step : {1u, 2u})
        for (int32_t w : {1, 7, 16, 17, 33, 39})
            for (uint8_t bpp : {uint8_t(1), uint8_t(3), uint8_t(4)})
                for (bool bgr : {true, false}) {
                    const int32_t h = 4;
                    // The band starts at table row 1. With step 2 its four rows read rows 1, 3, 5
                    // and 7 of 9, and width 39 reaches column 76 of 80. Raising the height, width
                    // or step needs a larger table.
                    const VignetMap map{dist.data() + fw, size_t(fw) * step, step, gain.data(), gain.size()};
                    const auto img = randomSamples<T>(strideFor<T>(w, bpp) * h, uint32_t(w * 10 + bpp),
                                                      sizeof(T) == 1 ? 255 : 16383);
                    auto want = img;
                    {
                        TraceFlagGuard flag(0, kTraceSimdAllowed);
                        apply(want, w, h, bpp, bgr, map, bits);
                    }
                    for (const auto& isa : isaLevels()) {
                        IsaGuard guard(isa);
                        TraceFlagGuard flag(kTraceSimdAllowed, 0);
                        auto got = img;
                        apply(got, w, h, bpp, bgr, map, bits);
                        ASSERT_EQ(got, want) << isa.name << " w " << w << " bpp " << int(bpp) << " bgr " << bgr
                                             << " step " << step;
                    }
                }
}

TEST(VignetKernels, VectorBodiesMatchScalar8) { expectVectorBodiesMatchScalar<uint8_t>(); }
TEST(VignetKernels, VectorBodiesMatchScalar16) { expectVectorBodiesMatchScalar<uint16_t>(); }

/*
 * Checks unsharp masking at three depths: the row blend, the Gaussian weights with the horizontal
 * blur, and the complete sharpen call. The blend adds a scaled difference between a sample and its
 * blur, so hand-worked cases fix its threshold, rounding and clamp first. The wider sweeps then
 * take a run with the SIMD flag withheld as reference and repeat it at the levels from isaLevels.
 * Scoped guards hold the level and flag during a call.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/UsmKernels.h"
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

// Source and destination are the same buffer, so callers keep a copy of the input, and the kernel
// must not read rows it has already sharpened as if they were original.
template <class T>
void sharpen(std::vector<T>& img, int32_t w, int32_t h, uint8_t bpp, uint32_t radius, const UsmBlend& b) {
    if constexpr (sizeof(T) == 1) UsmSharpenByte(img.data(), img.data(), w, h, bpp, radius, b);
    else UsmSharpenUshort(img.data(), img.data(), w, h, bpp, radius, b);
}

} // namespace

// The expected value is o + ((amount * (o - b)) >> 7), clamped, when |o - b| exceeds the
// threshold; otherwise o. An amount of 128 therefore adds the whole difference: 100 + (100 - 90) =
// 110.
TEST(UsmKernels, BlendPushesAwayFromTheBlurWithThresholdAndClamp) {
    struct Case {
        int32_t amount;
        uint32_t threshold;
        uint8_t o, b, want;
    };
    const Case cases[] = {
        {128, 0, 100, 90, 110}, {128, 0, 90, 100, 80}, {128, 0, 250, 200, 255}, // strength 100
        {1, 0, 100, 99, 100},   {1, 0, 99, 100, 98},                             // 1 >> 7 = 0, -1 >> 7 = -1
        {128, 10, 100, 90, 100}, {128, 10, 100, 89, 111},                        // |d| = 10 stays, 11 sharpens
        {128, 0, 5, 40, 0},                                                       // clamped at 0
    };
    for (const Case& c : cases) {
        for (const auto& isa : isaLevels()) {
            IsaGuard guard(isa);
            TraceFlagGuard flag(kTraceSimdAllowed, 0);
            // 40 samples so the vector bodies take the case too.
            std::vector<uint8_t> o(40, c.o), b(40, c.b), out(40, 0);
            UsmBlendRowByte(o.data(), b.data(), out.data(), 40, 1, UsmBlend{c.amount, c.threshold, 255});
            EXPECT_EQ(out, std::vector<uint8_t>(40, c.want)) << isa.name << " o " << int(c.o) << " b " << int(c.b);
            // Scaling by 16 carries the byte cases into the 12-bit range; the largest, 250,
            // becomes 4000.
            std::vector<uint16_t> o16(40, uint16_t(c.o * 16)), b16(40, uint16_t(c.b * 16)), out16(40, 0);
            UsmBlendRowUshort(o16.data(), b16.data(), out16.data(), 40, 1, UsmBlend{c.amount, 0, 4095});
            // The result is computed anew because the shift acts on the scaled difference, so it
            // is not 16 times the byte result. With amount 1, o 99 and b 100, d is -16, the shift
            // gives -1 and the result is 1583.
            const int32_t d = (c.o - c.b) * 16, r = std::clamp(c.o * 16 + ((c.amount * d) >> 7), 0, 4095);
            EXPECT_EQ(out16[39], uint16_t(r)) << isa.name;
        }
    }
}

// The byte blend scales d by a shift, one multiply or two by the amount; each
// gives the scalar bytes, negative d and the clamp too.
TEST(UsmKernels, BlendOfEveryAmountKindMatchesScalar) {
    const int32_t w = 45;
    // The amounts include powers of two, neighbours just below them such as 127 and 8191, and
    // values in between, to reach the different ways of scaling.
    for (int32_t amount : {1, 32, 64, 127, 128, 200, 256, 640, 1024, 8191, 8192, 12345, 16319})
        for (uint8_t bpp : {uint8_t(1), uint8_t(3), uint8_t(4)})
            for (uint32_t threshold : {0u, 9u}) {
                const size_t n = size_t(w) * bpp;
                const auto o = randomSamples<uint8_t>(n, uint32_t(amount), 255);
                const auto b = randomSamples<uint8_t>(n, uint32_t(amount) + 1, 255);
                const UsmBlend blend{amount, threshold, 255};
                // Reference and result start with the same fill, so a sample that one path writes
                // and the other leaves alone shows as a difference unless the written value
                // happens to be 9.
                std::vector<uint8_t> ref(n, 9);
                {
                    TraceFlagGuard flag(0, kTraceSimdAllowed);
                    UsmBlendRowByte(o.data(), b.data(), ref.data(), w, bpp, blend);
                }
                for (const auto& isa : isaLevels()) {
                    IsaGuard guard(isa);
                    TraceFlagGuard flag(kTraceSimdAllowed, 0);
                    std::vector<uint8_t> got(n, 9);
                    UsmBlendRowByte(o.data(), b.data(), got.data(), w, bpp, blend);
                    ASSERT_EQ(got, ref) << isa.name << " amount " << amount << " bpp " << int(bpp) << " t "
                                        << threshold;
                }
            }
}

TEST(UsmKernels, WeightsAndRenormalisedBorders) {
    double w[9];
    GaussianWeights(5, w);
    // Exact comparison works because these weights are sixteenths (1, 4, 6, 4, 1), which a double
    // holds without rounding; the nine weights below get a tolerance for their sum.
    EXPECT_EQ(std::vector<double>(w, w + 5), (std::vector<double>{0.0625, 0.25, 0.375, 0.25, 0.0625}));
    GaussianWeights(9, w);
    EXPECT_NEAR(std::accumulate(w, w + 9, 0.0), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(w[0], w[8]);
    EXPECT_GT(w[4], w[3]);
    // Radius 2 at the first pixel: only the last three taps, divided by 0.6875.
    const uint8_t src[6] = {10, 200, 30, 30, 30, 30};
    uint8_t dst[6];
    double scratch[6];
    // The nine-tap call replaced the contents of w, so the five weights are needed again.
    GaussianWeights(5, w);
    UsmBlurRowHByte(src, dst, 6, 1, w, 2, scratch);
    // The sum 3.75 + 50 + 1.875 = 55.625 divided by 0.6875 is about 80.91; adding 0.5 and
    // truncating gives 81.
    EXPECT_EQ(dst[0], uint8_t((0.375 * 10 + 0.25 * 200 + 0.0625 * 30) / 0.6875 + 0.5));
}

TEST(UsmKernels, UniformFramesStayAndFourthSamplesAreKept) {
    for (uint8_t bpp : {uint8_t(1), uint8_t(3), uint8_t(4)}) {
        // Radius 5 spans 11 rows but the frame has 9, so the vertical window crosses an edge at
        // every row and the border weights matter throughout.
        const int32_t w = 23, h = 9;
        std::vector<uint8_t> flat(strideFor<uint8_t>(w, bpp) * h, 77);
        const auto before = flat;
        // Amount 640 is five times the full difference, so a blur that is off by one would move a
        // sample by 5 instead of hiding in the rounding.
        sharpen(flat, w, h, bpp, 5, UsmBlend{640, 0, 255});
        EXPECT_EQ(flat, before) << "bpp " << int(bpp);
    }
    const int32_t w = 37, h = 6;
    const auto img = randomSamples<uint16_t>(strideFor<uint16_t>(w, 4) * h, 3, 1023);
    for (bool simd : {false, true}) {
        TraceFlagGuard flag(simd ? uint32_t(kTraceSimdAllowed) : 0u, simd ? 0u : uint32_t(kTraceSimdAllowed));
        auto got = img;
        sharpen(got, w, h, 4, 2, UsmBlend{256, 0, 1023});
        for (size_t i = 3; i < got.size(); i += 4) ASSERT_EQ(got[i], img[i]) << "sample " << i;
        // Without this, a kernel that changed nothing would pass the fourth-sample check.
        EXPECT_NE(got, img);
    }
}

// Compares the full sharpen at each level with the run made while the SIMD flag is withheld,
// covering frames narrower than the blur: width 5 is less than the 11 taps of radius 5.
template <class T>
void expectVectorBodiesMatchScalar() {
    const uint32_t max = sizeof(T) == 1 ? 255 : 4095;
    for (int32_t w : {1, 5, 17, 40, 67})
        for (uint8_t bpp : {uint8_t(1), uint8_t(3), uint8_t(4)})
            for (uint32_t radius : {1u, 2u, 3u, 5u})
                for (uint32_t threshold : {0u, 7u}) {
                    const int32_t h = 13;
                    // The seed differs for each pair of width and pixel size, while radius and
                    // threshold vary over the same image.
                    const auto img = randomSamples<T>(strideFor<T>(w, bpp) * h, uint32_t(w * 31 + bpp), max);
                    const UsmBlend b{300, threshold, max};
                    // Sharpening overwrites its input, so reference and results each start from
                    // their own copy of img.
                    auto ref = img;
                    {
                        TraceFlagGuard flag(0, kTraceSimdAllowed);
                        sharpen(ref, w, h, bpp, radius, b);
                    }
                    for (const auto& isa : isaLevels()) {
                        IsaGuard guard(isa);
                        TraceFlagGuard flag(kTraceSimdAllowed, 0);
                        auto got = img;
                        sharpen(got, w, h, bpp, radius, b);
                        ASSERT_EQ(got, ref) << isa.name << " w " << w << " bpp " << int(bpp) << " r " << radius
                                            << " t " << threshold;
                    }
                }
}

TEST(UsmKernels, VectorBodiesMatchScalar8) { expectVectorBodiesMatchScalar<uint8_t>(); }
TEST(UsmKernels, VectorBodiesMatchScalar16) { expectVectorBodiesMatchScalar<uint16_t>(); }

// The statistics row kernels against their defining arithmetic, written out
// here, at every instruction-set level the library picks from.
#include "sdk/kernels/Statistics.h"
#include "sdk/kernels/StatisticsBodies.h"
#include "tests/sdk/kernels/IsaVariants.h"

#include <gtest/gtest.h>

namespace zedra::test {
namespace {

// The products are summed as doubles and truncated once. The order of the additions is part of the
// definition, since another order can round differently and change the integer at a boundary.
uint32_t lumaOf(double r, double g, double b) { return uint32_t((0.299 * r + 0.587 * g) + 0.114 * b); }

// Color pixels hold blue first and red third, and a fourth sample is ignored. Bytes truncate each
// product before adding, so white gives 76 + 149 + 29 = 254; 16-bit samples are added as doubles
// and truncated once. A step of 1 takes the sample itself as the gray. An empty row leaves the
// sums as GraySums initializes them.
template <class T>
GraySums graySums(const T* row, size_t n, uint32_t step) {
    GraySums s;
    for (size_t i = 0; i < n; ++i) {
        const T* p = row + i * step;
        uint64_t g;
        if (step == 1) g = p[0];
        else if constexpr (sizeof(T) == 1) g = uint64_t(0.299 * p[2]) + uint64_t(0.587 * p[1]) + uint64_t(0.114 * p[0]);
        else g = uint16_t((0.587 * p[1] + 0.299 * p[2]) + 0.114 * p[0]);
        s.sum += g;
        s.squares += g * g;
    }
    return s;
}

// Lengths around every vector width, and a long row.
const size_t kLengths[] = {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 47, 64, 65, 1000};

TEST(StatisticsKernels, LumaMatchesItsDefinition) {
    for (const Isa& isa : isaLevels()) {
        IsaGuard guard(isa);
        for (uint32_t bpp : {3u, 4u})
            for (uint32_t red : {0u, 2u})
                for (size_t n : kLengths) {
                    SCOPED_TRACE(testing::Message() << isa.name << " bpp " << bpp << " red " << red << " n " << n);
                    const auto b8 = randomSamples<uint8_t>(n * bpp + 1, uint32_t(n * 7 + bpp + red));
                    const auto b16 = randomSamples<uint16_t>(n * bpp + 1, uint32_t(n * 5 + bpp + red));
                    // The extra element after the row holds a 7 that must survive, which reveals a
                    // vector store running past n. It also keeps the vectors non-empty for n = 0.
                    std::vector<uint32_t> l8(n + 1, 7), l16(n + 1, 7);
                    LumaRowByte(b8.data(), n, bpp, red, l8.data());
                    LumaRowUshort(b16.data(), n, bpp, red, l16.data());
                    for (size_t i = 0; i < n; ++i) {
                        const uint8_t* p = &b8[i * bpp];
                        // Red is at index 0 or 2 and blue at the other, hence 2 - red; green is at
                        // 1 in both layouts.
                        ASSERT_EQ(l8[i], lumaOf(p[red], p[1], p[2 - red])) << i;
                        const uint16_t* q = &b16[i * bpp];
                        ASSERT_EQ(l16[i], lumaOf(q[red], q[1], q[2 - red])) << i;
                    }
                    EXPECT_EQ(l8[n], 7u) << "wrote past the row";
                    EXPECT_EQ(l16[n], 7u) << "wrote past the row";
                }
    }
}

TEST(StatisticsKernels, ClaritySumsMatchTheirDefinition) {
    for (const Isa& isa : isaLevels()) {
        IsaGuard guard(isa);
        for (size_t n : kLengths) {
            SCOPED_TRACE(testing::Message() << isa.name << " n " << n);
            for (uint32_t bpp : {1u, 3u, 4u}) {
                const auto row = randomSamples<uint8_t>(n * bpp, uint32_t(n + bpp));
                // The sums are integers, so they must match exactly, whatever order a vector body
                // adds its lanes in.
                const GraySums got = ClarityRowByte(row.data(), n, bpp), want = graySums(row.data(), n, bpp);
                EXPECT_EQ(got.sum, want.sum) << "bytes, bpp " << bpp;
                EXPECT_EQ(got.squares, want.squares) << "bytes, bpp " << bpp;
            }
            for (uint32_t samples : {1u, 3u}) {
                const auto row = randomSamples<uint16_t>(n * samples, uint32_t(n * 3 + samples));
                const GraySums got = ClarityRowUshort(row.data(), n, samples), want = graySums(row.data(), n, samples);
                EXPECT_EQ(got.sum, want.sum) << "words, samples " << samples;
                EXPECT_EQ(got.squares, want.squares) << "words, samples " << samples;
            }
        }
    }
}

// Rows long enough that lane sums must be moved to their totals on the way.
TEST(StatisticsKernels, LongBrightRowsDoNotOverflowTheLanes) {
    // A 32-bit lane holds at most 66,051 squares of 255. The 1.8 million bytes of the first call
    // would overflow such lanes even when spread over eight of them.
    const size_t n = 600'000;
    const std::vector<uint8_t> bytes(n * 3, 255);
    const std::vector<uint16_t> words(n, 65535);
    for (const Isa& isa : isaLevels()) {
        IsaGuard guard(isa);
        SCOPED_TRACE(isa.name);
        GraySums s = ClarityRowByte(bytes.data(), n * 3, 1);
        EXPECT_EQ(s.sum, 255ull * n * 3);
        EXPECT_EQ(s.squares, 255ull * 255 * n * 3);
        s = ClarityRowByte(bytes.data(), n, 3);
        EXPECT_EQ(s.sum, 254ull * n); // the gray of white is 254
        EXPECT_EQ(s.squares, 254ull * 254 * n);
        // One square of 65535 nearly fills 32 bits, so these must be added in 64-bit lanes; the
        // total of about 2.6e15 fits there easily.
        s = ClarityRowUshort(words.data(), n, 1);
        EXPECT_EQ(s.sum, 65535ull * n);
        EXPECT_EQ(s.squares, 65535ull * 65535 * n);
    }
}

TEST(StatisticsKernels, GrayMultipliersTruncateLikeTheProducts) {
    // A 16-bit fixed-point factor can fall on the wrong side of an integer for single values, so
    // all 256 bytes are tried. This equality is what lets integer code stand in for the truncated
    // double products in graySums.
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ((v * kbody::kGrayMulRed) >> 16, uint32_t(0.299 * v)) << v;
        EXPECT_EQ((v * kbody::kGrayMulGreen) >> 16, uint32_t(0.587 * v)) << v;
        EXPECT_EQ((v * kbody::kGrayMulBlue) >> 16, uint32_t(0.114 * v)) << v;
    }
}

} // namespace
} // namespace zedra::test

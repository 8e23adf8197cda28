#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sdk/kernels/BayerLut.h"
#include "sdk/kernels/KernelConventions.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::isaLevels;
using zedra::test::IsaGuard;
using zedra::test::randomSamples;
using zedra::test::TraceFlagGuard;

namespace {

// A white-balance table: floor(ratio v), clamped at 255.
std::vector<uint8_t> gainTable(double ratio) {
    std::vector<uint8_t> t(256);
    for (uint32_t v = 0; v < 256; ++v) t[v] = ratio * v > 255 ? 255 : uint8_t(ratio * v);
    return t;
}

void expectTheRule(const std::array<std::vector<uint8_t>, 4>& tables, const char* what) {
    const uint8_t* t[4] = {tables[0].data(), tables[1].data(), tables[2].data(), tables[3].data()};
    for (int32_t w : {1, 2, 31, 32, 33, 64, 65, 100}) {
        const int32_t rows = 3;
        const auto input = randomSamples<uint8_t>(size_t(w) * rows, uint32_t(w));
        // The rule itself: sample (x, y) through table 2 (x & 1) + (y & 1).
        std::vector<uint8_t> ref = input;
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < w; ++x) ref[size_t(y) * w + x] = t[2 * (x & 1) + (y & 1)][input[size_t(y) * w + x]];
        for (uint32_t flags : {0u, uint32_t(kTraceSimdAllowed)})
            for (const auto& isa : isaLevels()) {
                IsaGuard guard(isa);
                TraceFlagGuard simd(flags, kTraceSimdAllowed);
                std::vector<uint8_t> got = input;
                BayerLutByte(got.data(), w, rows, t);
                ASSERT_EQ(got, ref) << what << " " << isa.name << " simd " << flags << " w " << w;
            }
    }
}

} // namespace

TEST(BayerLut, VectorBodiesMatchScalar) {
    std::array<std::vector<uint8_t>, 4> tables;
    for (int i = 0; i < 4; ++i) tables[i] = randomSamples<uint8_t>(256, 40 + i);
    expectTheRule(tables, "random tables");
}

// Tables that are scales are looked up by arithmetic: the gains a camera
// gives (multiples of 1/256, others, none, beyond the arithmetic's range)
// keep the tables' bytes, and a table that is one entry off a scale too.
TEST(BayerLut, ScaleTablesKeepTheTablesBytes) {
    for (const auto& ratios : std::vector<std::array<double, 3>>{{300.0 / 256, 1, 380.0 / 256},
                                                                 {1, 1, 1},
                                                                 {1.37, 1.0001, 2.9},
                                                                 {420.0 / 300, 1, 311.0 / 300},
                                                                 {1, 131.5, 1}}) {
        const auto r = gainTable(ratios[0]), g = gainTable(ratios[1]), b = gainTable(ratios[2]);
        expectTheRule({g, r, b, g}, "scales");
        auto off = b;
        ++off[77];
        expectTheRule({g, r, off, g}, "one entry off");
    }
}

#include <gtest/gtest.h>

#include <array>

#include "sdk/kernels/BayerLut.h"
#include "sdk/kernels/KernelConventions.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::isaLevels;
using zedra::test::IsaGuard;
using zedra::test::randomSamples;
using zedra::test::TraceFlagGuard;

TEST(BayerLut, VectorBodiesMatchScalar) {
    std::array<std::vector<uint8_t>, 4> tables;
    for (int i = 0; i < 4; ++i) tables[i] = randomSamples<uint8_t>(256, 40 + i);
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
                ASSERT_EQ(got, ref) << isa.name << " simd " << flags << " w " << w;
            }
    }
}

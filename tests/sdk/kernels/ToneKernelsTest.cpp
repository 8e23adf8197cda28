/*
 * Checks table lookup and black subtraction on 8-bit and 16-bit samples by comparing whole sample
 * buffers. Lookup results are held against plain loops defined here; black subtraction is held
 * against hand-worked values, then against its own run with the SIMD flag withheld. Scoped guards
 * choose the instruction-set level and the flag, and the kernels are called while those guards are
 * alive. The kernels work in place, so a run starts from a fresh copy of the input. Because
 * complete buffers are compared, a stray write into row padding or a fourth sample fails as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sdk/kernels/BlackOffset.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/LutSpec.h"
#include "sdk/kernels/ToneKernels.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::isaLevels;
using zedra::test::IsaGuard;
using zedra::test::randomSamples;
using zedra::test::TraceFlagGuard;

namespace {

// The result is used as a count of samples of T, not bytes: the references add it to a T pointer
// and the inputs are sized by it.
template <class T> size_t strideFor(int32_t w, uint8_t bpp) {
    return sizeof(T) == 1 ? strideByte(uint32_t(w), bpp) : strideUshort(uint32_t(w), bpp);
}

// Plain per-pixel references, written from the rule, not from the kernels.
template <class T>
std::vector<T> spreadRef(std::vector<T> img, int32_t w, int32_t h, uint8_t bpp, const T* t, uint32_t max) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            T* p = img.data() + y * strideFor<T>(w, bpp) + size_t(x) * bpp;
            // The lookup index is read before the loop below overwrites p[0]. Clamping keeps a
            // 16-bit sample such as 4200 inside a 4096-entry table, where it takes entry 4095.
            const T g = t[std::min<uint32_t>(p[0], max)];
            // At most three samples are written, so with four samples per pixel the last keeps its
            // input value.
            for (int c = 0; c < std::min<int>(bpp, 3); ++c) p[c] = g;
        }
    return img;
}

// Unlike spreadRef, each of the first three samples is looked up by its own value in its own
// table; one-sample pixels use t[0] alone.
template <class T>
std::vector<T> channelsRef(std::vector<T> img, int32_t w, int32_t h, uint8_t bpp, const T* const t[3], uint32_t max) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            T* p = img.data() + y * strideFor<T>(w, bpp) + size_t(x) * bpp;
            for (int c = 0; c < std::min<int>(bpp, 3); ++c) p[c] = t[c][std::min<uint32_t>(p[c], max)];
        }
    return img;
}

// Runs the spread, per-channel and packed-run lookups for one sample type and compares them with
// the plain references. The 16-bit form uses a depth of 12 bits, so its tables have 4096 entries
// and the sample type can hold values past the end.
template <class T>
void expectTablesMatchRule() {
    const uint8_t bits = sizeof(T) == 1 ? 8 : 12;
    const uint32_t entries = 1u << bits, max = entries - 1;
    // Three different tables; 16-bit samples above the depth take the last entry.
    std::vector<T> t0(entries), t1(entries), t2(entries);
    for (uint32_t v = 0; v < entries; ++v) {
        // The tables differ in shape so that a swapped channel shows up. t2 wraps: for 8 bits, v =
        // 36 gives 255 and v = 37 gives 262 & 255 = 6.
        t0[v] = T(max - v);
        t1[v] = T(v / 2);
        t2[v] = T((v * 7 + 3) & max);
    }
    const T* const tables[3] = {t0.data(), t1.data(), t2.data()};
    // Widths of one pixel, just below and at 16, and odd sizes beyond it exercise row ends as well
    // as full blocks.
    for (int32_t w : {1, 15, 16, 33, 67})
        for (uint8_t bpp : {uint8_t(1), uint8_t(3), uint8_t(4)}) {
            const int32_t h = 3;
            // The limit 4200 lies above the 12-bit top value 4095, so the input can hold samples
            // that need the clamp to the last entry.
            const auto img = randomSamples<T>(strideFor<T>(w, bpp) * h, uint32_t(w * bpp), sizeof(T) == 1 ? 255 : 4200);
            const auto wantSpread = spreadRef(img, w, h, bpp, t0.data(), max);
            const auto wantChannels = channelsRef(img, w, h, bpp, tables, max);
            for (bool simd : {false, true})
                for (const auto& isa : isaLevels()) {
                    IsaGuard guard(isa);
                    TraceFlagGuard flag(simd ? uint32_t(kTraceSimdAllowed) : 0u, kTraceSimdAllowed);
                    auto got = img;
                    if constexpr (sizeof(T) == 1) LutSpreadByte(got.data(), w, h, bpp, t0.data());
                    else LutSpreadUshort(got.data(), w, h, bpp, bits, t0.data());
                    EXPECT_EQ(got, wantSpread) << "spread " << isa.name << " simd " << simd << " w " << w << " bpp " << int(bpp);
                    // The spread call has overwritten got, so the per-channel call needs the
                    // untouched input again.
                    got = img;
                    if constexpr (sizeof(T) == 1) LutChannelsByte(got.data(), w, h, bpp, tables);
                    else LutChannelsUshort(got.data(), w, h, bpp, bits, tables);
                    EXPECT_EQ(got, wantChannels) << "channels " << isa.name << " simd " << simd << " w " << w << " bpp " << int(bpp);
                }
        }
    // A packed run.
    const auto run = randomSamples<T>(101, 5, sizeof(T) == 1 ? 255 : 4200);
    auto want = run;
    for (auto& v : want) v = t1[std::min<uint32_t>(v, max)];
    for (const auto& isa : isaLevels()) {
        IsaGuard guard(isa);
        TraceFlagGuard flag(kTraceSimdAllowed, 0);
        auto got = run;
        if constexpr (sizeof(T) == 1) LutRunByte(got.data(), got.size(), t1.data());
        else LutRunUshort(got.data(), got.size(), bits, t1.data());
        EXPECT_EQ(got, want) << isa.name;
    }
}

} // namespace

TEST(ToneKernels, TablesMatchTheRuleAtEveryLevel8) { expectTablesMatchRule<uint8_t>(); }
TEST(ToneKernels, TablesMatchTheRuleAtEveryLevel16) { expectTablesMatchRule<uint16_t>(); }

// The four cell offsets are indexed by row parity, then column parity, and a difference below zero
// becomes 0: 5 - 10 gives 0 in the even row, 200 - 30 gives 170 in the odd row.
TEST(BlackOffset, SubtractsPerCellAndPerSampleWithSaturation) {
    // Worked by hand: offsets 10 / 20 (even row), 30 / 40 (odd row).
    std::vector<uint8_t> raw = {5, 25, 10, 21, 31, 39, 200, 45};
    const uint8_t cell[4] = {10, 20, 30, 40};
    BlackOffsetBayerByte(raw.data(), 4, 2, cell);
    EXPECT_EQ(raw, (std::vector<uint8_t>{0, 5, 0, 1, 1, 0, 170, 5}));
    // Pixels of four samples: the fourth sample and the padding are kept.
    std::vector<uint16_t> px = {100, 100, 100, 100, 5, 6, 7, 8};
    // Three offsets serve four-sample pixels. In the first pixel 100 - 50 = 50, 100 - 101
    // saturates to 0 and 100 - 7 = 93, while the fourth value stays 100.
    const uint16_t off[3] = {50, 101, 7};
    BlackOffsetPixelsUshort(px.data(), 2, 1, 4, off);
    EXPECT_EQ(px, (std::vector<uint16_t>{50, 0, 93, 100, 0, 0, 0, 8}));
}

// Here the expected values come from the kernels themselves with the SIMD flag withheld, so this
// proves agreement between paths; the hand-worked test above pins the arithmetic.
TEST(BlackOffset, VectorBodiesMatchScalar) {
    const uint8_t cell8[4] = {3, 200, 17, 90};
    // An offset of 65535 must bring every sample in its cell position to 0, which a signed 16-bit
    // subtraction would get wrong.
    const uint16_t cell16[4] = {300, 4000, 17, 65535};
    const uint8_t off8[3] = {9, 130, 255};
    const uint16_t off16[3] = {900, 30, 5000};
    // Widths sit on both sides of 32, and height 4 adds the odd rows that height 1 lacks.
    for (int32_t w : {1, 31, 32, 97})
        for (int32_t h : {1, 4}) {
            // The mosaic buffers hold exactly w * h samples with no row padding, unlike the pixel
            // buffers below, which are sized by the stride helpers.
            const auto r8 = randomSamples<uint8_t>(size_t(w) * h, uint32_t(w));
            const auto r16 = randomSamples<uint16_t>(size_t(w) * h, uint32_t(w));
            auto ref8 = r8;
            auto ref16 = r16;
            {
                // The braces end this guard before the loop below sets up its own flag state.
                TraceFlagGuard flag(0, kTraceSimdAllowed);
                BlackOffsetBayerByte(ref8.data(), w, h, cell8);
                BlackOffsetBayerUshort(ref16.data(), w, h, cell16);
            }
            for (const auto& isa : isaLevels()) {
                IsaGuard guard(isa);
                TraceFlagGuard flag(kTraceSimdAllowed, 0);
                auto got8 = r8;
                auto got16 = r16;
                BlackOffsetBayerByte(got8.data(), w, h, cell8);
                BlackOffsetBayerUshort(got16.data(), w, h, cell16);
                EXPECT_EQ(got8, ref8) << isa.name << " " << w << "x" << h;
                EXPECT_EQ(got16, ref16) << isa.name << " " << w << "x" << h;
            }
            for (uint8_t bpp : {uint8_t(1), uint8_t(3), uint8_t(4)}) {
                const auto p8 = randomSamples<uint8_t>(strideByte(uint32_t(w), bpp) * h, 7);
                const auto p16 = randomSamples<uint16_t>(strideUshort(uint32_t(w), bpp) * h, 8);
                auto q8 = p8;
                auto q16 = p16;
                {
                    TraceFlagGuard flag(0, kTraceSimdAllowed);
                    BlackOffsetPixelsByte(q8.data(), w, h, bpp, off8);
                    BlackOffsetPixelsUshort(q16.data(), w, h, bpp, off16);
                }
                for (const auto& isa : isaLevels()) {
                    IsaGuard guard(isa);
                    TraceFlagGuard flag(kTraceSimdAllowed, 0);
                    auto g8 = p8;
                    auto g16 = p16;
                    BlackOffsetPixelsByte(g8.data(), w, h, bpp, off8);
                    BlackOffsetPixelsUshort(g16.data(), w, h, bpp, off16);
                    EXPECT_EQ(g8, q8) << isa.name << " bpp " << int(bpp) << " " << w << "x" << h;
                    EXPECT_EQ(g16, q16) << isa.name << " bpp " << int(bpp) << " " << w << "x" << h;
                }
            }
        }
}

// Specifications of the layer map every sample through its table, the top
// value too, and keep a fourth sample.
TEST(LutSpec, SpecificationsMapEverySampleAsThePlainLoop) {
    std::vector<uint8_t> t(256), a(256), b(256);
    for (int v = 0; v < 256; ++v) {
        // The top entry breaks the pattern on purpose: v / 3 would give 85 for 255, so a result of
        // 200 shows that the last entry itself was read.
        t[v] = uint8_t(v == 255 ? 200 : v / 3);
        a[v] = uint8_t(255 - v);
        b[v] = uint8_t(v ^ 0x5A);
    }
    const int32_t w = 5, h = 2;
    const auto img = randomSamples<uint8_t>(strideByte(w, 4) * h, 11);
    std::vector<uint8_t> withTop = img;
    // Forces the top value into the input, so the check of entry 255 does not depend on the random
    // data.
    withTop[0] = 255;
    auto got = withTop;
    const IppLutSpecPtr all = MakeLutSpecByteAll(t.data(), 4, 7, w, h);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->generation, 7);
    ASSERT_TRUE(ApplyLutSpec(*all, got.data(), int32_t(strideByte(w, 4))));
    // The all-channel specification maps each sample by its own value through one shared table. It
    // does not spread the first sample, so channelsRef with three equal pointers is the matching
    // reference.
    const uint8_t* const same[3] = {t.data(), t.data(), t.data()};
    EXPECT_EQ(got, channelsRef(withTop, w, h, 4, same, 255));
    EXPECT_EQ(got[0], 200);

    const uint8_t* const per[3] = {t.data(), a.data(), b.data()};
    got = img;
    const IppLutSpecPtr pc = MakeLutSpecBytePerChannel(per, 4, 1, w, h);
    ASSERT_TRUE(pc);
    ASSERT_TRUE(ApplyLutSpec(*pc, got.data(), int32_t(strideByte(w, 4))));
    EXPECT_EQ(got, channelsRef(img, w, h, 4, per, 255));

    // 16 bits, 10 significant: entry 1023 is looked up too.
    std::vector<uint16_t> t16(1024);
    for (int v = 0; v < 1024; ++v) t16[v] = uint16_t(1023 - v);
    std::vector<uint16_t> run = {0, 1022, 1023, 512};
    const IppLutSpecPtr one = MakeLutSpecUshort(t16.data(), 1024, 0, 4, 1);
    ASSERT_TRUE(one);
    // The stride passed here is in bytes: four 16-bit samples take 8.
    ASSERT_TRUE(ApplyLutSpec(*one, run.data(), 8));
    EXPECT_EQ(run, (std::vector<uint16_t>{1023, 1, 0, 511}));
    EXPECT_FALSE(MakeLutSpecByteAll(t.data(), 1, 0, w, h)) << "one-channel data takes the single-channel maker";
}

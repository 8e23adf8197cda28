/*
 * Compares the vector paths of the pixel kernels with their scalar loops and pins results to
 * hand-computed values. The shared helper runs a kernel once in scalar form, then once per
 * instruction-set level on a fresh copy of the same random samples, and compares whole buffers.
 * Some kernels take a simd argument; offset subtraction and shifting have none, so their tests
 * switch the path through the trace word. Guards undo the flag changes at scope end, so one test
 * leaves no lowered level behind for the next.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/PixelKernels.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::isaLevels;
using zedra::test::IsaGuard;
using zedra::test::randomSamples;
using zedra::test::TraceFlagGuard;

namespace {

// Odd widths exercise heads, tails and row padding; the offset shifts the
// buffer off any vector boundary.
struct Shape {
    int32_t w, h;
    uint8_t spp;
    size_t offset;
};
const Shape kShapes[] = {{10, 3, 3, 0}, {37, 5, 1, 1}, {33, 7, 3, 3}, {64, 4, 4, 0}, {5, 2, 1, 7}, {129, 3, 3, 5}};

// Every vector body against the scalar loop, on odd sizes and offsets.
template <class T, class Run>
void expectBodiesMatchScalar(size_t samples, uint32_t max, Run run) {
    for (size_t offset : {size_t(0), size_t(1), size_t(3)}) {
        // The samples before the offset and the 8 after the end belong to no row. They stay in the
        // comparison, so a body that writes outside its range fails even when its results are
        // right.
        std::vector<T> base = randomSamples<T>(samples + offset + 8, uint32_t(samples * 31 + offset), max);
        std::vector<T> ref = base;
        run(ref.data() + offset, false);
        for (const auto& isa : isaLevels()) {
            IsaGuard guard(isa);
            std::vector<T> got = base;
            run(got.data() + offset, true);
            // A fatal assertion returns from this helper only; the calling test goes on with its
            // next shape or bit depth.
            ASSERT_EQ(got, ref) << "isa " << isa.name << " offset " << offset;
        }
    }
}

} // namespace

TEST(PixelKernels, NegativeMatchesScalarAndKeepsRowPadding) {
    for (const Shape& s : kShapes) {
        const size_t stride8 = strideByte(s.w, s.spp);
        expectBodiesMatchScalar<uint8_t>(stride8 * s.h, 255, [&](uint8_t* p, bool simd) {
            NegativeByte(p, s.w, s.h, s.spp, simd);
        });
        const size_t stride16 = strideUshort(s.w, s.spp);
        for (uint8_t bits : {uint8_t(12), uint8_t(16)}) {
            expectBodiesMatchScalar<uint16_t>(stride16 * s.h, 65535, [&](uint16_t* p, bool simd) {
                NegativeUshort(p, s.w, s.h, s.spp, bits, simd);
            });
        }
    }
    // 10 pixels of 3 bytes: 30 bytes change per row, the 2 padding bytes do not.
    std::vector<uint8_t> img(32 * 2, 7);
    // Inside a row 255 - 7 = 248; x = 30 and 31 are padding and keep their 7.
    NegativeByte(img.data(), 10, 2, 3, true);
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 32; ++x) EXPECT_EQ(img[y * 32 + x], x < 30 ? 248 : 7);
}

TEST(PixelKernels, NegativeUshortWrapsStrayValues) {
    for (bool simd : {false, true}) {
        // 5000 exceeds the 12-bit maximum: 4095 - 5000 = -905, which wraps to 65536 - 905 = 64631.
        // Both paths must wrap; a saturating vector subtraction would give 0 here.
        std::vector<uint16_t> v = {0, 4095, 5000, 1};
        NegativeUshort(v.data(), 4, 1, 1, 12, simd);
        EXPECT_EQ(v, (std::vector<uint16_t>{4095, 0, 64631, 4094}));
    }
}

TEST(PixelKernels, OffsetSubtractionClampsAtZero) {
    for (uint32_t flags : {0u, uint32_t(kTraceSimdAllowed)}) {
        // The bit is cleared first and then set from flags, so the first pass runs with it off and
        // the second with it on, whatever the word held before.
        TraceFlagGuard g(flags, kTraceSimdAllowed);
        for (const auto& isa : isaLevels()) {
            IsaGuard guard(isa);
            // A sample below the black level is black, not near white.
            std::vector<uint8_t> b(40, 10);
            // A sample equal to the offset is the boundary case and gives 0; 200 - 16 = 184 shows
            // the ordinary one.
            b[3] = 16;
            b[4] = 200;
            SubtractOffsetByte(b.data(), 40, 1, 16);
            EXPECT_EQ(b[0], 0) << isa.name;
            EXPECT_EQ(b[3], 0);
            EXPECT_EQ(b[4], 184);
            std::vector<uint16_t> w(40, 10);
            w[5] = 4000;
            SubtractOffsetUshort(w.data(), 40, 1, 16);
            EXPECT_EQ(w[0], 0);
            EXPECT_EQ(w[5], 3984);
        }
    }
    // Rows are padded to 4 bytes / 2 samples; the padding is left alone.
    for (const auto& isa : isaLevels()) {
        IsaGuard guard(isa);
        TraceFlagGuard g(kTraceSimdAllowed, 0);
        for (uint32_t w : {5u, 37u, 130u}) {
            // Both strides count elements of their own type: for w = 5 a byte row takes 8 bytes
            // and a 16-bit row takes 6 samples.
            const size_t sb = strideByte(w, 1), sw = strideUshort(w, 1);
            auto b = randomSamples<uint8_t>(sb * 3, w), bref = b;
            auto s = randomSamples<uint16_t>(sw * 3, w + 1), sref = s;
            // Only x < w is changed in the references, so they keep the random padding, and the
            // full comparison below catches a kernel that subtracts there as well.
            for (size_t y = 0; y < 3; ++y)
                for (size_t x = 0; x < w; ++x) {
                    uint8_t& v = bref[y * sb + x];
                    v = v > 40 ? v - 40 : 0;
                    uint16_t& u = sref[y * sw + x];
                    u = u > 40 ? u - 40 : 0;
                }
            SubtractOffsetByte(b.data(), w, 3, 40);
            SubtractOffsetUshort(s.data(), w, 3, 40);
            EXPECT_EQ(b, bref) << isa.name << " w " << w;
            EXPECT_EQ(s, sref) << isa.name << " w " << w;
        }
    }
}

TEST(PixelKernels, ShiftUshort) {
    struct Case {
        int16_t count;
        uint16_t in, out;
    };
    // A positive count shifts left and a negative one right. Bits pushed out are lost, as in
    // 0x8001 << 1 = 0x0002, and a count of the full 16 bits in either direction must give 0.
    const Case cases[] = {{4, 0x0FFF, 0xFFF0}, {-4, 0xFFF0, 0x0FFF}, {1, 0x8001, 0x0002}, {0, 0x1234, 0x1234},
                          {16, 0x1234, 0}, {-16, 0x1234, 0}};
    for (uint32_t flags : {0u, uint32_t(kTraceSimdAllowed)}) {
        TraceFlagGuard g(flags, kTraceSimdAllowed);
        for (const Case& c : cases) {
            std::vector<uint16_t> v(35, c.in);
            // 35 is no multiple of 8 or 16, so the last sample lies beyond the last whole vector;
            // checking both ends covers body and tail.
            ShiftUshort(v.data(), 35, 1, 0, c.count);
            EXPECT_EQ(v[0], c.out) << c.count;
            EXPECT_EQ(v[34], c.out) << c.count;
        }
    }
    for (int16_t count : {int16_t(3), int16_t(-5), int16_t(7)}) {
        for (uint32_t w : {7u, 40u}) {
            const size_t n = strideUshort(w, 1) * 5;
            expectBodiesMatchScalar<uint16_t>(n, 65535, [&](uint16_t* p, bool simd) {
                // ShiftUshort has no simd argument, so the helper's choice is passed on through
                // the trace bit. The guard lives inside the lambda to cover just this one run.
                TraceFlagGuard g(simd ? uint32_t(kTraceSimdAllowed) : 0u, kTraceSimdAllowed);
                ShiftUshort(p, w, 5, 0, count);
            });
        }
    }
}

TEST(PixelKernels, SaturatingAndDarkFieldSubtraction) {
    // The 8-bit form takes the low byte of the offset.
    std::vector<uint8_t> b = {0x20, 0x10, 0x05};
    // The offset 0x0110 acts as 0x10: 0x20 leaves 0x10, 0x10 leaves 0, and 0x05 stops at 0 instead
    // of wrapping.
    SubSatByte(b.data(), 3, 1, 0x0110, true);
    EXPECT_EQ(b, (std::vector<uint8_t>{0x10, 0, 0}));

    // 203 = 29 x 7, so the buffer holds the rows back to back with no room for row padding.
    const size_t n = 203;
    expectBodiesMatchScalar<uint8_t>(n, 255, [&](uint8_t* p, bool simd) { SubSatByte(p, 29, 7, 77, simd); });
    expectBodiesMatchScalar<uint16_t>(n, 65535, [&](uint16_t* p, bool simd) { SubSatUshort(p, 29, 7, 30000, simd); });

    // Frame and dark frame share their alignment here, so the bodies run.
    const auto dark8 = randomSamples<uint8_t>(n + 16, 5);
    const auto dark16 = randomSamples<uint16_t>(n + 16, 6);
    for (size_t off : {size_t(0), size_t(3)}) {
        expectBodiesMatchScalar<uint8_t>(n, 255, [&](uint8_t* p, bool simd) {
            // The shift below is at most 31 bytes, so the 64 spare bytes keep the copied dark
            // frame inside the vector.
            std::vector<uint8_t> d(n + 64);
            // Put the dark frame at the same distance from a 32-byte boundary as p.
            uint8_t* dp = d.data() + ((uintptr_t(p) - uintptr_t(d.data())) & 31);
            std::memcpy(dp, dark8.data() + off, n);
            DfcApplyByte(29, 7, p, dp, simd);
        });
        expectBodiesMatchScalar<uint16_t>(n, 65535, [&](uint16_t* p, bool simd) {
            std::vector<uint16_t> d(n + 32);
            // The distance is computed in bytes and halved to step in samples. It is even because
            // both pointers are aligned for uint16_t.
            uint16_t* dp = d.data() + (((uintptr_t(p) - uintptr_t(d.data())) & 31) >> 1);
            std::memcpy(dp, dark16.data() + off, n * 2);
            DfcApplyUshort(29, 7, p, dp, simd);
        });
    }
}

TEST(PixelKernels, DarkFieldBodyRefusesUnequalAlignment) {
    alignas(32) uint8_t frame[64];
    // The frame starts on a 32-byte boundary and the dark frame 8 bytes past one, so their
    // alignments differ. The 8 extra bytes leave room for all 64 pixels after that shift.
    alignas(32) uint8_t dark[72];
    for (int i = 0; i < 64; ++i) frame[i] = uint8_t(100 + i);
    std::memset(dark, 30, sizeof dark);
    uint8_t before[64];
    std::memcpy(before, frame, 64);
    // Refusal must come before any write: the driver then subtracts over the whole frame, and
    // pixels already handled would lose the dark value twice.
    EXPECT_FALSE(DfcApplyByteSimd(8, 8, frame, dark + 8));
    EXPECT_EQ(std::memcmp(frame, before, 64), 0);
    // The driver falls back to its scalar loop.
    DfcApplyByte(8, 8, frame, dark + 8, true);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(frame[i], 70 + i);
}

TEST(PixelKernels, FlatFieldGain) {
    for (const auto& isa : isaLevels()) {
        IsaGuard guard(isa);
        std::vector<uint8_t> v = {200, 100, 50, 255};
        // Gains are fixed point with 4096 as 1.0: 8192 doubles, so 100 becomes 200 and 200 would
        // become 400 but clamps to 255. A gain of 0 blacks the pixel out, and 4096 leaves 255
        // unchanged.
        const std::vector<uint32_t> g = {8192, 8192, 0, 4096};
        FfcApplyByte(4, 1, v.data(), 8, g.data(), true);
        EXPECT_EQ(v, (std::vector<uint8_t>{255, 200, 0, 255})) << isa.name;
    }
    const size_t n = 211;
    std::vector<uint32_t> gains(n);
    std::mt19937 rng(3);
    // About two thirds of the gains stay below 12000, just under a factor of 3, so both clamped
    // and unclamped results occur. The rest span all 32 bits, where the vector product has to wrap
    // exactly as the scalar one does.
    for (auto& g : gains) g = rng() % 3 ? rng() % 12000 : rng();  // some products wrap 2^32
    expectBodiesMatchScalar<uint8_t>(n, 255, [&](uint8_t* p, bool simd) { FfcApplyByte(211, 1, p, 8, gains.data(), simd); });
    for (uint8_t bits : {uint8_t(10), uint8_t(16)})
        expectBodiesMatchScalar<uint16_t>(n, 65535, [&](uint16_t* p, bool simd) {
            FfcApplyUshort(211, 1, p, bits, gains.data(), simd);
        });
}

TEST(PixelKernels, ConvertUshortToByte) {
    // At 10 bits the conversion shifts right by 2: 1023 gives 255 and 512 gives 128. The stray
    // 5000 gives 1250 = 0x4E2, of which 0xE2 remains; a saturating pack in a vector body would
    // give 255 instead.
    const std::vector<uint16_t> in = {1023, 512, 0, 5000};
    for (bool simd : {false, true}) {
        std::vector<uint8_t> out(4);
        ConvertUshortToByte(in.data(), out.data(), 4, 1, 1, 10, simd);
        EXPECT_EQ(out, (std::vector<uint8_t>{255, 128, 0, 0xE2})) << simd;  // 5000 >> 2 keeps its low byte
    }
    for (const Shape& s : kShapes) {
        // Source and destination rows are padded separately: a row of 5 single samples takes 6
        // samples in the source but 8 bytes in the destination.
        const size_t ss = strideUshort(s.w, s.spp), ds = strideByte(s.w, s.spp);
        const auto src = randomSamples<uint16_t>(ss * s.h, uint32_t(s.w));
        for (uint8_t bits : {uint8_t(10), uint8_t(12), uint8_t(16)}) {
            // Both outputs start with the same fill, so bytes that a path leaves unwritten compare
            // equal, and a write into the padding by one path alone shows up.
            std::vector<uint8_t> ref(ds * s.h, 0xAA);
            ConvertUshortToByte(src.data(), ref.data(), s.w, s.h, s.spp, bits, false);
            for (const auto& isa : isaLevels()) {
                IsaGuard guard(isa);
                std::vector<uint8_t> got(ds * s.h, 0xAA);
                ConvertUshortToByte(src.data(), got.data(), s.w, s.h, s.spp, bits, true);
                EXPECT_EQ(got, ref) << isa.name << " w " << s.w << " bits " << int(bits);
            }
        }
    }
}

// The gradient, VNG and AHD demosaics: what every kind shares (flat scenes,
// row order, channel order, untouched fourth sample, small frames), hand-worked
// values of each kind, and the IPP-layer forms with their clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

#include "sdk/kernels/ClampUshort.h"
#include "sdk/kernels/DemosaicAhdBodies.h"
#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/DemosaicKinds.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/pipeline/DemosaicDispatch.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::isaLevels;
using zedra::test::IsaGuard;
using zedra::test::randomSamples;

namespace {

// The values double as the kind numbers of the dispatcher: the fallback test passes 1 and 3 to
// DemosaicByte and casts the same numbers back to Kind. Renumbering them here would make that test
// compare different kernels.
enum Kind { Vng = 1, Gradient = 2, Ahd = 3 };
// For the checks that hold for all three kinds. AHD splits its work into lanes with steps of their
// own, so the test on plain row ranges names its two kinds itself.
const std::array<Kind, 3> kKinds = {Vng, Gradient, Ahd};

// Counts samples of T, not bytes: callers size a vector of T with it and step from row to row by
// it. A row may be longer than w * bpp, as with 16-bit samples at width 21 and 3 samples per
// pixel, where 63 samples are followed by a spare one.
template <class T>
size_t strideFor(int32_t w, uint8_t bpp) {
    return sizeof(T) == 1 ? strideByte(w, bpp) : strideUshort(w, bpp);
}

// One of our own kernels, the member chosen by the channel order.
template <class T>
void run(Kind kind, bool bgr, uint32_t pattern, int32_t w, int32_t h, const T* raw, T* out, uint8_t bits, uint8_t bpp,
         bool up, bool simd = false) {
    // Static, so AHD's buffers carry over between calls, one set for each sample type, and later
    // frames run on what frames of other sizes left behind. Nothing locks it, so run must be
    // called from one thread at a time; the lane test gives its threads a separate AhdWork.
    static AhdWork work;
    // Derived from the same flag as the kernel below, because a Bgr kernel is paired with the Bgr
    // table and an Rgb kernel with the Rgb one throughout these tests.
    const uint8_t* table = bayerColorTable(bgr);
    if constexpr (sizeof(T) == 1) {
        if (kind == Vng)
            (bgr ? DemosaicVngBgrByte : DemosaicVngRgbByte)(pattern, table, w, h, raw, out, bits, bpp, up, simd);
        if (kind == Gradient)
            (bgr ? DemosaicGradientBgrByte : DemosaicGradientRgbByte)(pattern, table, w, h, raw, out, bits, bpp, up,
                                                                      simd);
        if (kind == Ahd)
            (bgr ? DemosaicAhdBgrByte : DemosaicAhdRgbByte)(work, pattern, table, w, h, raw, out, bits, bpp, up, simd);
    } else {
        if (kind == Vng)
            (bgr ? DemosaicVngBgrUshort : DemosaicVngRgbUshort)(pattern, table, w, h, raw, out, bits, bpp, up, simd);
        if (kind == Gradient)
            (bgr ? DemosaicGradientBgrUshort : DemosaicGradientRgbUshort)(pattern, table, w, h, raw, out, bits, bpp,
                                                                          up, simd);
        if (kind == Ahd)
            (bgr ? DemosaicAhdBgrUshort : DemosaicAhdRgbUshort)(work, pattern, table, w, h, raw, out, bits, bpp, up,
                                                                simd);
    }
}

// Mosaic of a flat scene given as red, green, blue.
template <class T>
std::vector<T> flatMosaic(uint32_t pattern, int32_t w, int32_t h, std::array<uint32_t, 3> rgb) {
    // The mosaic is packed, w samples to a row with no padding, unlike the output frames, which go
    // by a stride.
    std::vector<T> raw(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = bayerChannel(kBayerColorTableBgr, pattern, x, y);  // 0 blue, 1 green, 2 red
            // The channel number counts from blue while rgb starts at red, so the index is
            // mirrored: a blue site has c = 0 and takes rgb[2], a red one has c = 2 and takes
            // rgb[0], and green stays at 1.
            raw[size_t(y) * w + x] = T(rgb[2 - c]);
        }
    return raw;
}

std::string name(Kind k) { return k == Vng ? "vng" : k == Gradient ? "gradient" : "ahd"; }

// Without gradients, whichever direction a kind picks has to return the same colour, so any
// deviation comes from a wrong channel, a wrong neighbour or rounding. The comparison is exact,
// which restricts the colours a caller can pass.
template <class T>
void expectFlatSceneReproduced(uint8_t bits, std::array<uint32_t, 3> rgb) {
    // Large enough for an interior inside the two-pixel border. All pixels are checked, so the
    // border fill and the interior passes must both reproduce the scene.
    const int32_t w = 14, h = 11;
    for (Kind kind : kKinds)
        for (uint32_t pattern = 0; pattern < 4; ++pattern)
            for (bool bgr : {true, false}) {
                const auto raw = flatMosaic<T>(pattern, w, h, rgb);
                std::vector<T> out(strideFor<T>(w, 3) * h);
                run<T>(kind, bgr, pattern, w, h, raw.data(), out.data(), bits, 3, true);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        const T* p = out.data() + y * strideFor<T>(w, 3) + x * 3;
                        // Brings the output back to red, green, blue: blue-first output keeps red
                        // at index 2, red-first output at index 0.
                        const std::array<uint32_t, 3> got = {p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]};
                        ASSERT_EQ(got, rgb) << name(kind) << " pattern " << pattern << " bgr " << bgr << " at " << x
                                            << "," << y;
                    }
            }
}

} // namespace

TEST(DemosaicKinds, FlatSceneIsReproducedEverywhere) {
    // Keep the channels multiples of 4. AHD divides term by term, so at a red site of 200 a green
    // of 120 comes back as 60 + 60 + 100 - 50 - 50 = 120, but a green of 121 would also come back
    // as 120 and fail the exact comparison.
    expectFlatSceneReproduced<uint8_t>(8, {200, 120, 40});
    expectFlatSceneReproduced<uint16_t>(12, {4000, 1200, 400});
}

// Row order, channel order and the fourth sample, on random mosaics.
template <class T>
void expectOrderRules(uint8_t bits) {
    const int32_t w = 23, h = 17;
    // Samples stay within the bit depth here, 255 for bytes and 4095 for 12 bits; values above the
    // depth are left to the comparisons with the scalar form and the definition.
    const auto raw = randomSamples<T>(size_t(w) * h, 7, maxUshort(bits) & (sizeof(T) == 1 ? 255 : 0xFFFF));
    for (Kind kind : kKinds)
        for (uint32_t pattern = 0; pattern < 4; ++pattern)
            for (uint8_t bpp : {uint8_t(3), uint8_t(4)}) {
                const std::string what = name(kind) + " pattern " + std::to_string(pattern) + " bpp " + std::to_string(bpp);
                const size_t stride = strideFor<T>(w, bpp);
                // All three frames start from the same fill, so samples a kernel leaves alone
                // still compare equal, and a fourth sample that no longer holds 0x5A was written
                // by the kernel.
                const std::vector<T> fill(stride * h, T(0x5A));
                auto top = fill, bottom = fill, rgb = fill;
                run<T>(kind, true, pattern, w, h, raw.data(), top.data(), bits, bpp, true);
                run<T>(kind, true, pattern, w, h, raw.data(), bottom.data(), bits, bpp, false);
                run<T>(kind, false, pattern, w, h, raw.data(), rgb.data(), bits, bpp, true);
                for (int32_t y = 0; y < h; ++y) {
                    // Compares whole strides, padding included. With h = 17, row 0 of the top-down
                    // frame must equal row 16 of the bottom-up one, and row 8 lands in the same
                    // place in both.
                    ASSERT_TRUE(std::equal(top.begin() + y * stride, top.begin() + (y + 1) * stride,
                                           bottom.begin() + (h - 1 - y) * stride))
                        << what << " row " << y;
                    for (int32_t x = 0; x < w; ++x) {
                        // Both pointers address the same pixel, since the two frames share the row
                        // order and differ just in the channel order.
                        const T* b = &top[y * stride + x * bpp];
                        const T* r = &rgb[y * stride + x * bpp];
                        ASSERT_TRUE(b[0] == r[2] && b[1] == r[1] && b[2] == r[0]) << what << " at " << x << "," << y;
                        if (bpp == 4) {
                            ASSERT_EQ(b[3], T(0x5A)) << what;
                        }
                    }
                }
            }
}

TEST(DemosaicKinds, RowOrderChannelOrderAndFourthSample) {
    expectOrderRules<uint8_t>(8);
    expectOrderRules<uint16_t>(12);
}

// Vector bodies against the scalar form, on random mosaics of several widths
// (runs shorter than a vector, vector-sized runs with tails, and a frame wide
// and tall enough for AHD's median to run whole groups of blocks); with
// `extremes`, samples only at 0 and full scale, the largest differences.
template <class T>
void expectVectorBodiesMatchScalar(Kind kind, uint8_t bits, bool extremes = false) {
    for (auto [w, h] : {std::pair{5, 5}, std::pair{37, 9}, std::pair{70, 6}, std::pair{101, 8}, std::pair{517, 13}}) {
        // The limit is the full range of the type rather than of the bit depth, so at 10 or 12
        // bits the vector bodies must treat oversized samples exactly as the scalar form does.
        auto raw = randomSamples<T>(size_t(w) * h, uint32_t(w * h), sizeof(T) == 1 ? 255 : 65535);
        // The lowest bit of each random sample decides: odd becomes full scale, even becomes 0.
        // The outer cast is needed because ~ works on a promoted int and yields -1, which the cast
        // turns into 255 or 65535.
        if (extremes)
            for (T& v : raw) v = v & 1 ? T(~T(0)) : T(0);
        for (uint32_t pattern = 0; pattern < 4; ++pattern)
            for (uint8_t bpp : {uint8_t(3), uint8_t(4)}) {
                const size_t n = strideFor<T>(w, bpp) * h;
                // The same fill goes into ref and got, so the comparison covers the row padding
                // and the fourth sample too; a vector store that spills past the last pixel shows
                // up as a difference.
                std::vector<T> ref(n, T(0x21));
                run<T>(kind, true, pattern, w, h, raw.data(), ref.data(), bits, bpp, false, false);
                for (const auto& isa : isaLevels()) {
                    // Lives for one pass of the loop, so each instruction level gets its own run,
                    // while the scalar reference was made once before the loop.
                    IsaGuard guard(isa);
                    std::vector<T> got(n, T(0x21));
                    run<T>(kind, true, pattern, w, h, raw.data(), got.data(), bits, bpp, false, true);
                    ASSERT_EQ(got, ref) << name(kind) << " " << isa.name << " " << w << "x" << h << " pattern "
                                        << pattern << " bpp " << int(bpp);
                }
            }
    }
}

// The gradient kind is left out because its vector bodies are compared with the three-pass
// definition further down, which is the stricter check.
TEST(DemosaicKinds, VectorBodiesMatchScalar) {
    expectVectorBodiesMatchScalar<uint8_t>(Vng, 8);
    expectVectorBodiesMatchScalar<uint16_t>(Vng, 12);  // samples above the depth too
    expectVectorBodiesMatchScalar<uint16_t>(Vng, 16);
    expectVectorBodiesMatchScalar<uint8_t>(Ahd, 8);
    expectVectorBodiesMatchScalar<uint8_t>(Ahd, 8, true);  // 16-bit lanes at their widest differences
    expectVectorBodiesMatchScalar<uint16_t>(Ahd, 10);  // single-precision roots, samples above the depth
    expectVectorBodiesMatchScalar<uint16_t>(Ahd, 12);  // samples above the depth too
    expectVectorBodiesMatchScalar<uint16_t>(Ahd, 16);  // homogeneity stays scalar at 16 bits
}

// The homogeneity threshold floors the root of a squared chroma distance,
// at most 2 max^2; up to kAhdFloatRootMax the vector bodies take it in single
// precision, which must floor as double precision does for every such value.
TEST(DemosaicAhd, SinglePrecisionRootsFloorAsDoubleOnes) {
    // Computed in 64 bits, as the square of a 16-bit maximum would already come close to the
    // 32-bit limit before doubling.
    const int64_t last = 2 * int64_t(kbody::kAhdFloatRootMax) * kbody::kAhdFloatRootMax;
    int64_t wrong = 0;
    // The critical values lie just below a perfect square: the root of k * k - 1 is about k - 1 /
    // (2k), and once that gap is small enough a float rounds it up to k, one too many after the
    // cast. The values are not negative, so the cast to an integer floors. Mismatches are counted
    // so that a failure reports one number instead of a flood.
    for (int64_t m = 0; m <= last; ++m)
        wrong += int64_t(std::sqrt(float(m))) != int64_t(std::sqrt(double(m)));
    EXPECT_EQ(wrong, 0);
}

// The directional-gradient demosaic as its definition reads: the border
// fill, then three passes over the interior, each reading back what the
// earlier ones wrote into the output frame.
template <class T>
void gradientByDefinition(uint32_t pattern, int32_t W, int32_t H, const T* raw, T* out, uint8_t bits, uint8_t bpp,
                          bool up) {
    // With the blue-first table the channel number of a site is also the index of its sample in
    // the output pixel, which lets the passes below write px(x, y)[c] directly.
    const uint8_t* table = kBayerColorTableBgr;
    if constexpr (sizeof(T) == 1) DemosaicBorderByte(pattern, table, raw, out, W, H, bits, bpp, up);
    else DemosaicBorderUshort(pattern, table, raw, out, W, H, bits, bpp, up);
    // The passes read two pixels in each direction, so a frame under 5 in either dimension has no
    // interior and keeps the border fill alone.
    if (W < 5 || H < 5) return;
    const int64_t max = sizeof(T) == 1 ? maxByte(bits) : maxUshort(bits);
    const size_t stride = strideFor<T>(W, bpp);
    // Flips the row here and nowhere else: the passes think in mosaic coordinates, and with up
    // false row 0 is written as the last row of the frame.
    auto px = [&](int32_t x, int32_t y) { return out + size_t(up ? y : H - 1 - y) * stride + size_t(x) * bpp; };
    auto P = [&](int32_t x, int32_t y) { return int64_t(raw[size_t(y) * W + x]); };
    auto colour = [&](int32_t x, int32_t y) { return bayerChannel(table, pattern, uint32_t(x), uint32_t(y)); };
    auto clamp = [&](int64_t v) { return T(v < 0 ? 0 : v > max ? max : v); };
    // Estimates a colour between two neighbours x1 and x2, guided by green. With g strictly
    // between g1 and g2 it interpolates: g = 120 between 100 and 140, x from 50 to 90, gives 50 +
    // 20 * 40 / 40 = 70. Otherwise it takes the mean of x1 and x2 plus half of what g exceeds the
    // mean green by: g = 150 gives 15 + 70 = 85. The strict comparisons also keep g2 - g1 from
    // being zero.
    auto guided = [](int64_t g, int64_t g1, int64_t g2, int64_t x1, int64_t x2) -> int64_t {
        if ((g1 < g && g < g2) || (g2 < g && g < g1)) return x1 + ((g - g1) * (x2 - x1)) / (g2 - g1);
        return (2 * g - g1 - g2) / 4 + ((x1 + x2) >> 1);
    };
    // First pass, green at every interior site. The later passes read green at their neighbours on
    // all sides, so this one has to finish for the whole frame before they start.
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            const uint32_t c = colour(x, y);
            const int64_t pc = P(x, y), n = P(x, y - 1), s = P(x, y + 1), w = P(x - 1, y), e = P(x + 1, y);
            const int64_t nn = P(x, y - 2), ss = P(x, y + 2), ww = P(x - 2, y), ee = P(x + 2, y);
            // A green site keeps its sample without the clamp, so a value above the bit depth
            // passes through unchanged; just the interpolated values are limited to max.
            if (c == 1) {
                px(x, y)[1] = T(pc);
                continue;
            }
            // Steepness towards north, east, west and south, in that order: twice the step from
            // the centre to the sample two away, plus the difference across the centre. est below
            // uses the same order, so an index into one is valid for the other.
            const int64_t score[4] = {2 * std::abs(nn - pc) + std::abs(s - n), std::abs(e - w) + 2 * std::abs(pc - ee),
                                      std::abs(e - w) + 2 * std::abs(pc - ww), 2 * std::abs(pc - ss) + std::abs(s - n)};
            // Three quarters of the near green plus a quarter of the far one, corrected by a
            // quarter of the centre's step from the sample two away. With n = 110 and the rest at
            // 100, north gives (330 + 100 + 100 - 100) / 4 = 107 after truncation.
            const int64_t est[4] = {(3 * n + pc + s - nn) / 4, (3 * e + pc + w - ee) / 4, (3 * w + pc + e - ww) / 4,
                                    (3 * s + pc + n - ss) / 4};
            int best = 0;
            // The strict comparison keeps the earlier index on a tie, so the preference is north,
            // east, west, south; with <= the last of the tied directions would win.
            for (int i = 1; i < 4; ++i)
                if (score[i] < score[best]) best = i;
            // The correction term can push the estimate below 0 or above max, for example when the
            // sample two away is far brighter than its surroundings, hence the clamp before
            // narrowing to T.
            px(x, y)[1] = clamp(est[best]);
            px(x, y)[c] = T(pc);
        }
    // Reads green back from the output frame, so next to the edge it returns what the border fill
    // left there, and in the interior the result of the first pass.
    auto G = [&](int32_t x, int32_t y) { return int64_t(px(x, y)[1]); };
    // Second pass, green sites: the colour of the left and right neighbours is interpolated along
    // the row, that of the upper and lower ones along the column. Those neighbours hold their own
    // samples already, from the first pass or the border fill.
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            if (colour(x, y) != 1) continue;
            // One neighbour on each axis is enough, because in a Bayer mosaic the two sites facing
            // each other across a green one have the same colour, and the row and the column
            // supply different colours.
            const uint32_t ch = colour(x - 1, y), cv = colour(x, y - 1);
            const int64_t g = G(x, y);
            px(x, y)[ch] = clamp(guided(g, G(x - 1, y), G(x + 1, y), px(x - 1, y)[ch], px(x + 1, y)[ch]));
            px(x, y)[cv] = clamp(guided(g, G(x, y - 1), G(x, y + 1), px(x, y - 1)[cv], px(x, y + 1)[cv]));
        }
    // Third pass, the red and blue sites, which still lack the opposite colour. Their diagonal
    // neighbours are sites of that colour and have it from the first pass or the border fill.
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            const uint32_t c = colour(x, y);
            if (c == 1) continue;
            // Swaps 0 and 2, blue and red; green was skipped above, so o is never 1.
            const uint32_t o = 2 - c;
            auto Y = [&](int dx, int dy) { return int64_t(px(x + dx, y + dy)[c]); };
            auto X = [&](int dx, int dy) { return int64_t(px(x + dx, y + dy)[o]); };
            auto Gd = [&](int dx, int dy) { return G(x + dx, y + dy); };
            // Activity along each diagonal, as a sum of five differences: two of the site's own
            // colour two steps away, one of the opposite colour across the centre, and two of
            // green against the centre's green. The lower sum marks the direction to interpolate
            // along.
            const int64_t g = G(x, y), yc = Y(0, 0);
            const int64_t nwse = std::abs(yc - Y(2, 2)) + std::abs(Y(-2, -2) - yc) + std::abs(X(-1, -1) - X(1, 1)) +
                                 std::abs(Gd(1, 1) - g) + std::abs(Gd(-1, -1) - g);
            const int64_t nesw = std::abs(yc - Y(-2, 2)) + std::abs(Y(2, -2) - yc) + std::abs(X(-1, 1) - X(1, -1)) +
                                 std::abs(Gd(1, -1) - g) + std::abs(Gd(-1, 1) - g);
            // A tie goes to the other diagonal. The order of the arguments matters because the
            // division truncates: green 1 between 0 and 3 with x from 0 to 10 gives 0 + 10 / 3 =
            // 3, but starting from the other end 10 - 20 / 3 = 4. The kernel has to start from the
            // same end to match.
            px(x, y)[o] = clamp(nwse < nesw ? guided(g, Gd(-1, -1), Gd(1, 1), X(-1, -1), X(1, 1))
                                            : guided(g, Gd(1, -1), Gd(-1, 1), X(1, -1), X(-1, 1)));
        }
}

// The kernel (finished row by row from rings of greens, scalar and vector
// bodies) against the three passes, on random mosaics: small frames, widths
// around a vector, and a frame wider than one strip of the rings.
template <class T>
void expectGradientMatchesDefinition(uint8_t bits) {
    for (auto [w, h] : {std::pair{5, 5}, std::pair{6, 9}, std::pair{37, 8}, std::pair{70, 7}, std::pair{1100, 6}}) {
        // The limit ignores the bit depth on purpose of the comparison: green samples above it
        // must pass through the kernel as they do through the first pass.
        const auto raw = randomSamples<T>(size_t(w) * h, uint32_t(w + h), sizeof(T) == 1 ? 255 : 65535);
        for (uint32_t pattern = 0; pattern < 4; ++pattern)
            for (uint8_t bpp : {uint8_t(3), uint8_t(4)})
                for (bool up : {true, false}) {
                    const size_t n = strideFor<T>(w, bpp) * h;
                    std::vector<T> ref(n, T(0x21));
                    // The reference does not depend on the instruction level, so it is made once
                    // and shared by all levels, with the same 0x21 fill as their frames.
                    gradientByDefinition(pattern, w, h, raw.data(), ref.data(), bits, bpp, up);
                    for (const auto& isa : isaLevels()) {
                        IsaGuard guard(isa);
                        std::vector<T> got(n, T(0x21));
                        run<T>(Gradient, true, pattern, w, h, raw.data(), got.data(), bits, bpp, up, true);
                        ASSERT_EQ(got, ref) << isa.name << " " << w << "x" << h << " pattern " << pattern << " bpp "
                                            << int(bpp) << " up " << up;
                    }
                }
    }
}

TEST(DemosaicGradient, RowsFromGreenRingsMatchTheThreePasses) {
    expectGradientMatchesDefinition<uint8_t>(8);
    expectGradientMatchesDefinition<uint16_t>(12);  // samples above the depth too
    expectGradientMatchesDefinition<uint16_t>(16);
}

// The kinds that work on ranges of rows: ranges of any split, run in any
// order, give the whole frame's bytes (the frame path runs them in bands).
TEST(DemosaicKinds, RangesOfRowsGiveTheWholeFrame) {
    const int32_t w = 41, h = 23;
    const auto raw8 = randomSamples<uint8_t>(size_t(w) * h, 13);
    const auto raw16 = randomSamples<uint16_t>(size_t(w) * h, 14, 4095);
    // The cuts fall where a range can go wrong: single rows inside the top and bottom borders, a
    // range of one interior row, and ranges starting in mid-frame whose neighbours above belong to
    // another range.
    const std::vector<std::vector<int32_t>> splits = {{0, 1, 2, 3, 23}, {0, 11, 12, 23}, {0, 20, 21, 22, 23},
                                                      {0, 5, 9, 14, 23}};
    for (Kind kind : {Vng, Gradient})
        for (bool simd : {false, true})
            for (bool up : {true, false})
                for (uint8_t bpp : {uint8_t(3), uint8_t(4)}) {
                    std::vector<uint8_t> whole8(strideByte(w, bpp) * h, 0x42);
                    std::vector<uint16_t> whole16(strideUshort(w, bpp) * h, 0x42);
                    run<uint8_t>(kind, false, 2, w, h, raw8.data(), whole8.data(), 8, bpp, up, simd);
                    run<uint16_t>(kind, false, 2, w, h, raw16.data(), whole16.data(), 12, bpp, up, simd);
                    for (const auto& split : splits) {
                        auto parts8 = std::vector<uint8_t>(whole8.size(), 0x42);
                        auto parts16 = std::vector<uint16_t>(whole16.size(), 0x42);
                        // Pattern, table, depth and row order repeat the arguments of the
                        // whole-frame run above, where bgr false stands for the Rgb table; a
                        // change to one needs the same change to the other.
                        const BilinearFrame<uint8_t> f8{2, kBayerColorTableRgb, w, h, raw8.data(), parts8.data(), 8,
                                                        bpp, up, simd, false};
                        const BilinearFrame<uint16_t> f16{2, kBayerColorTableRgb, w, h, raw16.data(), parts16.data(),
                                                          12, bpp, up, simd, false};
                        // Running backwards means that no range finds the rows above it already
                        // done, so a kernel that relied on state or output of the preceding range
                        // would fail here.
                        for (size_t i = split.size() - 1; i > 0; --i) {  // last range first
                            (kind == Vng ? DemosaicVngRowsByte : DemosaicGradientRowsByte)(f8, split[i - 1], split[i]);
                            (kind == Vng ? DemosaicVngRowsUshort : DemosaicGradientRowsUshort)(f16, split[i - 1],
                                                                                               split[i]);
                        }
                        ASSERT_EQ(parts8, whole8) << name(kind) << " simd " << simd << " up " << up << " bpp "
                                                  << int(bpp) << " split at " << split[1];
                        ASSERT_EQ(parts16, whole16) << name(kind) << " simd " << simd << " up " << up << " bpp "
                                                    << int(bpp) << " split at " << split[1];
                    }
                }
}

TEST(DemosaicKinds, SmallFramesGetTheBorderFillOnly) {
    // One mosaic of 81 samples serves all sizes; the largest frame below, 4 x 9, reads 36 of them
    // from the start.
    const auto raw = randomSamples<uint8_t>(9 * 9, 3);
    for (Kind kind : kKinds)
        for (auto [w, h] : {std::pair{3, 8}, std::pair{8, 3}, std::pair{4, 4}, std::pair{4, 9}}) {
            std::vector<uint8_t> border(strideByte(w, 3) * h, 0x77), got = border;
            // The expected frame comes from the border fill alone, on the same 0x77 background, so
            // a kernel that ran an interior pass on a frame under 5 in one dimension would differ.
            DemosaicBorderByte(1, kBayerColorTableBgr, raw.data(), border.data(), w, h, 8, 3, true);
            run<uint8_t>(kind, true, 1, w, h, raw.data(), got.data(), 8, 3, true);
            EXPECT_EQ(got, border) << name(kind) << " " << w << "x" << h;
        }
}

// A 5 x 5 frame of pattern 1 (R G / G B): the only interior site (2, 2) is red.
struct Cross {
    // The centre sample and its neighbours one and two steps away. All default to 100, so a case
    // spells out just the samples it changes; designated initialisers must follow the order of
    // declaration.
    uint8_t pc = 100, n = 100, s = 100, w = 100, e = 100, nn = 100, ss = 100, ww = 100, ee = 100;
};
// Builds the 5 x 5 mosaic from the cross, with the diagonal sites left at 100, runs the scalar
// gradient kernel and returns the interpolated green of the one interior pixel.
uint8_t gradientGreenAtCentre(const Cross& c) {
    std::vector<uint8_t> raw(25, 100);
    auto at = [&](int x, int y) -> uint8_t& { return raw[size_t(y) * 5 + x]; };
    at(2, 2) = c.pc, at(2, 1) = c.n, at(2, 3) = c.s, at(1, 2) = c.w, at(3, 2) = c.e;
    at(2, 0) = c.nn, at(2, 4) = c.ss, at(0, 2) = c.ww, at(4, 2) = c.ee;
    std::vector<uint8_t> out(strideByte(5, 3) * 5);
    DemosaicGradientBgrByte(1, kBayerColorTableBgr, 5, 5, raw.data(), out.data(), 8, 3, true, false);
    // Row 2, pixel 2, blue-first: index + 2 is red and + 1 is green.
    EXPECT_EQ(out[2 * strideByte(5, 3) + 2 * 3 + 2], c.pc);  // red keeps its sample
    return out[2 * strideByte(5, 3) + 2 * 3 + 1];
}

TEST(DemosaicGradient, GreenTakesTheCalmestDirectionWithTiesInOrder) {
    // North and east tie (10 each): north's estimate (3N + Pc + S - NN) / 4 = 107, not east's 102.
    EXPECT_EQ(gradientGreenAtCentre({.n = 110, .w = 110}), 107);
    // East and west tie below north and south: east (3E + Pc + W - EE) / 4 = 106, not west's 102.
    EXPECT_EQ(gradientGreenAtCentre({.n = 130, .e = 108}), 106);
    // Every direction equally steep, north wins; its estimate (0 + 0 + 0 - 255) / 4 clamps to 0.
    EXPECT_EQ(gradientGreenAtCentre({.pc = 0, .n = 0, .s = 0, .w = 0, .e = 0, .nn = 255, .ss = 255, .ww = 255, .ee = 255}),
              0);
}

TEST(DemosaicAhd, StudioRangeYCbCr) {
    uint8_t y, cb, cr;
    RgbToYCbCrByte(255, 255, 255, 8, &y, &cb, &cr);
    EXPECT_EQ((std::array<int, 3>{y, cb, cr}), (std::array<int, 3>{235, 128, 128}));
    RgbToYCbCrByte(255, 0, 0, 8, &y, &cb, &cr);
    EXPECT_EQ((std::array<int, 3>{y, cb, cr}), (std::array<int, 3>{81, 90, 240}));
    uint16_t y16, cb16, cr16;
    // The 8-bit offsets are scaled by the whole number 4095 / 255 = 16, so black is 16 * 16 = 256
    // and neutral chroma 128 * 16 = 2048.
    RgbToYCbCrUshort(0, 0, 0, 12, &y16, &cb16, &cr16);
    EXPECT_EQ((std::array<int, 3>{y16, cb16, cr16}), (std::array<int, 3>{256, 2048, 2048}));
    RgbToYCbCrUshort(65535, 65535, 65535, 16, &y16, &cb16, &cr16);  // k = 257: white at 235 * 257
    EXPECT_EQ(y16, 60395);
}

// The vector YCbCr of the AHD row steps against the one-pixel conversion: every
// red and green with a spread of blues (8 bits), random pixels at 12 and 16 bits.
TEST(DemosaicAhd, VectorYCbCrMatchesTheOnePixelForm) {
    std::vector<int32_t> r, g, b;
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j)
            for (int32_t k = 0; k < 256; k += 17) r.push_back(i), g.push_back(j), b.push_back(k);
    // Marks where the 8-bit pixels end. The three parts lie one after another in the same arrays,
    // 20000 pixels each at 12 and then 16 bits, and the loop below finds the depth from the
    // position alone, so the sizes must agree.
    const size_t n8 = r.size();
    for (uint8_t bits : {uint8_t(12), uint8_t(16)}) {
        const auto s = randomSamples<uint16_t>(3 * 20000, bits, maxUshort(bits));
        for (size_t i = 0; i < s.size(); i += 3) r.push_back(s[i]), g.push_back(s[i + 1]), b.push_back(s[i + 2]);
    }
    std::vector<const kbody::AhdBodies*> bodies;
    // The bodies are called directly, without the dispatch, so the processor flags must be checked
    // here; on a machine with neither level the list stays empty and nothing is compared.
    if (CpuAvx2) bodies.push_back(&kbody::ahdBodiesAvx2());
    if (CpuSse41 && CpuSsse3) bodies.push_back(&kbody::ahdBodiesSse());
    for (const auto* body : bodies)
        for (size_t start = 0; start < r.size();) {
            const size_t end = start < n8 ? n8 : start + 20000;
            const uint8_t bits = start < n8 ? 8 : start < n8 + 20000 ? 12 : 16;
            const int32_t max = int32_t(bits == 8 ? 255 : maxUshort(bits)), count = int32_t(end - start);
            std::vector<int32_t> y(count), cb(count), cr(count);
            // Takes the scale max / 255 already worked out: 1 at 8 bits, 16 at 12 and 257 at 16.
            // It returns how many pixels it converted.
            const int32_t done = body->ycbcr(r.data() + start, g.data() + start, b.data() + start, 0, count, max / 255,
                                             max, y.data(), cb.data(), cr.data());
            // The body may leave a tail of up to 7 pixels to its caller, but no more; without this
            // check a body that did nothing would pass, since just the first done pixels are
            // compared.
            ASSERT_GT(done, count - 8);
            for (int32_t i = 0; i < done; ++i) {
                uint16_t ey, ecb, ecr;
                RgbToYCbCrUshort(uint16_t(r[start + i]), uint16_t(g[start + i]), uint16_t(b[start + i]), bits, &ey,
                                 &ecb, &ecr);
                // At 8 bits the byte form is the yardstick, so its results replace those of the
                // 16-bit form.
                if (bits == 8) {
                    uint8_t y8, cb8, cr8;
                    RgbToYCbCrByte(uint8_t(r[start + i]), uint8_t(g[start + i]), uint8_t(b[start + i]), 8, &y8, &cb8,
                                   &cr8);
                    ey = y8, ecb = cb8, ecr = cr8;
                }
                ASSERT_TRUE(y[i] == ey && cb[i] == ecb && cr[i] == ecr)
                    << int(bits) << " bits, rgb " << r[start + i] << " " << g[start + i] << " " << b[start + i];
            }
            start = end;
        }
}

// A plain whole-frame AHD written straight from its steps (eight full-size
// images, each step a sweep over the frame, the median sorting all eight
// neighbours in raster order), blue-first 3-sample output, rows top-down.
template <class T>
std::vector<T> referenceAhd(uint32_t pattern, int32_t W, int32_t H, const std::vector<T>& raw, uint8_t bits) {
    const size_t stride = strideFor<T>(W, 3);
    std::vector<T> out(stride * H);
    if constexpr (sizeof(T) == 1)
        DemosaicBorderByte(pattern, kBayerColorTableBgr, raw.data(), out.data(), W, H, bits, 3, true);
    else
        DemosaicBorderUshort(pattern, kBayerColorTableBgr, raw.data(), out.data(), W, H, bits, 3, true);
    const int64_t M = sizeof(T) == 1 ? 255 : maxUshort(bits);
    // Works on signed 64-bit values, so the differences in the steps below may go negative and are
    // limited at the end of each estimate.
    auto clampM = [M](int64_t v) { return v < 0 ? 0 : v > M ? M : v; };
    auto P = [&](int32_t x, int32_t y) { return int64_t(raw[size_t(y) * W + x]); };
    auto colour = [&](int32_t x, int32_t y) { return 2 - int(bayerChannel(kBayerColorTableBgr, pattern, x, y)); };  // 0 r, 1 g, 2 b
    auto px = [&](int32_t x, int32_t y) { return &out[size_t(y) * stride + size_t(x) * 3]; };
    using Img = std::vector<std::array<int64_t, 3>>;  // red, green, blue
    // Index 0 is the candidate interpolated along rows, index 1 the one along columns. Both start
    // as zeros.
    Img img[2] = {Img(size_t(W) * H), Img(size_t(W) * H)}, ycc[2] = {Img(size_t(W) * H), Img(size_t(W) * H)};
    auto at = [W](int32_t x, int32_t y) { return size_t(y) * W + x; };
    // Copies the ring one pixel in from the edge out of the border fill into both candidates,
    // turning blue-first into red-first. Interior pixels begin at 2 and read neighbours one step
    // away, so this ring has to be defined before the sweeps below.
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x)
            if (x == 1 || y == 1 || x == W - 2 || y == H - 2)
                for (auto& I : img) I[at(x, y)] = {px(x, y)[2], px(x, y)[1], px(x, y)[0]};
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            const bool g = colour(x, y) == 1;
            // Each term is halved or quartered by itself, and the truncation is part of the
            // result: neighbours of 101 and 101 contribute 50 + 50 = 100, not 101. Summing first
            // and dividing once would no longer match the kernel.
            img[0][at(x, y)][1] = g ? P(x, y) : clampM(P(x - 1, y) / 2 + P(x + 1, y) / 2 + P(x, y) / 2 - P(x + 2, y) / 4 - P(x - 2, y) / 4);
            img[1][at(x, y)][1] = g ? P(x, y) : clampM(P(x, y - 1) / 2 + P(x, y + 1) / 2 + P(x, y) / 2 - P(x, y - 2) / 4 - P(x, y + 2) / 4);
        }
    // Needs the green of the whole candidate, so it cannot be merged into the sweep above: the
    // differences at the right and lower neighbours use greens that sweep would not have reached
    // yet.
    for (auto& I : img)
        for (int32_t y = 2; y <= H - 3; ++y)
            for (int32_t x = 2; x <= W - 3; ++x) {
                auto G = [&](int32_t dx, int32_t dy) { return I[at(x + dx, y + dy)][1]; };
                // The sample's difference from the candidate's green at that site. The missing
                // colour is the local green plus the average of such differences, since colour
                // differences vary less than the colours themselves.
                auto d = [&](int32_t dx, int32_t dy) { return P(x + dx, y + dy) - G(dx, dy); };
                auto& c = I[at(x, y)];
                if (colour(x, y) == 1) {
                    c[colour(x + 1, y)] = clampM(G(0, 0) + d(-1, 0) / 2 + d(1, 0) / 2);
                    c[colour(x, y + 1)] = clampM(G(0, 0) + d(0, -1) / 2 + d(0, 1) / 2);
                } else {
                    c[colour(x, y)] = P(x, y);
                    // Each of the four diagonal differences is divided before adding, so a
                    // difference of 3 or -3 adds nothing; the kernel has to truncate in the same
                    // places.
                    c[2 - colour(x, y)] = clampM(G(0, 0) + d(-1, -1) / 4 + d(1, -1) / 4 + d(-1, 1) / 4 + d(1, 1) / 4);
                }
            }
    for (int i = 0; i < 2; ++i)
        for (size_t n = 0; n < img[i].size(); ++n) {
            T yy, cb, cr;
            const auto& c = img[i][n];
            if constexpr (sizeof(T) == 1)
                RgbToYCbCrByte(T(c[0]), T(c[1]), T(c[2]), bits, &yy, &cb, &cr);
            else
                RgbToYCbCrUshort(T(c[0]), T(c[1]), T(c[2]), bits, &yy, &cb, &cr);
            ycc[i][n] = {yy, cb, cr};
        }
    // Entries outside the interior stay 0, so in the 3 x 3 sums below a pixel beside the border
    // simply gets fewer contributions.
    std::vector<int64_t> hm(size_t(W) * H), vm(size_t(W) * H);
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            auto lum = [&](int i, int dx, int dy) { return std::abs(ycc[i][at(x + dx, y + dy)][0] - ycc[i][at(x, y)][0]); };
            auto chroma = [&](int i, int dx, int dy) {
                const auto &n = ycc[i][at(x + dx, y + dy)], &c = ycc[i][at(x, y)];
                return (n[1] - c[1]) * (n[1] - c[1]) + (n[2] - c[2]) * (n[2] - c[2]);
            };
            // The threshold comes from the data: each candidate's largest luma step along its own
            // direction, columns for index 1 and rows for index 0, and then the smaller of the
            // two.
            const int64_t lt = std::min(std::max(lum(1, 0, -1), lum(1, 0, 1)), std::max(lum(0, 1, 0), lum(0, -1, 0)));
            const int64_t ct = int64_t(std::floor(std::sqrt(double(
                std::min(std::max(chroma(1, 0, -1), chroma(1, 0, 1)), std::max(chroma(0, 1, 0), chroma(0, -1, 0)))))));
            // ct is floored before it is squared again, so the limit can be tighter than the
            // distance it came from: 24 gives ct = 4 and a limit of 16, and a neighbour at 20 does
            // not count as similar.
            auto same = [&](int i, int dx, int dy) { return lum(i, dx, dy) <= lt && chroma(i, dx, dy) <= ct * ct; };
            hm[at(x, y)] = 1 + same(0, 0, 1) + same(0, 1, 0) + same(0, -1, 0) + same(0, 0, -1);
            vm[at(x, y)] = 1 + same(0, 0, 1) + same(0, 1, 0) + same(1, 0, 1) + same(1, 1, 0) + same(1, -1, 0) + same(1, 0, -1);
        }
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            int64_t sh = 0, sv = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) sh += hm[at(x + dx, y + dy)], sv += vm[at(x + dx, y + dy)];
            const auto& c = img[sh < sv ? 0 : 1][at(x, y)];
            px(x, y)[0] = T(c[2]), px(x, y)[1] = T(c[1]), px(x, y)[2] = T(c[0]);
        }
    // The median works in place in raster order: neighbours above and to the left are already
    // filtered, those to the right and below are not. Each row thus depends on the finished row
    // above it, which is why the lanes in the kernel must guess and mend at their seams.
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            T* o = px(x, y);
            // Taken before the pixel is overwritten; red and blue are rebuilt from the old green,
            // and the new green from the new red and blue.
            const int64_t g0 = o[1];
            std::vector<int64_t> dr, db;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (dx || dy) dr.push_back(px(x + dx, y + dy)[2] - int64_t(px(x + dx, y + dy)[1])),
                            db.push_back(px(x + dx, y + dy)[0] - int64_t(px(x + dx, y + dy)[1]));
            std::sort(dr.begin(), dr.end());
            std::sort(db.begin(), db.end());
            // Eight values have no single middle one, so the fourth and fifth of the sorted
            // differences are averaged, with truncation towards zero.
            const int64_t nr = clampM(g0 + (dr[3] + dr[4]) / 2), nb = clampM(g0 + (db[3] + db[4]) / 2);
            // Median of green minus the given channel over the four direct neighbours, as the mean
            // of the middle two: -2, 1, 4, 9 gives (1 + 4) / 2 = 2.
            auto mid4 = [&](int ch) {
                std::array<int64_t, 4> v;
                int i = 0;
                for (auto [dx, dy] : {std::pair{0, -1}, std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, 1}})
                    v[i++] = int64_t(px(x + dx, y + dy)[1]) - px(x + dx, y + dy)[ch];
                std::sort(v.begin(), v.end());
                return (v[1] + v[2]) / 2;
            };
            // Averages two estimates of green, one from red and one from blue. With nr = 100, nb =
            // 60 and medians of 10 and 44 they are 110 and 104, and the result is 214 / 2 = 107.
            const int64_t ng = clampM((nr + mid4(2) + nb + mid4(0)) / 2);
            o[2] = T(nr), o[0] = T(nb), o[1] = T(ng);
        }
    return out;
}

// The row-pipelined kernel, scalar and vector, against the plain one: random
// and smooth mosaics, frames of one and of many median groups and blocks.
template <class T>
void expectAhdMatchesTheWholeFrameForm(uint8_t bits) {
    for (auto [w, h] : {std::pair{5, 5}, std::pair{23, 10}, std::pair{600, 14}})
        for (bool smooth : {false, true})
            for (uint32_t pattern = 0; pattern < 4; ++pattern) {
                const uint32_t max = sizeof(T) == 1 ? 255 : maxUshort(bits);
                // Smooth mosaics keep the noise to an eighth of the range, which leaves room for
                // the ramp added next: at 8 bits at most 31 + 126 = 157, so the sum does not wrap.
                auto raw = randomSamples<T>(size_t(w) * h, uint32_t(w + h + pattern), smooth ? max / 8 : max);
                if (smooth)
                    for (size_t i = 0; i < raw.size(); ++i) raw[i] = T(raw[i] + (i % w * 5 + i / w * 3) * (max / 8) / w % (max / 2));
                const auto want = referenceAhd<T>(pattern, w, h, raw, bits);
                for (bool simd : {false, true}) {
                    // Zero-filled like the reference's output, so the padding at the row ends
                    // compares equal as long as the kernel leaves it alone.
                    std::vector<T> got(want.size());
                    run<T>(Ahd, true, pattern, w, h, raw.data(), got.data(), bits, 3, true, simd);
                    ASSERT_EQ(got, want) << w << "x" << h << " pattern " << pattern << " smooth " << smooth << " simd " << simd;
                }
            }
}

TEST(DemosaicAhd, MatchesTheWholeFrameForm) {
    expectAhdMatchesTheWholeFrameForm<uint8_t>(8);
    expectAhdMatchesTheWholeFrameForm<uint16_t>(12);
}

// The working images are reused across frames of any size and never read
// stale entries: a frame gives the same result in fresh and in used buffers,
// and a frame larger than any before grows them.
TEST(DemosaicAhd, WorkingImagesAreDefinedAndGrow) {
    const auto small = randomSamples<uint16_t>(31 * 19, 11, 4095), large = randomSamples<uint16_t>(64 * 48, 12, 4095);
    AhdWork used;
    std::vector<uint16_t> junk(strideUshort(64, 3) * 48);
    // The large frame goes first, so the small one later runs in buffers bigger than it needs,
    // filled with values it did not write.
    DemosaicAhdBgrUshort(used, 2, kBayerColorTableBgr, 64, 48, large.data(), junk.data(), 12, 3, true, true);
    // Overwrites what the large frame left, so that a read before a write gives a wrong image
    // instead of a plausible one.
    std::fill(used.chosen.begin(), used.chosen.end(), uint8_t(0xEE));
    for (auto& lane : used.lanes) std::fill(lane.begin(), lane.end(), uint8_t(0xEE));
    std::vector<uint16_t> a(strideUshort(31, 3) * 19), b = a;
    DemosaicAhdBgrUshort(used, 2, kBayerColorTableBgr, 31, 19, small.data(), a.data(), 12, 3, true, true);
    AhdWork fresh;
    DemosaicAhdBgrUshort(fresh, 2, kBayerColorTableBgr, 31, 19, small.data(), b.data(), 12, 3, true, true);
    EXPECT_EQ(a, b);
    AhdWork tiny;
    // Sizes the buffers for the small frame, so the growth measured below can be put down to the
    // large one.
    DemosaicAhdBgrUshort(tiny, 2, kBayerColorTableBgr, 31, 19, small.data(), b.data(), 12, 3, true, true);
    const size_t before = tiny.chosen.size(), laneBefore = tiny.lanes[0].size();
    DemosaicAhdBgrUshort(tiny, 2, kBayerColorTableBgr, 64, 48, large.data(), junk.data(), 12, 3, true, true);
    EXPECT_GT(tiny.chosen.size(), before);
    EXPECT_GT(tiny.lanes[0].size(), laneBefore);
}

// The frame path runs AHD in lanes: the steps before the median on ranges of
// rows, then the median on ranges at once (each below the top from a guess a
// few rows above it; here either one per lane or chunks taken from a
// counter), then the seams mended. Any split and any number of lanes give the
// whole-frame bytes, whether the guesses hold or not; the work is reused
// between frames of other sizes and lane counts.
template <class T>
void expectAhdLanesGiveTheWholeFrame(uint8_t bits) {
    const uint32_t max = sizeof(T) == 1 ? 255 : maxUshort(bits);
    // Shared by all cases below, so each one starts with the buffers, seams and lane count of the
    // case before it.
    AhdWork work;
    uint64_t casesMended = 0, casesGuessedRight = 0;
    // Noise defeats guesses of a row or two, not of 32; a smooth ramp keeps them.
    auto ramp = [max](int32_t w, int32_t h) {
        std::vector<T> v(size_t(w) * h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) v[size_t(y) * w + x] = T(uint32_t(x * 3 + y * 2) % (max + 1));
        return v;
    };
    // chunk: rows of each median range taken from a counter, 0: the lane's own
    // range; guess: rows guessed above a range (1 leaves most guesses wrong).
    for (auto [w, h, lanes, smooth, chunk, guess] :
         {std::tuple{300, 37, 3u, false, 0, 32}, std::tuple{133, 22, 2u, false, 0, 32},
          std::tuple{70, 9, 4u, false, 0, 32}, std::tuple{517, 61, 5u, false, 0, 2},
          std::tuple{90, 203, 4u, false, 0, 32}, std::tuple{90, 203, 4u, false, 0, 1},
          std::tuple{90, 203, 3u, false, 37, 1}, std::tuple{90, 203, 2u, true, 41, 32}})
        for (bool simd : {false, true})
            for (bool up : {true, false})
                for (uint8_t bpp : {uint8_t(3), uint8_t(4)}) {
                    const auto raw = smooth ? ramp(w, h) : randomSamples<T>(size_t(w) * h, uint32_t(w * h + bpp), max);
                    // lanesOut is copied from whole while that holds nothing but the fill, before
                    // the reference run writes to it.
                    std::vector<T> whole(strideFor<T>(w, bpp) * h, T(0x42)), lanesOut = whole;
                    run<T>(Ahd, false, 1, w, h, raw.data(), whole.data(), bits, bpp, up, simd);
                    const BilinearFrame<T> f{1, kBayerColorTableRgb, w, h, raw.data(), lanesOut.data(), bits, bpp, up,
                                             simd, false};
                    // Uneven ranges, the last lane taking the rest.
                    auto range = [&](uint32_t lane) {
                        // With h = 37 and 3 lanes the steps are 37 / 4 = 9 and 74 / 4 = 18, which
                        // gives rows 0 to 9, 9 to 18 and 18 to 37. The ends are exclusive, so the
                        // ranges meet without overlap.
                        return std::pair{int32_t(lane) * h / int32_t(lanes + 1),
                                         lane + 1 == lanes ? h : int32_t(lane + 1) * h / int32_t(lanes + 1)};
                    };
                    // Joining all threads before returning makes each call a barrier: the median
                    // reads rows chosen by other lanes, so none may start before the last choosing
                    // lane is done.
                    auto inLanes = [&](auto&& body) {
                        std::vector<std::thread> threads;
                        for (uint32_t lane = 0; lane < lanes; ++lane) threads.emplace_back(body, lane);
                        for (auto& t : threads) t.join();
                    };
                    // Set before the begin step, which runs on the calling thread alone and
                    // prepares the work for the given number of lanes.
                    work.guessRows = guess;
                    if constexpr (sizeof(T) == 1) DemosaicAhdBeginByte(work, f, lanes);
                    else DemosaicAhdBeginUshort(work, f, lanes);
                    inLanes([&](uint32_t lane) {
                        const auto [y0, y1] = range(lane);
                        if constexpr (sizeof(T) == 1) DemosaicAhdChooseRowsByte(work, f, lane, y0, y1);
                        else DemosaicAhdChooseRowsUshort(work, f, lane, y0, y1);
                    });
                    std::atomic<int32_t> next{0};
                    inLanes([&](uint32_t lane) {
                        auto median = [&](int32_t y0, int32_t y1) {
                            if constexpr (sizeof(T) == 1) DemosaicAhdMedianRowsByte(work, f, lane, y0, y1);
                            else DemosaicAhdMedianRowsUshort(work, f, lane, y0, y1);
                        };
                        if (chunk == 0) return median(range(lane).first, range(lane).second);
                        // The atomic increment hands each chunk to exactly one lane, in an order
                        // that changes from run to run. The last chunk may reach past the frame:
                        // with 203 rows in chunks of 37 the sixth asks for rows 185 to 222.
                        for (int32_t c = next++; c * chunk < h; c = next++) median(c * chunk, (c + 1) * chunk);
                    });
                    // Noted before the mending step, while the seams are as the lanes left them. A
                    // case without a seam says nothing about guesses and is counted on neither
                    // side.
                    const bool seams = std::any_of(work.seams.begin(), work.seams.end(),
                                                   [](const AhdWork::LaneSeams& s) { return s.count > 0; });
                    // The counter keeps running across frames, so only its growth during this mend
                    // tells whether a guess was wrong.
                    const uint64_t mendedBefore = work.mendedRows;
                    if constexpr (sizeof(T) == 1) DemosaicAhdMendByte(work, f);
                    else DemosaicAhdMendUshort(work, f);
                    if (seams) ++(work.mendedRows > mendedBefore ? casesMended : casesGuessedRight);
                    ASSERT_EQ(lanesOut, whole) << w << "x" << h << " lanes " << lanes << " simd " << simd << " up "
                                               << up << " bpp " << int(bpp) << " smooth " << smooth << " chunk "
                                               << chunk << " guess " << guess;
                }
    // Both ways through a seam were taken.
    EXPECT_GT(casesMended, 0u);
    // Without these two counts the cases could drift to one side, all guesses right or all wrong,
    // and the other path would go untested while the bytes still matched.
    EXPECT_GT(casesGuessedRight, 0u);
}

TEST(DemosaicAhd, LanesGiveTheWholeFrame) {
    expectAhdLanesGiveTheWholeFrame<uint8_t>(8);
    expectAhdLanesGiveTheWholeFrame<uint16_t>(12);
}

// The IPP-layer forms run our own kernels: the image of the kernel of the
// kind, through the direct and the scratch-image paths, in both row orders.
template <class T>
void expectIppFormsMatchOwnKernels(uint8_t bits) {
    const int32_t w = 21, h = 13;
    const auto raw = randomSamples<T>(size_t(w) * h, 5, sizeof(T) == 1 ? 255 : maxUshort(bits));
    std::vector<uint8_t> scratch;
    AhdWork work;
    for (Kind kind : {Vng, Ahd})
        for (uint32_t pattern = 0; pattern < 4; ++pattern)
            for (bool bgr : {true, false})
                for (uint8_t bpp : {uint8_t(3), uint8_t(4)})
                    for (bool up : {true, false}) {
                        DemosaicSetup s;
                        s.bitDepth = bits;
                        s.bytesPerPixel = bpp;
                        s.colorBgr = bgr;
                        s.upsideDown = up;
                        s.useIpp = true;
                        s.scratch = &scratch;
                        s.ahdWork = &work;
                        const size_t n = strideFor<T>(w, bpp) * h;
                        // Both frames start from 0x33, so a form that goes through the scratch
                        // image must leave the padding and the fourth sample just as the kernel
                        // does.
                        std::vector<T> viaIpp(n, T(0x33)), own(n, T(0x33));
                        bool ok;
                        if constexpr (sizeof(T) == 1)
                            ok = (kind == Vng ? DemosaicVngIppByte : DemosaicAhdIppByte)(s, pattern, w, h, raw.data(),
                                                                                          viaIpp.data());
                        else
                            ok = (kind == Vng ? DemosaicVngIppUshort : DemosaicAhdIppUshort)(s, pattern, w, h,
                                                                                              raw.data(), viaIpp.data());
                        ASSERT_TRUE(ok);
                        // AHD's layer form writes red first, so for blue-first output it is
                        // told the mosaic with red and blue exchanged (pattern 3 - p).
                        const bool swap = kind == Ahd && bgr;
                        // The expected image has to be made in the same roundabout way. AHD
                        // compares its candidates in YCbCr, where red and blue carry different
                        // weights, so exchanging the two colours can change which candidate wins,
                        // and the plain blue-first run need not match.
                        run<T>(kind, bgr && !swap, swap ? 3 - pattern : pattern, w, h, raw.data(), own.data(), bits,
                               bpp, up);
                        ASSERT_EQ(viaIpp, own) << name(kind) << " pattern " << pattern << " bgr " << bgr << " bpp "
                                               << int(bpp) << " up " << up;
                    }
}

TEST(DemosaicIpp, FormsGiveTheOwnKernelsImage) {
    expectIppFormsMatchOwnKernels<uint8_t>(8);
    expectIppFormsMatchOwnKernels<uint16_t>(16);
}

TEST(DemosaicIpp, SixteenBitResultsAreClampedToTheBitDepth) {
    const int32_t w = 21, h = 13;
    const auto raw = randomSamples<uint16_t>(size_t(w) * h, 8, 65535);  // stray bits above 12
    for (auto fn : {DemosaicVngIppUshort, DemosaicAhdIppUshort})
        for (uint8_t bpp : {uint8_t(3), uint8_t(4)}) {
            std::vector<uint8_t> scratch;
            AhdWork work;
            DemosaicSetup s;
            s.bitDepth = 12;
            s.bytesPerPixel = bpp;
            s.scratch = &scratch;
            s.ahdWork = &work;
            // Starts at the highest value, so a sample that is neither written nor clamped fails
            // the check below. With bpp 4 the loop takes in the fourth sample as well, which must
            // also end at 4095 or less.
            std::vector<uint16_t> out(strideUshort(w, bpp) * h, 0xFFFF);
            ASSERT_TRUE(fn(s, 0, w, h, raw.data(), out.data()));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t i = 0; i < w * bpp; ++i) ASSERT_LE(out[y * strideUshort(w, bpp) + i], 4095) << y << "," << i;
            if (bpp == 3) {
                EXPECT_EQ(out[strideUshort(w, 3) - 1], 0xFFFF);  // odd width: the spare sample stays
            }
        }
}

TEST(DemosaicIpp, ClampBodiesMatchScalarOnEveryRunShape) {
    // Rows of 51, 48, 36 and 3 samples: some with a tail after the whole vectors, one that divides
    // evenly by 16, and one shorter than a vector.
    for (auto [w, bpp] : {std::pair{17, 3}, std::pair{16, 3}, std::pair{9, 4}, std::pair{1, 3}}) {
        const int32_t h = 5;
        const auto img = randomSamples<uint16_t>(strideUshort(w, bpp) * h + 1, uint32_t(w), 65535);
        std::vector<uint16_t> ref(img.begin() + 1, img.end());  // unaligned start too
        {
            // Its own block ends the guard before the loop below sets other levels, so the scalar
            // setting covers just the reference.
            IsaGuard scalar({"scalar", false, false, false});
            ClampUshort(ref.data(), w, h, uint8_t(bpp), 12);
        }
        for (const auto& isa : isaLevels()) {
            IsaGuard guard(isa);
            std::vector<uint16_t> got(img.begin() + 1, img.end());
            ClampUshort(got.data(), w, h, uint8_t(bpp), 12);
            ASSERT_EQ(got, ref) << isa.name << " " << w << "x" << bpp;
        }
    }
}

// A call the layer refuses falls back to our own kernel of the same kind (not
// to bilinear), so the output is still that kind's frame: here VNG finds no
// scratch image for 3-sample output and AHD no working buffer.
TEST(DemosaicIpp, RefusedCallFallsBackToTheOwnKernelOfTheKind) {
    const int32_t w = 16, h = 12;
    const auto raw = randomSamples<uint8_t>(size_t(w) * h, 9);
    // Neither scratch nor ahdWork is set, which is what makes the layer refuse. The other defaults
    // have to agree with the 8 bits, 3 samples and bottom-up rows passed to the kernels below.
    DemosaicSetup s;
    s.useIpp = true;
    for (uint32_t kind : {1u, 3u}) {
        std::vector<uint8_t> out(strideByte(w, 3) * h, 0x11), own = out, bilinear = out;
        DemosaicByte(s, false, 1, kBayerColorTableBgr, kind, w, h, raw.data(), out.data());
        run<uint8_t>(Kind(kind), true, 1, w, h, raw.data(), own.data(), 8, 3, false);
        DemosaicBilinearBgrByte(1, kBayerColorTableBgr, w, h, raw.data(), bilinear.data(), 8, 3, false, false);
        EXPECT_EQ(out, own) << kind;
        // Guards the equality above: if the kind's own kernel and the bilinear one gave the same
        // image here, a fallback to bilinear would go unnoticed.
        EXPECT_NE(out, bilinear) << kind;
    }
}

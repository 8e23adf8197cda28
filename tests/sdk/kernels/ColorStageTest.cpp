/*
 * Checks the colour stage kernels, which turn bands of BGR or RGB pixels into gray or
 * matrix-corrected, tone-mapped colour in place. The first tests use a few pixels with results
 * worked out by hand. The later ones run the same kernels with SIMD off and then on at each
 * instruction-set level and demand identical bytes, padding included. Tables, productTables and
 * formOf build the lookup tables and their compact form; the last two must use the same
 * coefficients, since a kernel may work from either.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "sdk/kernels/ColorStage.h"
#include "sdk/kernels/KernelConventions.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;

namespace {

// The engine's tables for a bit depth: luma weights, identity tone table and
// the matrix product tables of a 3 x 3 matrix.
struct Tables {
    // Products of sample value and luma weight, so gray is the sum of three lookups.
    std::vector<double> wR, wG, wB;
    std::vector<uint16_t> lut16;
    // Wraps above 255, so it is an identity table only for 8-bit samples.
    std::vector<uint8_t> lut8;
    std::array<std::vector<int32_t>, 9> m;
    // Points into the vectors of m in this same object. A copied Tables would still point at the
    // original's vectors, so the tests build it in place.
    std::array<const int32_t*, 9> mp{};

    // entries must cover every sample value of the depth: 256 for 8 bits, 4096 for 12, 65536 for
    // 16.
    Tables(uint32_t entries, const std::array<double, 9>& matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1}) {
        for (uint32_t v = 0; v < entries; ++v) {
            wR.push_back(v * 0.299);
            wG.push_back(v * 0.587);
            wB.push_back(v * 0.114);
            lut16.push_back(uint16_t(v));
            lut8.push_back(uint8_t(v));
        }
        for (int k = 0; k < 9; ++k) {
            // Fixed point with 14 fraction bits: 1.0 becomes 16384 and -0.5 becomes -8192.
            const int32_t coeff = int32_t(16384 * matrix[k]);
            // The product is formed in 32 bits. The identity at 16 bits still fits, 65535 * 16384
            // being about 1.07e9; larger matrices at that depth go through productTables.
            for (uint32_t v = 0; v < entries; ++v) m[k].push_back(int32_t(v) * coeff);
            // Taken after the inner loop, because push_back may move the vector's storage.
            mp[k] = m[k].data();
        }
    }
};

const double kIdentityHsb[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

TEST(ColorStage, MonoGrayTruncates) {
    Tables t(256);
    struct Case {
        uint8_t in, out;
    };
    // The three weights add up to 1, but their products are rounded doubles. For 128 and 1 the sum
    // falls just below the whole number and truncation gives 127 and 0, while 200 and 255 come out
    // exact.
    for (Case c : {Case{200, 200}, Case{128, 127}, Case{1, 0}, Case{255, 255}}) {
        // The fourth sample is not part of the colour and must come back as 0x42.
        std::array<uint8_t, 4> px = {c.in, c.in, c.in, 0x42};  // one 4-sample pixel
        ColorStageMonoBgrByte(0, 128, 1, 1, px.data(), 8, 4, t.wR.data(), t.wG.data(), t.wB.data(), kIdentityHsb,
                              t.lut8.data());
        EXPECT_EQ(px, (std::array<uint8_t, 4>{c.out, c.out, c.out, 0x42})) << int(c.in);
    }
    Tables t16(65536);
    // With three samples a pixel the 7 lies behind the pixel and must stay. The gray of 65535
    // again falls just short and gives 65534.
    std::array<uint16_t, 4> px = {65535, 65535, 65535, 7};
    ColorStageMonoRgbUshort(0, 128, 1, 1, px.data(), 16, 3, t16.wR.data(), t16.wG.data(), t16.wB.data(), kIdentityHsb,
                            t16.lut16.data());
    EXPECT_EQ(px, (std::array<uint16_t, 4>{65534, 65534, 65534, 7}));
}

TEST(ColorStage, NeutralColourModeLeavesBandAlone) {
    Tables t(256);
    // Two pixels take 6 bytes, and the row is filled up to 8.
    std::vector<uint8_t> band = {10, 20, 30, 40, 50, 60, 70, 80};  // 2 pixels, 3 samples, 2 padding bytes
    const auto before = band;
    // The trailing 0, 100, 0, 128, 0 are the neutral settings, with which the band must come back
    // byte for byte.
    ColorStageColorBgrByte(false, t.lut8.data(), t.mp.data(), 2, 1, band.data(), 8, 3, 0, 100, 0, 128, 0);
    EXPECT_EQ(band, before);
    // An inverting table is applied when only the table is active; padding stays.
    std::vector<uint8_t> inv(256);
    for (int v = 0; v < 256; ++v) inv[v] = uint8_t(255 - v);
    // One setting moved from 0 to 10 is enough to bring the table in: 10 becomes 245 and 60
    // becomes 195.
    ColorStageColorBgrByte(false, inv.data(), t.mp.data(), 2, 1, band.data(), 8, 3, 10, 100, 0, 128, 0);
    EXPECT_EQ(band, (std::vector<uint8_t>{245, 235, 225, 215, 205, 195, 70, 80}));
}

TEST(ColorStage, MatrixClampsAndTwinsAgreeOnColours) {
    // Red output = 0.5 R - 1.0 B; green = 2 G; blue = B.
    Tables t(4096, {0.5, 0, -1.0, 0, 2, 0, 0, 0, 1});
    // Red is 0.5 * 200 - 50 = 50, green is 2 * 3000 = 6000 and exceeds the 12-bit maximum, blue
    // stays 50.
    const uint32_t R = 200, G = 3000, B = 50;
    // The same colour in both sample orders. A kernel that mixed up red and blue would apply the
    // red row to the wrong samples.
    std::array<uint16_t, 3> bgr = {uint16_t(B), uint16_t(G), uint16_t(R)}, rgb = {uint16_t(R), uint16_t(G), uint16_t(B)};
    ColorStageMatrixBgrUshort(t.mp.data(), 1, 1, bgr.data(), 12, 3);
    ColorStageMatrixRgbUshort(t.mp.data(), 1, 1, rgb.data(), 12, 3);
    EXPECT_EQ(bgr, (std::array<uint16_t, 3>{50, 4095, 50}));   // green clamped to 4095
    EXPECT_EQ(rgb, (std::array<uint16_t, 3>{50, 4095, 50}));
    // The red result is 5 - 100 = -95, which must stop at 0 and not wrap to a large unsigned
    // value.
    std::array<uint16_t, 3> neg = {10, 0, 100};  // RGB: 0.5 * 10 - 100 < 0
    ColorStageMatrixRgbUshort(t.mp.data(), 1, 1, neg.data(), 12, 3);
    EXPECT_EQ(neg[0], 0);

    // Matrix then table: the tone table maps each matrix output.
    Tables t8(256, {0.5, 0, 0, 0, 1, 0, 0, 0, 1});
    std::vector<uint8_t> plusOne(256);
    // Stops at 255, as 255 + 1 would wrap to 0 in a byte.
    for (int v = 0; v < 256; ++v) plusOne[v] = uint8_t(v < 255 ? v + 1 : 255);
    std::array<uint8_t, 3> px = {40, 60, 200};  // BGR
    // Red is halved to 100 and then raised to 101 by the table. With the table first it would be
    // 201 / 2 = 100, so the result shows the order.
    ColorMatrixLutBgrByte(plusOne.data(), t8.mp.data(), 1, 1, px.data(), 8, 3);
    EXPECT_EQ(px, (std::array<uint8_t, 3>{41, 61, 101}));
}

TEST(ColorStage, IspCameras) {
    Tables t(256);
    std::vector<uint8_t> inv(256);
    for (int v = 0; v < 256; ++v) inv[v] = uint8_t(255 - v);
    std::array<uint8_t, 3> px = {10, 100, 200};
    // The two flags ask for gray and for the table. With both false the band must not change, even
    // though an inverting table is passed.
    ColorStageIspBgrByte(false, false, 1, 1, px.data(), 8, 3, t.wR.data(), t.wG.data(), t.wB.data(), inv.data());
    EXPECT_EQ(px, (std::array<uint8_t, 3>{10, 100, 200}));  // the camera applies its own table
    ColorStageIspBgrByte(true, false, 1, 1, px.data(), 8, 3, t.wR.data(), t.wG.data(), t.wB.data(), inv.data());
    // 59.8 + 58.7 + 1.14 = 119.64, truncated to 119.
    const uint8_t g = uint8_t(200 * 0.299 + 100 * 0.587 + 10 * 0.114);
    EXPECT_EQ(px, (std::array<uint8_t, 3>{g, g, g}));  // gray, no table
    // Works on the gray pixel the call before left in px, so the inverted value is 255 - 119 =
    // 136.
    ColorStageIspBgrByte(false, true, 1, 1, px.data(), 8, 3, t.wR.data(), t.wG.data(), t.wB.data(), inv.data());
    EXPECT_EQ(px[0], 255 - g);
}

namespace {

using zedra::test::isaLevels;
using zedra::test::IsaGuard;
using zedra::test::randomSamples;
using zedra::test::TraceFlagGuard;

// The engine's product tables for a matrix (entries formed wide, as the engine does).
std::array<std::vector<int32_t>, 9> productTables(uint32_t entries, const std::array<double, 9>& m) {
    std::array<std::vector<int32_t>, 9> t;
    for (int k = 0; k < 9; ++k) {
        const int32_t coeff = int32_t(16384 * m[k]);
        // Multiplied in 64 bits because large coefficients overflow an int: 900 * 16384 * 255 is
        // about 3.76e9. The cast back keeps the low 32 bits, so such a table holds wrapped
        // entries.
        for (uint32_t v = 0; v < entries; ++v) t[k].push_back(int32_t(int64_t(v) * coeff));
    }
    return t;
}

// The form the engine would hand over with those tables.
ColorTableForm formOf(const std::array<double, 9>& m) {
    // The fields not set below are zero.
    ColorTableForm f{};
    // Must truncate just as productTables does, or the form would describe other tables than those
    // passed with it.
    for (int k = 0; k < 9; ++k) f.matrix[k] = int32_t(16384 * m[k]);
    // The same weights as in Tables, for the same reason.
    f.gray[0] = 0.299;
    f.gray[1] = 0.587;
    f.gray[2] = 0.114;
    return f;
}

// form: the tables' form handed to the kernel, or null (the kernel checks the tables).
template <class T>
using BandKernel = std::function<void(T* band, int32_t w, int32_t rows, uint8_t bpp, bool bgr, const ColorTableForm* form)>;

// Runs the kernel with the SIMD switch off (the reference) and on at every
// instruction-set level, on bands of odd and even widths with random samples
// and random row padding, and compares every byte.
template <class T>
void expectVectorMatchesScalar(const char* name, uint32_t sampleMax, const ColorTableForm& tablesForm,
                               const BandKernel<T>& kernel) {
    // Run once without a form, where the kernel has to examine the tables, and once with the form
    // that describes them.
    for (const ColorTableForm* form : {static_cast<const ColorTableForm*>(nullptr), &tablesForm})
    // 10 and 18: the AVX2 matrix's 8-pixel steps (28 bytes each) end at the row's last pixel.
    for (int32_t w : {1, 5, 10, 15, 16, 17, 18, 31, 33, 70, 101})
        for (uint8_t bpp : {uint8_t(3), uint8_t(4)})
            for (bool bgr : {true, false}) {
                const int32_t rows = 3;
                // Counts whole rows with their padding, so a vector step that writes past the last
                // pixel of a row changes bytes that are compared.
                const size_t n = (sizeof(T) == 1 ? strideByte(w, bpp) : strideUshort(w, bpp)) * rows;
                // sampleMax keeps the samples inside the lookup tables, which have sampleMax + 1
                // entries.
                const auto input = randomSamples<T>(n, uint32_t(w * 7 + bpp), sampleMax);
                std::vector<T> ref = input;
                {
                    // The guard lives only in this block, so the switch is back in its earlier
                    // state before the vector runs begin.
                    TraceFlagGuard off(0, kTraceSimdAllowed);
                    kernel(ref.data(), w, rows, bpp, bgr, form);
                }
                for (const auto& isa : isaLevels()) {
                    IsaGuard guard(isa);
                    TraceFlagGuard on(kTraceSimdAllowed, 0);
                    // The kernels work in place, so each level needs a fresh copy of the input.
                    std::vector<T> got = input;
                    kernel(got.data(), w, rows, bpp, bgr, form);
                    // A failed ASSERT leaves this helper but not the test that called it, so the
                    // remaining cases still run.
                    ASSERT_EQ(got, ref) << name << " " << isa.name << " w " << w << " bpp " << int(bpp) << " bgr " << bgr
                                        << " form " << (form != nullptr);
                }
            }
}

} // namespace

TEST(ColorStage, VectorBodiesMatchScalar8) {
    Tables t(256);
    // A random table has no pattern to hide behind: an index that is off by one almost surely
    // gives another byte.
    const auto lut = randomSamples<uint8_t>(256, 5);
    const std::array<double, 9> mildM = {1.4, -0.4, 0.1, -0.2, 1.3, -0.1, 0.05, -0.5, 1.45};
    // At 14 fraction bits 2.7 is 44236 and 3.2 is 52428, beyond a signed 16-bit value, while the
    // largest mild coefficient, 1.45, is 23756 and fits.
    const std::array<double, 9> strongM = {2.7, -1.2, -0.5, -0.9, 2.6, -0.7, -0.3, -1.9, 3.2};  // split coefficients
    // 900 becomes 14745600, and its products wrap in the 32-bit table; the result must still be
    // what the scalar loop gives.
    const std::array<double, 9> hugeM = {900, 0, 0, 0, 1, 0, 0, 0, -700};  // beyond the vector range: scalar
    const auto mild = productTables(256, mildM), strong = productTables(256, strongM), huge = productTables(256, hugeM);
    const ColorTableForm fm = formOf(mildM), fs = formOf(strongM), fh = formOf(hugeM);
    // Returns bare pointers into the vectors, so mild, strong and huge must live as long as the
    // cases that use them.
    auto ptrs = [](const std::array<std::vector<int32_t>, 9>& m) {
        std::array<const int32_t*, 9> p{};
        for (int k = 0; k < 9; ++k) p[k] = m[k].data();
        return p;
    };
    const auto pm = ptrs(mild), ps = ptrs(strong), ph = ptrs(huge);
    const double tint[9] = {0.7, 0.4, 0.2, 0, 0, 0, 0, 0, 0};     // row sum 1.3: clamps at the top
    const double darken[9] = {0.5, -0.9, 0.1, 0, 0, 0, 0, 0, 0};  // negative: clamps at 0
    const double *wR = t.wR.data(), *wG = t.wG.data(), *wB = t.wB.data();
    const uint8_t* L = lut.data();
    // form is a reference and the run functions capture the test's locals by reference, so a Case
    // is of use only within this test.
    struct Case {
        const char* name;
        const ColorTableForm& form;
        BandKernel<uint8_t> run;
    };
    // Each entry picks the BGR or RGB twin and binds the settings of one path through the stage.
    // The expected bytes come from the scalar run, so an entry shows that the two agree, not that
    // the colours are right.
    const Case cases[] = {
        {"isp mono table", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageIspBgrByte : ColorStageIspRgbByte)(true, true, w, r, b, 8, bpp, wR, wG, wB, L, f);
         }},
        {"isp mono", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageIspBgrByte : ColorStageIspRgbByte)(true, false, w, r, b, 8, bpp, wR, wG, wB, L, f);
         }},
        {"isp table", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageIspBgrByte : ColorStageIspRgbByte)(false, true, w, r, b, 8, bpp, wR, wG, wB, L, f);
         }},
        {"mono", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageMonoBgrByte : ColorStageMonoRgbByte)(0, 128, w, r, b, 8, bpp, wR, wG, wB, kIdentityHsb, L, f);
         }},
        {"mono tinted", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageMonoBgrByte : ColorStageMonoRgbByte)(30, 128, w, r, b, 8, bpp, wR, wG, wB, tint, L, f);
         }},
        {"mono darkened", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageMonoBgrByte : ColorStageMonoRgbByte)(0, 40, w, r, b, 8, bpp, wR, wG, wB, darken, L, f);
         }},
        {"colour table", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageColorBgrByte : ColorStageColorRgbByte)(false, L, pm.data(), w, r, b, 8, bpp, 0, 140, 0, 128, 0, f);
         }},
        {"colour matrix", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageColorBgrByte : ColorStageColorRgbByte)(true, L, pm.data(), w, r, b, 8, bpp, 0, 100, 0, 128, 0, f);
         }},
        {"colour matrix table", fm, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageColorBgrByte : ColorStageColorRgbByte)(false, L, pm.data(), w, r, b, 8, bpp, 20, 100, 5, 128, 0, f);
         }},
        {"strong matrix table", fs, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorMatrixLutBgrByte : ColorMatrixLutRgbByte)(L, ps.data(), w, r, b, 8, bpp, f);
         }},
        {"strong matrix", fs, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorStageColorBgrByte : ColorStageColorRgbByte)(true, L, ps.data(), w, r, b, 8, bpp, 0, 100, 0, 128, 0, f);
         }},
        {"huge matrix", fh, [&](uint8_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
             (bgr ? ColorMatrixLutBgrByte : ColorMatrixLutRgbByte)(L, ph.data(), w, r, b, 8, bpp, f);
         }},
    };
    for (const Case& c : cases) expectVectorMatchesScalar<uint8_t>(c.name, 255, c.form, c.run);
}

TEST(ColorStage, VectorBodiesMatchScalar16) {
    for (uint8_t bits : {uint8_t(12), uint8_t(16)}) {
        // 4095 and 4096 at 12 bits, 65535 and 65536 at 16.
        const uint32_t max = maxUshort(bits), entries = max + 1;
        Tables t(entries);
        const auto lut = randomSamples<uint16_t>(entries, 6);
        const std::array<double, 9> mildM = {1.4, -0.4, 0.1, -0.2, 1.3, -0.1, 0.05, -0.5, 1.45};
        const std::array<double, 9> strongM = {2.7, -1.2, -0.5, -0.9, 2.6, -0.7, -0.3, -1.9, 3.2};
        // The wide product matters here: 52428 * 65535 is about 3.4e9, above what an int32_t
        // holds.
        const auto mild = productTables(entries, mildM), strong = productTables(entries, strongM);
        const ColorTableForm fm = formOf(mildM), fs = formOf(strongM);
        std::array<const int32_t*, 9> pm{}, ps{};
        for (int k = 0; k < 9; ++k) {
            pm[k] = mild[k].data();
            ps[k] = strong[k].data();
        }
        const double tint[9] = {0.7, 0.4, 0.2, 0, 0, 0, 0, 0, 0};
        const double *wR = t.wR.data(), *wG = t.wG.data(), *wB = t.wB.data();
        const uint16_t* L = lut.data();
        struct Case {
            const char* name;
            const ColorTableForm& form;
            BandKernel<uint16_t> run;
        };
        // As for 8 bits, with bits added to the bound settings. The last entry ignores sample
        // order and form, because ColorStageLutUshort takes neither.
        const Case cases[] = {
            {"isp mono table", fm, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
                 (bgr ? ColorStageIspBgrUshort : ColorStageIspRgbUshort)(true, true, w, r, b, bits, bpp, wR, wG, wB, L, f);
             }},
            {"isp mono", fm, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
                 (bgr ? ColorStageIspBgrUshort : ColorStageIspRgbUshort)(true, false, w, r, b, bits, bpp, wR, wG, wB, L, f);
             }},
            {"isp table", fm, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
                 (bgr ? ColorStageIspBgrUshort : ColorStageIspRgbUshort)(false, true, w, r, b, bits, bpp, wR, wG, wB, L, f);
             }},
            {"mono", fm, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
                 (bgr ? ColorStageMonoBgrUshort : ColorStageMonoRgbUshort)(0, 128, w, r, b, bits, bpp, wR, wG, wB, kIdentityHsb, L, f);
             }},
            {"mono tinted", fm, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
                 (bgr ? ColorStageMonoBgrUshort : ColorStageMonoRgbUshort)(30, 128, w, r, b, bits, bpp, wR, wG, wB, tint, L, f);
             }},
            {"matrix table", fm, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
                 (bgr ? ColorStageColorBgrUshort : ColorStageColorRgbUshort)(L, pm.data(), w, r, b, bits, bpp, f);
             }},
            {"matrix", fm, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
                 (bgr ? ColorStageMatrixBgrUshort : ColorStageMatrixRgbUshort)(pm.data(), w, r, b, bits, bpp, f);
             }},
            {"strong matrix", fs, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool bgr, const ColorTableForm* f) {
                 (bgr ? ColorStageMatrixBgrUshort : ColorStageMatrixRgbUshort)(ps.data(), w, r, b, bits, bpp, f);
             }},
            {"table", fm, [&](uint16_t* b, int32_t w, int32_t r, uint8_t bpp, bool, const ColorTableForm*) { ColorStageLutUshort(L, w, r, b, bits, bpp); }},
        };
        // Passing max also limits the random padding to values that 12-bit tables can take.
        for (const Case& c : cases) expectVectorMatchesScalar<uint16_t>(c.name, max, c.form, c.run);
    }
}

TEST(ColorStage, TablesOfAnotherFormRunScalar) {
    // A product table that is not v * k (one entry changed): the result must
    // still follow the table, which only the scalar loop reads.
    auto m = productTables(256, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // The rule v * k would give 200 << 14 here, so table and coefficient disagree at this one
    // value.
    m[0][200] = 100 << 14;
    std::array<const int32_t*, 9> p{};
    for (int k = 0; k < 9; ++k) p[k] = m[k].data();
    // SIMD is allowed on purpose: with no form handed over, the kernel itself has to notice the
    // odd entry and fall back.
    TraceFlagGuard on(kTraceSimdAllowed, 0);
    std::vector<uint8_t> px(strideByte(16, 3), 200);  // 16 pixels: a whole vector group
    // The first argument being true leaves the tone table out, which is why null can be passed for
    // it.
    ColorStageColorRgbByte(true, nullptr, p.data(), 16, 1, px.data(), 8, 3, 0, 100, 0, 128, 0);
    // Arithmetic with the coefficient would leave 200. Green, whose table is unchanged, does stay
    // at 200.
    EXPECT_EQ(px[0], 100);  // red from the changed entry
    EXPECT_EQ(px[1], 200);
}

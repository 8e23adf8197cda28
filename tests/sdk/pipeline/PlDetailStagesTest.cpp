#include "PipelineTestSupport.h"
#include "tests/sdk/kernels/IsaVariants.h"

#include "platform/ipp/IppGauss.h"
#include "sdk/kernels/UsmKernels.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace zedra::test {
namespace {

TEST(PlDetailStages, SetUsmChecksAndUnpacks) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 8, 4));
    EXPECT_EQ(PL_SetUSM(e.get(), 100), 0);
    EXPECT_EQ(e->usmStrength, 100);
    EXPECT_EQ(e->usmRadius, 2u) << "radius 0 means 2";
    EXPECT_EQ(PL_SetUSM(e.get(), 300u | 10u << 16 | 255u << 24), 0);
    EXPECT_EQ(e->usmRadius, 10u);
    EXPECT_EQ(e->usmThreshold, 255);
    EXPECT_EQ(PL_SetUSM(e.get(), 501), ZC_E_INVALIDARG);
    EXPECT_EQ(PL_SetUSM(e.get(), 100u | 11u << 16), ZC_E_INVALIDARG);
    EXPECT_EQ(e->usmStrength, 300) << "a refused value changes nothing";
}

// The stage sharpens the whole frame as the kernel does, leaves it alone at
// strength 0, and skips the frame when the IPP blur cannot be made.
TEST(PlDetailStages, SharpeningStage) {
    PlModelInfo model = colourModel();
    constexpr int w = 21, h = 11;
    std::mt19937 rng(5);
    std::vector<uint8_t> img(OutputPitch<uint8_t>(w, 3) * h);
    for (auto& v : img) v = uint8_t(rng());
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, w, h));
    auto frame = img;
    UsmStageByte(e.get(), frame.data(), w, h, true);
    EXPECT_EQ(frame, img) << "strength 0";
    for (const auto& rows : e->usmRows) EXPECT_EQ(rows.size, 0u) << "and nothing allocated";
    ASSERT_EQ(PL_SetUSM(e.get(), 200u | 3u << 16 | 4u << 24), 0);
    UsmStageByte(e.get(), frame.data(), w, h, true);
    auto want = img;
    UsmSharpenByte(img.data(), want.data(), w, h, 3, 3, UsmBlend{256, 4, 255});
    EXPECT_EQ(frame, want);

    // IPP blur: a frame smaller than the filter gets no blur and stays as it was.
    e->useIpp = true;
    ASSERT_EQ(PL_SetUSM(e.get(), 200u | 10u << 16), 0);
    frame = img;
    UsmStageByte(e.get(), frame.data(), w, h, true);
    EXPECT_EQ(frame, img);
    ASSERT_EQ(PL_SetUSM(e.get(), 200u | 2u << 16), 0);
    UsmStageByte(e.get(), frame.data(), w, h, true);
    EXPECT_NE(frame, img);
}

// The stage sharpens in place band by band without a copy of the frame: with
// workers (bands shorter than the radius too) and either blur it gives the
// bytes of the whole-frame forms: the own blur as UsmSharpen, the IPP blur
// as the filter applied to the whole frame, then the blend.
template <typename T>
void expectStageMatchesWholeFrame() {
    PlModelInfo model = colourModel();
    const uint32_t max = sizeof(T) == 1 ? 255 : 4095;
    for (int h : {7, 31})
        for (uint8_t mode : {uint8_t(sizeof(T) == 1 ? kOutRgb24 : kOutRgb48), uint8_t(sizeof(T) == 1 ? kOutRgb32 : kOutRgb64)})
            for (uint32_t radius : {1u, 3u, 4u})
                for (bool ipp : {false, true}) {
                    const int w = 45;
                    PlParam p = makeParam(&model, nullptr, w, h, mode);
                    p.pixelFormat = sizeof(T) == 1 ? 0 : 2;
                    auto e = newEngine<T>(p);
                    e->useIpp = ipp;
                    const uint8_t bpp = e->bytesPerPixel;
                    ASSERT_EQ(PL_SetUSM(e.get(), 230u | radius << 16 | 3u << 24), 0);
                    PL_Start(e.get(), 8);
                    e->bandMinPixels = 0; // bands however small the frame
                    const size_t stride = OutputPitch<T>(w, bpp) / sizeof(T);
                    const auto img = randomSamples<T>(stride * size_t(h), uint32_t(h * 7 + radius), max);
                    auto want = img;
                    const UsmBlend blend{230 * 128 / 100, 3, max};
                    std::unique_ptr<plat::ipp::GaussianSpec> spec;
                    if (ipp) {
                        const int32_t k = int32_t(2 * radius + 1);
                        const auto made = plat::ipp::GaussianSpec::create(k, (float(k - 1) * 0.5f - 1) * 0.3f + 0.8f,
                                                                          int32_t(sizeof(T) * 8), bpp, {w, h}, spec);
                        ASSERT_EQ(made, k > h ? plat::ipp::kSizeErr : plat::ipp::kOk);
                    }
                    // IPP without a filter (a frame smaller than it): the frame stays as it was.
                    if (spec) {
                        std::vector<T> blurred(img.size());
                        std::vector<uint8_t> buffer(spec->bufferSize());
                        const int32_t step = int32_t(stride * sizeof(T));
                        if constexpr (sizeof(T) == 1)
                            spec->apply8u(img.data(), step, blurred.data(), step, 0, h, buffer.data());
                        else spec->apply16u(img.data(), step, blurred.data(), step, 0, h, buffer.data());
                        for (int y = 0; y < h; ++y) {
                            const size_t o = size_t(y) * stride;
                            if constexpr (sizeof(T) == 1) UsmBlendRowByte(img.data() + o, blurred.data() + o, want.data() + o, w, bpp, blend);
                            else UsmBlendRowUshort(img.data() + o, blurred.data() + o, want.data() + o, w, bpp, blend);
                        }
                    } else if (!ipp) {
                        if constexpr (sizeof(T) == 1) UsmSharpenByte(img.data(), want.data(), w, h, bpp, radius, blend);
                        else UsmSharpenUshort(img.data(), want.data(), w, h, bpp, radius, blend);
                    }
                    for (bool inBands : {true, false}) {
                        auto frame = img;
                        if constexpr (sizeof(T) == 1) UsmStageByte(e.get(), frame.data(), w, h, inBands);
                        else UsmStageUshort(e.get(), frame.data(), w, h, inBands);
                        ASSERT_EQ(frame, want) << "h " << h << " bpp " << int(bpp) << " radius " << radius << " ipp "
                                               << ipp << " in bands " << inBands;
                    }
                }
}

TEST(PlDetailStages, SharpeningInBandsMatchesTheWholeFrame8) { expectStageMatchesWholeFrame<uint8_t>(); }
TEST(PlDetailStages, SharpeningInBandsMatchesTheWholeFrame16) { expectStageMatchesWholeFrame<uint16_t>(); }

TEST(PlDetailStages, VignetTables) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 8, 4));
    EXPECT_EQ(PL_SetVignet(e.get(), 500.0, 1.0), 0);
    EXPECT_EQ(e->setting.vignetAmount, 100.0);
    EXPECT_EQ(e->setting.vignetMidPoint, 0.25);
    // A 2 x 2 frame: its corner lies one past R = trunc(sqrt(2) + 0.5) = 1; the gain table reaches it.
    PL_SetVignet(e.get(), 0.5, 0.0);
    std::vector<int32_t> d;
    std::vector<double> g;
    CalcVignet(e.get(), 2, 2, d, g);
    EXPECT_EQ(d, (std::vector<int32_t>{1, 1, 1, 0}));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_DOUBLE_EQ(g[0], 1.0);
    EXPECT_DOUBLE_EQ(g[1], 1 / std::pow(std::cos(0.5), 4));
    PL_SetVignet(e.get(), -0.5, 0.0);
    CalcVignet(e.get(), 2, 2, d, g);
    EXPECT_DOUBLE_EQ(g[1], std::pow(std::cos(0.5), 4));
}

// Monochrome output of one sample per pixel gets the luma-only form and
// writes nothing past its rows (the padding stays).
TEST(PlDetailStages, VignettingOnSingleChannelOutput) {
    PlModelInfo model = monoModel();
    constexpr int w = 5, h = 5;
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, w, h, kOutGray8));
    ASSERT_EQ(e->bytesPerPixel, 1);
    e->setting.vignetOn = 1;
    PL_SetVignet(e.get(), 0.6, 0.0);
    std::vector<uint8_t> raw(w * h, 100), out(8 * h, 0xEE);
    PL_PipeLineMonoByte(e.get(), raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
    EXPECT_EQ(out[2 * 8 + 2], 100) << "the centre keeps its value";
    EXPECT_GT(out[0], 100) << "corners are raised";
    for (int y = 0; y < h; ++y)
        for (int x = w; x < 8; ++x) EXPECT_EQ(out[size_t(y) * 8 + x], 0xEE) << "padding at " << x << "," << y;
}

TEST(PlDetailStages, BlackOffsetsByColourAndSaturated) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 4, 2));
    e->setting.bbOffset[0] = 10; // red
    e->setting.bbOffset[1] = 20;
    e->setting.bbOffset[2] = 30;
    std::vector<uint8_t> raw(8, 100);
    BlackOffsetRawByte(e.get(), raw.data(), 4, 2, 1); // R G / G B
    EXPECT_EQ(raw, (std::vector<uint8_t>{90, 80, 90, 80, 80, 70, 80, 70}));
    std::vector<uint8_t> px = {100, 100, 100, 0};
    BlackOffsetBgrByte(e.get(), px.data(), 1, 1);
    EXPECT_EQ(px, (std::vector<uint8_t>{70, 80, 90, 0}));
    // An offset beyond 8 bits takes every 8-bit sample to 0, not its low byte (300 = 256 + 44).
    e->setting.bbOffset[0] = 300;
    raw.assign(8, 100);
    BlackOffsetRawByte(e.get(), raw.data(), 4, 2, 1);
    EXPECT_EQ(raw[0], 0);
    PlModelInfo mono = monoModel();
    for (bool simd : {false, true}) {
        TraceFlagGuard flag(simd ? uint32_t(kTraceSimdAllowed) : 0u, simd ? 0u : uint32_t(kTraceSimdAllowed));
        auto m = newEngine<uint8_t>(makeParam(&mono, nullptr, 4, 1, kOutGray8));
        m->setting.bbOffset[0] = 300;
        std::vector<uint8_t> samples = {50, 100, 255, 200};
        PL_PipeLineMonoByte(m.get(), samples.data(), nullptr, nullptr, nullptr, 1, false, nullptr);
        EXPECT_EQ(samples, (std::vector<uint8_t>{0, 0, 0, 0})) << "simd " << simd;
    }
}

} // namespace
} // namespace zedra::test

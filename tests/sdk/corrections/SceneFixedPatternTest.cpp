// The fixed-pattern correction on 12-bit frames of the simulated sensor
// (whose column offsets are well above one step at that depth), run through
// the engine's monochrome frame path.
#include "../pipeline/PipelineTestSupport.h"
#include "sdk/pipeline/PlCorrection.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace zedra::test {
namespace {

constexpr int kW = 320, kH = 240;

// The samples as the frame path has them right after the corrections.
void afterCorrections(int32_t stage, int32_t, uint32_t, int32_t w, int32_t h, void* data, int32_t, void* ctx) {
    if (stage == 0x42) {
        auto* out = static_cast<std::vector<uint16_t>*>(ctx);
        std::memcpy(out->data(), data, size_t(w) * h * 2);
    }
}

std::vector<uint16_t> darkFrame(uint32_t number) {
    sim::scene::View view;
    view.light = 0;
    sim::scene::SensorFrame f;
    f.sensorWidth = kW;
    f.sensorHeight = kH;
    f.width = kW;
    f.height = kH;
    f.bitDepth = 12;
    f.format = sim::scene::PixelFormat::Raw16;
    f.exposureUs = 1000;
    f.frame = number;
    std::vector<uint16_t> out(size_t(kW) * kH);
    EXPECT_TRUE(sim::scene::renderFrame(*sim::scene::Scene::shared(1), view, f, sim::scene::SensorModel{},
                                        reinterpret_cast<uint8_t*>(out.data())));
    return out;
}

// Spread of the column means: the column offsets (read noise averages out).
double columnSpread(const std::vector<uint16_t>& v) {
    std::vector<double> col(kW, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) col[x] += v[size_t(y) * kW + x] / double(kH);
    double m = 0, s = 0;
    for (double c : col) m += c / kW;
    for (double c : col) s += (c - m) * (c - m) / kW;
    return std::sqrt(s);
}

TEST(SceneFixedPattern, ColumnOffsetsAreRemoved) {
    MemConfig config;
    PlModelInfo model = monoModel();
    PlParam p = makeParam(&model, &config, kW, kH, kOutGray16);
    p.pixelFormat = 2; // RAW12
    auto e = newEngine<uint16_t>(p);
    std::vector<uint16_t> seen(size_t(kW) * kH), out(size_t(kW) * kH);
    e->rawFrameHook = &afterCorrections;
    e->rawFrameHookCtx = &seen;
    uint32_t number = 0;
    auto run = [&] {
        std::vector<uint16_t> frame = darkFrame(number++);
        PL_PipeLineMonoUshort(e.get(), frame.data(), nullptr, out.data(), nullptr, 1, false, nullptr);
        return seen;
    };

    EXPECT_GT(columnSpread(run()), 3.0) << "about 0.35 x 16 steps at 12 bits";
    ASSERT_EQ(PL_SetFpncStatus(e.get(), 0xFF000008), ZC_S_OK);
    PL_StartCorrectionCapture(e.get(), Correction::Fpnc);
    for (int i = 0; i < 8; ++i) run();
    ASSERT_EQ(PL_SetFpncStatus(e.get(), 1), ZC_S_OK);
    EXPECT_LT(columnSpread(run()), 0.8);
}

} // namespace
} // namespace zedra::test

// A camera with its image processor in the camera (row 38): white balance,
// colour matrix, gamma table and the measurement rectangle reach the
// simulated camera's registers and memories with the values the processing
// settings give them; raw output and the ISP option pass the stages through.
#include "PropertyFixture.h"
#include "sdk/core/OptionIds.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/pipeline/ToneCurve.h"
#include "sdk/usb/IspRegisters.h"
#include "sdk/usb/CameraRows.h"
#include "platform/debugout/DebugOutput.h"
#include "sdk/runtime/Trace.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zedra::test {
namespace {

namespace ir = ispreg;
constexpr int kIspRow = 38; // 12-bit, colour matrix M11, initial gains 502, 256, 436

// A matrix coefficient as the processing settings send it: the engine keeps it
// in units of 2^-14, the register takes it times 1023, truncated.
uint16_t matrixWord(double m)
{
    const double engine = std::trunc(m * 16384) / 16384;
    return uint16_t(int16_t(std::trunc(engine * 1023)));
}

// The 12-bit table the processor gets for a gamma: with the generated tone
// curve, which the tone-mapping switch of the default settings picks.
std::vector<uint16_t> toneTable(int32_t gamma)
{
    std::vector<uint16_t> curve(4096), table(4096);
    CalcToneCurveUshort(0.5, 1, 1, 12, curve.data());
    CalcLut(table.data(), 12, false, 0, 0, gamma, curve.data());
    return table;
}

class CameraIsp : public PropertyTest {
protected:
    void start()
    {
        ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log_, nullptr, 0), ZC_S_OK);
    }
    std::array<uint16_t, 3> wb() const
    {
        return {sim_->reg(ir::kWb[0]), sim_->reg(ir::kWb[1]), sim_->reg(ir::kWb[2])};
    }
    uint16_t matrix(int i) const { return sim_->reg(uint16_t(ir::kMatrix + ir::kMatrixStep * i)); }
    EventLog log_;
};

TEST_F(CameraIsp, StartSendsGainsMatrixGammaAndRectangle)
{
    openRow(kIspRow, "wb=rgb", 2);
    const auto stop = stopOnExit();
    // Set while stopped: the processor gets it at the start.
    const RECT ae{100, 200, 500, 600};
    ASSERT_EQ(cam_->put_AEAuxRect(&ae), ZC_S_OK);
    start();
    EXPECT_EQ(wb(), (std::array<uint16_t, 3>{502, 256, 436})) << "the model's initial gains, green 256";
    const double* m = models::kMatrix[11];
    EXPECT_EQ(matrix(0), 1408);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(matrix(i), matrixWord(m[i])) << i;
    const auto gamma = sim_->gammaTable();
    ASSERT_EQ(gamma.size(), 4096u);
    EXPECT_EQ(std::vector<uint16_t>(gamma.begin(), gamma.end()), toneTable(100)) << "neutral tone: the curve alone";
    const int32_t h = int32_t(h_);
    EXPECT_EQ(sim_->reg(ir::kAeRect[0]), 25);
    EXPECT_EQ(sim_->reg(ir::kAeRect[1]), h - 600) << "rows counted from the bottom";
    EXPECT_EQ(sim_->reg(ir::kAeRect[2]), 100);
    EXPECT_EQ(sim_->reg(ir::kAeRect[3]), 400);
    EXPECT_EQ(cam_->put_Option(opt::kIsp, -1), ZC_E_UNEXPECTED) << "the ISP switch waits for a stop";
}

TEST_F(CameraIsp, ChangesWhileRunningReachTheProcessor)
{
    openRow(kIspRow, "wb=rgb", 2);
    const auto stop = stopOnExit();
    start();
    int32_t g[3] = {64, 0, 0}; // red 192, green and blue 128 (gain + 128)
    ASSERT_EQ(cam_->put_WhiteBalanceGain(g), ZC_S_OK);
    // (initial x gain) normalised to the smallest: 502 x 192 / (256 x 128) x 256.
    EXPECT_EQ(wb(), (std::array<uint16_t, 3>{753, 256, 436}));
    ASSERT_EQ(cam_->put_Gamma(50), ZC_S_OK);
    const auto gamma = sim_->gammaTable();
    EXPECT_EQ(std::vector<uint16_t>(gamma.begin(), gamma.end()), toneTable(50));
    ASSERT_EQ(cam_->put_Saturation(0), ZC_S_OK);
    // No saturation: every row of the matrix the luma weights (0.299, 0.587, 0.114) through M11.
    const double* m = models::kMatrix[11];
    const double r0 = 0.299 * m[0] + 0.587 * m[3] + 0.114 * m[6];
    EXPECT_NEAR(int16_t(matrix(0)), r0 * 1023, 2.0);
    EXPECT_EQ(matrix(0), matrix(3)) << "grey rows";
}

TEST_F(CameraIsp, RawOutputAndTheIspOptionPassTheStagesThrough)
{
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "raw output" : "ISP option off");
        openRow(kIspRow, "wb=rgb", 2);
        {
            const auto stop = stopOnExit();
            if (step == 0) ASSERT_GE(cam_->put_Option(opt::kRaw, 1), 0);
            else ASSERT_EQ(cam_->put_Option(opt::kIsp, -1), ZC_S_OK);
            start();
            EXPECT_EQ(wb(), (std::array<uint16_t, 3>{256, 256, 256}));
            for (int i = 0; i < 9; ++i) EXPECT_EQ(matrix(i), i % 4 == 0 ? 1023 : 0) << i;
            const auto gamma = sim_->gammaTable();
            EXPECT_EQ(gamma[3000], 3000);
            int32_t g[3] = {64, 0, 0};
            ASSERT_EQ(cam_->put_WhiteBalanceGain(g), ZC_S_OK);
            EXPECT_EQ(wb(), (std::array<uint16_t, 3>{256, 256, 256})) << "the pipeline balances, not the camera";
        }
        TearDown();
        SetUp();
    }
}

// A snap at the preview resolution comes from the stream while the processor
// is in the state the still needs (on: this camera cannot switch it off for
// raw stills); with the processor off for the stream the still is grabbed on
// its own and the camera's frame memory is emptied after it.
TEST_F(CameraIsp, StillsNeedingAnotherProcessorStateAreGrabbed)
{
    for (const int32_t isp : {0, -1}) {
        SCOPED_TRACE(isp);
        openRow(kIspRow, "", 2);
        std::mutex m;
        std::vector<std::string> lines;
        plat::setDebugOutputSink([&](std::string_view s) {
            std::lock_guard lock(m);
            lines.emplace_back(s);
        });
        g_traceFlags = kTraceDebug;
        const AtExit quiet{[] {
            g_traceFlags = 0;
            plat::setDebugOutputSink({});
        }};
        auto traced = [&](const std::string& text) {
            std::lock_guard lock(m);
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
        };
        ASSERT_GE(cam_->put_Option(opt::kIsp, isp), 0);
        {
            const auto stop = stopOnExit();
            start();
            ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0), ZC_S_OK);
            std::vector<uint8_t> buf((size_t(w_) * 3 + 3) / 4 * 4 * h_);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            bool still = false;
            while (!still && std::chrono::steady_clock::now() < end) {
                FrameInfo info{};
                still = cam_->WaitStillImage(0, buf.data(), 24, 0, &info) == ZC_S_OK;
                cam_->WaitImage(0, buf.data(), 24, 0, &info); // the pipeline never waits for a back buffer
                std::this_thread::yield();
            }
            ASSERT_TRUE(still);
            EXPECT_EQ(traced("StillCapture: res = 2, isp = true, enter"), isp == -1);
            EXPECT_EQ(traced("still_grab: ddrflush"), isp == -1);
            EXPECT_EQ(cam_->stop(), ZC_S_OK);
        }
        TearDown();
        SetUp();
    }
}

} // namespace
} // namespace zedra::test

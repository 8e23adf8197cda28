// Through the whole library: a driven camera's raw frames show the simulated
// slide, and their signal follows the exposure the host sets.
#include "../core/CoreTestSupport.h"
#include "sdk/core/OptionIds.h"
#include "sim/scene/SceneKnobs.h"
#include <cmath>
#include <vector>
#include <zedracam.h>

namespace zedra::test {
namespace {

class SceneExposure : public OpenedCameraTest {
protected:
    static void onEvent(uint32_t, void*) {}
};

TEST_F(SceneExposure, RawSignalFollowsTheExposure) {
    ASSERT_TRUE(openRow(kRowZx300));
    sim_->setSceneKnobs(sim::scene::SceneKnobs{}); // whatever ZEDRA_SIM says
    ASSERT_GE(cam_->put_eSize(1), 0);
    int32_t w = 0, h = 0;
    ASSERT_EQ(cam_->get_Size(&w, &h), ZC_S_OK);
    ASSERT_GE(cam_->put_Option(opt::kRaw, 1), 0);
    ASSERT_GE(cam_->put_AutoExpoEnable(0), 0);
    ASSERT_GE(cam_->put_ExpoTime(5000), 0); // before the start: every frame of the base has it
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, nullptr, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w) * size_t(h));
    // Mean signal above the black level (4) of the next frame.
    auto frameSignal = [&] {
        FrameInfo fi{};
        EXPECT_EQ(cam_->WaitImage(5000, buf.data(), 0, 0, &fi), ZC_S_OK);
        double sum = 0;
        for (uint8_t v : buf) sum += v;
        return sum / double(buf.size()) - 4;
    };
    // Frames taken before the change may still be queued, however many a slow
    // host lets pile up: read on until the signal reaches the expected ratio
    // (a bounded number of frames), so only a signal that never follows fails.
    auto ratioAfter = [&](uint32_t us, double base, double want, double tol) {
        EXPECT_GE(cam_->put_ExpoTime(us), 0);
        double r = 0;
        for (int i = 0; i < 60; ++i)
            if (std::abs((r = frameSignal() / base) - want) <= tol) break;
        return r;
    };
    const double base = frameSignal();
    EXPECT_GT(base, 20) << "a lit slide, not a dark frame";
    EXPECT_NEAR(ratioAfter(10000, base, 2.0, 0.06), 2.0, 0.06);
    EXPECT_NEAR(ratioAfter(2500, base, 0.5, 0.03), 0.5, 0.03);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

// A camera whose processor measures the exposure window itself (its sums
// follow the pixels): auto exposure settles inside its range on a lit
// slide, neither climbing to the longest exposure and gain nor leaving the
// picture black or white.
TEST_F(SceneExposure, AutoExposureSettlesOnTheCamerasOwnSums) {
    ASSERT_TRUE(openRow(38));
    sim_->setSceneKnobs(sim::scene::SceneKnobs{});
    int32_t w = 0, h = 0;
    ASSERT_GE(cam_->put_eSize(2), 0); // the smallest resolution: quick frames
    ASSERT_EQ(cam_->get_Size(&w, &h), ZC_S_OK);
    ASSERT_GE(cam_->put_AutoExpoEnable(1), 0);
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, nullptr, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t((w * 3 + 3) & ~3) * size_t(h));
    uint32_t time = 0, last = 0;
    uint16_t gain = 0;
    double mean = 0;
    int steady = 0;
    for (int i = 0; i < 80 && steady < 5; ++i) {
        FrameInfo fi{};
        ASSERT_EQ(cam_->WaitImage(5000, buf.data(), 24, 0, &fi), ZC_S_OK);
        double sum = 0;
        for (uint8_t v : buf) sum += v;
        mean = sum / double(buf.size());
        ASSERT_EQ(cam_->get_ExpoTime(&time), ZC_S_OK);
        ASSERT_EQ(cam_->get_ExpoAGain(&gain), ZC_S_OK);
        steady = time == last ? steady + 1 : 0;
        last = time;
    }
    EXPECT_GE(steady, 5) << "the exposure settles";
    EXPECT_LT(time, 350000u);
    EXPECT_EQ(gain, 100);
    EXPECT_GT(mean, 40);
    EXPECT_LT(mean, 200);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

} // namespace
} // namespace zedra::test

// Corrections measured on the simulated microscope, through the whole
// library: a monochrome USB camera looks at clear glass (vignetted) and at
// darkness (dark current, hot pixels); the flat field and the dark field it
// captures remove what they exist for.
#include "../core/CoreTestSupport.h"
#include "sdk/core/OptionIds.h"
#include "sim/scene/SceneKnobs.h"

#include <zedracam.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace zedra::test {
namespace {

constexpr int kRowMono = 35; // ZU130M: 1280 x 1024, 8 bits, monochrome

class SimCorrection : public OpenedCameraTest {
protected:
    static void onEvent(uint32_t code, void* ctx) {
        auto* counts = static_cast<std::atomic<int>*>(ctx);
        if (code == 9) ++counts[0];
        if (code == 10) ++counts[1];
    }
    std::atomic<int> events_[2] = {};
    int32_t w_ = 0, h_ = 0;
    std::vector<uint8_t> rgb_;

    void look(double light, uint32_t exposureUs) {
        sim::scene::SceneKnobs k;
        k.stageX = 15500; // clear glass, away from the tissue and the target
        k.stageY = 1500;
        k.light = light;
        sim_->setSceneKnobs(k);
        ASSERT_GE(cam_->put_ExpoTime(exposureUs), 0);
        settle();
    }
    // Frames processed before a change may still wait to be pulled.
    void settle() {
        for (int i = 0; i < 8; ++i) next();
    }
    // The next frame's grey values (the red byte of each output pixel).
    std::vector<uint8_t> next() {
        FrameInfo fi{};
        EXPECT_EQ(cam_->WaitImage(5000, rgb_.data(), 24, 0, &fi), ZC_S_OK);
        std::vector<uint8_t> grey(size_t(w_) * h_);
        const size_t pitch = (size_t(w_) * 3 + 3) & ~size_t(3);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) grey[size_t(y) * w_ + x] = rgb_[y * pitch + x * 3 + 2];
        return grey;
    }
    // Captures a correction over four frames and switches it on.
    void capture(OptionId option, HRESULT (ICam::*once)(), int event) {
        ASSERT_EQ(cam_->put_Option(option, int32_t(0xFF000004)), ZC_S_OK);
        const int before = events_[event];
        ASSERT_EQ((cam_->*once)(), ZC_S_OK);
        int32_t status = 0;
        for (int i = 0; i < 40 && status != 2; ++i) {
            next();
            ASSERT_EQ(cam_->get_Option(option, &status), ZC_S_OK);
        }
        ASSERT_EQ(status, 2) << "data present, not yet on";
        // Events arrive on the camera's own thread, possibly after the status.
        for (int i = 0; i < 40 && events_[event] - before < 4; ++i) next();
        EXPECT_EQ(events_[event] - before, 4) << "one event per frame averaged";
        ASSERT_EQ(cam_->put_Option(option, 1), ZC_S_OK);
        settle();
    }
    double mean(const std::vector<uint8_t>& v, int x0, int y0, int size) const {
        double s = 0;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x) s += v[size_t(y) * w_ + x];
        return s / (double(size) * size);
    }
};

TEST_F(SimCorrection, FlatAndDarkFieldOfTheSimulatedMicroscope) {
    ASSERT_TRUE(openRow(kRowMono));
    ASSERT_EQ(cam_->get_Size(&w_, &h_), ZC_S_OK);
    rgb_.resize(((size_t(w_) * 3 + 3) & ~size_t(3)) * h_);
    ASSERT_GE(cam_->put_AutoExpoEnable(0), 0);
    int32_t status = -1;
    EXPECT_EQ(cam_->FfcOnce(), ZC_E_UNEXPECTED) << "not started";
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, events_, nullptr, 0), ZC_S_OK);
    ASSERT_EQ(cam_->get_FfcStatus(&status), ZC_S_OK);
    EXPECT_EQ(status, 0);

    // Flat field: the corners of clear glass are vignetted to about 70 %.
    const int b = 64, cx = w_ / 2 - b / 2, cy = h_ / 2 - b / 2;
    auto corners = [&](const std::vector<uint8_t>& v) {
        const double c = mean(v, cx, cy, b);
        return std::vector<double>{mean(v, 0, 0, b) / c, mean(v, w_ - b, 0, b) / c, mean(v, 0, h_ - b, b) / c,
                                   mean(v, w_ - b, h_ - b, b) / c};
    };
    look(0.25, 8000);
    const auto flat = next();
    ASSERT_GT(mean(flat, cx, cy, b), 80);
    ASSERT_LT(mean(flat, cx, cy, b), 220) << "not saturated";
    for (double r : corners(flat)) EXPECT_LT(r, 0.85) << "vignetted before";
    capture(opt::kFfc, &ICam::FfcOnce, 0);
    for (double r : corners(next())) EXPECT_NEAR(r, 1.0, 0.02) << "flat after";

    // Dark field: a long exposure in the dark shows the black level, the dark
    // current and the hot pixels.
    ASSERT_EQ(cam_->put_FfcStatus(0), ZC_S_OK);
    look(0, 250000);
    auto hot = [&](const std::vector<uint8_t>& v) {
        return std::count_if(v.begin(), v.end(), [](uint8_t s) { return s > 40; });
    };
    const auto dark = next();
    EXPECT_GT(mean(dark, 0, 0, std::min(w_, h_)), 3.5);
    EXPECT_GT(hot(dark), 5);
    capture(opt::kDfc, &ICam::DfcOnce, 1);
    const auto after = next();
    EXPECT_LT(mean(after, 0, 0, std::min(w_, h_)), 0.5);
    EXPECT_EQ(hot(after), 0);

    // Kept in a file, discarded (the dark frame is back), read back.
    const std::u16string file = path("dark.dfc");
    ASSERT_EQ(cam_->DfcExport(file.c_str()), ZC_S_OK);
    ASSERT_EQ(cam_->put_DfcStatus(-1), ZC_S_OK);
    ASSERT_EQ(cam_->get_DfcStatus(&status), ZC_S_OK);
    EXPECT_EQ(status, 0);
    settle();
    EXPECT_GT(hot(next()), 5);
    ASSERT_EQ(cam_->DfcImport(file.c_str()), ZC_S_OK);
    ASSERT_EQ(cam_->put_DfcStatus(1), ZC_S_OK);
    settle();
    EXPECT_EQ(hot(next()), 0);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

} // namespace
} // namespace zedra::test

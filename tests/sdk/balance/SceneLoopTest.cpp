// Closed loops through the whole library against the simulated microscope:
// auto exposure under every policy, a one-shot white balance of a grey patch
// under a warm lamp, and a one-shot black balance of a dark field.
#include "../core/CoreTestSupport.h"
#include "sdk/core/OptionIds.h"
#include "sim/scene/SceneKnobs.h"

#include <zedracam.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <mutex>
#include <vector>

namespace zedra::test {
namespace {

// What the camera's callbacks saw; they run on the pipeline and event threads.
struct Seen {
    std::mutex m;
    std::vector<uint32_t> events;
    std::vector<std::array<int32_t, 3>> gains;
    std::vector<std::pair<int32_t, int32_t>> tempTint;
    std::vector<std::array<uint16_t, 3>> levels;
    size_t count(uint32_t ev) {
        std::lock_guard lock(m);
        return size_t(std::count(events.begin(), events.end(), ev));
    }
    size_t results() {
        std::lock_guard lock(m);
        return gains.size() + tempTint.size() + levels.size();
    }
};
Seen* g_seen = nullptr;

class SceneLoop : public OpenedCameraTest {
protected:
    void SetUp() override {
        OpenedCameraTest::SetUp();
        g_seen = &seen_;
    }
    void TearDown() override {
        OpenedCameraTest::TearDown();
        g_seen = nullptr;
    }
    static void onEvent(uint32_t ev, void*) {
        std::lock_guard lock(g_seen->m);
        g_seen->events.push_back(ev);
    }
    static void onGains(const int32_t g[3], void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        std::lock_guard lock(s->m);
        s->gains.push_back({g[0], g[1], g[2]});
    }
    static void onTempTint(int32_t t, int32_t n, void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        std::lock_guard lock(s->m);
        s->tempTint.emplace_back(t, n);
    }
    static void onLevels(const uint16_t o[3], void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        std::lock_guard lock(s->m);
        s->levels.push_back({o[0], o[1], o[2]});
    }

    // Opens the colour camera looking at the scene with these knobs, streaming
    // 24-bit images of its smaller size at a fixed exposure.
    void startLooking(const sim::scene::SceneKnobs& k, int row = kRowZx300, uint32_t resolution = 1) {
        ASSERT_TRUE(openRow(row));
        sim_->setSceneKnobs(k);
        ASSERT_GE(cam_->put_eSize(resolution), 0);
        ASSERT_EQ(cam_->get_Size(&w_, &h_), ZC_S_OK);
        // The ZX300A at a fixed exposure; others let auto exposure find theirs.
        ASSERT_GE(cam_->put_AutoExpoEnable(row == kRowZx300 ? 0 : 1), 0);
        if (row == kRowZx300) ASSERT_GE(cam_->put_ExpoTime(8000), 0);
        ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, nullptr, nullptr, 0), ZC_S_OK);
        pitch_ = (size_t(w_) * 3 + 3) & ~size_t(3);
        image_.assign(pitch_ * size_t(h_), 0);
    }

    // Mean blue, green, red of the centre fifth of the next image (where the
    // balances measure by default).
    std::array<double, 3> centreMeans() {
        FrameInfo fi{};
        EXPECT_EQ(cam_->WaitImage(5000, image_.data(), 24, 0, &fi), ZC_S_OK);
        std::array<double, 3> sum{};
        size_t n = 0;
        for (int y = h_ * 2 / 5; y < h_ * 3 / 5; ++y)
            for (int x = w_ * 2 / 5; x < w_ * 3 / 5; ++x, ++n)
                for (int c = 0; c < 3; ++c) sum[c] += image_[size_t(y) * pitch_ + size_t(x) * 3 + c];
        for (double& s : sum) s /= double(n);
        return sum;
    }
    // Frames until a one-shot result arrived (at most a few).
    bool resultWithin(int frames) {
        for (int i = 0; i < frames; ++i) {
            centreMeans();
            if (seen_.results() > 0) return true;
        }
        return false;
    }

    Seen seen_;
    int32_t w_ = 0, h_ = 0;
    size_t pitch_ = 0;
    std::vector<uint8_t> image_;
};

double spread(const std::array<double, 3>& v) {
    return *std::max_element(v.begin(), v.end()) / *std::min_element(v.begin(), v.end()) - 1;
}

TEST_F(SceneLoop, OneShotWhiteBalanceMakesAGreyPatchGrey) {
    sim::scene::SceneKnobs k;
    k.stageX = 1024 + 64 + 7 * 192 + 80; // the middle of the wedge's 0.60 step
    k.stageY = 1024 + 64 + 80;
    k.zoom = 4; // the step fills far more than the centre fifth
    k.colourTempK = 3000;
    startLooking(k);
    const auto before = centreMeans();
    ASSERT_GT(before[1], 30) << "a lit patch";
    EXPECT_GT(spread(before), 0.15) << "the warm lamp casts a colour";

    // Whichever white-balance mode the camera is in: RGB gains (event 6) or
    // temperature and tint.
    HRESULT hr = cam_->AwbInit(&onGains, &seen_);
    const bool rgbMode = hr != ZC_E_NOTIMPL;
    if (!rgbMode) hr = cam_->AwbOnce(&onTempTint, &seen_);
    ASSERT_EQ(hr, ZC_S_OK);
    ASSERT_TRUE(resultWithin(5));
    if (rgbMode) {
        EXPECT_EQ(seen_.gains.size(), 1u);
        for (int i = 0; i < 50 && seen_.count(6) == 0; ++i) centreMeans();
        EXPECT_EQ(seen_.count(6), 1u);
    } else {
        ASSERT_EQ(seen_.tempTint.size(), 1u);
        EXPECT_LT(seen_.tempTint[0].first, 4500) << "a warm lamp reads as a low temperature";
    }
    centreMeans(); // a frame with the new gains in place
    const auto after = centreMeans();
    EXPECT_LT(spread(after), 0.02) << after[0] << " " << after[1] << " " << after[2];
    EXPECT_EQ(seen_.results(), 1u) << "one-shot";
}

// A model without a factory balance (row 28) shows the sensor's own cast
// under the default lamp until balanced; one one-shot white balance makes grey grey.
TEST_F(SceneLoop, OneShotWhiteBalanceRemovesTheCastOfAModelWithoutFactoryBalance) {
    sim::scene::SceneKnobs k;
    k.stageX = 1024 + 64 + 7 * 192 + 80; // the wedge's 0.60 step, as above
    k.stageY = 1024 + 64 + 80;
    k.zoom = 8; // the step fills the centre fifth of the smallest size
    startLooking(k, 28, 2);
    std::array<double, 3> before{};
    for (int i = 0; i < 30; ++i) before = centreMeans(); // auto exposure settles
    ASSERT_GT(before[1], 30) << "a lit patch";
    EXPECT_GT(spread(before), 0.15) << "no factory balance: the sensor's cast";
    HRESULT hr = cam_->AwbInit(&onGains, &seen_);
    if (hr == ZC_E_NOTIMPL) hr = cam_->AwbOnce(&onTempTint, &seen_);
    ASSERT_EQ(hr, ZC_S_OK);
    ASSERT_TRUE(resultWithin(5));
    std::array<double, 3> after{};
    for (int i = 0; i < 5; ++i) after = centreMeans(); // frames with the new gains in place
    EXPECT_LT(spread(after), 0.04) << after[0] << " " << after[1] << " " << after[2];
}

TEST_F(SceneLoop, OneShotBlackBalanceZeroesTheBlackLevel) {
    sim::scene::SceneKnobs k;
    k.light = 0; // only the sensor's black level and dark current
    startLooking(k);
    const auto before = centreMeans();
    EXPECT_GT(before[1], 2.5) << "the black level shows";
    ASSERT_EQ(cam_->AbbOnce(&onLevels, &seen_), ZC_S_OK);
    ASSERT_TRUE(resultWithin(5));
    ASSERT_EQ(seen_.levels.size(), 1u);
    for (uint16_t v : seen_.levels[0]) {
        EXPECT_GE(v, 3);
        EXPECT_LE(v, 6);
    }
    for (int i = 0; i < 50 && seen_.count(8) == 0; ++i) centreMeans();
    EXPECT_EQ(seen_.count(8), 1u);
}

// Raw frames of a flat grey step: the mean of the centre fifth (where auto
// exposure measures) reaches the target under each policy (0 time, 1 time then
// gain, 2 gain, 3 gain then time) and stays there.
class SceneLoopPolicy : public SceneLoop, public ::testing::WithParamInterface<int> {};

TEST_P(SceneLoopPolicy, AutoExposureSettlesAtTheTarget) {
    const int policy = GetParam();
    {
        sim::scene::SceneKnobs k;
        k.stageX = 1024 + 64 + 6 * 192 + 80; // the wedge's 0.45 step
        k.stageY = 1024 + 64 + 80;
        k.zoom = 4;
        ASSERT_TRUE(openRow(kRowZx300));
        sim_->setSceneKnobs(k);
        ASSERT_GE(cam_->put_eSize(1), 0);
        ASSERT_EQ(cam_->get_Size(&w_, &h_), ZC_S_OK);
        ASSERT_GE(cam_->put_Option(opt::kRaw, 1), 0);
        ASSERT_GE(cam_->put_ExpoTime(8000), 0);
        ASSERT_GE(cam_->put_ExpoAGain(100), 0);
        ASSERT_GE(cam_->put_Option(16, policy), 0);
        ASSERT_GE(cam_->put_AutoExpoTarget(120), 0);
        ASSERT_GE(cam_->put_AutoExpoEnable(1), 0);
        ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, nullptr, nullptr, 0), ZC_S_OK);
        std::vector<uint8_t> raw(size_t(w_) * size_t(h_));
        auto centre = [&] {
            FrameInfo fi{};
            EXPECT_EQ(cam_->WaitImage(5000, raw.data(), 0, 0, &fi), ZC_S_OK);
            double sum = 0;
            size_t n = 0;
            for (int y = h_ * 2 / 5; y < h_ * 3 / 5; ++y)
                for (int x = w_ * 2 / 5; x < w_ * 3 / 5; ++x, ++n) sum += raw[size_t(y) * w_ + x];
            return sum / double(n);
        };
        const double start = centre();
        EXPECT_LT(start, 90) << "starts well below the target";
        int settled = -1;
        for (int i = 0; i < 60 && settled < 0; ++i)
            if (std::abs(centre() - 120) < 8) settled = i;
        EXPECT_GE(settled, 0);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(centre(), 120, 8) << "stays";
        uint16_t gain = 0;
        uint32_t time = 0;
        EXPECT_EQ(cam_->get_ExpoAGain(&gain), ZC_S_OK);
        EXPECT_EQ(cam_->get_ExpoTime(&time), ZC_S_OK);
        if (policy == 0) {
            EXPECT_EQ(gain, 100) << "time alone";
        }
        if (policy == 2) {
            EXPECT_EQ(time, 8000u) << "gain alone";
        }
        ::testing::Test::RecordProperty("frames", settled);
        EXPECT_EQ(cam_->stop(), ZC_S_OK);
    }
}
INSTANTIATE_TEST_SUITE_P(Policies, SceneLoopPolicy, ::testing::Values(0, 1, 2, 3));

TEST_F(SceneLoop, OneShotsNeedAStartedCamera) {
    ASSERT_TRUE(openRow(kRowZx300));
    EXPECT_EQ(cam_->AbbOnce(&onLevels, &seen_), ZC_E_UNEXPECTED);
    EXPECT_EQ(cam_->AwbInit(&onGains, &seen_), ZC_E_UNEXPECTED);
    EXPECT_EQ(cam_->AwbOnce(&onTempTint, &seen_), ZC_E_UNEXPECTED);
}

} // namespace
} // namespace zedra::test

// Anti-flicker rounding, the range and time setters, and the marking of the
// measured rectangle.
#include "AeRig.h"
#include "sdk/pipeline/PlStages.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace zedra::test {
namespace {

TEST(AeSetters, AntiFlickerRounding) {
    const struct {
        uint8_t hz;
        uint32_t t, devMax, expected;
        bool asksDevice;
    } cases[] = {
        {1, 14999, 2'000'000, 10000, true},
        {1, 15000, 2'000'000, 20000, true},
        {1, 4999, 2'000'000, 10000, true},       // below half a period: one period
        {1, 1, 2'000'000, 10000, false},         // one period, as it is
        {0, 1, 2'000'000, 8333, false},
        {0, 12500, 2'000'000, 16666, true},      // 1.5 periods round up
        {0, 12499, 2'000'000, 8333, true},
        {1, 2'006'000, 2'000'000, 2'000'000, true}, // past the device maximum: one period back
        {1, 4000, 2'000'000, 10000, true},       // never below one period
        {1, 9000, 9999, 9000, true},             // no whole period fits the device: no rounding
        {0, 1, 8332, 1, true},
        {2, 14999, 2'000'000, 14999, true},      // off: only the device's answer
    };
    for (const auto& c : cases) {
        AeRig<> r(0, c.hz);
        r.e->devMaxTime = c.devMax;
        r.asked.clear();
        SCOPED_TRACE(testing::Message() << int(c.hz) << " " << c.t);
        EXPECT_EQ(AntiFlickerExpoTime(r.e.get(), r.e->callbacks, c.t), c.expected);
        EXPECT_EQ(!r.asked.empty(), c.asksDevice);
    }
    // The device has the last word.
    AeRig<> q(0, 1);
    q.actual = [](uint32_t t) { return t - t % 7; };
    EXPECT_EQ(AntiFlickerExpoTime(q.e.get(), q.e->callbacks, 20000), 19999u);
    EXPECT_EQ(q.asked, std::vector<uint32_t>{20000});
    EXPECT_EQ(AntiFlickerExpoTime<uint8_t>(nullptr, q.e->callbacks, 20001), 19999u);
}

TEST(AeSetters, AutoExposureRange) {
    AeRig<> r; // device 100..2,000,000 µs, model gain 100..5000
    auto range = [&] {
        return std::vector<uint32_t>{r.e->aeMaxTime, r.e->aeMinTime, r.e->aeMaxGain, r.e->aeMinGain};
    };
    PL_SetAutoExpoRange(r.e.get(), 50000, 200, 800, 150);
    EXPECT_EQ(range(), (std::vector<uint32_t>{50000, 200, 800, 150}));
    PL_SetAutoExpoRange(r.e.get(), 0, 0, 0, 0); // zeros keep every limit
    EXPECT_EQ(range(), (std::vector<uint32_t>{50000, 200, 800, 150}));
    PL_SetAutoExpoRange(r.e.get(), 9'000'000, 10, 9000, 10); // clamped to the device and model
    EXPECT_EQ(range(), (std::vector<uint32_t>{2'000'000, 100, 5000, 100}));
    PL_SetAutoExpoRange(r.e.get(), 50, 3'000'000, 0, 0); // beyond the device's other end: ignored
    EXPECT_EQ(range(), (std::vector<uint32_t>{2'000'000, 100, 5000, 100}));

    PlModelInfo fixed = colourModel();
    fixed.gainMin = fixed.gainMax = 100;
    auto e = newEngine<uint8_t>(makeParam(&fixed, nullptr, 16, 16));
    PL_SetAutoExpoRange(e.get(), 40000, 0, 800, 150); // no gain range: gains stay unset
    EXPECT_EQ(e->aeMaxTime, 40000u);
    EXPECT_EQ(e->aeMaxGain, 0);
    EXPECT_EQ(e->aeMinGain, 0);
}

TEST(AeSetters, ExpoTimeClampsAndRestartsTheSearch) {
    AeRig<> r;
    r.e->aeStatus = 2;
    r.e->aeFrameCount = 2;
    for (auto c : {std::pair<uint32_t, uint32_t>{5, 100}, {30000, 30000}, {9'000'000, 2'000'000}}) {
        EXPECT_EQ(PL_SetExpoTime(r.e.get(), c.first), 0);
        EXPECT_EQ(r.e->setting.expoTime, c.second);
        EXPECT_EQ(r.e->lastTime, c.second);
        EXPECT_EQ(r.e->aeStatus, 0);
        EXPECT_EQ(r.e->aeFrameCount, 0);
    }
}

template <typename T>
std::vector<T> image(int w, int h, int bpp, T value) {
    return std::vector<T>(OutputPitch<T>(w, bpp) / sizeof(T) * h, value);
}

TEST(AeSetters, MarkingBlinksAndInvertsOnlyColourSamples) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 10, 5, kOutRgb32));
    e->aeRectPx = {2, 1, 4, 2}; // image row 1 is stored row 3
    const size_t pitch = OutputPitch<uint8_t>(10, 4);
    auto img = image<uint8_t>(10, 5, 4, 10);
    ShowAeRectByte(e.get(), img.data(), 10, 5); // first of four: not marked
    EXPECT_EQ(img, image<uint8_t>(10, 5, 4, 10));
    ShowAeRectByte(e.get(), img.data(), 10, 5);
    for (size_t i = 0; i < img.size(); ++i) {
        const size_t row = i / pitch, x = (i % pitch) / 4, c = i % 4;
        const bool inside = row == 3 && x >= 2 && x < 4 && c < 3;
        EXPECT_EQ(img[i], inside ? 245 : 10) << i;
    }

    // 16-bit: every bit inverted; a rectangle past the image touches nothing outside.
    auto e16 = newEngine<uint16_t>(makeParam(&model, nullptr, 6, 4, kOutRgb48));
    e16->aeRectPx = {4, 2, 20, 20};
    e16->overlayCount = 1;
    auto img16 = image<uint16_t>(6, 4, 3, 0x0F0F);
    img16.push_back(0x1234); // a guard sample behind the image
    ShowAeRectUshort(e16.get(), img16.data(), 6, 4);
    const size_t pitch16 = OutputPitch<uint16_t>(6, 3) / 2;
    for (size_t i = 0; i + 1 < img16.size(); ++i) {
        const size_t row = i / pitch16, x = (i % pitch16) / 3;
        const bool inside = row <= 1 && x >= 4 && x < 6;
        EXPECT_EQ(img16[i], inside ? 0xF0F0 : 0x0F0F) << i;
    }
    EXPECT_EQ(img16.back(), 0x1234);
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

// The grab thread steps while an application thread sets the time and the
// range; run under the thread sanitizer.
TEST(AeSetters, StepsWhileTheApplicationSetsTimeAndRange) {
    AeRig<> r(1);
    r.e->callbacks.exposureApply = [&r](uint16_t g) {
        std::lock_guard lock(r.e->engineLock);
        r.camTime = r.e->setting.expoTime;
        r.camGain = g;
        return int32_t(0);
    };
    std::thread app([&] {
        for (uint32_t i = 0; i < 200; ++i) {
            PL_SetExpoTime(r.e.get(), 1000 + 50 * i);
            PL_SetAutoExpoRange(r.e.get(), 500000 + i, 100 + i, 800, 100);
        }
    });
    for (int i = 0; i < 200; ++i) {
        uint32_t t;
        uint16_t g;
        {
            std::lock_guard lock(r.e->engineLock);
            t = r.camTime;
            g = r.camGain;
        }
        std::vector<uint8_t> px(size_t(r.W) * r.H, uint8_t(std::min(255.0, r.k * t * g / 100.0)));
        FrameInfo fi{};
        setFrameExposure(fi, t, g);
        PL_AutoExposure(r.e.get(), px.data(), nullptr, &fi);
    }
    app.join();
    std::lock_guard lock(r.e->engineLock);
    EXPECT_GE(r.e->setting.expoTime, r.e->devMinTime);
    EXPECT_LE(r.e->setting.expoTime, r.e->devMaxTime);
}

} // namespace
} // namespace zedra::test

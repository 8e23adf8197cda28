// The controller as a closed loop against a camera whose brightness follows
// exposure time × gain.
#include "AeRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zedra::test {
namespace {

TEST(AeControl, ConvergesForEachPolicyFromBelowAndAbove) {
    const struct {
        uint8_t policy;
        double k;        // brightness per microsecond at gain 100
        uint32_t time;   // start
        uint16_t gain;
    } cases[] = {
        {0, 0.01, 1000, 100},     {0, 0.01, 200000, 100}, // time only: dark start, saturated start
        {1, 0.0048, 1000, 100},   {1, 0.0048, 60000, 400}, // time first
        {2, 0.0048, 10000, 100},  {2, 0.0048, 10000, 900}, // gain only
        {3, 0.0048, 10000, 100},  {3, 0.0004, 1000, 100},  // gain first
    };
    for (const auto& c : cases) {
        AeRig<> r(c.policy);
        r.k = c.k;
        r.e->setting.expoTime = r.e->lastTime = r.camTime = c.time;
        r.e->setting.gain = r.e->lastGain = r.camGain = c.gain;
        r.run(40);
        SCOPED_TRACE(testing::Message() << "policy " << int(c.policy) << " from " << c.time << "/" << c.gain);
        EXPECT_TRUE(r.nearTarget()) << r.sceneBrightness() << " at " << r.camTime << "/" << r.camGain;
        EXPECT_GE(r.count(kEventAeStable), 1u);
        EXPECT_GE(r.camTime, r.e->aeMinTime);
        EXPECT_LE(r.camTime, r.e->aeMaxTime);
        EXPECT_GE(r.camGain, r.e->aeMinGain);
        EXPECT_LE(r.camGain, r.e->aeMaxGain);
        if (c.policy == 0) {
            EXPECT_EQ(r.camGain, c.gain); // gain untouched
        }
        if (c.policy == 2) {
            EXPECT_EQ(r.camTime, c.time); // time untouched
        }
    }
}

TEST(AeControl, TimeFirstFoldsGainIntoTimeFirst) {
    AeRig<> r(1);
    r.k = 0.0001;
    r.e->setting.expoTime = r.e->lastTime = r.camTime = 10000;
    r.e->setting.gain = r.e->lastGain = r.camGain = 400;
    r.frame();
    ASSERT_EQ(r.applied.size(), 1u);
    EXPECT_EQ(r.applied[0], (std::pair<uint32_t, uint16_t>(40000, 100))); // time × gain kept
}

TEST(AeControl, StaysWithinTheLimitsWhenTheTargetIsOutOfReach) {
    for (double k : {0.000001, 1000.0}) {
        AeRig<> r(1);
        r.k = k;
        r.run(60);
        SCOPED_TRACE(k);
        EXPECT_EQ(r.count(kEventAeStable), 0u);
        const bool dark = k < 1;
        EXPECT_EQ(r.camTime, dark ? r.e->aeMaxTime : r.e->aeMinTime);
        EXPECT_EQ(r.camGain, dark ? r.e->aeMaxGain : r.e->aeMinGain);
    }
}

TEST(AeControl, OnceModeStopsAtTheFirstStableResult) {
    AeRig<> r(0, 2, 2);
    r.run(30);
    EXPECT_TRUE(r.nearTarget());
    EXPECT_EQ(r.events, std::vector<uint32_t>{kEventAeStable});
    EXPECT_EQ(r.e->setting.aeMode, 0u);
    EXPECT_EQ(r.e->aeStable, 1);
    // Off now: a changed scene is left alone.
    const size_t applies = r.applied.size();
    r.k *= 3;
    r.run(5);
    EXPECT_EQ(r.applied.size(), applies);
}

TEST(AeControl, OnceModeGivesUpAtTheLimits) {
    const struct {
        double k;
        const char* why;
    } cases[] = {{0.0000001, "too dark at the maximum"}, {1000.0, "over-exposed at the minimum"}};
    for (const auto& c : cases) {
        AeRig<> r(1, 2, 2);
        r.k = c.k;
        r.run(40);
        SCOPED_TRACE(c.why);
        EXPECT_EQ(r.events, std::vector<uint32_t>{kEventAeOnceFailed});
        EXPECT_EQ(r.e->setting.aeMode, 0u);
        EXPECT_EQ(r.e->aeStable, 0);
    }
    // Time only, on a gain the run does not touch: over-exposed at the shortest time ends it too.
    AeRig<> t(0, 2, 2);
    t.k = 1000.0;
    t.e->setting.gain = t.e->lastGain = t.camGain = 300;
    t.run(10);
    EXPECT_EQ(t.events, std::vector<uint32_t>{kEventAeOnceFailed});
    EXPECT_EQ(t.camTime, t.e->aeMinTime);
    EXPECT_EQ(t.camGain, 300);
}

TEST(AeControl, ContinuousModeReportsEveryStableFrameAndHoldsAWiderBand) {
    AeRig<> r(0);
    r.e->setting.aeThldTrigger = 20;
    r.run(20);
    ASSERT_TRUE(r.nearTarget());
    EXPECT_EQ(r.e->aeThreshold, 20u); // converged: the wider threshold holds
    const size_t stable = r.count(kEventAeStable), applies = r.applied.size();
    r.run(4);
    EXPECT_EQ(r.count(kEventAeStable), stable + 4);

    r.k *= 1.1; // 12 off the target: inside the wider band
    r.run(3);
    EXPECT_EQ(r.applied.size(), applies);
    EXPECT_EQ(r.count(kEventAeStable), stable + 7);

    r.k *= 1.2; // well outside it: the search runs again with the narrow threshold
    r.frame();
    EXPECT_EQ(r.applied.size(), applies + 1);
    EXPECT_EQ(r.e->aeThreshold, 5u);
    r.run(20);
    EXPECT_TRUE(r.nearTarget());
}

TEST(AeControl, DampingKeepsPartOfThePreviousValue) {
    AeRig<> plain(0), damped(0);
    damped.e->setting.expoTimeDamp = 500;
    plain.frame();
    damped.frame();
    ASSERT_EQ(plain.applied.size(), 1u);
    ASSERT_EQ(damped.applied.size(), 1u);
    EXPECT_EQ(plain.applied[0].first, 10000u); // brightness 10 → ×10
    EXPECT_EQ(damped.applied[0].first, 5500u); // halfway from 1000
    damped.run(40);
    EXPECT_TRUE(damped.nearTarget());

    AeRig<> gain(2);
    gain.k = 0.0048;
    gain.e->setting.expoTime = gain.e->lastTime = gain.camTime = 10000;
    gain.e->setting.gainDamp = 750;
    gain.frame();
    ASSERT_EQ(gain.applied.size(), 1u);
    EXPECT_EQ(gain.applied[0].second, 137); // 250 × 0.25 + 100 × 0.75
}

TEST(AeControl, AntiFlickerKeepsWholePeriodsAndRefinesWithGain) {
    for (uint8_t hz : {1, 0}) {
        AeRig<> r(1, hz);
        r.k = hz == 1 ? 0.0048 : 0.006; // the target needs 25 / 20 ms at gain 1×: between two periods
        r.e->setting.expoTime = r.e->lastTime = r.camTime = 10000;
        r.run(40);
        SCOPED_TRACE(int(hz));
        EXPECT_TRUE(r.nearTarget()) << r.camTime << "/" << r.camGain;
        const double period = hz == 1 ? 10000.0 : 25000.0 / 3;
        for (const auto& a : r.applied) {
            const double n = a.first / period;
            EXPECT_NEAR(n, std::round(n), 0.001) << a.first;
        }
        EXPECT_GT(r.camGain, 100); // the rest comes from the gain
    }
}

// A device that cannot expose one whole flicker period: rounding up to a
// period it never takes would keep the image over-exposed for good.
TEST(AeControl, SettlesWhenTheDeviceMaximumIsBelowOnePeriod) {
    for (uint8_t hz : {1, 0})
        for (uint8_t policy : {0, 1}) {
            AeRig<> r(policy, hz);
            r.e->devMaxTime = 5000;
            PL_SetAutoExpoRange(r.e.get(), 5000, 100, 1000, 100);
            r.k = 0.05; // the target needs 2400 µs at gain 1×
            r.run(40);
            SCOPED_TRACE(testing::Message() << int(hz) << " " << int(policy));
            EXPECT_TRUE(r.nearTarget()) << r.camTime << "/" << r.camGain;
            EXPECT_LE(r.camTime, 5000u);
        }
}

// A zero minimum gain (a model without a gain range) is never a divisor,
// however the steps fold time and gain into each other.
TEST(AeControl, ZeroMinimumGainIsNeverADivisor) {
    for (uint8_t policy : {1, 3})
        for (double k : {1.0, 0.0001}) { // saturated, then far too dark
            AeRig<> r(policy);
            r.e->aeMinGain = 0;
            r.k = k;
            r.run(30);
            EXPECT_LE(r.camGain, r.e->aeMaxGain) << int(policy);
        }
}

// YUV411 and YUV444 carry no luma to measure: no step at all, rather than a
// brightness of 0 that drives the exposure to its maximum.
TEST(AeControl, FramesWithoutLumaTakeNoStep) {
    for (uint8_t format : {5, 7}) {
        AeRig<> r(0, 2, 1, format);
        r.run(10);
        EXPECT_TRUE(r.applied.empty()) << int(format);
        EXPECT_EQ(r.camTime, 1000u);
    }
}

TEST(AeControl, SaturatedImageDropsToTheMinimumAtOnce) {
    AeRig<> r(1);
    r.k = 1.0;
    r.e->setting.expoTime = r.e->lastTime = r.camTime = 100000;
    r.e->setting.gain = r.e->lastGain = r.camGain = 400;
    r.frame(false); // not ready yet, but saturation does not wait
    ASSERT_EQ(r.applied.size(), 1u);
    EXPECT_EQ(r.applied[0], (std::pair<uint32_t, uint16_t>(100, 100)));
    r.run(30);
    EXPECT_TRUE(r.nearTarget());

    // Policy 1 (no special treatment) steps down from the saturated image instead.
    AeRig<> s(0);
    s.k = 1.0;
    s.e->overExposurePolicy = 1;
    s.e->setting.expoTime = s.e->lastTime = s.camTime = 100000;
    s.run(40);
    EXPECT_TRUE(s.nearTarget());
    ASSERT_FALSE(s.applied.empty());
    EXPECT_GT(s.applied[0].first, 100u);
}

TEST(AeControl, StepFromASaturatedImageIsCappedByTheOverExposurePolicy) {
    const struct {
        uint32_t policy, firstTime;
    } cases[] = {{300, 30000}, {0, 100}, {1, 47058}}; // 30 % of the maximum; minimum; plain ratio step
    for (const auto& c : cases) {
        AeRig<> r(0);
        r.k = 1.0;
        r.e->overExposurePolicy = c.policy;
        PL_SetAutoExpoRange(r.e.get(), 100000, 0, 0, 0);
        r.e->setting.expoTime = r.e->lastTime = r.camTime = 100000;
        r.frame();
        SCOPED_TRACE(c.policy);
        ASSERT_FALSE(r.applied.empty());
        EXPECT_EQ(r.applied[0].first, c.firstTime);
    }
}

TEST(AeControl, WaitsForFramesThatShowTheNewExposure) {
    AeRig<> r(0);
    r.frame(false);
    r.frame(false);
    EXPECT_TRUE(r.applied.empty()); // the first two are taken with the old settings
    r.frame(false);
    EXPECT_EQ(r.applied.size(), 1u); // the third is measured anyway (interval 3)
    r.frame(); // shows the new settings: measured at once
    EXPECT_EQ(r.applied.size(), 2u);
    EXPECT_EQ(r.e->aeStable, 0);
}

TEST(AeControl, HandSetTimeIsRoundedToTheFlickerPeriodWithoutAStep) {
    AeRig<> r(1, 1);
    r.k = 0.001; // far from the target: a search step would move much further
    PL_SetExpoTime(r.e.get(), 12345);
    EXPECT_EQ(r.e->aeStatus, 0);
    r.camTime = 12345;
    r.frame();
    ASSERT_EQ(r.applied.size(), 1u);
    EXPECT_EQ(r.applied[0].first, 10000u);
}

TEST(AeControl, BrightnessZeroCountsAsOneAndSteps10TimesAtMost) {
    AeRig<> r(0);
    r.k = 0.0001; // brightness 0 at 1000 µs
    r.frame();
    ASSERT_EQ(r.applied.size(), 1u);
    EXPECT_EQ(r.applied[0].first, 10000u);
}

TEST(AeControl, RegionOfInterestMustHoldTheMeasuredRectangle) {
    AeRig<> r(0);
    const PlRect rect = r.e->aeRectPx; // 16..24 × 12..18 of 40 × 30
    std::vector<uint8_t> px(40 * 30, 10);
    FrameInfo fi{};
    setFrameExposure(fi, r.camTime, r.camGain);
    const PlRect cut{0, 0, rect.left + 2, 30};
    PL_AutoExposure(r.e.get(), px.data(), &cut, &fi);
    EXPECT_TRUE(r.applied.empty());
    EXPECT_EQ(r.e->aeStable, -1);

    // A region that holds it: the crop is measured in its own coordinates.
    const PlRect roi{10, 10, 30, 25};
    std::vector<uint8_t> crop(20 * 15, 10);
    PL_AutoExposure(r.e.get(), crop.data(), &roi, &fi);
    ASSERT_EQ(r.applied.size(), 1u);
    EXPECT_EQ(r.applied[0].first, 10000u);
}

TEST(AeControl, CorrectionCaptureAndOffModeSkipTheStep) {
    AeRig<> r(0);
    r.e->dfc.capturing = true;
    r.run(3);
    EXPECT_TRUE(r.applied.empty());
    r.e->dfc.capturing = false;
    r.e->setting.aeMode = 0;
    r.run(3);
    EXPECT_TRUE(r.applied.empty());
}

TEST(AeControl, CameraMeasuredBrightnessNeedsNoPixels) {
    AeRig<> r(0);
    r.e->deviceMeasuresBrightness = true;
    r.e->setting.aePercent = 10;
    FrameInfo fi{};
    setFrameExposure(fi, r.camTime, r.camGain);
    setFrameBrightness(fi, 200, 12); // the peak average is the one asked for
    PL_AutoExposure(r.e.get(), nullptr, nullptr, &fi);
    ASSERT_EQ(r.applied.size(), 1u);
    EXPECT_EQ(r.applied[0].first, 10000u);
}

TEST(AeControl, SixteenBitEngineConverges) {
    AeRig<uint16_t> r(0, 2, 1, 2); // RAW12
    ASSERT_EQ(r.e->bitDepth, 12);
    r.run(30);
    EXPECT_TRUE(r.nearTarget()) << r.sceneBrightness();
}

} // namespace
} // namespace zedra::test

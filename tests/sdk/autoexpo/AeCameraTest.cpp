// Auto exposure on an opened simulated camera: its options, the range the
// device core hands the engine, and the exposure the engine asks for.
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlAutoExposure.h"
#include "tests/sdk/options/OptionsTestSupport.h"

namespace zedra::test {
namespace {

TEST_F(OptionsTest, AutoExposurePercentAndStableFlag)
{
    open();
    EXPECT_EQ(get(80), -1); // no result yet
    EXPECT_EQ(put(74, 101), ZC_E_INVALIDARG);
    EXPECT_EQ(put(74, 30), ZC_S_OK);
    EXPECT_EQ(get(74), 30);
    EXPECT_EQ(put(74, 0), ZC_S_OK);
    EXPECT_EQ(get(74), 0);
}

TEST_F(OptionsTest, EngineGetsTheRangeAndAppliesTimeAndGainTogether)
{
    open();
    auto* pl = dynamic_cast<PlBase*>(cam_);
    ASSERT_NE(pl, nullptr);
    ASSERT_NE(pl->engine8(), nullptr);
    PlEngine8& e = *pl->engine8();
    // The controller's limits come from the device core's saved range at creation.
    EXPECT_EQ(e.aeMaxTime, std::min(pl->aeMaxTime, pl->devMaxTime));
    if (pl->hasGainControl()) {
        EXPECT_EQ(e.aeMaxGain, pl->aeMaxGain);
        EXPECT_EQ(e.aeMinGain, pl->aeMinGain);
    }
    // What the engine asks for reaches the device core as time and gain at once.
    ASSERT_EQ(cam_->put_HZ(1), ZC_S_OK);
    {
        std::lock_guard lock(e.engineLock);
        e.setting.expoTime = 23000;
    }
    const uint16_t gain = pl->hasGainControl() ? pl->plModel().gainMin : pl->lastGain.load();
    e.callbacks.exposureApply(gain);
    EXPECT_EQ(pl->lastTime.load(), 20000u); // rounded to whole 50 Hz periods
    EXPECT_EQ(pl->lastGain.load(), gain);
    uint32_t real = 0;
    ASSERT_EQ(cam_->get_RealExpoTime(&real), ZC_S_OK);
    EXPECT_EQ(real, AntiFlickerExpoTime(&e, e.callbacks, 23000));
}

} // namespace
} // namespace zedra::test

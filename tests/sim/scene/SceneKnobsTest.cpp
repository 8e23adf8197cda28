// The microscope's knobs: the words ZEDRA_SIM and the control file take, how
// the control file's words sit on top of ZEDRA_SIM's, and the stage drift and
// focus sweep over time.
#include "platform/time/Clock.h"
#include "sim/SimEnv.h"
#include "sim/scene/SceneKnobs.h"
#include <gtest/gtest.h>

using namespace zedra;
using namespace zedra::sim::scene;

namespace {

class SceneKnobsTest : public ::testing::Test {
protected:
    // The base knobs and the control text's knobs outlive a test, so both go back to their
    // defaults here.
    void TearDown() override { resetSceneKnobs(); }
};

TEST_F(SceneKnobsTest, WordsSetTheirKnobsAndMalformedOnesChangeNothing)
{
    // One set of knobs takes all the words in turn, so the checks further down also show that
    // later words leave earlier knobs alone.
    SceneKnobs k;
    EXPECT_TRUE(applySceneWord(k, "pattern:stripes"));
    EXPECT_TRUE(k.stripes);
    EXPECT_TRUE(applySceneWord(k, "stage:1200.5/-40"));
    EXPECT_EQ(k.stageX, 1200.5);
    EXPECT_EQ(k.stageY, -40);
    EXPECT_TRUE(applySceneWord(k, "drift:30/0"));
    // From, to and period in seconds: focus runs between -10 and 10 um, once there and back in 4
    // s.
    EXPECT_TRUE(applySceneWord(k, "sweep:-10/10/4"));
    EXPECT_EQ(k.sweepPeriodS, 4);
    EXPECT_TRUE(applySceneWord(k, "noise:off"));
    EXPECT_TRUE(applySceneWord(k, "pace:off"));
    EXPECT_TRUE(applySceneWord(k, "light:2.5"));
    EXPECT_TRUE(applySceneWord(k, "cct:3200"));
    EXPECT_TRUE(applySceneWord(k, "zoom:4"));
    EXPECT_TRUE(applySceneWord(k, "seed:9"));
    EXPECT_TRUE(applySceneWord(k, "temp:40"));
    EXPECT_FALSE(k.noise);
    EXPECT_FALSE(k.pacing);
    EXPECT_EQ(k.seed, 9u);
    // A fixed focus ends the sweep.
    EXPECT_TRUE(applySceneWord(k, "focus:-2"));
    EXPECT_EQ(k.focusUm, -2);
    // A period of 0 stands for no sweep.
    EXPECT_EQ(k.sweepPeriodS, 0);

    const SceneKnobs before = k;
    // Missing, extra or unreadable numbers, values out of range and unknown names are all refused.
    for (const char* bad : {"stage:1", "stage:1/2/3", "stage:a/b", "drift:", "sweep:0/1/0", "noise:maybe", "pattern:dots",
                            "zoom:0", "zoom:1000", "cct:10", "light:-1", "seed:1.5", "temp:500", "focus:nan", "cache:0",
                            "lamp:3", "focus"}) {
        EXPECT_FALSE(applySceneWord(k, bad)) << bad;
        // A word applied halfway would show here: "stage:1/2/3" could leave 1 in place of 1200.5.
        EXPECT_EQ(k.stageX, before.stageX) << bad;
        EXPECT_EQ(k.zoom, before.zoom) << bad;
    }
}

TEST_F(SceneKnobsTest, ZedraSimWordsSetTheBaseKnobs)
{
    // Knob words count as used; a malformed one is skipped like any bad word.
    EXPECT_EQ(sim::plugFromList("focus:3, pattern:stripes,light:bright,noise:off"), 3);
    EXPECT_EQ(baseSceneKnobs().focusUm, 3);
    EXPECT_TRUE(baseSceneKnobs().stripes);
    EXPECT_FALSE(baseSceneKnobs().noise);
    // The refused light:bright leaves the default of 1. With no control text applied, the
    // effective knobs are the base ones.
    EXPECT_EQ(sceneKnobs().light, 1);
    EXPECT_EQ(sceneKnobs().focusUm, 3);
}

TEST_F(SceneKnobsTest, ControlTextAppliesOnTopOfTheBaseAndDropsWhatItNoLongerNames)
{
    SceneKnobs base;
    ASSERT_TRUE(applySceneWord(base, "light:2"));
    setBaseSceneKnobs(base);
    // Camera words and unknown words in the text are passed over without stopping the knob words
    // around them.
    applySceneText("usb:5, focus:3 ,noise:off,bogus:1");
    EXPECT_EQ(sceneKnobs().light, 2);
    EXPECT_EQ(sceneKnobs().focusUm, 3);
    EXPECT_FALSE(sceneKnobs().noise);
    // Each text starts again from the base instead of adding to the last one: focus returns to 0
    // and noise to on, while light keeps the base's 2.
    applySceneText("usb:5");
    EXPECT_EQ(sceneKnobs().focusUm, 0);
    EXPECT_TRUE(sceneKnobs().noise);
    EXPECT_EQ(sceneKnobs().light, 2);
}

TEST_F(SceneKnobsTest, DriftAndSweepMoveWithTimeFromWhenTheyWereSet)
{
    SceneKnobs k;
    k.stageX = 1000;
    k.stageY = 2000;
    k.driftX = 50;
    k.driftY = -10;
    k.sweepFromUm = -4;
    k.sweepToUm = 4;
    k.sweepPeriodS = 10;
    const struct {
        double seconds, x, y, focus;
    } cases[] = {{0, 1000, 2000, -4}, {2.5, 1125, 1975, 0}, {5, 1250, 1950, 4}, {7.5, 1375, 1925, 0}, {10, 1500, 1900, -4}};
    for (const auto& c : cases) {
        const View v = k.viewAt(c.seconds);
        EXPECT_DOUBLE_EQ(v.stageX, c.x) << c.seconds;
        EXPECT_DOUBLE_EQ(v.stageY, c.y) << c.seconds;
        EXPECT_NEAR(v.focusUm, c.focus, 1e-9) << c.seconds;
    }
    // The time runs from when the motion was set; other knobs leave it alone.
    plat::ManualClock clock(5000);
    setBaseSceneKnobs(k);
    uint64_t since = 0;
    sceneKnobs(&since);
    EXPECT_EQ(since, 5000u);
    clock.advance(700);
    applySceneText("light:3");
    sceneKnobs(&since);
    EXPECT_EQ(since, 5000u);
    // The drift changes from 50/-10 to 1/1, so the motion's start moves to the present time, 5000
    // + 700.
    applySceneText("drift:1/1");
    sceneKnobs(&since);
    EXPECT_EQ(since, 5700u);
}

} // namespace

// The auto-focus lens adapter against its simulated device: moves, the
// position counter, the bounded settings with their ranges, the temperature
// from either sensor, and the settings record kept across opens.
#include "tests/sdk/accessories/AccessoryTestSupport.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

class LensAdapter : public AccessoryTest {
protected:
    void SetUp() override
    {
        AccessoryTest::SetUp();
        plug(3);
        c_ = open();
        ASSERT_NE(c_, nullptr);
    }
    int32_t get(int32_t action, int32_t value = 0)
    {
        int32_t v = -12345;
        EXPECT_EQ(c_->LFC(action, value, &v), ZC_S_OK) << "action " << action;
        return v;
    }
    ICam* c_ = nullptr;
};

TEST_F(LensAdapter, OpenWritesTheDeviceSetUp)
{
    EXPECT_EQ(sim_->accReg(5), 80);
    EXPECT_EQ(sim_->accReg(8), 60000);
    EXPECT_EQ(sim_->accReg(0xFF01), 0);
}

TEST_F(LensAdapter, MovesToATargetAndReportsPositionAndMotion)
{
    ASSERT_EQ(c_->LFC(1, 1000, nullptr), ZC_S_OK);
    EXPECT_EQ(get(22), 1);
    clock_->advance(1000 / sim::SimAccessory::kLensStepsPerMs);
    EXPECT_EQ(get(22), 0);
    EXPECT_EQ(get(2), 1000);

    // 100 below with the direction not reversed: direction 1, 100 steps.
    sim_->clearAccWrites();
    ASSERT_EQ(c_->LFC(1, 900, nullptr), ZC_S_OK);
    EXPECT_EQ(sim_->accWrites(), (Writes{{4, 1}, {3, 100}, {7, 100}, {6, 0}, {2, 1}}));
    clock_->advance(100);
    EXPECT_EQ(sim_->lensPosition(), 900);

    // Reversed, the same move runs the other way round on the device.
    ASSERT_EQ(c_->LFC(5, 1, nullptr), ZC_S_OK);
    sim_->clearAccWrites();
    ASSERT_EQ(c_->LFC(1, 800, nullptr), ZC_S_OK);
    EXPECT_EQ(sim_->accWrites().front(), (std::pair<uint16_t, uint16_t>{4, 0}));
    clock_->advance(100);
    EXPECT_EQ(get(2), 800);

    // At the target already: only the stop.
    sim_->clearAccWrites();
    ASSERT_EQ(c_->LFC(1, 800, nullptr), 0);
    EXPECT_EQ(sim_->accWrites(), (Writes{{2, 0}}));
}

TEST_F(LensAdapter, StopHaltsAMove)
{
    ASSERT_EQ(c_->LFC(1, 2000, nullptr), ZC_S_OK);
    clock_->advance(100);
    ASSERT_GE(c_->LFC(23, 0, nullptr), 0);
    clock_->advance(1000);
    EXPECT_EQ(get(2), int32_t(100 * sim::SimAccessory::kLensStepsPerMs));
}

TEST_F(LensAdapter, OutOfRangeTargetsAndCountersAreRefused)
{
    sim_->clearAccWrites();
    EXPECT_EQ(c_->LFC(1, 60001, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(c_->LFC(1, -1, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(c_->LFC(3, 60001, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(c_->LFC(3, -5, nullptr), ZC_E_INVALIDARG);
    EXPECT_TRUE(sim_->accWrites().empty());
    ASSERT_GE(c_->LFC(3, 4321, nullptr), 0);
    EXPECT_EQ(get(2), 4321);
    EXPECT_EQ(c_->LFC(99, 0, nullptr), ZC_E_INVALIDARG);
}

// Each setting pair: its range, S_FALSE for the present value, and the
// range queries by either action number.
TEST_F(LensAdapter, SettingsKeepTheirRanges)
{
    struct Row {
        int32_t set, lo, hi, def;
    };
    for (const Row r : {Row{9, 0, 1000, 100}, Row{11, 0, 5000, 1000}, Row{15, 0, 255, 0}, Row{27, 0, 65000, 60000}}) {
        SCOPED_TRACE(r.set);
        EXPECT_EQ(c_->LFC(r.set, r.hi + 1, nullptr), ZC_E_INVALIDARG);
        EXPECT_EQ(c_->LFC(r.set, r.lo - 1, nullptr), ZC_E_INVALIDARG);
        EXPECT_EQ(c_->LFC(r.set, r.def, nullptr), ZC_S_FALSE);
        EXPECT_GE(c_->LFC(r.set, r.hi, nullptr), 0);
        EXPECT_EQ(get(r.set + 1), r.hi);
        EXPECT_EQ(get(253, r.set + 1), r.lo);
        EXPECT_EQ(get(254, r.set), r.hi);
        EXPECT_EQ(get(255, r.set), r.def);
    }
    EXPECT_EQ(sim_->accReg(8), 65000); // the largest position reaches the device
    EXPECT_EQ(c_->LFC(7, 1, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(c_->LFC(7, 0, nullptr), ZC_S_FALSE);
    EXPECT_EQ(c_->LFC(254, 30, nullptr), ZC_E_INVALIDARG);
    // A read with nowhere to put the answer reads nothing.
    EXPECT_EQ(c_->LFC(10, 0, nullptr), ZC_S_FALSE);
    EXPECT_EQ(c_->LFC(2, 0, nullptr), ZC_S_OK);
}

TEST_F(LensAdapter, TemperatureFromEitherSensorIsCachedForTwoSeconds)
{
    // Thermistor at half scale: about 10.005 kOhm, just below 25 degrees.
    sim_->setThermistor(true, 2048);
    EXPECT_EQ(get(20), 249);
    // Cached: a new reading shows only after two seconds.
    sim_->setThermistor(false, 2048);
    sim_->setDigitalTemperature(uint16_t(-80 * 32)); // -10 degrees: (2048 - v/32) x 0.125 below zero
    EXPECT_EQ(get(20), 249);
    clock_->advance(2001);
    EXPECT_EQ(get(20), -100);
    sim_->setDigitalTemperature(uint16_t(300 << 5)); // 37.5 degrees
    clock_->advance(2001);
    EXPECT_EQ(get(20), 375);
    EXPECT_EQ(c_->LFC(20, 0, nullptr), ZC_S_FALSE);
}

// The record is written back at close only when it changed, and restored,
// bounded, at the next open.
TEST_F(LensAdapter, SettingsRecordSurvivesAReopen)
{
    sim_->clearRequests();
    close();
    EXPECT_EQ(eepromWrites(), 0u);

    c_ = open();
    ASSERT_NE(c_, nullptr);
    ASSERT_GE(c_->LFC(27, 40000, nullptr), 0);
    ASSERT_GE(c_->LFC(9, 500, nullptr), 0);
    ASSERT_GE(c_->LFC(13, 1, nullptr), 0);
    ASSERT_GE(c_->LFC(3, 1234, nullptr), 0);
    close();
    EXPECT_GT(eepromWrites(), 0u);

    c_ = open();
    ASSERT_NE(c_, nullptr);
    EXPECT_EQ(get(28), 40000);
    EXPECT_EQ(get(10), 500);
    EXPECT_EQ(get(14), 1);
    EXPECT_EQ(get(2), 1234); // the position counter is set from the record
    EXPECT_EQ(sim_->accReg(8), 40000);
}

} // namespace
} // namespace zedra::test

// The accessories against their simulated devices: opening (chip ids), the
// one door each has (LED request, filter-wheel options), the settings they
// keep in their EEPROM block, and what every other slot answers.
#include "tests/sdk/accessories/AccessoryTestSupport.h"
#include <zedracam.h>
#include <cstring>

namespace zedra::test {
namespace {

constexpr uint32_t kWheelSlot = 72, kWheelPosition = 73;

HRESULT startPull(ICam* c) { return c->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {}, 0); }

// Every accessory opens like a camera, never streams, and answers only its
// own door: the lens commands on the lens adapter, the wheel's two options
// on the wheel.
TEST_F(AccessoryTest, EachOpensAndAnswersOnlyItsOwnDoor)
{
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        plug(row);
        ICam* c = open();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(startPull(c), ZC_S_FALSE);
        int32_t v = 0;
        EXPECT_EQ(c->put_Option(11, 1), ZC_E_NOTIMPL);
        EXPECT_EQ(c->LFC(2, 0, &v), row == 3 ? ZC_S_OK : ZC_E_NOTIMPL);
        EXPECT_EQ(c->get_Option(kWheelSlot, &v), row == 4 ? ZC_S_OK : ZC_E_NOTIMPL);
        EXPECT_EQ(c->IoControl(0, 1, 0, &v), ZC_E_NOTIMPL);
        close();
        sim_.reset();
        sim::unplugAll();
    }
}

TEST_F(AccessoryTest, LightSourceTakesTheLedRequestAndReportsItsFpgaVersion)
{
    plug(1);
    ICam* c = open();
    ASSERT_NE(c, nullptr);
    sim_->clearRequests();
    EXPECT_GE(c->put_LEDState(2, 1, 500), 0);
    const auto log = sim_->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (sim::SimRequest{false, 0xED, 500, 0x0201, 0}));
    char text[16] = {};
    ASSERT_GE(c->ReadPtr("fpgaversion", text, sizeof text), 0);
    EXPECT_STREQ(text, "1.3");
}

// A chip id that never matches ends the open after two seconds, for both
// accessories that wait for one; the right id opens.
TEST_F(AccessoryTest, WrongChipIdTimesOutTheOpen)
{
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        plug(row);
        sim_->setChipId(0x1234);
        const uint64_t before = plat::nowMs();
        EXPECT_EQ(open(), nullptr);
        EXPECT_GE(plat::nowMs() - before, 2000u);
        sim_->setChipId(row == 1 ? 0x326A : 0x331B);
        EXPECT_NE(open(), nullptr);
        close();
        sim_.reset();
        sim::unplugAll();
    }
}

// ---- filter wheel -------------------------------------------------------------

TEST_F(AccessoryTest, WheelIsHomedAtOpenAndMovesToACommandedSlot)
{
    plug(4);
    ICam* c = open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sim_->accReg(6), 0x105);
    EXPECT_GE(sim_->homings(), 1u);
    int32_t v = 0;
    ASSERT_EQ(c->get_Option(kWheelSlot, &v), ZC_S_OK);
    EXPECT_EQ(v, 7);
    clock_->advance(sim::SimAccessory::kWheelHomeMs);
    ASSERT_EQ(c->get_Option(kWheelPosition, &v), ZC_S_OK);
    EXPECT_EQ(v, 0);

    // Slot 5 with direction 1: -1 while the wheel turns, then 5.
    sim_->clearAccWrites();
    EXPECT_EQ(c->put_Option(kWheelPosition, 0x105), ZC_S_OK);
    EXPECT_EQ(sim_->accWrites(), (std::vector<std::pair<uint16_t, uint16_t>>{{3, 1}, {2, 5}}));
    ASSERT_EQ(c->get_Option(kWheelPosition, &v), ZC_S_OK);
    EXPECT_EQ(v, -1);
    clock_->advance(5 * sim::SimAccessory::kWheelMsPerSlot);
    ASSERT_EQ(c->get_Option(kWheelPosition, &v), ZC_S_OK);
    EXPECT_EQ(v, 5);

    // The same slot again moves nothing; a slot beyond the count is refused.
    sim_->clearAccWrites();
    EXPECT_EQ(c->put_Option(kWheelPosition, 5), ZC_S_FALSE);
    EXPECT_EQ(c->put_Option(kWheelPosition, 7), ZC_E_INVALIDARG);
    EXPECT_TRUE(sim_->accWrites().empty());

    // -1 homes the wheel again.
    const uint32_t homed = sim_->homings();
    EXPECT_GE(c->put_Option(kWheelPosition, -1), 0);
    EXPECT_EQ(sim_->homings(), homed + 2); // the reset is written twice
}

TEST_F(AccessoryTest, WheelStateThatIsNoAnswerIsAFailure)
{
    plug(4);
    ICam* c = open();
    ASSERT_NE(c, nullptr);
    sim_->setInvalidReads(true);
    int32_t v = 0;
    EXPECT_EQ(c->get_Option(kWheelPosition, &v), ZC_E_FAIL);
}

// The slot count lives in the EEPROM block: 5, 7 and 8 come back at the next
// open, any other count is stored but ignored there.
TEST_F(AccessoryTest, WheelSlotCountComesBackFromEepromWhenItIsAKnownOne)
{
    plug(4);
    ICam* c = open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->put_Option(kWheelSlot, 8), ZC_S_OK);
    EXPECT_EQ(sim_->accReg(4), 8);
    const auto eeprom = sim_->eeprom();
    EXPECT_EQ(eeprom[0], 'X');
    EXPECT_EQ(eeprom[1], 'W');
    close();
    c = open();
    ASSERT_NE(c, nullptr);
    int32_t v = 0;
    ASSERT_EQ(c->get_Option(kWheelSlot, &v), ZC_S_OK);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(c->put_Option(kWheelPosition, 7), ZC_S_OK); // slot 7 exists now

    EXPECT_EQ(c->put_Option(kWheelSlot, 6), ZC_S_OK);
    EXPECT_EQ(sim_->accReg(4), 6);
    close();
    c = open();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->get_Option(kWheelSlot, &v), ZC_S_OK);
    EXPECT_EQ(v, 7);
}

// Legacy firmware acknowledges every accessory write with a byte: the wheel
// still opens and moves.
TEST_F(AccessoryTest, WheelOnLegacyFirmware)
{
    plug(4, 0x00F0);
    ICam* c = open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sim_->accReg(6), 0x105);
    EXPECT_EQ(c->put_Option(kWheelPosition, 3), ZC_S_OK);
    EXPECT_EQ(sim_->accReg(2), 3);
}

} // namespace
} // namespace zedra::test

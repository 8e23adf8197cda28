// The secondary interfaces of the camera object: frame values and mode times
// (IInternal), guide pulses (IST4), lens registers and EEPROM blocks (IAF)
// and flash and firmware transfer (IUpdate), on the simulated USB camera and,
// for network devices' flash commands, on a scripted device.
#include "tests/sdk/stream/StreamTestSupport.h"
#include "tests/support/ScriptedCamera.h"
#include "sdk/pipeline/PlEngine.h"
#include <zedracam.h>
#include <numeric>

namespace zedra::test {
namespace {

// Each test sends a call in through the camera object and checks its effect at the other end: in
// the settings store, in the simulator's memory, or in the list of commands a scripted device
// received. Tests on the simulated camera call open() first and then share the fixture's obj_,
// sim_ and clock_. The others build their own ScriptedCamera from a model row registered under one
// of these two product ids, which differ so that the two sets of flags stay apart.
constexpr uint16_t kTriggerPid = 0x3E20, kNetworkPid = 0x3E21;

const ModelInfoV2* triggerRow()
{
    // The flag bits are added to those of the template row. The unmodified template serves later
    // as the camera that answers ZC_E_NOTIMPL to mode times.
    return registerTestRow(usbproto::kRowPids[9][0], kTriggerPid, [](ModelEntry& e) { e.info.flag |= 0x180000; });
}
const ModelInfoV2* networkRow()
{
    return registerTestRow(usbproto::kRowPids[9][0], kNetworkPid, [](ModelEntry& e) { e.info.flag |= mflag::bit(45); });
}

class Secondary : public StreamTest {};

TEST_F(Secondary, FrameValuesModeTimesAndEngineMode)
{
    const ModelInfoV2* model = triggerRow();
    const ModelEntry* row = findModelByPid(usbproto::kVendorId, kTriggerPid);
    // The ini file is created empty, so mode times found in the store later must come from this
    // test's own calls. The temporary path string lives until the constructor returns.
    ScriptedCamera c(model, (u"ini=" + [&] {
        const std::string p = (dir_ / "t.ini").string();
        std::ofstream(p) << "";
        return std::u16string(p.begin(), p.end());
    }()).c_str());
    for (uint32_t i = 0; i < model->preview; ++i) {
        const uint32_t fps = row->restable[i].fps;
        // A table rate of 0 is reported as 25.
        EXPECT_EQ(c.get_ResFrameValueAt(i), int32_t(fps ? fps : 25)) << i;
    }
    ASSERT_EQ(c.cam()->put_eSize(1), ZC_S_OK);
    EXPECT_EQ(c.get_ResFrameValue(), c.get_ResFrameValueAt(1));

    // Video mode: the video time applies at once, the trigger time waits.
    uint32_t t = 0;
    ASSERT_EQ(c.put_ModeTime(0, 20000), ZC_S_OK);
    ASSERT_EQ(c.put_ModeTime(1, 30000), ZC_S_OK);
    ASSERT_GE(c.cam()->get_ExpoTime(&t), 0);
    EXPECT_EQ(t, 20000u);
    int32_t v = 0;
    ASSERT_EQ(c.get_ModeTime(1, &v), ZC_S_OK);
    EXPECT_EQ(v, 30000);
    EXPECT_EQ(c.get_ModeTime(0, nullptr), ZC_E_POINTER);
    // Both times are stored whichever mode is active. The default of 0 makes a missing key fail
    // the comparison.
    EXPECT_EQ(c.BaseImpl::store()->getUInt("TriggerModeTime", 0), 30000u);
    EXPECT_EQ(c.BaseImpl::store()->getUInt("VideoModeTime", 0), 20000u);
    // The field is set directly, so nothing is applied until the next put_ModeTime.
    c.triggerMode = 1;
    ASSERT_EQ(c.put_ModeTime(1, 40000), ZC_S_OK);
    ASSERT_GE(c.cam()->get_ExpoTime(&t), 0);
    EXPECT_EQ(t, 40000u) << "in trigger mode the trigger time applies";

    ScriptedCamera plain(&findModelByPid(usbproto::kVendorId, usbproto::kRowPids[9][0])->info);
    EXPECT_EQ(plain.put_ModeTime(0, 1000), ZC_E_NOTIMPL);
    EXPECT_EQ(plain.get_ModeTime(0, &v), ZC_E_NOTIMPL);

    ASSERT_EQ(c.put_EngineMode(3), ZC_S_OK);
    ASSERT_EQ(c.get_EngineMode(&v), ZC_S_OK);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(c.get_EngineMode(nullptr), ZC_E_POINTER);
}

TEST_F(Secondary, GuidePulsesAndLensAccessOnUsb)
{
    open();
    BaseImpl* b = obj_;
    EXPECT_EQ(b->ST4PlusGuide(4, 0), ZC_S_OK) << "stopping needs no duration";
    EXPECT_EQ(b->ST4PlusGuide(0, 0), ZC_E_INVALIDARG);
    EXPECT_EQ(b->ST4PlusGuide(5, 100), ZC_E_INVALIDARG);
    EXPECT_EQ(b->ST4PlusGuide(2, 300), ZC_S_OK);
    EXPECT_EQ(b->ST4PlusGuideState(), ZC_S_OK) << "the pulse runs for 300 ms";
    // The pulse is timed by the test clock, so no real waiting is needed; at exactly 300 ms it
    // already counts as over.
    clock_->advance(300);
    EXPECT_EQ(b->ST4PlusGuideState(), ZC_S_FALSE);
    // The two rejected calls must leave no trace here.
    EXPECT_EQ(sim_->guidePulses(), (std::vector<sim::SimUsbCamera::GuidePulse>{{4, 0}, {2, 300}}));

    // The lens block starts at EEPROM address 106 of a USB camera.
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_GE(b->WriteBlock(0, block, sizeof block), 0);
    uint8_t back[6] = {};
    // Reading by absolute address checks the base of 106 independently; a wrong base shared by
    // WriteBlock and ReadBlock would cancel out.
    ASSERT_GE(static_cast<CUsb*>(obj_)->ReadEEPROM(106, back, sizeof back), 0);
    EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);
    // Cleared so that the next comparison cannot pass on bytes left from the read above.
    std::memset(back, 0, sizeof back);
    ASSERT_GE(b->ReadBlock(0, back, sizeof back), 0);
    EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);
    EXPECT_EQ(b->ReadBlock(0, nullptr, 4), ZC_E_POINTER);
    EXPECT_EQ(b->WriteBlock(0, block, 0), ZC_E_INVALIDARG);

    uint16_t r = 0;
    ASSERT_GE(b->WriteReg(0x1234, 77, 0), 0);
    ASSERT_GE(b->ReadReg(0x1234, &r, 0), 0);
    EXPECT_EQ(r, 77);
}

TEST_F(Secondary, FlashAndFirmwareOnUsb)
{
    open();
    BaseImpl* b = obj_;
    sim::SimUpdateArea& area = sim_->updateArea();
    const uint8_t data[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    // Addresses count 256-byte units; the area travels in the request.
    ASSERT_GE(b->FlashWrite(0, data, sizeof data, 0x120), 0);
    // Unit 0x120 times 256 is byte 0x12000. Bank 0 lands in the sensor area and bank 255 in the
    // firmware area.
    EXPECT_EQ(std::memcmp(area.flash(sim::SimUpdateArea::Sensor).data() + 0x12000, data, sizeof data), 0);
    ASSERT_GE(b->FlashWrite(255, data, sizeof data, 0x120), 0);
    EXPECT_EQ(std::memcmp(area.flash(sim::SimUpdateArea::Firmware).data() + 0x12000, data, sizeof data), 0);
    uint8_t back[8] = {};
    EXPECT_EQ(b->FlashRead(0, back, sizeof back, 0x120), 8);
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    EXPECT_EQ(b->FlashWrite(0, data, sizeof data, 0x10000), ZC_E_INVALIDARG) << "beyond the request's 16 bits";

    // Erasing sector 1 (64 KiB from 0x10000) takes two busy polls.
    ASSERT_GE(b->FlashErase(0, 1), 0);
    // Each call uses up one poll, so the order and number of these three lines matter.
    EXPECT_EQ(b->FlashBusy(0), ZC_E_PENDING);
    EXPECT_EQ(b->FlashBusy(0), ZC_E_PENDING);
    EXPECT_EQ(b->FlashBusy(0), ZC_S_OK);
    EXPECT_EQ(area.flash(sim::SimUpdateArea::Sensor)[0x12000], 0xFF);
    EXPECT_EQ(area.flash(sim::SimUpdateArea::Firmware)[0x12000], 0x12) << "another area";

    ASSERT_GE(b->SetUpdateMode(0x105), 0);
    // Of 0x105 only the 5 arrives as the mode.
    EXPECT_EQ(area.updateMode(), 5);
    ASSERT_GE(b->RequestFE(), 0);
    EXPECT_EQ(area.endRequests(), 1u);

    // Firmware in 64-byte blocks: 150 bytes are three requests.
    std::vector<uint8_t> fw(150);
    // The values 1 to 150 are all different, so a swapped or repeated block shows. The blocks hold
    // 64, 64 and 22 bytes.
    std::iota(fw.begin(), fw.end(), uint8_t(1));
    EXPECT_EQ(b->bFWWrite(uint32_t(fw.size()), fw.data()), 150);
    EXPECT_TRUE(std::equal(fw.begin(), fw.end(), area.firmware().begin()));
    std::vector<uint8_t> read(150);
    EXPECT_EQ(b->bFWRead(uint32_t(read.size()), read.data()), 150);
    EXPECT_EQ(read, fw);
    // The length must be refused before the data is touched, as the buffer holds only 150 bytes.
    EXPECT_EQ(b->bFWWrite(0x10001, fw.data()), ZC_E_INVALIDARG);
}

// Network devices erase through flash commands and poll the status; the wait
// always ends.
TEST_F(Secondary, FlashEraseOfNetworkDevicesHasADeadline)
{
    struct Case {
        const char* what;
        uint32_t bank;
        // Polls count from 0, so the first case answers pending to polls 0, 1 and 2 and idle to
        // the fourth.
        std::function<int32_t(int poll)> status; // the status at each poll
        HRESULT want;
    } cases[] = {
        {"idle after three polls", 255, [](int n) { return n < 3 ? ZC_E_PENDING : 0; }, ZC_S_OK},
        {"busy for ever", 3, [](int) { return ZC_E_PENDING; }, ZC_E_TIMEOUT},
        {"its own time-out for ever", 1, [](int) { return ZC_E_TIMEOUT; }, ZC_E_TIMEOUT},
        {"a status that cannot be read", 1, [](int) { return ZC_E_FAIL; }, ZC_E_FAIL},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint32_t> commands;
        int polls = 0;
        ScriptedCamera c(networkRow(), u"", [&](ScriptedDevice& d) {
            d.flash = [&](uint32_t action, uint32_t address, uint32_t length, void*) -> int32_t {
                // The top byte of an action is the bank and the low 24 bits are the operation.
                // Operation 84 gives the time-out of 3000 ms and 3 the status; both return before
                // the recording, so the list keeps just the other commands.
                const uint32_t op = action & 0xFFFFFF;
                if (op == 84) return 3000;
                if (op == 3) return k.status(polls++);
                commands.push_back(action);
                if (op == 1) return 4096;
                if (op == 6) {
                    // Bank 1 erases two sectors, so the range ends at 2 x 4096 = 8192; the other
                    // banks pass zero for both. The 64-bit sum cannot wrap round to a matching
                    // value.
                    EXPECT_EQ(uint64_t(address) + length, k.bank == 1 ? 2u * 4096 : 0u);
                }
                return 0;
            };
        });
        const uint64_t begun = plat::nowMs();
        EXPECT_EQ(static_cast<BaseImpl&>(c).FlashErase(k.bank, 2), k.want);
        EXPECT_LE(plat::nowMs() - begun, 6000u + 100) << "twice the device's time-out at most";
        ASSERT_FALSE(commands.empty());
        if (k.bank == 1) {
            EXPECT_EQ(commands.front(), 0x01000001u) << "the sector size first";
        }
        // The erase must be the last recorded command; for bank 3 it is 0x03000006.
        EXPECT_EQ(commands.back(), (k.bank << 24) | 6);
    }
}

} // namespace
} // namespace zedra::test

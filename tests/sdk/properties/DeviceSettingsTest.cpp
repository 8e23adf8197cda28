// Device settings of the processing settings on a scripted device: cooling,
// fan, heater and light source with their option rows and slots; a value the
// device refused is not kept; sharpening, lane, self trigger, bandwidth and
// precise frame rate; the measurement rectangles sent to the camera's
// processor only from inside the region.
#include "tests/support/ScriptedCamera.h"
#include "platform/debugout/DebugOutput.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/UsbProtocol.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>

namespace zedra::test {
namespace {

// Drives the camera interface and its settings object against a scripted device that logs each
// device call it receives as text and answers with a result the test chooses. A test puts a value
// by option number or by method, then compares the returned code, the log and the value read back,
// so a setting counts as right when caller, device and stored state agree. Changing the scripted
// result to kRefused makes later device calls fail, which shows whether a store happens before or
// after the device's answer. The log is cleared before steps that judge the exact calls made.
constexpr HRESULT kRefused = ZC_E_FAIL;

// Row 38 (fan level 0..1, cooler with a target, heater 0..4, precise frame
// rate, processor in the camera) with a light source, conversion gain, self
// trigger, colour matrix switch, skip mode and focus motor of its own.
const ModelInfoV2* cooledRow()
{
    // The flags are ORed onto those the row already has, so the row's own fan, cooler and heater
    // stay in place. The light source maximum of 100 is the bound the range test relies on: 100 is
    // accepted and 101 refused.
    return registerTestRow(usbproto::kRowPids[38][0], 0x30F1, [](ModelEntry& e) {
        e.info.flag |= mflag::bit(43) | mflag::bit(26) | mflag::bit(54) | mflag::kBinSkip | mflag::bit(37);
        e.lightsourcemax = 100;
    });
}

class DeviceSettings : public ::testing::Test {
protected:
    void SetUp() override { cam_ = std::make_unique<ScriptedCamera>(cooledRow()); }
    ICam& c() { return *cam_->cam(); }
    PlBase& pl() { return cam_->settings(); }
    HRESULT put(uint32_t id, int32_t v) { return c().put_Option(id, v); }
    int32_t get(uint32_t id)
    {
        // The odd start value shows up in the caller's comparison if a read succeeds without
        // writing its output. Any success code passes here, since some reads may answer
        // ZC_S_FALSE.
        int32_t v = -12345;
        EXPECT_GE(c().get_Option(id, &v), 0) << id;
        return v;
    }
    bool called(const std::string& s) const { return cam_->called(s); }
    std::unique_ptr<ScriptedCamera> cam_;
};

TEST_F(DeviceSettings, FanCoolerAndTarget)
{
    EXPECT_EQ(put(7, 0x8000), ZC_S_OK) << "bit 15: the model's default level";
    EXPECT_TRUE(called("put_Fan 1"));
    EXPECT_EQ(put(7, 2), ZC_E_INVALIDARG) << "above the model's fastest";
    ASSERT_EQ(c().put_Fan(0), ZC_S_OK);
    // Leaves in the log just what put_Tec causes, so that both the number of calls and their order
    // can be checked.
    cam_->calls.clear();
    // Switching the cooler on with the fan stopped starts the fan first.
    ASSERT_EQ(c().put_Tec(1), ZC_S_OK);
    ASSERT_EQ(cam_->calls.size(), 2u);
    EXPECT_EQ(cam_->calls[0], "put_Fan 1");
    EXPECT_EQ(cam_->calls[1], "put_TECEnable 1");
    EXPECT_EQ(get(8), 1);
    // Stopping the fan stops the cooler.
    ASSERT_EQ(put(7, 0), ZC_S_OK);
    EXPECT_EQ(get(8), 0);
    // The option and the method must report the same cooler state, so the variable starts at the
    // opposite value.
    int32_t on = 1;
    ASSERT_EQ(c().get_Tec(&on), ZC_S_OK);
    EXPECT_EQ(on, 0);

    ASSERT_EQ(c().put_TECTarget(-3000), ZC_S_OK) << "far below absolute zero: the model's default";
    EXPECT_TRUE(called("put_TECTarget -100"));
    // Values just outside the range are refused, not clamped. -501 is also not low enough to count
    // as a request for the default, as -3000 is.
    EXPECT_EQ(c().put_TECTarget(-501), ZC_E_INVALIDARG);
    EXPECT_EQ(put(15, 401), ZC_E_INVALIDARG);
    ASSERT_EQ(put(15, 250), ZC_S_OK);
    EXPECT_EQ(get(15), 250);
}

TEST_F(DeviceSettings, ARefusedSettingIsNotKept)
{
    // Gives the heater, the light source and the cooler a known accepted value to fall back on
    // before the device begins to refuse.
    ASSERT_EQ(put(55, 2), ZC_S_OK);
    ASSERT_EQ(put(67, 40), ZC_S_OK);
    ASSERT_EQ(put(8, 0), ZC_S_OK);
    cam_->result = kRefused;
    EXPECT_EQ(put(55, 3), kRefused);
    EXPECT_EQ(get(55), 2);
    EXPECT_EQ(put(67, 60), kRefused);
    EXPECT_EQ(get(67), 40);
    EXPECT_EQ(c().put_Tec(1), kRefused) << "the cooler switch reports what the device answered";
    EXPECT_EQ(get(8), 0);
    EXPECT_EQ(put(15, 100), kRefused);
    // No target was accepted in this test, so the read gives the model's default of -100 and not
    // the refused 100.
    EXPECT_EQ(get(15), -100);
}

TEST_F(DeviceSettings, ASkipModeTheDeviceRefusedIsNotKept)
{
    pl().resolution = 1; // a reduced resolution, read while the stream runs
    // Both fields are set by hand, as no stream is started here; put_Mode then behaves as on a
    // running camera.
    pl().started = true;
    cam_->result = kRefused;
    EXPECT_EQ(c().put_Mode(1), kRefused);
    // Neither of the two mode values, so the 0 expected below must have been written by the call.
    int32_t skip = 9;
    ASSERT_EQ(c().get_Mode(&skip), ZC_S_OK);
    EXPECT_EQ(skip, 0);
    cam_->result = 0;
    ASSERT_EQ(c().put_Mode(1), ZC_S_OK);
    EXPECT_TRUE(called("put_BinSkipMode 1"));
    ASSERT_EQ(c().get_Mode(&skip), ZC_S_OK);
    EXPECT_EQ(skip, 1);
    pl().started = false;
}

TEST_F(DeviceSettings, FocusMotorRecordAndTheAutoFocuserCommands)
{
    FocusMotor m;
    // The pattern leaves every untouched field nonzero, so a zero in a field proves that the call
    // wrote it.
    std::memset(&m, 0x5A, sizeof m);
    ASSERT_EQ(c().get_FocusMotor(&m), ZC_S_OK);
    EXPECT_EQ(m.maxPosition, 0);
    EXPECT_EQ(m.zonesV, 0) << "the whole record is filled";
    EXPECT_EQ(c().get_FocusMotor(nullptr), ZC_E_POINTER);
    EXPECT_EQ(c().LFC(1, 0, nullptr), ZC_E_NOTIMPL) << "a camera is no auto-focuser";
}

TEST_F(DeviceSettings, HeaterAndLightSourceRanges)
{
    EXPECT_EQ(put(55, 5), ZC_E_INVALIDARG);
    EXPECT_EQ(put(55, -1), ZC_E_INVALIDARG);
    ASSERT_EQ(put(55, 4), ZC_S_OK);
    EXPECT_TRUE(called("put_Heat 4"));
    EXPECT_EQ(put(67, 101), ZC_E_INVALIDARG);
    ASSERT_EQ(put(67, 100), ZC_S_OK);
    EXPECT_TRUE(called("put_LightSource 100"));
    EXPECT_EQ(put(25, 2), ZC_E_INVALIDARG) << "two conversion-gain levels";
    // ZC_S_FALSE does not mean unchanged here, as it does for most settings in these tests: the
    // new level is kept and reads back as 1.
    EXPECT_EQ(put(25, 1), ZC_S_FALSE) << "stored for the next start";
    EXPECT_EQ(get(25), 1);
}

TEST_F(DeviceSettings, SharpeningPackedValue)
{
    // Strength sits in the low 16 bits, the radius in bits 16 to 23 and a third value from bit 24.
    // The order of the rows matters: the third is stored with its radius 0 turned into 2, as
    // 0x07020064, so the fourth row, which spells out radius 2, matches the stored value and
    // answers ZC_S_FALSE.
    const struct {
        uint32_t packed;
        HRESULT want;
    } cases[] = {
        {501, ZC_E_INVALIDARG},                 // strength above 500
        {100 | 11u << 16, ZC_E_INVALIDARG},     // radius above 10
        {100 | 0u << 16 | 7u << 24, ZC_S_OK},   // radius 0 means 2
        {100 | 2u << 16 | 7u << 24, ZC_S_FALSE}, // the same again
    };
    for (const auto& k : cases) EXPECT_EQ(put(30, int32_t(k.packed)), k.want) << std::hex << k.packed;
    EXPECT_EQ(get(30), int32_t(100 | 2u << 16 | 7u << 24));
    // The radius is taken from the 8-bit engine if the settings have one, otherwise from the
    // 16-bit engine.
    EXPECT_EQ(pl().engine8() ? pl().engine8()->usmRadius : pl().engine16()->usmRadius, 2u);
}

TEST_F(DeviceSettings, LaneTable)
{
    EXPECT_EQ(put(126, 1), ZC_E_NOTIMPL) << "no lane table";
    // The option's value is an index into this table while the device is sent the entry: index 1
    // sends 20, and index 3 is one past the end.
    cam_->lanes = {10, 20, 30};
    EXPECT_EQ(put(126, 3), ZC_E_INVALIDARG);
    ASSERT_EQ(put(126, 1), ZC_S_OK);
    EXPECT_TRUE(called("put_Lane 20"));
    // The value passed in selects the question: 0xFF in the top byte asks for the number of lanes,
    // 0xFE with an index asks for that entry, and 0 asks for the current index. It must be set
    // before each call, which is why get() with its own start value is not used.
    int32_t v = int32_t(0xFF000000);
    ASSERT_EQ(c().get_Option(126, &v), ZC_S_OK);
    EXPECT_EQ(v, 3);
    v = int32_t(0xFE000002);
    ASSERT_EQ(c().get_Option(126, &v), ZC_S_OK);
    EXPECT_EQ(v, 30);
    v = 0;
    ASSERT_EQ(c().get_Option(126, &v), ZC_S_OK);
    EXPECT_EQ(v, 1);
}

TEST_F(DeviceSettings, SelfTriggerRecord)
{
    SelfTrigger t{};
    t.x = 10;
    t.y = 10;
    t.width = 100;
    t.height = 100;
    t.expoTime = 1000;
    t.expoGain = 100;
    t.count1 = t.count2 = 1;
    // Each refused record is a copy of the good one with one part spoiled. The counts 0 and 1001
    // lie on either side of what is accepted.
    SelfTrigger bad = t;
    bad.count1 = 0;
    EXPECT_EQ(c().put_SelfTrigger(&bad), ZC_E_INVALIDARG);
    bad.count1 = 1001;
    EXPECT_EQ(c().put_SelfTrigger(&bad), ZC_E_INVALIDARG);
    bad = t;
    // The sum is 0x100000100, which 32 bits cut to 0x100. A check on the cut sum would take the
    // rectangle for one that ends at column 256.
    bad.x = 0xFFFFFF00; // x + width wraps in 32 bits
    bad.width = 0x200;
    EXPECT_EQ(c().put_SelfTrigger(&bad), ZC_E_INVALIDARG);
    ASSERT_EQ(c().put_SelfTrigger(&t), ZC_S_OK);
    EXPECT_TRUE(called("put_SelfTrigger"));
    EXPECT_EQ(c().put_SelfTrigger(&t), ZC_S_FALSE);
    SelfTrigger back{};
    ASSERT_EQ(c().get_SelfTrigger(&back), ZC_S_OK);
    EXPECT_EQ(back.width, 100u);
}

TEST_F(DeviceSettings, BandwidthAndPreciseFrameRate)
{
    // These limits decide the later answers: 5 is refused, 3 is raised to 10, and 270 is 300 * 90
    // / 100.
    cam_->minFrameRate = 10;
    cam_->maxFrameRate = 300;
    EXPECT_EQ(put(46, 0), ZC_E_INVALIDARG);
    ASSERT_EQ(put(46, 50), ZC_S_OK);
    EXPECT_TRUE(called("put_Bandwidth 50"));
    EXPECT_EQ(put(46, 50), ZC_S_FALSE);
    cam_->result = kRefused;
    EXPECT_EQ(put(46, 60), kRefused);
    EXPECT_EQ(get(46), 50);
    // The device must accept again before the frame rate steps, or they would fail for the wrong
    // reason.
    cam_->result = 0;

    EXPECT_EQ(put(45, 5), ZC_E_INVALIDARG) << "below the device's minimum";
    ASSERT_EQ(put(45, 120), ZC_S_OK);
    EXPECT_EQ(get(45), 120);
    // Unlike option 45, which refuses a value below the minimum, the settings method raises it and
    // succeeds.
    ASSERT_EQ(pl().SetPrecise(3), ZC_S_OK);
    EXPECT_EQ(pl().precise, 10u) << "below the minimum stores the minimum";
    EXPECT_EQ(pl().FixPrecise(0), 270u) << "none: 90 % of the maximum";
    int32_t v = 0;
    EXPECT_EQ(c().get_Option(44, &v), ZC_E_UNEXPECTED) << "the limits are read while started only";

    // Without a precise frame rate the exposure waits for one: the device hears nothing.
    std::vector<std::string> lines;
    // Keeps the text after the second closing bracket, so "[a][b]text" becomes "text" and lines
    // can be compared whole.
    plat::setDebugOutputSink([&](std::string_view s) { lines.emplace_back(s.substr(s.find(']', s.find(']') + 1) + 1)); });
    g_traceFlags = kTraceDebug;
    pl().precise = 0;
    pl().started = true;
    cam_->calls.clear();
    EXPECT_GE(c().put_ExpoTime(20000), 0);
    pl().started = false;
    g_traceFlags = 0;
    // The sink refers to the local vector, so it has to be removed before the test returns.
    plat::setDebugOutputSink({});
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PlbSetExpoTime: sfalse, precise is zero\n"), lines.end());
    for (const std::string& call : cam_->calls) EXPECT_EQ(call.rfind("put_ExpoTime", 0), std::string::npos) << call;
}

TEST_F(DeviceSettings, SpeedUnchangedIsNotSentAgain)
{
    // The level is taken from the settings, so the test holds whatever level the model starts
    // with.
    const uint16_t level = pl().speed;
    cam_->calls.clear();
    EXPECT_EQ(pl().SetSpeed(level, false), ZC_S_FALSE);
    EXPECT_TRUE(cam_->calls.empty());
}

TEST_F(DeviceSettings, RectanglesReachTheProcessorFromInsideTheRegion)
{
    // Set by hand, so that the measurement rectangles go to the camera's processor as well as into
    // the settings.
    pl().hwIspActive = true;
    cam_->frameRoi = {100, 100, 500, 400};
    const int32_t h = int32_t(cam_->FrameHeight());
    const RECT outside{0, 0, 50, 50};
    ASSERT_EQ(c().put_AWBAuxRect(&outside), ZC_S_OK);
    RECT back{};
    ASSERT_EQ(c().get_AWBAuxRect(&back), ZC_S_OK);
    EXPECT_EQ(back.right, 50) << "stored";
    EXPECT_FALSE(called("IspSetAWBRect 0 50 0 50"));
    for (const auto& s : cam_->calls) EXPECT_NE(s.rfind("IspSetAWBRect", 0), 0u) << "not sent from outside the region";
    // x and width from the region's left, y from its bottom (rows counted upward).
    const RECT inside{120, 150, 220, 350};
    ASSERT_EQ(c().put_AEAuxRect(&inside), ZC_S_OK);
    EXPECT_TRUE(called("IspSetAERect 20 100 50 200")) << (cam_->calls.empty() ? "" : cam_->calls.back());
    EXPECT_EQ(c().put_AEAuxRect(&inside), ZC_S_FALSE);
    // With the image flipped vertically the region's rows count from the other edge.
    ASSERT_EQ(c().put_VFlip(1), ZC_S_OK);
    // The flipped rectangle must produce the very same text as the earlier one, so the old entry
    // would satisfy the check if it stayed in the log.
    cam_->calls.clear();
    const RECT flipped{120, h - 350, 220, h - 150};
    ASSERT_EQ(c().put_AEAuxRect(&flipped), ZC_S_OK);
    EXPECT_TRUE(called("IspSetAERect 20 100 50 200")) << (cam_->calls.empty() ? "" : cam_->calls.back());
    const RECT badRect{10, 10, 5, 20};
    EXPECT_EQ(c().put_ABBAuxRect(&badRect), ZC_E_INVALIDARG);
}

} // namespace
} // namespace zedra::test

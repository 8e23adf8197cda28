// Pixel format (26) and bit depth (6): the checks on a scripted device, whose
// excluded-format list and format calls a test controls, and the change in
// place on a streaming simulated camera.
#include "OptionStreamSupport.h"
#include "tests/support/ScriptedCamera.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/UsbProtocol.h"

namespace zedra {

struct BaseImplTestAccess {
    static bool& started(BaseImpl& b) { return b.started_; }
};

namespace test {
namespace {

constexpr int kDeepRow = 36; // RAW8 and RAW12
constexpr uint8_t kRaw8 = 0, kRaw12 = 2, kRaw16 = 4;

// Row 36 with RAW16 as well: three formats.
const ModelInfoV2* threeFormatRow()
{
    return registerTestRow(usbproto::kRowPids[kDeepRow][0], 0x30E4, [](ModelEntry& e) { e.info.flag |= 0x8000; });
}

TEST(FormatOptions, PixelFormatChecks)
{
    ScriptedCamera c(threeFormatRow());
    ICam* cam = c.cam();
    int32_t v = -1;
    EXPECT_EQ(cam->put_Option(26, 20), ZC_E_INVALIDARG);
    EXPECT_EQ(cam->put_Option(26, 1), ZC_E_NOTIMPL) << "RAW10 is not offered";
    EXPECT_EQ(cam->put_Option(26, kRaw8), ZC_S_FALSE);

    // Stopped: the pipeline follows, the device hears of it at the start.
    ASSERT_EQ(cam->put_Option(26, kRaw16), ZC_S_OK);
    EXPECT_EQ(cam->get_Option(26, &v), ZC_S_OK);
    EXPECT_EQ(v, kRaw16);
    EXPECT_NE(c.settings().engine16(), nullptr);
    EXPECT_EQ(c.settings().engine8(), nullptr);
    EXPECT_TRUE(c.calls.empty());

    // Running: a format the device excludes at this resolution is refused;
    // the format in use being excluded does not matter.
    c.excluded.values[0] = kRaw8;
    c.excluded.values[1] = kRaw16;
    c.excluded.count = 2;
    BaseImplTestAccess::started(c) = true;
    EXPECT_EQ(cam->put_Option(26, kRaw8), ZC_E_NOTIMPL);
    EXPECT_EQ(cam->get_Option(26, &v), ZC_S_OK);
    EXPECT_EQ(v, kRaw16) << "nothing changed";
    BaseImplTestAccess::started(c) = false;
}

TEST(FormatOptions, BitDepthChoice)
{
    // The deepest format the device accepts at the resolution.
    ScriptedCamera c(threeFormatRow(), u"", [](ScriptedDevice& d) {
        d.excluded.values[0] = kRaw16;
        d.excluded.count = 1;
    });
    ICam* cam = c.cam();
    int32_t v = -1;
    ASSERT_EQ(cam->put_Option(6, 1), ZC_S_OK);
    EXPECT_EQ(cam->get_Option(26, &v), ZC_S_OK);
    EXPECT_EQ(v, kRaw12);
    EXPECT_EQ(cam->get_Option(6, &v), ZC_S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(cam->put_Option(6, 1), ZC_S_FALSE);
    ASSERT_EQ(cam->put_Option(6, 0), ZC_S_OK);
    EXPECT_EQ(cam->get_Option(26, &v), ZC_S_OK);
    EXPECT_EQ(v, kRaw8);

    ScriptedCamera eight(&findModelByPid(usbproto::kVendorId, usbproto::kRowPids[9][0])->info);
    EXPECT_EQ(eight.cam()->put_Option(6, 1), ZC_E_NOTIMPL) << "an 8-bit model";
}

TEST_F(OptionStreamTest, PixelFormatChangesWhileStreaming)
{
    openExport(kDeepRow, true);
    ASSERT_EQ(Zedracam_put_Option(h_, 19, 2), ZC_S_OK); // a setting of the pipeline engine
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, ignoreEvent, nullptr), ZC_S_OK);
    FrameInfoV4 info{};
    ASSERT_EQ(waitFrame(&info), ZC_S_OK);

    // The threads restart in place on the 12-bit pipeline, which keeps the
    // user's settings; the camera now sends two bytes a sample.
    ASSERT_EQ(Zedracam_put_Option(h_, 26, kRaw12), ZC_S_OK);
    sim_->stream().setGeometry(uint32_t(w_), uint32_t(hh_), 2);
    EXPECT_EQ(option(26), kRaw12);
    EXPECT_EQ(option(6), 1);
    EXPECT_EQ(option(19), 2);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(waitFrame(&info), ZC_S_OK);
    EXPECT_EQ(int32_t(info.width), w_);
}

} // namespace
} // namespace test
} // namespace zedra

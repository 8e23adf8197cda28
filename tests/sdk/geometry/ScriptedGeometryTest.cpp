// Geometry the USB cameras of this library do not offer, on a scripted
// device: several regions (and their grid on frame-grabber models), the
// device's offset, and the named binning of the device tables, with the value
// saved at stop found again at the next open.
#include "GeometryTestSupport.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/UsbProtocol.h"

namespace zedra::test {
namespace {

constexpr uint16_t kRoiNPid = 0x30E2, kGrabberPid = 0x30E3;

const ModelInfoV2* roiNRow()
{
    return registerTestRow(usbproto::kRowPids[kGenericRow][0], kRoiNPid, [](ModelEntry& e) { e.maxroin = 4; });
}
const ModelInfoV2* grabberRow()
{
    return registerTestRow(usbproto::kRowPids[kGenericRow][0], kGrabberPid, [](ModelEntry& e) {
        e.maxroin = 4;
        e.info.flag |= mflag::bit(51);
    });
}

class Scripted : public GeometryTest {};

TEST_F(Scripted, SeveralRegions)
{
    ScriptedCamera none(&findModelByPid(usbproto::kVendorId, usbproto::kRowPids[kGenericRow][0])->info);
    EXPECT_EQ(none.cam()->put_RoiN(nullptr, nullptr, nullptr, nullptr, 0), ZC_E_NOTIMPL) << "model without regions";

    ScriptedCamera c(roiNRow());
    ICam* cam = c.cam();
    ASSERT_EQ(cam->put_eSize(2), ZC_S_OK); // 648 x 486
    uint32_t x[5] = {0, 100, 0, 0, 0}, y[5] = {10, 10, 0, 0, 0}, w[5] = {50, 50, 8, 8, 8}, h[5] = {20, 20, 8, 8, 8};
    EXPECT_EQ(cam->put_RoiN(x, y, w, h, 5), ZC_E_INVALIDARG) << "more than the model's four";
    EXPECT_EQ(cam->put_RoiN(x, nullptr, w, h, 1), ZC_E_POINTER);
    uint32_t big[1] = {0xFFFFFF00u}, wrapW[1] = {0x200}, one[1] = {8};
    EXPECT_EQ(cam->put_RoiN(big, y, wrapW, h, 1), ZC_E_INVALIDARG) << "x + w wraps in 32 bits";
    EXPECT_EQ(cam->put_RoiN(x, big, w, wrapW, 1), ZC_E_INVALIDARG) << "y + h wraps in 32 bits";
    uint32_t zero[1] = {0};
    EXPECT_EQ(cam->put_RoiN(x, y, zero, one, 1), ZC_E_INVALIDARG);
    uint32_t past[1] = {641};
    EXPECT_EQ(cam->put_RoiN(past, y, one, one, 1), ZC_E_INVALIDARG);
    EXPECT_TRUE(c.calls.empty()) << "nothing reached the device";

    // Two regions on the same rows merge into one frame 100 wide; the rows
    // count from the bottom while the image is upside down.
    ASSERT_EQ(cam->put_RoiN(x, y, w, h, 2), ZC_S_OK);
    EXPECT_EQ(c.roiList.size(), 2u);
    EXPECT_EQ(c.roiList[1], (CamRect{100, 486 - 30, 150, 486 - 10}));
    EXPECT_EQ(c.frameRoi, (CamRect{0, 486 - 30, 100, 486 - 10}));
    EXPECT_EQ(c.window, c.frameRoi);
    EXPECT_TRUE(c.windowPending);
    EXPECT_EQ(cam->put_RoiN(x, y, w, h, 2), ZC_S_FALSE);
    // Overlapping regions: the device's refusal comes back, nothing changes.
    uint32_t x2[2] = {0, 20};
    EXPECT_EQ(cam->put_RoiN(x2, y, w, h, 2), ZC_E_INVALIDARG);
    EXPECT_EQ(c.roiList.size(), 2u);
    EXPECT_EQ(cam->put_RoiN(nullptr, nullptr, nullptr, nullptr, 0), ZC_S_OK);
    EXPECT_TRUE(c.frameRoi.empty());
    EXPECT_EQ(cam->put_RoiN(nullptr, nullptr, nullptr, nullptr, 0), ZC_S_FALSE);

    // The device's offset is its own.
    c.result = ZC_E_NOTIMPL;
    EXPECT_EQ(cam->put_XY(3, -4), ZC_E_NOTIMPL);
    EXPECT_EQ(c.calls.back(), "put_Offset 3 -4");
}

TEST_F(Scripted, FrameGrabberGridAndImmediateWindow)
{
    ScriptedCamera c(grabberRow());
    c.gridMerge = true;
    ICam* cam = c.cam();
    ASSERT_EQ(cam->put_eSize(2), ZC_S_OK);
    ASSERT_EQ(cam->put_Option(35, 0), ZC_S_OK); // rows from the top, as given
    uint32_t x[4] = {0, 20, 0, 20}, y[4] = {0, 0, 20, 20}, w[4] = {10, 10, 10, 10}, h[4] = {10, 10, 10, 10};
    ASSERT_EQ(cam->put_RoiN(x, y, w, h, 4), ZC_S_OK);
    EXPECT_EQ(c.roiColumns, (std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {20, 30}}));
    EXPECT_EQ(c.roiRows, (std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {20, 30}}));
    EXPECT_EQ(cam->put_RoiN(x, y, w, h, 4), ZC_S_FALSE) << "the same grid";
    uint32_t ragged[4] = {0, 20, 0, 24};
    EXPECT_EQ(cam->put_RoiN(ragged, y, w, h, 4), ZC_E_INVALIDARG) << "not a grid";

    // A frame-grabber model takes a region at once, also while stopped.
    ASSERT_EQ(cam->put_Roi(16, 8, 64, 32), ZC_S_OK);
    ASSERT_FALSE(c.windows.empty());
    EXPECT_EQ(c.windows.back(), (CamRect{16, 8, 80, 40}));
    EXPECT_FALSE(c.windowPending);
}

TEST_F(Scripted, NamedBinning)
{
    ScriptedCamera plain(roiNRow());
    const char* name = nullptr;
    EXPECT_EQ(plain.cam()->get_BinningNumber(), 0);
    EXPECT_EQ(plain.cam()->get_BinningValue(0, &name), ZC_E_NOTIMPL);
    EXPECT_EQ(plain.cam()->get_BinningMethod(0, &name), ZC_E_NOTIMPL);
    EXPECT_EQ(plain.cam()->get_Binning(&name, &name), ZC_E_NOTIMPL);
    EXPECT_EQ(plain.cam()->put_Binning("", ""), ZC_E_NOTIMPL);

    const std::string path = ini().string();
    const std::u16string options = u"ini=" + std::u16string(path.begin(), path.end());
    ScriptedCamera c(roiNRow(), options.c_str(), [](ScriptedDevice& d) {
        d.values = makeTable({"1x1", "2x2", "0x3"});
        d.methods = makeTable({"Average", "Sum"});
    });
    ICam* cam = c.cam();
    EXPECT_EQ(cam->get_BinningNumber(), 3);
    EXPECT_EQ(cam->get_BinningValue(3, &name), ZC_E_INVALIDARG);
    ASSERT_EQ(cam->get_BinningValue(1, &name), ZC_S_OK);
    EXPECT_STREQ(name, "2x2");
    const char* again = nullptr;
    cam->get_BinningValue(1, &again);
    EXPECT_EQ(again, name) << "names stay where they are while the table does not change";
    EXPECT_EQ(cam->get_BinningMethod(2, &name), ZC_E_INVALIDARG);

    EXPECT_EQ(cam->put_Binning(nullptr, nullptr), ZC_S_FALSE);
    EXPECT_EQ(cam->put_Binning("", ""), ZC_S_FALSE) << "the first entries are current";
    ASSERT_EQ(cam->put_Binning("2x2", "Sum"), ZC_S_OK);
    EXPECT_EQ(c.calls.back(), "put_Binning 1");
    const char *value = nullptr, *method = nullptr;
    ASSERT_EQ(cam->get_Binning(&value, &method), ZC_S_OK);
    EXPECT_STREQ(value, "2x2");
    EXPECT_STREQ(method, "Sum");
    EXPECT_EQ(c.FrameWidth(), 2592u / 2);
    EXPECT_EQ(c.FrameHeight(), 1944u / 2);
    EXPECT_EQ(cam->put_Binning("3x3", nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(cam->put_Binning(nullptr, "Max"), ZC_E_INVALIDARG);
    EXPECT_EQ(cam->put_Binning("2x2", "sum"), ZC_E_INVALIDARG) << "names match exactly";

    // The saved region is kept per binning.
    ASSERT_EQ(cam->put_Roi(16, 16, 64, 64), ZC_S_OK);
    EXPECT_EQ(c.BaseImpl::store()->getInt("roi022", -1), 0);

    // A value change is refused while the camera runs, and nothing of the
    // call is kept, the method neither; a method alone may change.
    BaseImplTestAccess::started(c) = true;
    EXPECT_EQ(cam->put_Binning("1x1", "Average"), ZC_E_UNEXPECTED);
    cam->get_Binning(&value, &method);
    EXPECT_STREQ(value, "2x2");
    EXPECT_STREQ(method, "Sum");
    EXPECT_EQ(cam->put_Binning(nullptr, "Average"), ZC_S_OK);
    BaseImplTestAccess::started(c) = false;

    // A value whose factor reads as 0 counts as 1: no size is divided by zero.
    ASSERT_EQ(cam->put_Binning("0x3", nullptr), ZC_S_OK);
    EXPECT_EQ(c.binH, 1);
    EXPECT_EQ(c.binV, 3);
    EXPECT_EQ(c.FrameWidth(), 2592u);
    EXPECT_EQ(c.FrameHeight(), 648u);
    uint32_t rx = 0, ry = 0, rw = 0, rh = 0;
    EXPECT_EQ(cam->get_Roi(&rx, &ry, &rw, &rh), ZC_S_OK);
    EXPECT_EQ(rw, 2592u) << "the binning change dropped the region";
}

TEST_F(Scripted, BinningValueSurvivesATableChange)
{
    const std::string path = ini().string();
    const std::u16string options = u"ini=" + std::u16string(path.begin(), path.end());
    {
        ScriptedCamera c(roiNRow(), options.c_str(), [](ScriptedDevice& d) {
            d.values = makeTable({"1x1", "2x2"});
            d.methods = makeTable({"Average", "Sum", "Max"});
        });
        ASSERT_EQ(c.cam()->put_Binning("2x2", "Max"), ZC_S_OK);
        c.SaveSettings();
        ASSERT_EQ(c.BaseImpl::store()->dump(nullptr), ZC_S_OK);
    }
    // The device lists its values in another order now: the saved value
    // finds its entry, not the entry at its old place.
    ScriptedCamera c(roiNRow(), options.c_str(), [](ScriptedDevice& d) {
        d.values = makeTable({"4x4", "2x2", "1x1"});
        d.methods = makeTable({"Average", "Sum", "Max"});
    });
    const char *value = nullptr, *method = nullptr;
    ASSERT_EQ(c.cam()->get_Binning(&value, &method), ZC_S_OK);
    EXPECT_STREQ(value, "2x2");
    EXPECT_STREQ(method, "Max");
    EXPECT_EQ(c.binH, 2);
    EXPECT_EQ(c.binV, 2);
}

} // namespace
} // namespace zedra::test

// Settings the configuration store keeps across a close and the next open or
// start, through the exports on simulated cameras: the black balance of each
// pixel format, and the level range and automatic-exposure maxima a start
// takes back.
#include "CoreTestSupport.h"
#include "sdk/core/GenericCamera.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <zedracam.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace zedra {
void registerModelRow(const ModelEntry& filled); // the model table's own registration
}

namespace zedra::test {
namespace {

constexpr int kDeepRow = 38; // colour, RAW8 and RAW12, processor in the camera

// Row 38 as the generic camera, its camera applying the level range itself
// (no registered row does): the simulated device without a sensor model.
uint16_t levelRangePid()
{
    constexpr uint16_t pid = 0x3E26;
    if (!findModelByPid(usbproto::kVendorId, pid)) {
        ModelEntry e = *findModelByPid(usbproto::kVendorId, usbproto::kRowPids[size_t(kDeepRow)][0]);
        e.pid[0] = pid;
        e.pid[1] = e.pid[2] = 0;
        e.info.flag |= mflag::bit(41);
        e.factory = &GenericCamera::create;
        registerModelRow(e);
    }
    return pid;
}

class SavedSettings : public CoreTest {
protected:
    void TearDown() override
    {
        if (h_) Zedracam_Close(h_);
        CoreTest::TearDown();
    }
    void plugRow(int row, uint16_t productId = 0)
    {
        sim::SimUsbCamera::Options o;
        o.serial = "ZS0001234";
        o.folderBase = dir_.string();
        if (productId) {
            o.productId = productId;
            o.sensorModel = false;
        }
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        sim::plugUsb(sim_);
        std::ofstream(dir_ / "cam.ini") << "";
    }
    void reopen()
    {
        if (h_) Zedracam_Close(h_);
        h_ = Zedracam_Open((firstId() + u";ini=" + path("cam.ini")).c_str());
        ASSERT_NE(h_, nullptr);
    }
    // Writes the settings out as the dump option does, then closes.
    void saveAndClose()
    {
        EXPECT_EQ(Zedracam_put_Option(h_, 63, -1), ZC_S_OK);
        Zedracam_Close(h_);
        h_ = nullptr;
    }
    std::string ini() const
    {
        std::ifstream in(dir_ / "cam.ini");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<uint16_t> blackBalance()
    {
        uint16_t o[3] = {9, 9, 9};
        EXPECT_EQ(Zedracam_get_BlackBalance(h_, o), ZC_S_OK);
        return {o[0], o[1], o[2]};
    }
    void startAndStop()
    {
        ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, [](uint32_t, void*) {}, nullptr), ZC_S_OK);
        EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
    }

    std::shared_ptr<sim::SimUsbCamera> sim_;
    HZedracam h_ = nullptr;
};

TEST_F(SavedSettings, BlackBalanceComesBackForItsFormat)
{
    plugRow(kDeepRow);
    reopen();
    uint16_t eight[3] = {10, 20, 30};
    ASSERT_EQ(Zedracam_put_BlackBalance(h_, eight), ZC_S_OK);
    saveAndClose();
    reopen();
    EXPECT_EQ(blackBalance(), (std::vector<uint16_t>{10, 20, 30}));

    // Another depth: the offsets go over in its units and each format keeps its own.
    ASSERT_EQ(Zedracam_put_Option(h_, 6, 1), ZC_S_OK);
    int32_t format = -1;
    ASSERT_EQ(Zedracam_get_Option(h_, 26, &format), ZC_S_OK);
    ASSERT_EQ(format, ZEDRACAM_PIXELFORMAT_RAW12);
    EXPECT_EQ(blackBalance(), (std::vector<uint16_t>{160, 320, 480}));
    uint16_t twelve[3] = {100, 200, 300};
    ASSERT_EQ(Zedracam_put_BlackBalance(h_, twelve), ZC_S_OK);
    saveAndClose();
    const std::string text = ini();
    for (const char* key : {"BBR0=10", "BBG0=20", "BBB0=30", "BBR2=100", "BBG2=200", "BBB2=300"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    reopen();
    EXPECT_EQ(blackBalance(), (std::vector<uint16_t>{100, 200, 300}));
}

TEST_F(SavedSettings, MonochromeKeepsOneBlackLevel)
{
    plugRow(35); // 8-bit monochrome
    reopen();
    uint16_t o[3] = {7, 7, 7};
    ASSERT_EQ(Zedracam_put_BlackBalance(h_, o), ZC_S_OK);
    saveAndClose();
    const std::string text = ini();
    EXPECT_NE(text.find("BBG0=7"), std::string::npos) << text;
    EXPECT_EQ(text.find("BBR0"), std::string::npos) << text;
    reopen();
    EXPECT_EQ(blackBalance(), (std::vector<uint16_t>{7, 7, 7}));
}

// The maxima of the automatic exposure and the camera's level range are taken
// back by the start after the next open; stored values out of range are not.
TEST_F(SavedSettings, LevelRangeAndExposureMaximaSurviveARestart)
{
    plugRow(kDeepRow, levelRangePid());
    reopen();
    uint32_t defTime = 0;
    uint16_t defGain = 0;
    ASSERT_EQ(Zedracam_get_MaxAutoExpoTimeAGain(h_, &defTime, &defGain), ZC_S_OK);
    ASSERT_EQ(Zedracam_put_MaxAutoExpoTimeAGain(h_, 120000, 250), ZC_S_OK);
    uint16_t low[4] = {5, 6, 7, 8}, high[4] = {200, 210, 220, 230};
    ASSERT_EQ(Zedracam_put_LevelRangeV2(h_, 0, nullptr, low, high), ZC_S_FALSE); // stored; the camera hears it at start
    saveAndClose();

    reopen();
    startAndStop();
    uint32_t t = 0;
    uint16_t g = 0;
    ASSERT_EQ(Zedracam_get_MaxAutoExpoTimeAGain(h_, &t, &g), ZC_S_OK);
    EXPECT_EQ(t, 120000u);
    EXPECT_EQ(g, 250);
    uint16_t mode = 9, l[4] = {}, hi[4] = {};
    ASSERT_EQ(Zedracam_get_LevelRangeV2(h_, &mode, nullptr, l, hi), ZC_S_OK);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ((std::vector<uint16_t>{l[0], l[1], l[2], l[3]}), (std::vector<uint16_t>{5, 6, 7, 8}));
    EXPECT_EQ((std::vector<uint16_t>{hi[0], hi[1], hi[2], hi[3]}), (std::vector<uint16_t>{200, 210, 220, 230}));
    Zedracam_Close(h_);
    h_ = nullptr;

    // A maximum time below 10 ms and a gain beyond 5000 in the store are ignored.
    std::string text = ini();
    for (auto [key, bad] : {std::pair{"AeMaxTime=120000", "AeMaxTime=5000"}, std::pair{"AeMaxGain=250", "AeMaxGain=6000"}}) {
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        text.replace(at, std::string(key).size(), bad);
    }
    std::ofstream(dir_ / "cam.ini") << text;
    reopen();
    startAndStop();
    ASSERT_EQ(Zedracam_get_MaxAutoExpoTimeAGain(h_, &t, &g), ZC_S_OK);
    EXPECT_EQ(t, defTime);
    EXPECT_EQ(g, defGain);
}

} // namespace
} // namespace zedra::test

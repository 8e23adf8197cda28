// The drivers joined with the camera object: every row of the group opens
// through the open path, its start hook programs the sensor, and settings
// changed through the camera interface reach the sensor's registers.
#include "../core/CoreTestSupport.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/GenericCamera.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/accessories/CFilterWheel.h"
#include "sdk/usb/accessories/CLFC.h"
#include "sdk/usb/models/CModel01.h"
#include "sdk/usb/models/CModel02.h"
#include "sdk/usb/models/CModel03.h"
#include "sdk/usb/models/BridgeSensor8.h"
#include "sdk/usb/models/CModel04.h"
#include "sdk/usb/models/CModel08.h"
#include "sdk/usb/models/CModel09.h"
#include "sdk/usb/models/CModel10.h"
#include "sdk/usb/models/CModel11.h"
#include "sdk/usb/models/CModel12.h"
#include "sdk/usb/models/CModel13.h"
#include "sdk/usb/models/CModel14.h"
#include "sdk/usb/models/CModel16.h"
#include "sdk/usb/models/CModel22.h"
#include "sdk/usb/models/CModel23.h"
#include "sdk/usb/models/CModel24.h"
#include "sdk/usb/models/CModel25.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

// Tests the whole path from an enumerated camera id to the sensor's registers, with a simulated
// USB camera in place of hardware. openRow plugs in the simulator of a row, opens the first id and
// keeps the camera in cam_. object() and settings() are further views of that same object, used to
// start it and change its speed, while sim_ shows what arrived in the registers. The tests of
// settings start the camera first, so the values checked are those written while it runs.
class JoinedCamera : public CoreTest {
protected:
    void TearDown() override {
        // Closes the camera also when an assertion ended the test early. A test that closes it
        // itself sets cam_ to null, which prevents a second close here.
        if (cam_) cam_->close();
        cam_ = nullptr;
        CoreTest::TearDown();
    }
    // Opens the row's camera; the driver part or null.
    CModelBase* openRow(int row) {
        // Plugged in before the id is looked up, because the id comes from the devices present.
        sim_ = plug(row);
        cam_ = openCamera(firstId().c_str());
        // Null has two meanings: nothing opened, or the opened object is not a CModelBase. cam_
        // tells them apart.
        return cam_ ? dynamic_cast<CModelBase*>(cam_) : nullptr;
    }
    BaseImpl* object() const { return dynamic_cast<BaseImpl*>(cam_); }
    PlBase* settings() const { return dynamic_cast<PlBase*>(cam_); }

    std::shared_ptr<sim::SimUsbCamera> sim_;
    ICam* cam_ = nullptr;
};

// A class derived from T passes as well, so this shows the kind and not the exact type. As a plain
// function it can be stored in the table's Check column.
template <class T> bool is(ICam* cam) { return dynamic_cast<T*>(cam) != nullptr; }

// Every registered row and the class its factory builds: no camera row falls
// back to the generic camera.
TEST_F(JoinedCamera, EveryRegisteredRowGetsItsDriverClass) {
    using Check = bool (*)(ICam*);
    struct Row {
        int row;
        // Null marks a row whose open is expected to give no camera.
        Check driver;
        const char* name;
    };
    const Row rows[] = {
        // The light source and the updater wait for a chip id a camera's simulator never gives.
        {1, nullptr, "light source"}, {2, nullptr, "updater"}, {3, &is<CLFC>, "CLFC"}, {4, &is<CFILTERWHEEL>, "CFILTERWHEEL"},
        {5, &is<CModel01>, "CModel01"},  {6, &is<CModel01>, "CModel01"},  {7, &is<CModel02>, "CModel02"},
        {8, &is<CModel02>, "CModel02"},  {9, &is<CModel03>, "CModel03"}, {10, &is<CModel03>, "CModel03"},
        {11, &is<CModel04>, "CModel04"}, {12, &is<CModel04>, "CModel04"}, {13, &is<CModel05>, "CModel05"},
        {14, &is<CModel05>, "CModel05"}, {15, &is<CModel06>, "CModel06"}, {16, &is<CModel06>, "CModel06"},
        {17, &is<CModel07>, "CModel07"}, {18, &is<CModel07>, "CModel07"}, {19, &is<CModel08>, "CModel08"},
        {20, &is<CModel08>, "CModel08"}, {21, &is<CModel09>, "CModel09"}, {22, &is<CModel10>, "CModel10"},
        {23, &is<CModel11>, "CModel11"}, {24, &is<CModel12>, "CModel12"}, {25, &is<CModel13>, "CModel13"},
        {26, &is<CModel14>, "CModel14"}, {27, &is<CModel15>, "CModel15"}, {28, &is<CModel16>, "CModel16"},
        {29, &is<CModel17>, "CModel17"}, {30, &is<CModel18>, "CModel18"}, {31, &is<CModel19>, "CModel19"},
        {32, &is<CModel20>, "CModel20"}, {33, &is<CModel21>, "CModel21"}, {34, &is<CModel22>, "CModel22"},
        {35, &is<CModel23>, "CModel23"}, {36, &is<CModel24>, "CModel24"}, {37, &is<CModel24>, "CModel24"},
        {38, &is<CModel25>, "CModel25"}, {39, &is<CModel25>, "CModel25"}, {40, &is<CModel26>, "CModel26"},
        {41, &is<CModel26>, "CModel26"}, {42, &is<CModel27>, "CModel27"}, {43, &is<CModel27>, "CModel27"},
    };
    // Fails when a row is registered without an entry here, so the table cannot fall behind
    // unnoticed.
    ASSERT_EQ(std::size(rows), size_t(usbproto::kRegisteredRows));
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << r.row << ": " << r.name);
        // The result is dropped because an accessory need not be a CModelBase; cam_ is tested
        // instead.
        openRow(r.row);
        if (!r.driver) {
            EXPECT_EQ(cam_, nullptr);
        } else {
            ASSERT_NE(cam_, nullptr);
            EXPECT_TRUE(r.driver(cam_));
            // Rows up to 4 are not cameras and are not started. A camera whose simulator has no
            // sensor gets the class check only, as there is no geometry to look at.
            if (CUsb* drv = dynamic_cast<CUsb*>(cam_); drv && sim_->sensor() && r.row > 4) {
                EXPECT_TRUE(drv->IsOpened());
                ASSERT_EQ(object()->StartCamera(0), 0);
                EXPECT_TRUE(sim_->sensor()->frameGeometry().programmed);
                object()->StopCamera();
            }
            cam_->close();
            cam_ = nullptr;
        }
        // Without this the next openRow could find the old device as the first id.
        sim::unplugAll();
    }
}

TEST_F(JoinedCamera, SpeedReachesTheSensorWhileRunning) {
    ASSERT_NE(openRow(5), nullptr);
    ASSERT_EQ(object()->StartCamera(0), 0);
    // The clock register follows the level, 120 for 0 and then 135 for 1, without a restart.
    settings()->SetSpeed(0, false);
    EXPECT_EQ(sim_->sensor()->reg(0x3030), 120);
    EXPECT_EQ(settings()->SetSpeed(1, false), ZC_S_OK);
    EXPECT_EQ(sim_->sensor()->reg(0x3030), 135);
    EXPECT_EQ(settings()->SetSpeed(1, false), ZC_S_FALSE) << "unchanged";
    EXPECT_EQ(settings()->SetSpeed(3, false), ZC_E_INVALIDARG) << "beyond the model's fastest level";
}

TEST_F(JoinedCamera, ExposureAndGainReachTheSensorWhileRunning) {
    ASSERT_NE(openRow(6), nullptr); // USB 2.0 link: line length 3000 at resolution 0
    ASSERT_EQ(object()->StartCamera(0), 0);
    // Set first because the exposure expected below assumes the 80 clocks per microsecond of speed
    // 0.
    settings()->SetSpeed(0, true);
    ASSERT_GE(cam_->put_ExpoTime(30000), 0);
    // The divisor 6000 is twice the line length setting of 3000: 2400000 + 3000 = 2403000, which
    // gives 400 lines with the rest dropped.
    EXPECT_EQ(sim_->sensor()->reg(0x3012), (30000u * 80 + 3000) / 6000) << "lines at 80 clocks per microsecond";
    ASSERT_GE(cam_->put_ExpoAGain(200), 0);
    EXPECT_EQ(sim_->sensor()->reg(0x3060), 22);
}

TEST_F(JoinedCamera, SpeedChangeReportsAFailedWrite) {
    ASSERT_NE(openRow(5), nullptr);
    ASSERT_EQ(object()->StartCamera(0), 0);
    // Set after the start, so that the speed change is the step that fails.
    sim_->faults().stall = true;
    EXPECT_EQ(settings()->SetSpeed(0, true), int32_t(0x8007001F));
    // Lifted again so that the close in TearDown does not run against a stalled device.
    sim_->faults().stall = false;
}

TEST_F(JoinedCamera, MonochromeRowRefusesColourOperations) {
    ASSERT_NE(openRow(35), nullptr);
    // ZC_S_OK means a monochrome camera here. The colour calls below answer "not implemented"
    // rather than "invalid argument", AwbOnce even with null arguments.
    EXPECT_EQ(cam_->get_MonoMode(), ZC_S_OK);
    int32_t gains[3] = {0, 0, 0};
    EXPECT_EQ(cam_->put_Hue(10), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->put_Saturation(100), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->put_WhiteBalanceGain(gains), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->put_TempTint(6503, 1000), ZC_E_NOTIMPL);
    EXPECT_EQ(cam_->AwbOnce(nullptr, nullptr), ZC_E_NOTIMPL);
}

} // namespace
} // namespace zedra::test

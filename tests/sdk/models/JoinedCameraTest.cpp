// The drivers joined with the camera object: every row of the group opens
// through the open path, its start hook programs the sensor, and settings
// changed through the camera interface reach the sensor's registers.
#include "../core/CoreTestSupport.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/models/CModelBase.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

class JoinedCamera : public CoreTest {
protected:
    void TearDown() override {
        if (cam_) cam_->close();
        cam_ = nullptr;
        CoreTest::TearDown();
    }
    // Opens the row's camera; the driver part or null.
    CModelBase* openRow(int row) {
        sim_ = plug(row);
        cam_ = openCamera(firstId().c_str());
        return cam_ ? dynamic_cast<CModelBase*>(cam_) : nullptr;
    }
    BaseImpl* object() const { return dynamic_cast<BaseImpl*>(cam_); }
    PlBase* settings() const { return dynamic_cast<PlBase*>(cam_); }

    std::shared_ptr<sim::SimUsbCamera> sim_;
    ICam* cam_ = nullptr;
};

TEST_F(JoinedCamera, EveryRowOfTheGroupOpensWithItsDriverAndStarts) {
    for (int row : {5, 6, 7, 8, 11, 12, 15, 16, 19, 20, 35}) {
        SCOPED_TRACE(row);
        CModelBase* drv = openRow(row);
        ASSERT_NE(drv, nullptr) << "the row's factory builds its driver";
        EXPECT_TRUE(drv->IsOpened());
        ASSERT_EQ(object()->StartCamera(0), 0);
        EXPECT_TRUE(sim_->sensor()->frameGeometry().programmed);
        object()->StopCamera();
        cam_->close();
        cam_ = nullptr;
        sim::unplugAll();
    }
}

TEST_F(JoinedCamera, SpeedReachesTheSensorWhileRunning) {
    ASSERT_NE(openRow(5), nullptr);
    ASSERT_EQ(object()->StartCamera(0), 0);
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
    settings()->SetSpeed(0, true);
    ASSERT_GE(cam_->put_ExpoTime(30000), 0);
    EXPECT_EQ(sim_->sensor()->reg(0x3012), (30000u * 80 + 3000) / 6000) << "lines at 80 clocks per microsecond";
    ASSERT_GE(cam_->put_ExpoAGain(200), 0);
    EXPECT_EQ(sim_->sensor()->reg(0x3060), 22);
}

TEST_F(JoinedCamera, SpeedChangeReportsAFailedWrite) {
    ASSERT_NE(openRow(5), nullptr);
    ASSERT_EQ(object()->StartCamera(0), 0);
    sim_->faults().stall = true;
    EXPECT_EQ(settings()->SetSpeed(0, true), int32_t(0x8007001F));
    sim_->faults().stall = false;
}

TEST_F(JoinedCamera, MonochromeRowRefusesColourOperations) {
    ASSERT_NE(openRow(35), nullptr);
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

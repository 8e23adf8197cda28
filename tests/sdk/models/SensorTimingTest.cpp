// What the drivers program sets the simulated sensors' clock, so frames come
// at the rate and with the exposure and gain the host asked for: each USB 3.0
// row of the group at its fastest speed runs near its nominal frame rate, an
// exposure longer than the frame stretches it, and the gain reaches the pixels.
#include "ModelTestSupport.h"
#include "sdk/usb/models/CModel01.h"
#include "sdk/usb/models/CModel02.h"
#include "sdk/usb/models/CModel04.h"
#include "sdk/usb/models/CModel08.h"
#include "sdk/usb/models/CModel23.h"
#include "sim/usb/SimSensorReadout.h"

namespace zedra::test {
namespace {

struct Row {
    int row;
    int cls;
};

class SensorTiming : public ModelTest {
protected:
    CModelBase& openRow(const Row& r) {
        switch (r.cls) {
        case 1: return open<CModel01>(r.row);
        case 2: return open<CModel02>(r.row);
        case 4: return open<CModel04>(r.row);
        case 6: return open<CModel06>(r.row);
        case 8: return open<CModel08>(r.row);
        default: return open<CModel23>(r.row);
        }
    }
    sim::SensorReadout readout(int row) { return sim::sensorReadout(sensor(), row, sim_->productId()); }
};

const Row kUsb3Rows[] = {{5, 1}, {7, 2}, {11, 4}, {15, 6}, {19, 8}, {35, 23}};

TEST_F(SensorTiming, FastestSpeedRunsNearTheNominalRateAndExposuresAreWhatTheHostAsked) {
    for (const Row& r : kUsb3Rows) {
        SCOPED_TRACE(::testing::Message() << "row " << r.row);
        CModelBase& d = openRow(r);
        const ModelInfoV2* info = modelOfRow(r.row);
        host_.speed = uint16_t(info->maxspeed);
        host_.expo = 1000;
        ASSERT_EQ(d.startCamera(0), 0);
        const double nominalUs = 1e6 / resolutionOf(r.row, 0).fps;
        EXPECT_NEAR(readout(r.row).frameUs, nominalUs, nominalUs * 0.15);
        // Exposures as asked (to a line); one longer than the frame makes the frame as long.
        for (uint32_t us : {1000u, 12000u, 90000u, 400000u}) {
            host_.expo = us;
            ASSERT_GE(host_.callExpoProcTime(), 0);
            const sim::SensorReadout s = readout(r.row);
            EXPECT_NEAR(s.exposureUs, us, 130) << us << " us";
            if (us > nominalUs * 1.2) {
                EXPECT_NEAR(s.frameUs, us, 260) << us << " us";
            }
        }
    }
}

TEST_F(SensorTiming, GainReachesTheSensor) {
    for (const Row& r : kUsb3Rows) {
        SCOPED_TRACE(::testing::Message() << "row " << r.row);
        CModelBase& d = openRow(r);
        host_.speed = uint16_t(modelOfRow(r.row)->maxspeed);
        ASSERT_EQ(d.startCamera(0), 0);
        for (uint16_t gain : {100, 150, 200, 280}) {
            ASSERT_GE(d.put_ExpoAGain(gain), 0);
            EXPECT_NEAR(readout(r.row).gain[1], gain / 100.0, gain / 100.0 * 0.06) << gain;
        }
    }
}

} // namespace
} // namespace zedra::test

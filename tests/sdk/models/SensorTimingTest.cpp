// What the drivers program sets the simulated sensors' clock, so frames come
// at the rate and with the exposure and gain the host asked for: each USB 3.0
// row of the group at its fastest speed runs near its nominal frame rate, an
// exposure longer than the frame stretches it, and the gain reaches the pixels;
// the same for the bridge-chip and Sony-sensor rows.
#include "ModelTestSupport.h"
#include "sdk/usb/models/CModel01.h"
#include "sdk/usb/models/CModel02.h"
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
#include "sdk/usb/models/BridgeSensor8.h"
#include "sdk/usb/models/CModel03.h"
#include "sdk/usb/models/CModel24.h"
#include "sdk/usb/models/CModel25.h"
#include "sim/usb/SimSensorReadout.h"

namespace zedra::test {
namespace {

struct Row {
    int row;
    int cls;
    uint8_t variant = 0;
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
        case 9: return open<CModel09>(r.row);
        case 10: return open<CModel10>(r.row);
        case 11: return open<CModel11>(r.row);
        case 12: return open<CModel12>(r.row);
        case 13: return open<CModel13>(r.row);
        case 14: return open<CModel14>(r.row);
        case 16: return open<CModel16>(r.row);
        case 18: return open<CModel18>(r.row);
        case 20: return open<CModel20>(r.row);
        case 22: return open<CModel22>(r.row, 0, 0x0100, r.variant);
        default: return open<CModel23>(r.row);
        }
    }
    sim::SensorReadout readout(int row) { return sim::sensorReadout(sensor(), row, sim_->productId()); }
};

const Row kUsb3Rows[] = {{5, 1}, {7, 2}, {11, 4}, {15, 6}, {19, 8}, {35, 23}};
const Row kLaterRows[] = {{21, 9},  {22, 10}, {23, 11}, {24, 12}, {25, 13}, {26, 14},
                          {28, 16}, {30, 18}, {32, 20}, {34, 22}, {34, 22, 1}};

// The second and third groups at every resolution: the exposure the sensor
// integrates is the one the host asked (to a line; row 23 up to what its
// registers hold), a longer one stretches the frame, and at the fastest speed the full frame comes within half of the
// model's nominal rate either way.
TEST_F(SensorTiming, LaterGroupsExposeAsAskedAtEveryResolution) {
    for (const Row& r : kLaterRows) {
        CModelBase& d = openRow(r);
        const ModelInfoV2* info = modelOfRow(r.row);
        host_.speed = uint16_t(info->maxspeed);
        for (uint8_t res = 0; res < info->preview; ++res) {
            SCOPED_TRACE(::testing::Message() << "row " << r.row << " variant " << int(r.variant) << " resolution " << int(res));
            host_.expo = 1000;
            ASSERT_EQ(d.startCamera(res), 0);
            if (res == 0) {
                const double nominalUs = 1e6 / resolutionOf(r.row, 0).fps;
                EXPECT_GT(readout(r.row).frameUs, nominalUs * 0.5);
                EXPECT_LT(readout(r.row).frameUs, nominalUs * 1.5);
            }
            // Row 23's registers hold 4095 lines: 256 ms at its fastest line.
            const double longest = r.row == 23 ? 4095 * 3000 / 48.0 : 1e12;
            for (uint32_t us : {1000u, 12000u, 90000u, 400000u}) {
                host_.expo = us;
                ASSERT_GE(host_.callExpoProcTime(), 0);
                const sim::SensorReadout s = readout(r.row);
                const double expect = std::min<double>(us, longest);
                EXPECT_NEAR(s.exposureUs, expect, std::max(120.0, expect * 0.01)) << us << " us";
                if (expect > s.frameUs * 0.9) {
                    EXPECT_GE(s.frameUs, s.exposureUs) << us << " us";
                }
            }
        }
        sim::unplugAll();
    }
}

TEST_F(SensorTiming, LaterGroupsGainReachesTheSensor) {
    for (const Row& r : kLaterRows) {
        SCOPED_TRACE(::testing::Message() << "row " << r.row << " variant " << int(r.variant));
        CModelBase& d = openRow(r);
        ASSERT_EQ(d.startCamera(0), 0);
        for (uint16_t gain : {100, 150, 200, 280}) {
            ASSERT_GE(d.put_ExpoAGain(gain), 0);
            EXPECT_NEAR(readout(r.row).gain[1], gain / 100.0, gain / 100.0 * 0.06) << gain;
        }
        sim::unplugAll();
    }
}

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

// The bridge-chip and Sony-sensor rows: the exposure and gain the host asks
// for are what the sensor integrates with, and a long exposure stretches the frame.
template <class D> class FamilyTiming : public ModelTestT<D> {
protected:
    template <class M> void exposesAndGainsAsAsked(int row) {
        SCOPED_TRACE(::testing::Message() << "row " << row);
        M& d = this->template open<M>(row);
        this->host_.speed = uint16_t(modelOfRow(row)->maxspeed);
        this->host_.expo = 1000;
        ASSERT_EQ(d.startCamera(0), 0);
        const double nominalUs = 1e6 / resolutionOf(row, 0).fps;
        EXPECT_GT(readout(row).frameUs, nominalUs * 0.5);
        EXPECT_LT(readout(row).frameUs, nominalUs * 3); // the USB 2.0 twins run slower lines
        for (uint32_t us : {1000u, 12000u, 90000u, 400000u}) {
            this->host_.expo = us;
            ASSERT_GE(this->host_.callExpoProcTime(), 0);
            const sim::SensorReadout s = readout(row);
            EXPECT_NEAR(s.exposureUs, us, std::max(200.0, us * 0.01)) << us << " us";
            EXPECT_GE(s.frameUs, s.exposureUs * 0.99) << us << " us";
        }
        for (uint16_t gain : {100, 150, 200, 280}) {
            ASSERT_GE(d.put_ExpoAGain(gain), 0);
            const sim::SensorReadout s = readout(row);
            EXPECT_NEAR(s.gain[1], gain / 100.0, gain / 100.0 * 0.06) << gain;
            EXPECT_EQ(s.gain[0], s.gain[2]) << gain;
        }
        this->dev_.reset();
        sim::unplugAll();
    }
    sim::SensorReadout readout(int row) { return sim::sensorReadout(this->sensor(), row, this->sim_->productId()); }
};

using BridgeTiming = FamilyTiming<CBridgeModel>;
using SonyTiming = FamilyTiming<CSonyModel>;

TEST_F(BridgeTiming, BridgeRowsExposeAndGainAsAsked) {
    exposesAndGainsAsAsked<CModel03>(9);
    exposesAndGainsAsAsked<CModel15>(27);
    exposesAndGainsAsAsked<CModel05>(13);
    exposesAndGainsAsAsked<CModel05>(14);
    exposesAndGainsAsAsked<CModel07>(17);
    exposesAndGainsAsAsked<CModel17>(29);
    exposesAndGainsAsAsked<CModel19>(31);
    exposesAndGainsAsAsked<CModel21>(33);
}

TEST_F(SonyTiming, SonyRowsExposeAndGainAsAsked) {
    exposesAndGainsAsAsked<CModel24>(36);
    exposesAndGainsAsAsked<CModel25>(38);
    exposesAndGainsAsAsked<CModel26>(40);
    exposesAndGainsAsAsked<CModel27>(42);
}

} // namespace
} // namespace zedra::test

// The UVC camera's controls reach the simulated devices' controls and
// registers with the conversions of each kind: the standard units of a
// plain camera (exposure as a base-2 exponent of seconds), the firmware
// registers of kinds 4, 5 and 6 behind their carriers, and the extension
// unit's control set and sensor registers per family. Also what the
// extension unit must not do: report a failed read as a value, divide by a
// size or a device value that makes the divisor zero.
#include "FakeCameraHost.h"

#include "app/camera/directshow/UvcVendorProtocol.h"
#include "app/camera/directshow/XuFamilies.h"
#include "app/camera/directshow/ZVSCMOSWIN.h"
#include "app/camera/directshow/ZVSCMOSXUWIN.h"
#include "app/camera/directshow/ZvSCamera.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/AppSettings.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "sim/bus/UvcHub.h"
#include "sim/uvc/SimUvcEnv.h"
#include "sim/uvc/SimUvcFirmware.h"
#include "sim/uvc/SimUvcXuCamera.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace zedra;
using namespace zedra::plat::uvc;
using Req = sim::SimUvcCamera::Request;

namespace {

QString pathOf(int port)
{
    for (const auto& p : uvcHub().ports())
        if (p.number == port)
            return QString::fromStdString(p.path);
    return {};
}

int testNumber = 0;

bool hasEvent(const QSignalSpy& spy, eEvent e, int value)
{
    for (const QList<QVariant>& args : spy)
        if (args[0].value<eEvent>() == e && args[1].toInt() == value)
            return true;
    return false;
}

// Bytes of the extension unit's exposure control.
std::vector<uint8_t> bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

} // namespace

class TestUvcControls : public QObject {
    Q_OBJECT

    SdkApi api;
    FakeCameraHost host;

    template <typename Device> std::unique_ptr<ZvSCamera> open(const std::shared_ptr<Device>& device)
    {
        device->setTestPicture(true);
        device->setPacing(false);
        const int port = sim::plugUvc(device);
        auto cam = std::make_unique<ZvSCamera>(
            QPair<QString, QString>(pathOf(port), QStringLiteral("UVC controls %1").arg(++testNumber)));
        if (cam->open() != 0)
            return nullptr;
        return cam;
    }

    // An accessor of a family bound to a plugged device, at a frame size.
    std::unique_ptr<ZVSCMOSXUWIN> accessor(int row, std::shared_ptr<sim::SimUvcXuCamera>* device, int port = 0)
    {
        *device = std::make_shared<sim::SimUvcXuCamera>(row);
        port = sim::plugUvc(*device);
        auto xu = createXuAccessor(row);
        std::shared_ptr<UvcCapture> cap = uvcBus().open(pathOf(port).toStdString(), nullptr);
        xu->bindNodes(cap);
        return xu;
    }

private slots:
    void initTestCase()
    {
        initUiStringMap();
        // Profiles of an earlier run would change what the cameras open with.
        std::unique_ptr<QSettings>(openAppSettings())->clear();
        QVERIFY(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)));
        g_sdkApi = &api;
    }
    void cleanupTestCase()
    {
        g_sdkApi = nullptr;
        releaseUiStringMap();
    }
    void cleanup() { sim::unplugAllUvc(); }

    void plainCameraThroughTheStandardUnits()
    {
        auto device = std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{});
        auto cam = open(device);
        QVERIFY(cam);
        const CameraParamRecord& p = cam->currentParams;
        // The exposure control counts base-2 exponents of seconds: (-13, -1, -6).
        QCOMPARE(p[P_ExposureTime].minimum, 122);
        QCOMPARE(p[P_ExposureTime].maximum, 500000);
        QCOMPARE(cam->initialParams[P_ExposureTime].value, 15625);
        QVERIFY(p[P_AutoExposureEnable].valid && p[P_ExposureAGain].valid && p[P_WhiteBalanceTemp].valid);
        QVERIFY(!p[P_WhiteBalanceR].valid && !p[P_Brightness].valid && p[P_Hue].valid);
        QCOMPARE(device->flags(Unit::CameraControl, kCcExposure), kFlagsAuto);
        QVERIFY(cam->softHFlip && cam->softVFlip);

        int lo = 0, hi = 0;
        cam->setExpTimeRange(122, 500000, &lo, &hi);
        QCOMPARE(hi, 13);
        QCOMPARE(cam->expTimeToSliderPos(15625), 8);
        QCOMPARE(cam->sliderPosToExpTime(8), 15625);

        QSignalSpy events(cam.get(), &ZvCamera::sendEvent);
        cam->onExpTimeValueChanged(20000); // automatic: stored and reported only
        QCOMPARE(device->flags(Unit::CameraControl, kCcExposure), kFlagsAuto);
        cam->onAutoExpStateChanged(0);
        QCOMPARE(device->flags(Unit::CameraControl, kCcExposure), kFlagsManual);
        cam->onExpTimeValueChanged(20000); // ln(0.02) / ln 2 = -5.64, towards zero
        QCOMPARE(device->value(Unit::CameraControl, kCcExposure), -5);
        cam->onExpGainValueChanged(40);
        QCOMPARE(device->value(Unit::ProcAmp, kPaGain), 40);
        cam->onWBTempValueChanged(5200);
        QCOMPARE(device->value(Unit::ProcAmp, kPaWhiteBalance), 5200);
        QCOMPARE(device->flags(Unit::ProcAmp, kPaWhiteBalance), kFlagsManual);
        cam->onAWBStateChanged(1);
        QCOMPARE(device->flags(Unit::ProcAmp, kPaWhiteBalance), kFlagsAuto);
        cam->onHueValueChanged(30);
        cam->onSatValueChanged(70);
        cam->onContrastValueChanged(60);
        cam->onGammaValueChanged(180);
        QCOMPARE(device->value(Unit::ProcAmp, kPaHue), 30);
        QCOMPARE(device->value(Unit::ProcAmp, kPaSaturation), 70);
        QCOMPARE(device->value(Unit::ProcAmp, kPaContrast), 60);
        QCOMPARE(device->value(Unit::ProcAmp, kPaGamma), 180);
        cam->onBriValueChanged(20); // not valid for this camera
        QCOMPARE(device->value(Unit::ProcAmp, kPaBrightness), 0);

        // The light frequency never reaches it, but the exposure is read again.
        events.clear();
        cam->onLightFrequencyClicked(0);
        QCOMPARE(device->value(Unit::ProcAmp, kPaPowerlineFrequency), 1);
        QVERIFY(hasEvent(events, EVT_EXPOSURE_TIME, 31250));
        // Index <-> the property's 1 (50 Hz), 2 (60 Hz), 0 (off).
        for (auto [index, value] : {std::pair{0, 1}, {1, 2}, {2, 0}}) {
            cam->device->setPowerFrequency(index);
            QCOMPARE(device->value(Unit::ProcAmp, kPaPowerlineFrequency), value);
            QCOMPARE(cam->device->powerFrequency(), index);
        }
        cam->close();
    }

    void plainCameraFlipsInSoftware()
    {
        FakeView view;
        host.view = &view;
        auto device = std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{});
        auto cam = open(device);
        QVERIFY(cam);
        cam->onHFlipClicked(true);
        view.frames.clear();
        QTRY_VERIFY_WITH_TIMEOUT(view.frames.size() >= 2, 30000);
        const int w = cam->bmi.width;
        const uchar* left = &view.frames.back()[size_t(100) * rgbRowStride(w) + 3 * 2];
        QVERIFY2(left[0] > 240, "mirrored: red at the left");
        QVERIFY(!device->picture().hflip); // the device was not asked
        host.view = nullptr;
        cam->close();
    }

    void kind4ThroughTheProcessingUnitsRegisters()
    {
        auto device = std::make_shared<sim::SimUvcFirmwareCamera>(4);
        auto cam = open(device);
        QVERIFY(cam);
        namespace k4 = uvcvendor::k4;
        const CameraParamRecord& p = cam->currentParams;
        QCOMPARE(p[P_ExposureTime].maximum, 999);
        QCOMPARE(p[P_WhiteBalanceR].value, 18);
        QCOMPARE(p[P_WhiteBalanceB].value, 20);
        QVERIFY(!p[P_WhiteBalanceG].valid && !p[P_Hue].valid && p[P_ExposureAGain].valid);
        QCOMPARE(p[P_Gamma].value, 32);
        QCOMPARE(p[P_Denoise].value, 5);
        QCOMPARE(device->reg(k4::kAutoExposure), 1);
        QCOMPARE(device->reg(k4::kWbMode), 1);
        // The white-balance window: 40 % to 60 % of 1280 x 960, edges as registers.
        QCOMPARE(device->reg(k4::kWbLeft), 512);
        QCOMPARE(device->reg(k4::kWbRight), 512 + 257);
        QCOMPARE(device->reg(k4::kWbTop), 384);
        QCOMPARE(device->reg(k4::kWbBottom), 384 + 193);

        device->clearRequests();
        cam->onAutoExpStateChanged(0);
        const std::vector<Req> write{{Unit::ProcAmp, 's', kPaGamma, k4::kAutoExposure, 0},
                                     {Unit::ProcAmp, 's', kPaHue, 0, 0}};
        QCOMPARE(device->requests(), write);
        const struct {
            void (ZvSCamera::*slot)(int);
            int value;
            int reg;
        } steps[] = {{&ZvSCamera::onExpTimeValueChanged, 50, k4::kExposure},
                     {&ZvSCamera::onExpGainValueChanged, 20, k4::kGain},
                     {&ZvSCamera::onExpTgtValueChanged, 12, k4::kAeTarget},
                     {&ZvSCamera::onAWBStateChanged, 0, k4::kWbMode},
                     {&ZvSCamera::onWBRValueChanged, 30, k4::kWbRed},
                     {&ZvSCamera::onWBBValueChanged, 25, k4::kWbBlue},
                     {&ZvSCamera::onSatValueChanged, 10, k4::kSaturation},
                     {&ZvSCamera::onContrastValueChanged, 9, k4::kContrast},
                     {&ZvSCamera::onGammaValueChanged, 40, k4::kGamma},
                     {&ZvSCamera::onSharpnessValueChanged, 5, k4::kSharpness},
                     {&ZvSCamera::onDenoiseValueChanged, 2, k4::kDenoise}};
        for (const auto& s : steps) {
            (cam.get()->*s.slot)(s.value);
            QCOMPARE(device->reg(s.reg), s.value);
        }
        QVERIFY(!cam->softHFlip);
        cam->onHFlipClicked(true);
        QCOMPARE(device->reg(k4::kHFlip), 1);
        QVERIFY(device->picture().hflip);
        QCOMPARE(cam->device->powerFrequency(), 1); // the raw register
        cam->close();
    }

    void kind5ThroughTheCameraTerminalsRegisters()
    {
        FakeView view;
        host.view = &view;
        auto device = std::make_shared<sim::SimUvcFirmwareCamera>(5);
        auto cam = open(device);
        QVERIFY(cam);
        namespace k56 = uvcvendor::k56;
        const CameraParamRecord& p = cam->currentParams;
        QCOMPARE(p[P_ExposureTime].value, 30); // the processing unit's brightness, in ms
        QCOMPARE(p[P_ExposureTime].maximum, 2000);
        QCOMPARE(p[P_WhiteBalanceR].maximum, 255); // low bytes of focus
        QCOMPARE(p[P_WhiteBalanceB].value, 128);   // high bytes
        QCOMPARE(p[P_Sharpness].maximum, 7);        // from the processing unit
        QCOMPARE(p[P_Denoise].maximum, 10);         // register 5, default from the limit
        QCOMPARE(p[P_Denoise].value, 3);
        QCOMPARE(p[P_AutoExposureTarget].minimum, 16);
        QCOMPARE(p[P_AutoExposureTarget].value, 118);
        QVERIFY(cam->softHFlip && !cam->softVFlip); // no horizontal-flip register

        cam->onAutoExpStateChanged(0);
        QCOMPARE(device->reg(k56::kAutoExposure), 0);
        cam->onExpTimeValueChanged(100);
        QCOMPARE(device->value(Unit::ProcAmp, kPaBrightness), 100);
        cam->onWBRValueChanged(100); // keeps blue in the high byte
        QCOMPARE(device->value(Unit::CameraControl, kCcFocus), 0x80 << 8 | 100);
        cam->onWBBValueChanged(90); // keeps red in the low byte
        QCOMPARE(device->value(Unit::CameraControl, kCcFocus), 90 << 8 | 100);
        cam->onDenoiseValueChanged(7);
        QCOMPARE(device->reg(k56::kDenoise), 7);
        cam->device->setPowerFrequency(2);
        QCOMPARE(device->ispReg(k56::kK5IspPowerFrequency), 2);
        QCOMPARE(cam->device->powerFrequency(), 2);

        // The application mirrors the frames; the device never hears of it.
        cam->onHFlipClicked(true);
        view.frames.clear();
        QTRY_VERIFY_WITH_TIMEOUT(view.frames.size() >= 2, 30000);
        const uchar* left = &view.frames.back()[size_t(100) * rgbRowStride(cam->bmi.width) + 3 * 2];
        QVERIFY(left[0] > 230);
        QVERIFY(!device->picture().hflip);
        host.view = nullptr;
        cam->close();
    }

    void kind6ThroughTheCameraTerminalsRegisters()
    {
        auto device = std::make_shared<sim::SimUvcFirmwareCamera>(6);
        auto cam = open(device);
        QVERIFY(cam);
        namespace k56 = uvcvendor::k56;
        const CameraParamRecord& p = cam->currentParams;
        QVERIFY(p[P_WhiteBalanceG].valid && p[P_Brightness].valid && p[P_ExposureTimeInput].valid);
        QCOMPARE(p[P_Saturation].maximum, 200); // register 23's range
        QCOMPARE(p[P_Saturation].value, 100);
        QCOMPARE(p[P_Gamma].minimum, 10);
        QCOMPARE(p[P_Brightness].minimum, -64);
        // The window: x, width, y, height of 40 % to 60 % of 800 x 600.
        QCOMPARE(device->reg(k56::kWbX), 320);
        QCOMPARE(device->reg(k56::kWbWidth), 161);
        QCOMPARE(device->reg(k56::kWbY), 240);
        QCOMPARE(device->reg(k56::kWbHeight), 121);

        cam->onWBRValueChanged(100);
        cam->onWBGValueChanged(120);
        cam->onWBBValueChanged(110);
        QCOMPARE(device->value(Unit::CameraControl, kCcFocus), 100);
        QCOMPARE(device->value(Unit::ProcAmp, kPaContrast), 120);
        QCOMPARE(device->value(Unit::ProcAmp, kPaSharpness), 110);
        cam->onSatValueChanged(150);
        cam->onGammaValueChanged(30);
        cam->onContrastValueChanged(80);
        cam->onBriValueChanged(-10);
        cam->onSharpnessValueChanged(8);
        QCOMPARE(device->reg(k56::kSaturation), 150);
        QCOMPARE(device->reg(k56::kGamma), 30);
        QCOMPARE(device->reg(k56::kContrast), 80);
        QCOMPARE(device->reg(k56::kBrightness), -10);
        QCOMPARE(device->reg(k56::kSharpness), 8);
        for (auto [index, value] : {std::pair{0, 1}, {1, 0}, {2, 2}}) {
            cam->device->setPowerFrequency(index);
            QCOMPARE(device->reg(k56::kPowerFrequency), value);
        }
        cam->onHFlipClicked(true);
        QCOMPARE(device->reg(k56::kHFlip), 1);

        // One push: the mode, then the window's last register read and written back.
        device->clearRequests();
        cam->onWBMode(2);
        QCOMPARE(device->reg(k56::kWbMode), 2);
        const std::vector<Req> expected{{Unit::CameraControl, 's', kCcRoll, k56::kWbMode, kFlagsManual},
                                        {Unit::CameraControl, 's', kCcZoom, 2, kFlagsManual},
                                        {Unit::CameraControl, 's', kCcRoll, k56::kWbHeight, 0},
                                        {Unit::CameraControl, 'g', kCcZoom, 0, 0},
                                        {Unit::CameraControl, 's', kCcRoll, k56::kWbHeight, kFlagsManual},
                                        {Unit::CameraControl, 's', kCcZoom, 121, kFlagsManual}};
        std::vector<Req> got;
        for (const Req& r : device->requests())
            if (r.unit == Unit::CameraControl)
                got.push_back(r);
        QCOMPARE(got, expected);
        cam->close();
    }

    void extensionUnitFamilies_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("lineUs"); // the sensor's line: how close an exposure can come
        for (auto [row, line] : {std::pair{1, 15.7}, {2, 8.4}, {3, 15.7}, {4, 22.9}, {5, 14.9}, {6, 7.4}, {7, 41.1},
                                 {8, 16.1}, {9, 14.9}})
            QTest::newRow(qPrintable(QString("row %1").arg(row))) << row << line;
    }
    void extensionUnitFamilies()
    {
        QFETCH(int, row);
        QFETCH(double, lineUs);
        auto device = std::make_shared<sim::SimUvcXuCamera>(row);
        auto cam = open(device);
        QVERIFY(cam);
        QVERIFY(cam->hasExpAuxRect());
        const CameraParamRecord& p = cam->currentParams;
        QCOMPARE(p[P_AutoExposureTarget].value, 48);
        QCOMPARE(p[P_WhiteBalanceG].value, 64);
        QCOMPARE(p[P_ExposureTime].value, 10000);
        QCOMPARE(cam->resolutions.size(), row == 2 ? 2 : 3); // row 2 lists a last size it cannot deliver
        // The exposure window, 40 % to 60 % of 1280 x 720, in pixels of 2560 x 1440.
        QCOMPARE(device->xuControl(uvcvendor::kXuAeWindow), bytes({0, 4, 64, 2, 0, 2, 32, 1}));

        cam->onAutoExpStateChanged(0);
        QCOMPARE(device->xuControl(uvcvendor::kXuAutoExposure), bytes({0}));
        for (int us : {10000, 40000, 150000}) {
            cam->onExpTimeValueChanged(us);
            // The frame layout for long exposures of row 4 gives a line less.
            QVERIFY2(std::abs(device->exposureUs() - us) <= 2 * lineUs + 1,
                     qPrintable(QString("%1 us became %2").arg(us).arg(device->exposureUs())));
        }
        cam->onExpGainValueChanged(200);
        QVERIFY2(std::abs(device->sensorGain() - 2.0) < 0.06, qPrintable(QString::number(device->sensorGain())));
        cam->onExpTgtValueChanged(100);
        QCOMPARE(device->xuControl(uvcvendor::kXuAeTarget), bytes({100, 0}));
        cam->onWBRValueChanged(100);
        QCOMPARE(device->xuControl(uvcvendor::kXuWbGains), bytes({100, 0, 64, 0, 128, 0}));
        cam->onWBClicked();
        QCOMPARE(device->xuControl(uvcvendor::kXuWbGains), bytes({128, 0, 64, 0, 128, 0}));
        QCOMPARE(device->xuControl(uvcvendor::kXuAutoWhiteBalance), bytes({0}));
        cam->onAWBStateChanged(1);
        QCOMPARE(device->xuControl(uvcvendor::kXuAutoWhiteBalance), bytes({1}));

        cam->onHFlipClicked(true);
        QCOMPARE(device->picture().hflip, row != 6); // row 6 has no horizontal flip
        cam->onHFlipClicked(false);
        QVERIFY(!device->picture().hflip);
        cam->close();
    }

    void theExposureLayoutsOfTheFamilies()
    {
        // Row 7: 10 000 us is 243 lines in a frame of 802; 40 000 us is 974 lines in 978.
        std::shared_ptr<sim::SimUvcXuCamera> device;
        auto xu = accessor(7, &device);
        QCOMPARE(xu->set(XU_EXPOSURE, 10000), kOk);
        QCOMPARE(device->xuControl(uvcvendor::kXuExposure), bytes({0x22, 0x03, 243, 0}));
        QCOMPARE(xu->set(XU_EXPOSURE, 40000), kOk);
        QCOMPARE(device->xuControl(uvcvendor::kXuExposure), bytes({0xD2, 0x03, 0xCE, 0x03}));
        int v = 0;
        QCOMPARE(xu->get(XU_EXPOSURE, &v), kOk);
        QCOMPARE(v, 39988); // 974 x 1478 / 36
        QCOMPARE(xu->set(XU_GAIN, 250), kOk);
        QCOMPARE(device->reg16(0x350B), 2 * 16 + 8);
        QCOMPARE(xu->get(XU_GAIN, &v), kOk);
        QCOMPARE(v, 250);
        // A flip keeps the other flip.
        xu->set(XU_VFLIP, 1);
        xu->set(XU_HFLIP, 1);
        QCOMPARE(device->reg16(0x3820), 0x0C);
        xu->set(XU_VFLIP, 0);
        QCOMPARE(device->reg16(0x3820), 0x08);

        // The unit's own ranges, whatever the family.
        int lo = -1, hi = -1, def = -1;
        xu->getRange(XU_AE_TARGET, &lo, &hi, &def);
        QCOMPARE((std::array{lo, hi, def}), (std::array{16, 208, 48}));
        xu->getRange(XU_WB_GREEN, &lo, &hi, &def);
        QCOMPARE((std::array{lo, hi, def}), (std::array{0, 255, 64}));
        QCOMPARE(xu->getRange(30, &lo, &hi, &def), kNotImpl);

        // Automatic white balance: 3 writes the gains' defaults, 0 switches it off.
        xu->set(XU_WB_BLUE, 99);
        QCOMPARE(xu->set(XU_AUTO_WB, 3), kOk);
        QCOMPARE(device->xuControl(uvcvendor::kXuWbGains), bytes({128, 0, 64, 0, 128, 0}));
        xu->set(XU_AUTO_WB, 1);
        xu->set(XU_AUTO_WB, 0);
        QCOMPARE(device->xuControl(uvcvendor::kXuAutoWhiteBalance), bytes({0}));

        // The window: a value outside the frame is ignored, the bottom edge sends it.
        xu->frameWidth = 1280, xu->frameHeight = 720, xu->fullWidth = 2560, xu->fullHeight = 1440;
        const auto before = device->xuControl(uvcvendor::kXuAeWindow);
        QCOMPARE(xu->set(XU_WINDOW_RIGHT, 1281), kOk);
        QCOMPARE(xu->set(XU_WINDOW_BOTTOM, 721), kOk);
        QCOMPARE(device->xuControl(uvcvendor::kXuAeWindow), before);
        for (auto [item, value] : {std::pair{9, 512}, {10, 288}, {11, 768}, {12, 432}})
            xu->set(item, value);
        QCOMPARE(device->xuControl(uvcvendor::kXuAeWindow), bytes({0, 4, 64, 2, 0, 2, 32, 1}));
        QCOMPARE(xu->get(XU_WINDOW_RIGHT, &v), kOk);
        QCOMPARE(v, 768);
    }

    void theGainCodesOfTheFamilies_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("gain");
        QTest::addColumn<QVector<int>>("registers"); // address, value pairs
        QTest::newRow("row 1: coarse and sixteenths") << 1 << 250 << QVector<int>{0x305E, 0x2018};
        QTest::newRow("row 2: 0.3 dB steps") << 2 << 200 << QVector<int>{0x30E8, 20, 0x30E9, 0};
        QTest::newRow("row 4") << 4 << 1000 << QVector<int>{0x3014, 66};
        QTest::newRow("row 5: x2 coarse") << 5 << 300 << QVector<int>{0x3E08, 7, 0x3E09, 47};
        QTest::newRow("row 6") << 6 << 400 << QVector<int>{0x300A, 0, 0x300B, 6};
        QTest::newRow("row 8") << 8 << 200 << QVector<int>{0x0205, 0, 0x0204, 2};
    }
    void theGainCodesOfTheFamilies()
    {
        QFETCH(int, row);
        QFETCH(int, gain);
        QFETCH(QVector<int>, registers);
        std::shared_ptr<sim::SimUvcXuCamera> device;
        auto xu = accessor(row, &device);
        QCOMPARE(xu->set(XU_GAIN, gain), kOk);
        for (int i = 0; i < registers.size(); i += 2)
            QCOMPARE(device->reg16(uint16_t(registers[i])), registers[i + 1]);
        int back = 0;
        QCOMPARE(xu->get(XU_GAIN, &back), kOk);
        QVERIFY2(std::abs(back - gain) <= gain / 25, qPrintable(QString::number(back)));
    }

    void aCoarseGainOfNoKnownStepStaysUnreported()
    {
        std::shared_ptr<sim::SimUvcXuCamera> device;
        auto xu = accessor(5, &device);
        QCOMPARE(xu->writeRegister(0x3E08, 5), kOk);
        int v = 1234;
        QCOMPARE(xu->get(XU_GAIN, &v), kOk);
        QCOMPARE(v, 1234);
        QCOMPARE(xu->get(XU_HFLIP, &v), kOk);
        std::shared_ptr<sim::SimUvcXuCamera> six;
        auto xu6 = accessor(6, &six);
        QCOMPARE(xu6->set(XU_HFLIP, 1), kNotImpl);
        QCOMPARE(xu6->set(XU_AE_TARGET, 60), kOk); // the unit's own item, whatever the family says
    }

    // Known fault: a failed read came back as a converted zero (row 4: -22 us) with S_OK.
    void aFailedReadIsAFailure()
    {
        std::shared_ptr<sim::SimUvcXuCamera> device;
        auto xu = accessor(4, &device);
        int v = 777;
        QCOMPARE(xu->get(XU_EXPOSURE, &v), kOk);
        QCOMPARE(v, 9981); // (1125 - 688 - 1) lines of 22.89 us
        sim::unplugAllUvc();
        v = 777;
        QVERIFY(!succeeded(xu->get(XU_EXPOSURE, &v)));
        QCOMPARE(v, 777);
        QVERIFY(!succeeded(xu->get(XU_WB_RED, &v)));
        QVERIFY(!succeeded(xu->get(XU_AUTO_EXPOSURE, &v)));
        QCOMPARE(v, 777);
        // And no gain is written from gains that could not be read.
        QVERIFY(!succeeded(xu->set(XU_WB_GREEN, 10)));
    }

    // Known fault: the window and the exposure and gain conversions divided by
    // a size not known yet or by device values that make the divisor zero.
    void noDivisionByZero()
    {
        std::shared_ptr<sim::SimUvcXuCamera> device;
        auto xu = accessor(1, &device); // sizes not set: no resolution change yet
        const auto before = device->xuControl(uvcvendor::kXuAeWindow);
        QVERIFY(!succeeded(xu->set(XU_WINDOW_BOTTOM, 0)));
        int v = 5;
        QVERIFY(!succeeded(xu->get(XU_WINDOW_LEFT, &v)));
        QCOMPARE(device->xuControl(uvcvendor::kXuAeWindow), before);

        QCOMPARE(xu->writeRegister(0x300C, 1), kOk); // a line length of one: half of it is 0
        const int lines = device->reg16(0x3012);
        QCOMPARE(xu->set(XU_EXPOSURE, 20000), kFail);
        QCOMPARE(device->reg16(0x3012), lines);

        std::shared_ptr<sim::SimUvcXuCamera> six, eight;
        auto xu6 = accessor(6, &six);
        QCOMPARE(xu6->writeRegister(0x300B, 8), kOk); // gain code 2048
        QCOMPARE(xu6->get(XU_GAIN, &v), kFail);
        QCOMPARE(xu6->set(XU_GAIN, 0), kInvalidArg);
        auto xu8 = accessor(8, &eight);
        QCOMPARE(xu8->writeRegister(0x0204, 4), kOk); // gain code 1024
        QCOMPARE(xu8->get(XU_GAIN, &v), kFail);

        // The plain camera's exposure: no logarithm of 0.
        auto plain = std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{});
        const int port = sim::plugUvc(plain);
        ZVSCMOSWIN dev(pathOf(port));
        QVERIFY(dev.start());
        QCOMPARE(dev.setExposureTime(0), kInvalidArg);
        dev.setResolution(-4); // kept inside the list
        QCOMPARE(dev.currentSize(), QSize(640, 480));
    }
};

QTEST_MAIN(TestUvcControls)
#include "tst_uvccontrols.moc"

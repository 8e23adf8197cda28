// The second library's camera against a stand-in library whose parameters a
// test sets and reads: the parameter record from the descriptors, the slots
// and the parameters they put, parameter events (dropped while a slider is
// held), the white-balance rectangle through the flips, the light frequency,
// and a resolution change whose reopen fails.
#include "FakeCameraHost.h"

#include "app/camera/ZvNCamera.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <map>

namespace {

struct FakeNam {
    std::map<uint32_t, int32_t> params;
    std::vector<std::pair<uint32_t, int32_t>> puts;
    int width = 640, height = 480;
    int opens = 0;
    bool openFails = false;
    bool startFails = false;
    // Only its address is used: a non-null handle for a successful open, never read through.
    int token = 0;
};
FakeNam* g_nam = nullptr;

// The lambdas capture nothing and look up g_nam at the moment of the call, so one SdkApi can be
// built before the first init and still serve the state that init resets.
SdkApi makeApi()
{
    SdkApi a;
    a.nam_Open = [](const ZnDevice*) -> void* {
        ++g_nam->opens;
        return g_nam->openFails ? nullptr : &g_nam->token;
    };
    a.nam_Close = [](void*) {};
    a.nam_StartPullModeWithCallback = [](void*, void*) -> int32_t { return g_nam->startFails ? -1 : 0; };
    a.nam_get_Size = [](void*, int32_t* w, int32_t* h) -> int32_t {
        *w = g_nam->width;
        *h = g_nam->height;
        return 0;
    };
    // An id missing from params fails with -1 and leaves the output untouched; a known one gives
    // its value and 0.
    a.nam_get_Para = [](void*, uint32_t id, int32_t* v) -> int32_t {
        auto it = g_nam->params.find(id);
        if (it == g_nam->params.end())
            return -1;
        *v = it->second;
        return 0;
    };
    // Accepts any id, known or not. Putting a value already in force leaves params equal but still
    // lengthens puts, which is how the tests notice a redundant write.
    a.nam_put_Para = [](void*, uint32_t id, int32_t v) -> int32_t {
        g_nam->puts.emplace_back(id, v);
        g_nam->params[id] = v;
        return 0;
    };
    a.nam_get_Resolution = [](const ZnDevice*, int32_t* t) -> int32_t {
        // Widths start at index 0 and heights at index 64, so entry i is t[i] x t[64 + i]: 640 x
        // 480 and 320 x 240. The caller's array must reach at least index 65.
        t[0] = 640, t[64] = 480, t[1] = 320, t[65] = 240;
        return 2;
    };
    return a;
}

// A device record whose descriptors are all supported unless listed.
ZnDevice record(uint32_t flags, std::initializer_list<int> unsupported = {})
{
    ZnDevice d{};
    std::strcpy(d.id, "fake-1");
    std::strcpy(d.name, "Fake Nam");
    d.flags = flags;
    // The index is worked into the numbers so that a value betrays its descriptor: number 20 gets
    // minimum 20, maximum 1020 and default 120.
    for (int k = 0; k < ZN_MAX_PARAMS; ++k)
        d.desc[k] = {0, k, 1000 + k, 100 + k};
    // Has to follow the fill above, which assigns whole descriptors and would wipe the mark.
    for (int k : unsupported)
        d.desc[k].notSupported = 1;
    return d;
}

// Looks through everything the spy has recorded, whatever the order or number of signals. A test
// that reuses an event must therefore clear the spy first, or an old signal would match.
bool hasEvent(const QSignalSpy& spy, eEvent e, int value)
{
    for (const QList<QVariant>& args : spy)
        if (args[0].value<eEvent>() == e && args[1].toInt() == value)
            return true;
    return false;
}

} // namespace

class TestSecondCamera : public QObject {
    Q_OBJECT

    FakeNam nam;
    SdkApi api = makeApi();
    FakeCameraHost host;

private slots:
    // Qt Test runs this before each test function and each data row, so parameters, logged writes
    // and failure switches do not carry over.
    void init()
    {
        nam = FakeNam{};
        for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 17u, 18u, 19u, 20u, 21u,
                            22u, 32u, 33u, 34u, 35u, 36u, 37u, 39u, 128u})
            nam.params[id] = 0;
        g_nam = &nam;
        g_sdkApi = &api;
        initUiStringMap();
    }
    void cleanup()
    {
        g_sdkApi = nullptr;
        g_nam = nullptr;
    }

    void theRecordComesFromTheDescriptors()
    {
        // Set before the open, which reads it. 12345 lies above the descriptor's maximum of 1000,
        // so the check below also shows that a value read from the library is not clamped.
        nam.params[ZN_PARA_EXPOTIME] = 12345;
        ZvNCamera cam(record(ZN_FLAG_RGB_GAIN, {10, 18, 19}));
        QCOMPARE(cam.open(), 0);
        const CameraParamRecord& init = cam.initialParams;
        QCOMPARE(init[P_ExposureTime].minimum, 0); // descriptor 0
        QCOMPARE(init[P_ExposureTime].maximum, 1000);
        QCOMPARE(init[P_ExposureTime].value, 100);
        QCOMPARE(cam.currentParams[P_ExposureTime].value, 12345); // the library's value
        QCOMPARE(init[P_WhiteBalanceR].value, 120);               // descriptor 20
        QVERIFY(!init[P_AutoExposureEnable].valid);               // descriptor 10 missing: invalid, 0
        QCOMPARE(init[P_AutoExposureEnable].value, 0);
        QVERIFY(cam.isColor()); // flag 0x40 and descriptor 20
        // Keeps the flag and the missing 18 and 19 of the colour camera above but also lacks 20,
        // so losing that descriptor is what turns the camera grey.
        ZvNCamera grey(record(ZN_FLAG_RGB_GAIN, {18, 19, 20}));
        cam.close();
        QCOMPARE(grey.open(), 0);
        QVERIFY(!grey.isColor());
        QVERIFY(!grey.hasWbAuxRect());
    }

    void slotsPutTheirParameters()
    {
        ZvNCamera cam(record(ZN_FLAG_WB_RECT));
        QCOMPARE(cam.open(), 0);
        QSignalSpy events(&cam, &ZvCamera::sendEvent);
        // The values all differ, so a slot wired to the wrong parameter, record entry or event
        // fails its row. 5000 is above the exposure maximum of 1000 and must still arrive whole:
        // the slot does not clamp.
        const struct {
            void (ZvNCamera::*slot)(int);
            int value;
            uint32_t param;
            int entry;
            eEvent event;
        } steps[] = {{&ZvNCamera::onExpTimeValueChanged, 5000, ZN_PARA_EXPOTIME, P_ExposureTime, EVT_EXPOSURE_TIME},
                     {&ZvNCamera::onExpGainValueChanged, 200, ZN_PARA_GAIN, P_ExposureAGain, EVT_GAIN},
                     {&ZvNCamera::onExpTgtValueChanged, 90, ZN_PARA_AETARGET, P_AutoExposureTarget, EVT_EXPOSURE_TARGET},
                     {&ZvNCamera::onWBTintValueChanged, 900, ZN_PARA_TINT, P_WhiteBalanceTint, EVT_WB_TINT},
                     {&ZvNCamera::onWBRValueChanged, 11, ZN_PARA_RGAIN, P_WhiteBalanceR, EVT_WB_RED},
                     {&ZvNCamera::onWBGValueChanged, 12, ZN_PARA_GGAIN, P_WhiteBalanceG, EVT_WB_GREEN},
                     {&ZvNCamera::onWBBValueChanged, 13, ZN_PARA_BGAIN, P_WhiteBalanceB, EVT_WB_BLUE},
                     {&ZvNCamera::onHueValueChanged, 14, ZN_PARA_HUE, P_Hue, EVT_HUE},
                     {&ZvNCamera::onSatValueChanged, 15, ZN_PARA_SATURATION, P_Saturation, EVT_SATURATION},
                     {&ZvNCamera::onBriValueChanged, 16, ZN_PARA_BRIGHTNESS, P_Brightness, EVT_BRIGHTNESS},
                     {&ZvNCamera::onContrastValueChanged, 17, ZN_PARA_CONTRAST, P_Contrast, EVT_CONTRAST},
                     {&ZvNCamera::onGammaValueChanged, 18, ZN_PARA_GAMMA, P_Gamma, EVT_GAMMA}};
        for (const auto& s : steps) {
            (cam.*s.slot)(s.value);
            QCOMPARE(nam.params[s.param], s.value);
            QCOMPARE(cam.currentParams[s.entry].value, s.value);
            QVERIFY(hasEvent(events, s.event, s.value));
        }
        // 2 is Qt::Checked, the state a check box sends; the library must be given 1, not the raw
        // state.
        cam.onAutoExpStateChanged(2);
        QCOMPARE(nam.params[ZN_PARA_AUTOEXPO], 1);
        cam.onLowLightCompStateChanged(0);
        QCOMPARE(nam.params[ZN_PARA_LOWLIGHT], 0);

        // The temperature reaches the library only while its own balance is off.
        cam.onAWBStateChanged(1);
        QCOMPARE(nam.params[ZN_PARA_AWB], 1);
        cam.onWBTempValueChanged(4000);
        QCOMPARE(nam.params[ZN_PARA_TEMP], 0);
        QCOMPARE(cam.currentParams[P_WhiteBalanceTemp].value, 4000);
        // Emptied so that the next check sees only writes made by the repeated call.
        nam.puts.clear();
        cam.onAWBStateChanged(1); // the state in force: nothing
        QVERIFY(nam.puts.empty());
        cam.onColorModeClicked(1); // colour: the library's monochrome switch off
        QCOMPARE(nam.params[ZN_PARA_MONO], 0);
        // The switch is inverted: colour 1 puts 0 and colour 0 puts 1. As the parameter already
        // started at 0, this half shows the write.
        cam.onColorModeClicked(0);
        QCOMPARE(nam.params[ZN_PARA_MONO], 1);
        cam.close();
        nam.puts.clear();
        cam.onHueValueChanged(3); // closed: nothing
        QVERIFY(nam.puts.empty());
    }

    void defaultsRestoreOnlyWhatIsValid()
    {
        // Tint (descriptor 4) and green (17) not supported.
        ZvNCamera cam(record(ZN_FLAG_RGB_GAIN, {4, 17, 7}));
        QCOMPARE(cam.open(), 0);
        // Drops whatever the open wrote, because the comparisons below demand the exact list of
        // writes in their exact order.
        nam.puts.clear();
        cam.onWBDftClicked();
        // Defaults come from descriptors 3, 20 and 21, hence 103, 120 and 121; the unsupported
        // tint and green leave no write at all, not even a zero.
        const std::vector<std::pair<uint32_t, int32_t>> wb{{ZN_PARA_TEMP, 103}, {ZN_PARA_RGAIN, 120}, {ZN_PARA_BGAIN, 121}};
        QCOMPARE(nam.puts, wb);
        nam.puts.clear();
        cam.onMiscDftClicked(); // sharpness (descriptor 7) not supported
        const std::vector<std::pair<uint32_t, int32_t>> misc{{ZN_PARA_DENOISE, 109}};
        QCOMPARE(nam.puts, misc);
        // Exposure defaults: the target with auto exposure on, time and gain without.
        cam.currentParams[P_AutoExposureEnable].value = 0;
        // The record was changed directly, without the slot, so the choice of defaults is seen to
        // follow the record. With auto exposure off, descriptors 0 and 1 give 100 and 101, and the
        // target is left alone.
        nam.puts.clear();
        cam.onExpDftClicked();
        const std::vector<std::pair<uint32_t, int32_t>> exp{{ZN_PARA_EXPOTIME, 100}, {ZN_PARA_GAIN, 101}};
        QCOMPARE(nam.puts, exp);
        cam.close();
    }

    void parameterEventsWaitForTheSlider()
    {
        ZvNCamera cam(record(0));
        QCOMPARE(cam.open(), 0);
        QSignalSpy events(&cam, &ZvCamera::sendEvent);
        // Changed behind the camera's back after the open, so the camera can learn of it only
        // through an event.
        nam.params[ZN_PARA_EXPOTIME] = 777;
        cam.onSliderPressed();
        cam.onEventCome(ZN_EVENT_PARAMETER, ZN_PARA_EXPOTIME);
        QVERIFY(events.isEmpty());
        cam.onSliderReleased(); // not replayed
        QVERIFY(events.isEmpty());
        // The event names just the parameter; the 777 has to be read back from the library.
        cam.onEventCome(ZN_EVENT_PARAMETER, ZN_PARA_EXPOTIME);
        QVERIFY(hasEvent(events, EVT_EXPOSURE_TIME_CHANGED, 777));
        QCOMPARE(cam.currentParams[P_ExposureTime].value, 777);
        cam.onEventCome(ZN_EVENT_ERROR, 0);
        QVERIFY(hasEvent(events, EVT_ERROR, ERROR_CAMERA));
        cam.close();
    }

    void lightFrequency_data()
    {
        QTest::addColumn<uint32_t>("flags");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("autoExposureOn");
        QTest::addColumn<bool>("exposureRead");
        // The casts matter: QFETCH needs the very type the column was declared with, here
        // uint32_t.
        QTest::newRow("re-enabling device, 50 Hz") << uint32_t(ZN_FLAG_HZ_AUTOEXPO) << 0 << true << false;
        QTest::newRow("re-enabling device, 60 Hz") << uint32_t(ZN_FLAG_HZ_AUTOEXPO) << 1 << true << false;
        QTest::newRow("re-enabling device, none") << uint32_t(ZN_FLAG_HZ_AUTOEXPO) << 2 << false << false;
        QTest::newRow("other device") << 0u << 1 << false << true;
    }
    void lightFrequency()
    {
        QFETCH(uint32_t, flags);
        QFETCH(int, index);
        QFETCH(bool, autoExposureOn);
        QFETCH(bool, exposureRead);
        ZvNCamera cam(record(flags));
        QCOMPARE(cam.open(), 0);
        // Switched off after the open, so a 1 found later can come only from the frequency slot
        // turning auto exposure back on.
        nam.params[ZN_PARA_AUTOEXPO] = 0;
        nam.params[ZN_PARA_EXPOTIME] = 4321;
        QSignalSpy events(&cam, &ZvCamera::sendEvent);
        // A negative index must be ignored without a signal.
        cam.onLightFrequencyClicked(-1);
        QVERIFY(events.isEmpty());
        cam.onLightFrequencyClicked(index);
        QCOMPARE(nam.params[ZN_PARA_HZ], index);
        QCOMPARE(nam.params[ZN_PARA_AUTOEXPO] == 1, autoExposureOn);
        QCOMPARE(hasEvent(events, EVT_EXPOSURE_TIME_CHANGED, 4321), exposureRead);
        cam.close();
    }

    void theWhiteBalanceRectangleFollowsTheFlips()
    {
        ZvNCamera cam(record(ZN_FLAG_WB_RECT));
        QCOMPARE(cam.open(), 0);
        QRect bb, exp, wb;
        // With nothing set yet, the rectangle is half the frame each way: 320 x 240, with its
        // corner at (640 - 320) / 2 = 160 and (480 - 240) / 2 = 120.
        cam.getAuxRects(bb, exp, wb);
        QCOMPARE(wb, QRect(160, 120, 320, 240)); // centred in 640 x 480
        cam.currentParams[P_HFlip].value = 1;
        // Only the horizontal flip is on, so the left edge becomes 640 - (10 + 100) = 530 while
        // the top stays 20.
        cam.onAuxRectChanged(QRect(10, 20, 100, 50), AUX_WHITE_BALANCE);
        QCOMPARE(nam.params[ZN_PARA_WBRECT_LEFT], 640 - 110);
        QCOMPARE(nam.params[ZN_PARA_WBRECT_TOP], 20);
        QCOMPARE(nam.params[ZN_PARA_WBRECT_WIDTH], 100);
        QCOMPARE(nam.params[ZN_PARA_WBRECT_HEIGHT], 50);
        cam.onAuxRectChanged(QRect(0, 0, 5, 5), AUX_AUTO_EXPOSURE); // only white balance
        QCOMPARE(nam.params[ZN_PARA_WBRECT_WIDTH], 100);

        // A vertical flip: the library's rectangle, read back, mirrored both ways.
        QSignalSpy changed(&cam, &ZvCamera::auxRectChanged);
        // The library still holds left 530 and top 20. With both flips on, the view's corner is
        // 640 - 530 - 100 = 10 and 480 - 20 - 50 = 410.
        cam.onVFlipClicked(true);
        QCOMPARE(nam.params[ZN_PARA_VFLIP], 1);
        cam.getAuxRects(bb, exp, wb);
        QCOMPARE(wb, QRect(10, 480 - 70, 100, 50));
        QCOMPARE(changed.size(), 1);
        cam.close();
    }

    // Known fault: a failed reopen after a resolution change must stop with
    // an error, not go on with a null handle; the pause must not hold the GUI thread.
    void aResolutionChangeReopensAfterAPauseThatDoesNotBlock()
    {
        ZvNCamera cam(record(0));
        // The closed state checked after the change cannot race with this pause, as nothing runs
        // the event loop in between.
        cam.reopenPauseMs = 200;
        QCOMPARE(cam.open(), 0);
        QCOMPARE(cam.resolutions.size(), 2);
        QSignalSpy events(&cam, &ZvCamera::sendEvent);
        cam.onCurPreviewResIndexChanged(5); // past the list: the last one
        QCOMPARE(nam.params[ZN_PARA_RESOLUTION], 1);
        // The call returned with the device closed: the reopen waits for the
        // event loop, which keeps running through the pause.
        QVERIFY(!cam.isOpen());
        nam.width = 320, nam.height = 240;
        QTRY_VERIFY_WITH_TIMEOUT(cam.isOpen(), 30000);
        QCOMPARE(cam.bmi.width, 320);
        QVERIFY(hasEvent(events, EVT_RESOLUTION_CHANGED, 0));

        events.clear();
        // Takes effect at the reopen only, since the device is open already when the next change
        // starts.
        nam.openFails = true;
        cam.onCurPreviewResIndexChanged(0);
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(events, EVT_ERROR, ERROR_RESOLUTION), 30000);
        QVERIFY(!cam.isOpen());
        nam.puts.clear();
        cam.onExpTimeValueChanged(10); // nothing without a device
        cam.onEventCome(ZN_EVENT_IMAGE, 0);
        QVERIFY(nam.puts.empty());
    }

    void aStreamThatDoesNotStartIsNotOpen()
    {
        // The open itself still yields a handle; only starting the stream returns -1, and that
        // alone must make open() report failure.
        nam.startFails = true;
        ZvNCamera cam(record(0));
        QVERIFY(cam.open() != 0);
    }
};

QTEST_MAIN(TestSecondCamera)
#include "tst_secondcamera.moc"

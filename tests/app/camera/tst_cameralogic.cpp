// The camera object's own arithmetic: the exposure slider, the profile, the
// time-lapse ticks and texts, frame-rate limits and frame sizes.
#include "FakeCameraHost.h"

#include "app/camera/CameraParams.h"
#include "app/camera/ZvCamera.h"
#include "app/camera/ZvUCamera.h"
#include "app/shell/AppSettings.h"
#include "app/shell/UiStrings.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Checks the arithmetic and texts of a camera that is never opened: a test fills in the fields it
// needs, calls a method directly and compares the result. PlainCamera makes two ZvCamera methods
// callable from outside, so a time-lapse tick or a frame-rate update runs without waiting for a
// timer or a frame. Where a test needs time-lapse limits, processors or messages, it creates a
// FakeCameraHost before the camera and reads back what the camera did to it. The English strings
// are loaded first, because several tests compare literal English output.
class PlainCamera : public ZvCamera {
public:
    using ZvCamera::onAutoCaptureTimeout;
    using ZvCamera::updateAverageFrameRate;
};

// Reduces each recorded emission to a (kind, value) pair, so one QCOMPARE checks a whole sequence,
// order and repeats included. The watched signal must carry an eEvent first and a value
// convertible to int second.
std::vector<std::pair<int, int>> events(const QSignalSpy& spy)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& args : spy)
        out.emplace_back(args[0].value<eEvent>(), args[1].toInt());
    return out;
}

} // namespace

class TestCameraLogic : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initUiStringMap();
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n"), QStringLiteral("en"));
        // Stops the run here if the string files were not found; otherwise the text comparisons
        // would fail later with less obvious messages.
        QVERIFY(!stringForId(g_uiStrings, "ids_dspz").isEmpty());
    }
    void cleanupTestCase() { releaseUiStringMap(); }

    void sliderRange_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("sliderMin");
        QTest::addColumn<int>("sliderMax");
        // 1000 * cbrt(100 / 1000000) is about 46.4, and the lower slider end is the next whole
        // position, 47.
        QTest::newRow("100 us .. 1 s") << 100 << 1000000 << 47 << 1000;
        // cbrt(10^15) lands just below 100000, so the exact cube gives 100, not 101.
        QTest::newRow("exact cube") << 1000 << 1000000 << 100 << 1000;
        // A maximum below 1 ms leaves one slider position instead of dividing by zero.
        QTest::newRow("maximum below 1 ms") << 10 << 500 << 1 << 1;
    }
    void sliderRange()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        PlainCamera cam;
        // No row expects -1, so an output that setExpTimeRange leaves unwritten fails the
        // comparison.
        int lo = -1, hi = -1;
        cam.setExpTimeRange(minimum, maximum, &lo, &hi);
        QFETCH(int, sliderMin);
        QFETCH(int, sliderMax);
        QCOMPARE(lo, sliderMin);
        QCOMPARE(hi, sliderMax);
    }

    void sliderMapping()
    {
        PlainCamera cam;
        int lo = 0, hi = 0;
        // The mapping below depends on the range stored by this call, so it has to come first.
        cam.setExpTimeRange(100, 1000000, &lo, &hi);
        // The ends map exactly, whatever the cube law gives.
        QCOMPARE(cam.sliderPosToExpTime(47), 100);
        QCOMPARE(cam.sliderPosToExpTime(1000), 1000000);
        // 0.5^3 * 1000 * 1000 = 125000: half the travel covers only an eighth of the longest time,
        // which leaves fine steps for short exposures.
        QCOMPARE(cam.sliderPosToExpTime(500), 125000);
        QCOMPARE(cam.sliderPosToExpTime(48), 110); // 0.048^3 * 1000 * 1000
        QCOMPARE(cam.expTimeToSliderPos(1000000), 1000);
        QCOMPARE(cam.expTimeToSliderPos(100), 47);       // cbrt gives 46: raised to the minimum
        // The cube root alone would give about 1710, past the slider's end.
        QCOMPARE(cam.expTimeToSliderPos(5000000), 1000); // lowered to the maximum
        // cbrt(8000 / 1000000) = 0.2, so an exact cube must give 200 and not slip to 199.
        QCOMPARE(cam.expTimeToSliderPos(8000), 200);

        // A new range replaces the old one on the same camera. Both slider ends are now 1, and
        // that position reads as the minimum time, while a time inside the range still maps to 1.
        cam.setExpTimeRange(10, 500, &lo, &hi);
        QCOMPARE(cam.sliderPosToExpTime(1), 10);
        QCOMPARE(cam.expTimeToSliderPos(300), 1);
    }

    void profileRoundTrip()
    {
        // An entry is value, minimum, maximum, valid. The limits matter here, since loading forces
        // stored values into them.
        CameraParamRecord rec;
        rec[P_Gamma] = {100, 20, 180, true};
        rec[P_Hue] = {0, -180, 180, true};
        rec[P_Debayer] = {0, 0, 0, true};
        rec[P_ToneMapping] = {1, 0, 3, true};
        rec[P_ExposureTime] = {5000, 100, 10000, true};
        rec[P_TargetTemperature] = {-100, -300, 300, true};

        // A group without keys reads as the defaults.
        CameraParamRecord fresh = rec;
        loadProfile("EmptyCam", fresh);
        for (int i = 0; i < P_Count; ++i)
            QCOMPARE(fresh[i].value, rec[i].value);

        std::unique_ptr<QSettings> st(openAppSettings());
        st->beginGroup(QStringLiteral("StoredCam"));
        st->setValue(QStringLiteral("Gamma"), 999);        // above the maximum
        st->setValue(QStringLiteral("Hue"), -500);         // below the minimum
        st->setValue(QStringLiteral("Debayer"), 3);        // range 0..0 always reads 0
        st->setValue(QStringLiteral("ToneMapping"), 2);    // written, never read back
        st->setValue(QStringLiteral("ExposureTime"), 7777);
        st->endGroup();
        // Destroying the settings object writes out its pending changes before loadProfile reads
        // the group.
        st.reset();
        CameraParamRecord stored = rec;
        loadProfile("StoredCam", stored);
        QCOMPARE(stored[P_Gamma].value, 180);
        QCOMPARE(stored[P_Hue].value, -180);
        QCOMPARE(stored[P_Debayer].value, 0);
        // The stored 2 is ignored and the value already in the record stays.
        QCOMPARE(stored[P_ToneMapping].value, 1);
        QCOMPARE(stored[P_ExposureTime].value, 7777);
        QVERIFY(stored[P_Gamma].valid); // valid flags are never stored

        stored[P_TargetTemperature].value = -55;
        stored[P_Sharpness].value = 12;
        saveProfile("SavedCam", stored);
        st.reset(openAppSettings());
        st->beginGroup(QStringLiteral("SavedCam"));
        // The count pins the set of stored keys: adding or dropping one in saveProfile fails here.
        QCOMPARE(st->childKeys().size(), 38);
        // This key and the next are checked exactly as they are spelled in the settings, so
        // respelling them in saveProfile breaks the test.
        QCOMPARE(st->value(QStringLiteral("TargetTempture")).toInt(), -55);
        QCOMPARE(st->value(QStringLiteral("Sharpnesss")).toInt(), 12);
        QCOMPARE(st->value(QStringLiteral("ToneMapping")).toInt(), 1);
    }

    void timeLapseCountLimitWithoutTimer()
    {
        // Declared before the camera, so it is destroyed after it and is still there when the
        // camera's destructor runs.
        FakeCameraHost host;
        host.interval = 0;
        host.count = 3;
        PlainCamera cam;
        // Width, height and image size: a row of 2 pixels is 6 bytes, padded to 8, and two rows
        // make 16.
        cam.bmi = {2, 2, 16};
        cam.frameBuffer.allocate(2, 2);
        std::fill_n(cam.frameBuffer.bits(), cam.frameBuffer.size(), uint8_t(9));
        QSignalSpy images(&cam, &ZvCamera::imageAutoCaptured);
        cam.setAutoCapture(true);
        for (int i = 0; i < 3; ++i)
            cam.onAutoCaptureTimeout();
        // A null image is the end mark. It follows the third image within the same tick, so three
        // ticks give four emissions.
        QCOMPARE(images.size(), 4); // three images and the end mark right after the third
        for (int i = 0; i < 3; ++i)
            QVERIFY(!images[i][0].value<QImage>().isNull());
        QVERIFY(images[3][0].value<QImage>().isNull());
        QCOMPARE(images[0][0].value<QImage>().pixelColor(1, 1), QColor(9, 9, 9));
        cam.onAutoCaptureTimeout();
        QCOMPARE(images.size(), 5);
        QVERIFY(images[4][0].value<QImage>().isNull()); // past the limit: only the end mark
        cam.setAutoCapture(false);
        // A tick that arrives after the time lapse was switched off must emit nothing.
        cam.onAutoCaptureTimeout();
        QCOMPARE(images.size(), 5);
    }

    void timeLapseTotalTime()
    {
        FakeCameraHost host;
        host.interval = 10;
        host.totalTime = 60;
        PlainCamera cam;
        cam.bmi = {1, 1, 4};
        cam.frameBuffer.allocate(1, 1);
        QSignalSpy images(&cam, &ZvCamera::imageAutoCaptured);
        cam.setAutoCapture(true);
        int ticks = 0;
        // Ticks until the null end mark appears. The bound of 20 turns a missing end mark into a
        // failure instead of an endless loop.
        while (images.isEmpty() || !images.last()[0].value<QImage>().isNull()) {
            cam.onAutoCaptureTimeout();
            QVERIFY(++ticks < 20);
        }
        // Five ticks of 10 s reach 50 s, and the end mark comes with the fifth, not at 60 s. That
        // gives 5 images plus the mark.
        QCOMPARE(ticks, 5);
        QCOMPARE(images.size(), 6);
        QCOMPARE(cam.timeLapseSeconds, 50);
        // Elapsed time is shown as hours, minutes and seconds, but the 60 s total only as hours
        // and minutes, 00:01.
        QCOMPARE(cam.autoCaptureInfoText(), QStringLiteral("Timed capture: 5; 00:00:50/00:01"));
        cam.setAutoCapture(false);
    }

    void timeLapseTexts()
    {
        FakeCameraHost host;
        host.interval = 12;
        host.count = 10;
        PlainCamera cam;
        QCOMPARE(cam.autoCaptureInfoText(), QString());
        cam.bmi = {1, 1, 4};
        cam.frameBuffer.allocate(1, 1);
        cam.setAutoCapture(true);
        for (int i = 0; i < 5; ++i)
            cam.onAutoCaptureTimeout();
        // 5 ticks * 12 s = 60 s.
        QCOMPARE(cam.autoCaptureInfoText(), QStringLiteral("Timed capture: 5/10; 00:01:00"));
        // The text reads the limit from the host at each call, so clearing it drops the "/10" at
        // once.
        host.count = 0;
        QCOMPARE(cam.autoCaptureInfoText(), QStringLiteral("Timed capture: 5; 00:01:00"));
        cam.setAutoCapture(false);
    }

    void statusAndTemperatureTexts()
    {
        PlainCamera cam;
        cam.frameRate = 12.34f;
        cam.frameCount = 77;
        QCOMPARE(cam.statusText(), QStringLiteral("Frame rate: 12.3, Frames: 77"));
        QCOMPARE(cam.temperatureText(true), QString());
        QCOMPARE(cam.recordInfoText(), QString());
        // Without resolutions the result is 0 x 0, not Qt's default invalid size of -1 x -1.
        QCOMPARE(cam.largestResolution(), QSize(0, 0));
        // Two entries share the width 2592, so width alone does not decide: the later 2592 x 100
        // must not win.
        cam.resolutions = {QSize(640, 480), QSize(2592, 1944), QSize(2592, 100), QSize(1280, 960)};
        QCOMPARE(cam.largestResolution(), QSize(2592, 1944));
    }

    void averageFrameRateNeverDividesByZero()
    {
        PlainCamera cam;
        cam.updateAverageFrameRate(1); // clock not started
        QCOMPARE(cam.averageFrameRate, 0.0f);
        cam.elapsed.start();
        // Elapsed time may still be 0 ms here, so the result may only be checked for being finite,
        // not for a value.
        cam.updateAverageFrameRate(1); // first frame within the first millisecond
        QVERIFY(std::isfinite(cam.averageFrameRate));
    }

    void processingRunsToggle()
    {
        FakeCameraHost host;
        PlainCamera cam;
        // 4 pixels are 12 bytes, which needs no padding, and two rows make 24.
        cam.bmi = {4, 2, 24};
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        cam.toggleProcess(0);
        QCOMPARE(int(host.processors.size()), 1);
        QVERIFY(host.processors[0]->started);
        QVERIFY(cam.isProcessing());
        QVERIFY(host.madeViews[0]->isProcessing());
        QCOMPARE(events(ev), (std::vector<std::pair<int, int>>{{EVT_AUTO_EXPOSURE, 0}}));
        uint8_t frame[24] = {};
        cam.feedProcessor(frame, 4, 2, 8);
        QCOMPARE(host.processors[0]->frames, 1);

        // Starting focus fusion while stitching runs only stops the stitching.
        ev.clear();
        cam.toggleProcess(1);
        // Still one processor: the call ended the stitching run and created nothing for focus
        // fusion.
        QCOMPARE(int(host.processors.size()), 1);
        QVERIFY(!cam.isProcessing());
        QCOMPARE(host.finished, 1);
        QCOMPARE(events(ev), (std::vector<std::pair<int, int>>{{EVT_FFC_RESET, 0}, {EVT_FPNC_RESET, 0}}));

        // A worker's failure: message, run stopped.
        cam.toggleProcess(1);
        QVERIFY(cam.isProcessing());
        // The fused image is copied in frame rows (padded to 4 bytes), not the result's own stride.
        cam.onShowEdfImage(0, nullptr, 303, 101, 2, 16);
        QCOMPARE(host.processors[1]->copiedRowBytes, 304);
        cam.onDoEdfEvent(2);
        QCOMPARE(host.messages, QStringList{stringForId(g_uiStrings, "ids_errgeneric")});
        QVERIFY(!cam.isProcessing());
        QVERIFY(host.processors[1]->stopped);

        // The stitch view shares the stitching processor, but its worker reports
        // to the camera: it stops with the run, and when the camera goes first.
        QVERIFY(host.processors[0]->stopped);
        // Allocated on the heap so that the test decides when the camera dies, with its run still
        // active.
        auto* gone = new PlainCamera;
        gone->bmi = {4, 2, 24};
        gone->toggleProcess(0);
        // This shared pointer keeps the processor alive past the camera, so its stopped flag can
        // still be read.
        std::shared_ptr<FakeProcessor> shared = host.processors.back();
        delete gone;
        QVERIFY(shared->stopped);
    }

    void frameRateLimit_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("limit");
        QTest::newRow("2592x1944") << 2592 << 1944 << 35;
        QTest::newRow("2448x2048") << 2448 << 2048 << 35;
        QTest::newRow("2048x2048") << 2048 << 2048 << 50;
        QTest::newRow("4000x3000") << 4000 << 3000 << 25;
        QTest::newRow("5472x3648") << 5472 << 3648 << 15;
        // One row makes the width the pixel count. 4920320 lies between 2048 x 2048 (4194304,
        // limit 50) and 2448 x 2048 (5013504, limit 35) and already gets 35.
        QTest::newRow("edge 4920320") << 4920320 << 1 << 35;
    }
    void frameRateLimit()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, limit);
        QCOMPARE(ZvUCamera::frameRateLimit(w, h), limit);
    }

    void frameBytes_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<qulonglong>("bytes");
        QTest::newRow("1x1") << 1 << 1 << 4ull;
        // 2592 * 3 = 7776 is a multiple of 4, so no padding is added: 7776 * 1944 = 15116544.
        QTest::newRow("2592x1944") << 2592 << 1944 << 15116544ull;
        // 15 bytes per row are padded to 16, times 3 rows.
        QTest::newRow("5x3 padded") << 5 << 3 << 48ull;
        QTest::newRow("zero width") << 0 << 10 << 0ull;
        QTest::newRow("negative height") << 10 << -2 << 0ull;
        // This frame would need only 280000 bytes: it is refused for its side length, not for its
        // total size.
        QTest::newRow("absurd side") << 1 << 70000 << 0ull;
        QTest::newRow("past 2 GiB") << 65536 << 65536 << 0ull;
    }
    void frameBytes()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(qulonglong, bytes);
        // QCOMPARE needs both sides to have the same type, hence the cast.
        QCOMPARE(qulonglong(ZvUCamera::frameBytes(w, h)), bytes);
    }
};

// The .moc file has to be included here because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCameraLogic)
#include "tst_cameralogic.moc"

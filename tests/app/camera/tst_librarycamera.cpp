// The library camera against a fake camera library: opening and its
// parameter record, frames and stills, library events, snapshots and quick
// saves, recording, resolution changes, rectangles and triggers.
#include "FakeCameraHost.h"
#include "FakeCameraLibrary.h"

#include "app/camera/ZvDfc.h"
#include "app/measure/layer/ZvLayerIo.h"
#include "app/shell/AppSettings.h"
#include "app/shell/UiStrings.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

// Drives ZvUCamera against a fake library whose device is plain data: a test sets its fields
// before open(), then reads its options, log and counters to see what the camera asked for. The
// usual order is library scope, host, model, camera, open(), spies, action, close().
// lib.device.fire(code) plays a library event: on the test's own thread it is handled at once,
// from another thread only when the event loop runs. Code 4 announces a preview frame and code 5 a
// still. The metatype declared here lets a test table hold lists of parameter indices.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Builds a zeroed model record with three resolutions. preview and still say how many of them
// count, so with the default 2 the 640 x 480 entry is not offered; a test that wants it passes 3.
// The flag word decides which features the camera reports.
ModelInfoV2 makeModel(uint64_t flag, uint32_t io = 0, uint32_t preview = 2, uint32_t still = 2)
{
    ModelInfoV2 m{};
    m.flag = flag;
    m.maxspeed = 3;
    m.preview = preview;
    m.still = still;
    m.ioctrol = io;
    m.res[0] = {5, 3};
    m.res[1] = {8, 4};
    m.res[2] = {640, 480};
    return m;
}

// Events the camera sent, as (kind, value) pairs.
std::vector<std::pair<int, int>> events(const QSignalSpy& spy)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& args : spy)
        out.emplace_back(args[0].value<eEvent>(), args[1].toInt());
    return out;
}

// True if the pair was sent at least once; order, repeats and other events do not matter. Compare
// events() with a full list where they do.
bool sent(const QSignalSpy& spy, int kind, int value)
{
    for (const auto& e : events(spy))
        if (e == std::make_pair(kind, value))
            return true;
    return false;
}

// The top-down RGB frame matches the library's pattern pixel for pixel.
bool matchesPattern(const uchar* data, int w, int h, int seed)
{
    // Rows are padded to a multiple of 4 bytes: width 5 gives (15 + 3) & ~3 = 16, width 8 stays at
    // 24.
    const int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar* p = data + y * stride + 3 * x;
            const Rgb want = patternAt(x, y, seed);
            if (!(Rgb{p[0], p[1], p[2]} == want))
                return false;
        }
    return true;
}

// Compares through pixelColor, so the image's own format does not matter. The size is not checked,
// and an image without pixels matches too, so callers compare size() where it counts.
bool matchesPattern(const QImage& img, int seed)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const Rgb want = patternAt(x, y, seed);
            if (img.pixelColor(x, y) != QColor(want.r, want.g, want.b))
                return false;
        }
    return true;
}

} // namespace

class TestLibraryCamera : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    void initTestCase()
    {
        initUiStringMap();
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n"), QStringLiteral("en"));
        QVERIFY(tmp.isValid());
        // A QSignalSpy can record a pointer argument of this type only once it is registered.
        qRegisterMetaType<unsigned short*>("unsigned short*");
    }
    void cleanupTestCase() { releaseUiStringMap(); }
    // close() stores a profile under the camera's name, and the tests open the same fake camera,
    // so settings left by one test would change what the next one starts with.
    void init()
    {
        std::unique_ptr<QSettings> st(openAppSettings());
        st->clear();
    }

    void openStreamsAndReportsBitDepth()
    {
        // Created before the camera and so destroyed after it: the library is still there when the
        // camera's destructor runs.
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(0);
        lib.device.options[6] = 1;
        ZvUCamera cam(fakeRecord(&model));
        // The signal is sent during open(), so the spy has to be connected before it.
        QSignalSpy bitDepth(&cam, &ZvUCamera::getBitdepth);
        QCOMPARE(cam.open(), 0);
        QVERIFY(lib.device.streaming);
        QCOMPARE(lib.device.options[17], 50);
        QCOMPARE(cam.bmi.width, 5);
        // 5 pixels are 15 bytes, padded to 16, times 3 rows.
        QCOMPARE(cam.bmi.imageSize, 48u);
        QCOMPARE(bitDepth.size(), 1);
        QCOMPARE(bitDepth[0][0].toInt(), 12);
        // The second argument repeats option 6, which was set to 1 before opening.
        QCOMPARE(bitDepth[0][1].toInt(), 1);
        QCOMPARE(bitDepth[0][2].toBool(), false);
        QCOMPARE(cam.displayName(), QStringLiteral("Video[Fake Cam]"));
        // The model record holds three sizes, but its preview count is 2.
        QCOMPARE(cam.resolutions.size(), 2);
        QVERIFY(cam.isColor());
        cam.close();
        QVERIFY(!lib.device.opened);
        QVERIFY(!cam.isColor());
    }

    void openFailures()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(0);
        {
            lib.device.refuseOpen = true;
            ZvUCamera cam(fakeRecord(&model));
            // A refused open returns 1; a stream that fails to start, further down, returns the
            // library's own code instead.
            QCOMPARE(cam.open(), 1);
            QVERIFY(!cam.isOpen());
        }
        lib.device.refuseOpen = false;
        {
            // A size no frame can have is refused before any buffer is made.
            lib.device.width = 0;
            ZvUCamera cam(fakeRecord(&model));
            QCOMPARE(cam.open(), 1);
            // The device was opened to ask for its size, so the refusal has to close it again.
            QVERIFY(!lib.device.opened);
            QVERIFY(cam.frameBuffer.empty());
        }
        lib.device.width = 5;
        {
            // A stream that does not start: not open, and no events are handled.
            lib.device.openStart = kFail;
            FakeView view;
            host.view = &view;
            ZvUCamera cam(fakeRecord(&model));
            QCOMPARE(cam.open(), kFail);
            // A frame event after the failed start must not reach the view.
            lib.device.fire(4);
            QVERIFY(view.frames.empty());
            cam.close();
        }
    }

    // Each row gives a flag word, an I/O line count and a pixel format count, with the entries
    // that must and must not be valid. Entries in neither list are not checked, so a row names
    // only what its flags are about.
    void parameterRecord_data()
    {
        QTest::addColumn<qulonglong>("flags");
        QTest::addColumn<int>("io");
        QTest::addColumn<int>("formats");
        QTest::addColumn<std::vector<int>>("validEntries");
        QTest::addColumn<std::vector<int>>("invalidEntries");
        using V = std::vector<int>;
        QTest::newRow("colour, no extras")
            << 0ull << 0 << -1 << V{P_WhiteBalanceTemp, P_Hue, P_Saturation, P_MonochromeEnable, P_TriggerNumber}
            << V{P_BinSkip, P_TriggerSwitch, P_TriggerSource, P_TriggerIo, P_BitDepth, P_PixelFormat, P_TecSwitch};
        // Flag 0x10 removes the colour entries, and a format count of 2 does not make
        // P_PixelFormat valid on such a model.
        QTest::newRow("monochrome")
            << 0x10ull << 0 << 2 << V{P_Gamma, P_Contrast, P_BitDepth}
            << V{P_WhiteBalanceTemp, P_WhiteBalanceTint, P_Hue, P_Saturation, P_MonochromeEnable, P_PixelFormat};
        // The trigger level sits in the flag word from bit 19 up. The cooler flag does not bring a
        // fan entry with it.
        QTest::newRow("cooler, binning, trigger 3 with I/O")
            << (0x80ull | 0x20000ull | 0x20ull | (3ull << 19)) << 2 << 4
            << V{P_TecSwitch, P_TargetTemperature, P_BinSkip, P_TriggerSwitch, P_TriggerSource, P_TriggerIo,
                 P_PixelFormat}
            << V{P_BitDepth, P_FanSpeedValue};
        // Level 1 has a trigger switch but no choice of source. Flag 0x200000 removes
        // P_TriggerNumber, which is valid in the first row without any flags.
        QTest::newRow("trigger 1, no burst counter")
            << ((1ull << 19) | 0x200000ull) << 0 << -1 << V{P_TriggerSwitch}
            << V{P_TriggerSource, P_TriggerNumber};
        QTest::newRow("conversion gain with HDR, global shutter")
            << (0x4000000ull | (1ull << 35) | (1ull << 36)) << 0 << -1
            << V{P_ConversionGain, P_ConversionGainHdr, P_GlobalShutter} << V{P_ConversionGainMcg, P_RollingShutter};
    }
    void parameterRecord()
    {
        QFETCH(qulonglong, flags);
        QFETCH(int, io);
        QFETCH(int, formats);
        QFETCH(std::vector<int>, validEntries);
        QFETCH(std::vector<int>, invalidEntries);
        std::unique_ptr<QSettings>(openAppSettings())->clear(); // rows share one test function
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(flags, uint32_t(io));
        lib.device.pixelFormatCount = formats;
        // One option packs both temperature limits: the maximum in the high 16 bits, the minimum
        // in the low 16. The cast keeps the sign bits of -300 out of the high half, and the reader
        // must take the low half as signed, or it would see 65236.
        lib.device.options[109] = int((300u << 16) | uint16_t(-300));
        lib.device.options[15] = -55;
        lib.device.io[{0, 12}] = 3; // trigger source read back through code 13
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        for (int e : validEntries)
            QVERIFY2(cam.currentParams[e].valid, qPrintable(QString::number(e)));
        for (int e : invalidEntries)
            QVERIFY2(!cam.currentParams[e].valid, qPrintable(QString::number(e)));
        const CameraParamRecord& p = cam.currentParams;
        QCOMPARE(p[P_ExposureTime].value, 10000);
        QCOMPARE(p[P_ExposureTime].maximum, 1000000);
        QCOMPARE(p[P_ExposureAGain].minimum, 100);
        QCOMPARE(p[P_FrameSpeed].value, 3);
        // The remaining checks apply only where the row's flags make the entry valid, so one
        // function serves every row.
        if (p[P_TargetTemperature].valid) {
            QCOMPARE(p[P_TargetTemperature].minimum, -300);
            QCOMPARE(p[P_TargetTemperature].maximum, 300);
            QCOMPARE(p[P_TargetTemperature].value, -55);
        }
        if (p[P_TriggerSource].valid && io) {
            QCOMPARE(p[P_TriggerSource].maximum, 5);
            QCOMPARE(p[P_TriggerSource].value, 3);
        }
        // This entry's value is the model's flag word, not a line number.
        if (p[P_TriggerIo].valid)
            QCOMPARE(qulonglong(p[P_TriggerIo].value), flags);
        if (p[P_PixelFormat].valid)
            QCOMPARE(p[P_PixelFormat].maximum, formats);
        // Despite its name this entry holds an exposure time for trigger mode, not an on/off
        // state.
        if (p[P_TriggerSwitch].valid)
            QCOMPARE(p[P_TriggerSwitch].value, 10000);
        cam.close();
    }

    void profileIsAppliedExceptThePreviewResolution()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(0);
        {
            // The inner block destroys the settings object, which writes the values out, before
            // the camera opens.
            std::unique_ptr<QSettings> st(openAppSettings());
            // The group is the camera's plain name, without the "Video[...]" wrapping that
            // displayName() adds.
            st->beginGroup(QStringLiteral("Fake Cam"));
            st->setValue(QStringLiteral("PreviewResolution"), 1);
            st->setValue(QStringLiteral("ExposureTime"), 4321);
            st->setValue(QStringLiteral("AutoExposureEnable"), 0);
        }
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QCOMPARE(cam.currentParams[P_PreviewResolution].value, 0); // the stream runs at the device's size
        QCOMPARE(cam.initialParams[P_ExposureTime].value, 4321);
        // The stored value has to reach the device as well as the record.
        QCOMPARE(lib.device.expTime, 4321);
        QCOMPARE(lib.device.autoExpo, 0);
        QVERIFY(!lib.device.called("put_eSize 1")); // refused while streaming, never forced
        lib.device.autoExpo = 1;                   // the device's state is what close stores
        cam.close();
        // A slash in a QSettings key steps into the group, so no beginGroup is needed.
        std::unique_ptr<QSettings> st(openAppSettings());
        QCOMPARE(st->value(QStringLiteral("Fake Cam/AutoExposureEnable")).toInt(), 1);
        QCOMPARE(st->value(QStringLiteral("Fake Cam/ExposureTime")).toInt(), 4321);
    }

    void framesReachTheViewTopDownInRgb_data()
    {
        QTest::addColumn<bool>("libraryTurns");
        QTest::newRow("the library delivers them so") << true;
        QTest::newRow("the library keeps its bitmap") << false;
    }

    // Runs the same frames through a library that can deliver rows top first in red-green-blue
    // order and one that cannot. The view must receive identical bytes either way, so in the
    // second case the camera has to do the turning and swapping itself.
    void framesReachTheViewTopDownInRgb()
    {
        QFETCH(bool, libraryTurns);
        FakeLibraryScope lib;
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        // These are the two options checked below; with both missing the library keeps its own row
        // and byte order.
        if (!libraryTurns)
            lib.device.missingOptions = {35, 42};
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        // Rows top first and red first are asked for before the stream starts.
        QCOMPARE(lib.device.options.count(35) && lib.device.options[35] == 0, libraryTurns);
        QCOMPARE(lib.device.options.count(42) && lib.device.options[42] == 0, libraryTurns);
        if (libraryTurns) {
            const auto& log = lib.device.log;
            // Gives the position of the first matching log entry, or the log's length if there is
            // none, so a missing option call fails the comparison below.
            const auto at = [&log](const char* s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
            QVERIFY(at("put_Option 35 0") < at("start"));
        }

        // From a library thread: only a queued signal crosses.
        std::thread t([&] { lib.device.fire(4); });
        // With the thread finished, the empty view shows that the frame waits in the queue and is
        // not merely late.
        t.join();
        QVERIFY(view.frames.empty());
        QCoreApplication::processEvents();
        QCOMPARE(int(view.frames.size()), 1);
        QCOMPARE(view.sizes[0], QSize(5, 3));
        QVERIFY(matchesPattern(view.frames[0].data(), 5, 3, 0));
        QCOMPARE(cam.frameRate, 30.0f);
        QCOMPARE(cam.frameCount, 1u);
        QCOMPARE(cam.framesSinceStart, 1u);

        lib.device.pullResult = kPending; // no frame ready: skipped
        lib.device.fire(4);
        lib.device.pullResult = kOk;
        // Width 9 needs 28 bytes per row and 84 in all, while the buffer for 5 x 3 holds 48.
        lib.device.reportedWidth = 9;     // more than the buffer holds: skipped
        lib.device.fire(4);
        lib.device.reportedWidth = -1;
        // Neither skipped event may have reached the view.
        QCOMPARE(int(view.frames.size()), 1);

        FakeView still(VIEW_STILL); // a still-image tab gets no frames
        host.view = &still;
        lib.device.fire(4);
        QVERIFY(still.frames.empty());
        cam.close();
    }

    void libraryEvents()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(1ull << 19);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        // Connected after open(), so whatever opening sends is not counted.
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        QSignalSpy bb(&cam, &ZvUCamera::setBbVal);
        QSignalSpy ffc(&cam, &ZvUCamera::ffcCapture);
        QSignalSpy fpnc(&cam, &ZvUCamera::fpncCapture);
        lib.device.expTime = 2222;
        lib.device.temp = 5000;
        lib.device.tint = 900;
        lib.device.bb[1] = 7;
        // Two numbers share one option: 3 from bit 8 and 10 from bit 16. They come out as the
        // first two arguments of ffcCapture; option 103 is packed the same way for fpncCapture.
        lib.device.options[27] = (3 << 8) | (10 << 16);
        lib.device.options[103] = (5 << 8) | (6 << 16);
        // Eight codes lead to only six sendEvent pairs, because black balance, FFC and FPNC report
        // through signals of their own. Code 1 alone gives two pairs, gain and then exposure time.
        for (unsigned e : {1u, 2u, 8u, 9u, 15u, 77u, 128u, 129u})
            lib.device.fire(e);
        const std::vector<std::pair<int, int>> want = {
            {EVT_GAIN_CHANGED, 321}, {EVT_EXPOSURE_TIME_CHANGED, 2222}, {EVT_WB_TINT, 900}, {EVT_WB_TEMP, 5000},
            {EVT_ERROR, ERROR_CAMERA}, {EVT_ERROR, ERROR_SURPRISE_REMOVAL}};
        QCOMPARE(events(ev), want);
        QCOMPARE(cam.currentParams[P_ExposureTime].value, 2222);
        QCOMPARE(bb.size(), 1);
        QCOMPARE(cam.blackBalance[1], ushort(7));
        QCOMPARE(ffc.size(), 1);
        QCOMPARE(ffc[0][0].toInt(), 3);
        QCOMPARE(ffc[0][1].toInt(), 10);
        QCOMPARE(fpnc[0][1].toInt(), 6);

        // Auto exposure off, or trigger mode: exposure events are not followed.
        ev.clear();
        // Each of the two conditions is tried alone: first automatic exposure off in video mode,
        // then on again but in trigger mode.
        cam.onAutoExpStateChanged(0);
        lib.device.fire(1);
        cam.onAutoExpStateChanged(2);
        cam.onCaptureModeChanged(false);
        lib.device.fire(1);
        QVERIFY(events(ev).empty());
        cam.close();
    }

    void unplugFromLibraryThreadBecomesAnError()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        std::thread t([&] { lib.device.fire(129); });
        t.join();
        // The event raised on the other thread is delivered here; without this call the spy would
        // stay empty.
        QCoreApplication::processEvents();
        QCOMPARE(events(ev), (std::vector<std::pair<int, int>>{{EVT_ERROR, ERROR_SURPRISE_REMOVAL}}));
        cam.close();
    }

    void oneShotWhiteBalanceResultCrossesToTheGuiThread()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        cam.onWBClicked();
        // The fake only stores the callback, so the test chooses when, and on which thread, the
        // result arrives.
        QVERIFY(lib.device.awbCallback);
        std::thread t([&] { lib.device.awbCallback(4800, 1100, lib.device.awbContext); });
        t.join();
        QCOMPARE(cam.currentParams[P_WhiteBalanceTemp].value, 6503); // untouched off the GUI thread
        QCoreApplication::processEvents();
        // The library passes temperature first, but the events go out tint first.
        QCOMPARE(events(ev), (std::vector<std::pair<int, int>>{{EVT_WB_TINT, 1100}, {EVT_WB_TEMP, 4800}}));
        QCOMPARE(cam.currentParams[P_WhiteBalanceTemp].value, 4800);
        QCOMPARE(cam.currentParams[P_WhiteBalanceTint].value, 1100);
        cam.close();
    }

    void timeLapseWithoutIntervalTakesFrames()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        // With interval 0 no timer sets the pace: each incoming frame counts as a tick, and the
        // count of 2 ends the series.
        host.interval = 0;
        host.count = 2;
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QSignalSpy images(&cam, &ZvCamera::imageAutoCaptured);
        cam.setAutoCapture(true);
        lib.device.fire(4);
        lib.device.fire(4);
        QCOMPARE(images.size(), 3); // two frames and the end mark
        QVERIFY(matchesPattern(images[1][0].value<QImage>(), 0));
        QVERIFY(images[2][0].value<QImage>().isNull());
        cam.setAutoCapture(false);
        cam.close();
    }

    void snapshotFromNextFrameOrFromStill()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        ModelInfoV2 model = makeModel(0, 0, 2, 2); // as many stills as previews
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        // Equal numbers of still and preview sizes let the user pick a still size of its own.
        QVERIFY(cam.sameStillSet);
        QSignalSpy captured(&cam, &ZvCamera::imageCaptured);
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);

        cam.onCaptureImageClicked();
        // Still and preview size are the same, so the next preview frame will serve and the
        // library is not asked for a still.
        QVERIFY(lib.device.snaps.empty());
        lib.device.fire(4);
        lib.device.fire(4);
        QCOMPARE(captured.size(), 1); // one image from the next frame only
        QVERIFY(matchesPattern(captured[0][0].value<QImage>(), 0));

        cam.onCurSnapResIndexChanged(1);
        cam.onCaptureImageClicked();
        // Still index 1 differs from preview index 0, so the library has to take a separate still.
        QCOMPARE(lib.device.snaps, std::vector<unsigned>{1});
        lib.device.fire(4); // a preview frame does not serve a still of another size
        QCOMPARE(captured.size(), 1);
        lib.device.fire(5);
        QCOMPARE(captured.size(), 2);
        const QImage still = captured[1][0].value<QImage>();
        QCOMPARE(still.size(), QSize(7, 2));
        // The fake's still uses seed 50 and previews use 0, so a preview frame passed off as the
        // still would fail.
        QVERIFY(matchesPattern(still, 50));

        // A still whose reported size no buffer can hold is skipped.
        lib.device.stillWidth = -7;
        cam.onCaptureImageClicked();
        lib.device.fire(5);
        QCOMPARE(captured.size(), 2);
        // The skipped still does not use up the request, which stays pending.
        QVERIFY(cam.captureRequested);

        lib.device.snapResult = kFail;
        // When the library refuses the still, the pending request must be dropped too, or a later
        // image would answer it.
        cam.onCaptureImageClicked();
        QVERIFY(sent(ev, EVT_ERROR, ERROR_CAPTURE));
        QVERIFY(!cam.captureRequested);
        cam.close();
    }

    void stillFollowsPreviewWhenCountsDiffer()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        // Two preview sizes but one still size, so the lists cannot be matched index by index.
        ModelInfoV2 model = makeModel(0, 0, 2, 1);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QVERIFY(!cam.sameStillSet);
        QSignalSpy captured(&cam, &ZvCamera::imageCaptured);
        cam.onCurSnapResIndexChanged(1);
        // A still choice of its own is ignored here; the index moves only together with the
        // preview, as the next step shows.
        QCOMPARE(cam.currentParams[P_SnapResolution].value, 0);
        cam.onCurPreviewResIndexChanged(1);
        QCOMPARE(cam.currentParams[P_SnapResolution].value, 1);
        cam.onCaptureImageClicked();
        lib.device.fire(4);
        // With both indices always equal, a snapshot is served from the preview stream.
        QVERIFY(lib.device.snaps.empty());
        QCOMPARE(captured.size(), 1);
        QCOMPARE(captured[0][0].value<QImage>().size(), QSize(8, 4));
        cam.close();
    }

    void quickSaveWritesFiles()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QSignalSpy done(&cam, &ZvCamera::quickSaveDone);
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        const QString png = tmp.filePath(QStringLiteral("q1.png"));
        const QString fits = tmp.filePath(QStringLiteral("q2.FITS"));
        // The folder does not exist, so writing there fails.
        const QString bad = tmp.filePath(QStringLiteral("missing/q3.png"));
        // The host hands out image names from this list in order, one per quick save; names[1]
        // does the same for recordings.
        host.names[0] << png << fits << bad;

        cam.quickSnap(true);
        lib.device.fire(4);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][0].toString(), png);
        // Read back from disk, so the check covers the written file and not just the image in
        // memory.
        QImage back(png);
        QCOMPARE(back.size(), QSize(5, 3));
        QVERIFY(matchesPattern(back, 0));

        cam.quickSnap(true);
        lib.device.fire(4);
        QCOMPARE(done.size(), 2);
        QFile f(fits);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(6) == "SIMPLE"); // the FITS writer, whatever the suffix's case

        cam.quickSnap(true);
        lib.device.fire(4);
        QCOMPARE(done.size(), 2);
        QVERIFY(sent(ev, EVT_WARNING, WARNING_SAVE_FAILED)); // the user hears of it
        QCOMPARE(cam.failedSavePath, bad);

        // With a still-image tab current nothing is saved.
        FakeView still(VIEW_STILL);
        host.view = &still;
        host.names[0] << tmp.filePath(QStringLiteral("q4.png"));
        cam.quickSnap(true);
        lib.device.fire(4);
        QCOMPARE(done.size(), 2);
        QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("q4.png"))));

        // A still at full width while the live view is binned 2 x 2: twice the
        // live view's pixels per metre (2) in its layer.
        host.view = &view;
        // The record is set directly instead of through the slots, so the stream keeps running
        // unchanged while the two indices differ.
        cam.currentParams[P_PreviewResolution].value = 1;
        cam.currentParams[P_SnapResolution].value = 0;
        cam.quickSnap(true); // to q4.png, the name the still view left unused
        lib.device.fire(5);  // the still of the other resolution
        QCOMPARE(done.size(), 3);
        double stored = 0;
        // Only the stored scale is wanted; the returned layer objects belong to the caller and are
        // deleted at once.
        qDeleteAll(ZvLayerIo::instance().readLayerFromImageMetadata(done[2][0].toString(), &stored));
        QCOMPARE(stored, 4.0);
        cam.close();
    }

    void recordingWritesLibraryFramesAndToggles()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QSignalSpy started(&cam, &ZvCamera::startedRecVideo);
        QSignalSpy stopped(&cam, &ZvCamera::stopedRecVideo);
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);

        // The host's list of video names is still empty. This gives a warning and no
        // startedRecVideo at all, whereas a file that cannot be opened reports startedRecVideo
        // with 1.
        cam.onRecordVideoClicked(); // no name can be made
        QVERIFY(sent(ev, EVT_WARNING, WARNING_MAKE_PATH));
        QVERIFY(started.isEmpty());

        lib.device.videoOpenFails = true;
        host.names[1] << QStringLiteral("/videos/a.mp4");
        cam.onRecordVideoClicked();
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0][0].toInt(), 1);
        // After the failed start the camera must count as idle, or the next click would stop
        // instead of start.
        QVERIFY(!cam.isRecording());

        lib.device.videoOpenFails = false;
        host.names[1] << QStringLiteral("/videos/b.ser");
        cam.onRecordVideoClicked();
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[1][0].toInt(), 0);
        QCOMPARE(lib.device.videoPath, std::string("/videos/b.ser"));
        QVERIFY(cam.recordInfoText().startsWith(QStringLiteral("Record: 00:")));
        lib.device.fire(4);
        lib.device.fire(4);
        QCOMPARE(int(lib.device.videoFrames.size()), 2);
        // The writer gets the frame as pulled: bottom-up, blue-green-red.
        QCOMPARE(lib.device.videoFrames[0], libraryBitmap(5, 3));

        cam.onRecordVideoClicked(); // the second click stops
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped[0][0].toInt(), 0);
        QCOMPARE(stopped[0][1].toString(), QStringLiteral("/videos/b.ser"));
        QVERIFY(lib.device.videoClosed);
        // A frame after the stop must not reach the closed writer, so the count stays at 2.
        lib.device.fire(4);
        QCOMPARE(int(lib.device.videoFrames.size()), 2);
        QCOMPARE(cam.recordInfoText(), QString());
        cam.close();
    }

    void closeStopsRecording()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        host.names[1] << QStringLiteral("/videos/c.mp4");
        cam.onRecordVideoClicked();
        QSignalSpy stopped(&cam, &ZvCamera::stopedRecVideo);
        // Closing in the middle of a recording has to finish the file and report the stop, just as
        // a second click would.
        cam.close();
        QCOMPARE(stopped.size(), 1);
        QVERIFY(lib.device.videoClosed);
    }

    void resolutionChangeRestartsTheStream()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        // Starts a dark field capture so that the size change has something to discard: a dark
        // frame fits only the size it was taken at.
        QVERIFY(cam.startDfcCapture(3));
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        // Clears the calls made by open(), so the log holds only those of the change.
        lib.device.log.clear();
        cam.onCurPreviewResIndexChanged(1);
        // The order matters: the library refuses a new size while streaming, so the stream stops
        // first, and option 17 is set again before it restarts.
        QCOMPARE(lib.device.log, (std::vector<std::string>{"stop", "put_eSize 1", "put_Option 17 50", "start"}));
        QCOMPARE(events(ev), (std::vector<std::pair<int, int>>{{EVT_DFC_RESET, 0}, {EVT_RESOLUTION_CHANGED, 0}}));
        QVERIFY(!cam.darkField());
        QCOMPARE(cam.bmi.width, 8);
        lib.device.fire(4);
        QCOMPARE(view.sizes.back(), QSize(8, 4));
        QVERIFY(matchesPattern(view.frames.back().data(), 8, 4, 0));

        cam.onCurPreviewResIndexChanged(1); // unchanged: ignored
        QCOMPARE(ev.size(), 2);
        // The model offers indices 0 and 1 only.
        cam.onCurPreviewResIndexChanged(4); // an index the library refuses
        QVERIFY(sent(ev, EVT_ERROR, ERROR_RESOLUTION));
        cam.close();
    }

    void darkFieldOnTheFrameRoad()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        ModelInfoV2 model = makeModel(0);
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QSignalSpy progress(&cam, &ZvCamera::dfcCaptureCallback);
        QVERIFY(cam.startDfcCapture(2));
        lib.device.fire(4);
        lib.device.fire(4);
        QCOMPARE(progress.size(), 2);
        // The first of two frames reports progress; the second completes the average and sends the
        // (0, 0) mark instead of (2, 2).
        QCOMPARE(progress[0][0].toInt(), 1);
        QCOMPARE(progress[1][0].toInt(), 0); // (0, 0): the dark frame is ready
        QVERIFY(cam.darkField()->isReady());
        // A finished dark frame is not applied until it is switched on.
        cam.darkField()->enabled = true;
        lib.device.fire(4); // the same pattern again: all black after subtraction
        const auto& last = view.frames.back();
        // The dark frame is the average of two identical patterns and so equals the new frame. 15
        // bytes are the 5 pixels of the first row; the 16th is padding.
        QVERIFY(std::all_of(last.begin(), last.begin() + 15, [](uchar b) { return b == 0; }));
        cam.close();
    }

    void auxRectsSurviveCloseAndFlip()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        // Three sizes, so that index 2, the 640 x 480 entry, is a valid current resolution.
        ModelInfoV2 model = makeModel(0, 0, 3, 3);
        lib.device.eSize = 2;
        lib.device.width = 640;
        lib.device.height = 480;
        const QRect wb(100, 50, 320, 240);
        {
            ZvUCamera cam(fakeRecord(&model));
            QCOMPARE(cam.open(), 0);
            // Half the frame in each direction, centred: (640 - 320) / 2 = 160 and (480 - 240) / 2
            // = 120.
            QCOMPARE(cam.wbRect, QRect(160, 120, 320, 240)); // centred default
            cam.onAuxRectChanged(wb, AUX_WHITE_BALANCE);
            QCOMPARE(lib.device.awb.left, 100);
            // 100 + 320 = 420, whereas QRect::right() would give 419.
            QCOMPARE(lib.device.awb.right, 420); // exclusive edge
            // The sensor keeps the rectangle; on screen it follows the mirrored image.
            cam.onHFlipClicked(true);
            // Mirrored across 640 pixels: 640 - 100 - 320 = 220. Top and size do not change.
            QCOMPARE(cam.wbRect, QRect(220, 50, 320, 240));
            cam.onHFlipClicked(false);
            QCOMPARE(cam.wbRect, wb); // twice toggled: where it was
            cam.onVFlipClicked(true);
            cam.onAuxRectChanged(wb, AUX_WHITE_BALANCE); // drawn on the flipped image
            // The rectangle covers rows 50 to 290 on screen, which are sensor rows 190 to 430, so
            // top and bottom change places.
            QCOMPARE(lib.device.awb.top, 480 - 290);
            QCOMPARE(lib.device.awb.bottom, 480 - 50);
            cam.onVFlipClicked(false);
            // Sets the rectangle again without any flip, so that closing stores exactly wb.
            cam.onAuxRectChanged(wb, AUX_WHITE_BALANCE);
            cam.close();
        }
        // A new camera object, so the rectangle can only come from what close() stored.
        ZvUCamera again(fakeRecord(&model));
        QCOMPARE(again.open(), 0);
        QCOMPARE(again.wbRect, wb);
        again.close();
    }

    void softwareSequenceEndsByCount()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(3ull << 19); // no I/O lines: source 0 is the software source
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        // false selects trigger mode. It sets option 17 to 0 and turns automatic exposure off;
        // returning to video mode at the end has to undo both.
        cam.onCaptureModeChanged(false);
        QVERIFY(cam.triggerMode);
        QCOMPARE(lib.device.options[11], 1);
        QCOMPARE(lib.device.options[17], 0);
        QCOMPARE(lib.device.autoExpo, 0);
        cam.onTriggerNumberChanged(5);
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        QSignalSpy images(&cam, &ZvCamera::multiTriggerd);
        cam.onEventTrigger(TRIGGER_SEQUENCE);
        // A sequence is one library call carrying the count, not five single triggers.
        QCOMPARE(lib.device.triggers, std::vector<unsigned short>{5});
        for (int i = 0; i < 4; ++i)
            lib.device.fire(4);
        QVERIFY(cam.statusText().contains(QStringLiteral("4 / 5, ")));
        // Four of five frames: the end must not be announced early.
        QVERIFY(!sent(ev, EVT_TRIGGER_DONE, 0));
        lib.device.fire(4);
        QCOMPARE(images.size(), 5);
        QVERIFY(matchesPattern(images[4][0].value<QImage>(), 0));
        QCOMPARE(events(ev), (std::vector<std::pair<int, int>>{{EVT_TRIGGER_DONE, 0}}));

        // A hardware source never ends the sequence by count.
        cam.onTriggerSourceChanged(1);
        // Option 11 now reads 2 for the hardware source, after 1 for software; 0 is video mode.
        QCOMPARE(lib.device.options[11], 2);
        cam.onEventTrigger(TRIGGER_SEQUENCE);
        ev.clear();
        // Seven frames are more than the 5 set above, so an end by count would have shown.
        for (int i = 0; i < 7; ++i)
            lib.device.fire(4);
        QVERIFY(events(ev).empty());

        // A single trigger ends after its frame; back in video mode the settings return.
        cam.onTriggerSourceChanged(0);
        cam.onEventTrigger(TRIGGER_SINGLE);
        lib.device.fire(4);
        // The spy was cleared and stayed empty during the hardware run, so this event can only
        // come from the single trigger.
        QVERIFY(sent(ev, EVT_TRIGGER_DONE, 0));
        cam.onCaptureModeChanged(true);
        QCOMPARE(lib.device.options[11], 0);
        QCOMPARE(lib.device.options[17], 50);
        QCOMPARE(lib.device.autoExpo, 1);
        cam.close();
    }

    void timerStandsInForTheBurstCounter()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        // Flag 0x200000 marks a model without a burst counter, so the camera has to fire repeated
        // triggers itself.
        ModelInfoV2 model = makeModel((3ull << 19) | 0x200000ull);
        // Raises the longest exposure so that the 2 s set below is within range.
        lib.device.expMax = 3000000;
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        cam.onCaptureModeChanged(false);
        cam.onTriggerTimeChanged(2000000);
        cam.onEventTrigger(TRIGGER_LOOP);
        QCOMPARE(lib.device.triggers, std::vector<unsigned short>{1}); // fired at once
        QVERIFY(cam.triggerTimerId != 0);
        const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&cam);
        QCOMPARE(timers.size(), 1);
        // 2000000 us are 2000 ms, and the timer leaves another 500 ms, so the next trigger does
        // not fall into a running exposure.
        QCOMPARE(timers[0].interval, 2500);

        // The tick is sent by hand with the camera's own timer id, so the test need not wait 2.5
        // s.
        QTimerEvent tick(cam.triggerTimerId);
        QCoreApplication::sendEvent(&cam, &tick);
        QCOMPARE(lib.device.triggers.size(), std::size_t(2));
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        // A trigger refused by the library ends the loop: the timer is removed and the end is
        // announced, instead of failing again on every tick.
        lib.device.triggerResult = kUnexpected;
        QCoreApplication::sendEvent(&cam, &tick);
        QCOMPARE(cam.triggerTimerId, 0);
        QVERIFY(sent(ev, EVT_TRIGGER_DONE, 0));
        cam.close();
    }

    void externalTriggerTimeOutOfRangeIsRefused()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel((3ull << 19) | 0x100000ull, 2);
        lib.device.io[{0, 12}] = 1;
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        host.io.line = 1;
        host.io.strobeDuration = 77;
        // The host's I/O values must be set before this call, because entering trigger mode reads
        // and applies them.
        cam.onCaptureModeChanged(false);
        QCOMPARE(lib.device.options[11], 2); // I/O lines with flag 0x100000: external
        QCOMPARE(lib.device.io[std::make_pair(0u, 38u)], 77); // the main window's I/O options applied
        QVERIFY(lib.device.called("io 0 14 1"));
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        // 5 s is above the fake's maximum of 1000000 us, so the user gets a warning and the record
        // keeps its old time.
        cam.onTriggerTimeChanged(5000000);
        QCOMPARE(events(ev), (std::vector<std::pair<int, int>>{{EVT_WARNING, WARNING_EXPTIME_RANGE}}));
        QCOMPARE(cam.currentParams[P_TriggerSwitch].value, 10000);
        cam.onTriggerTimeChanged(20000);
        QCOMPARE(lib.device.expTime, 20000); // applied at once: the camera times the exposure
        cam.close();
    }

    void settingSlotsSendTheirEvents()
    {
        FakeLibraryScope lib;
        FakeCameraHost host;
        ModelInfoV2 model = makeModel(0);
        // The high half is filled with something recognisable, to show later that setting the
        // sharpness leaves it alone.
        lib.device.options[30] = 0x00070000;
        ZvUCamera cam(fakeRecord(&model));
        QCOMPARE(cam.open(), 0);
        QSignalSpy ev(&cam, &ZvCamera::sendEvent);
        cam.onExpTimeValueChanged(1234);
        cam.onHueValueChanged(-5);
        // The event carries 0 for a click value of 1: the two are opposite.
        cam.onColorModeClicked(1);
        cam.onSharpnessValueChanged(42);
        // Restoring the colour defaults reports each value in its own event and asks for the panel
        // refresh last, which makes up the last six pairs below.
        cam.onColorDftClicked();
        const std::vector<std::pair<int, int>> want = {
            {EVT_EXPOSURE_TIME, 1234}, {EVT_HUE, -5},     {EVT_COLOR_MODE, 0}, {EVT_SHARPNESS, 42},
            {EVT_HUE, 0},              {EVT_SATURATION, 128}, {EVT_BRIGHTNESS, 0}, {EVT_CONTRAST, 0},
            {EVT_GAMMA, 100},          {EVT_PANEL_REFRESH, 3}};
        QCOMPARE(events(ev), want);
        QCOMPARE(lib.device.expTime, 1234);
        // 42 is 0x2A in the low half, and the 7 in the high half survives.
        QCOMPARE(lib.device.options[30], 0x0007002A); // only the low 16 bits replaced
        lib.device.hasTemperature = true;
        // The library counts in tenths of a degree: 253 is shown as 25.3.
        lib.device.temperatureTenths = 253;
        QCOMPARE(cam.temperatureText(true), QStringLiteral("Temperature: 25.3°C"));
        cam.close();
        // Drops the earlier events, so that the check below sees only the call made on the closed
        // camera.
        ev.clear();
        cam.onHueValueChanged(3); // closed: nothing happens
        QVERIFY(ev.isEmpty());
    }
};

// QTEST_MAIN provides the application object that queued signals from other threads and the
// trigger timer need; an application-less main would not do here.
QTEST_MAIN(TestLibraryCamera)
#include "tst_librarycamera.moc"

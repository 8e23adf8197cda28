// The UVC camera end to end against simulated UVC cameras: the device list,
// every kind streaming upright in its colours (YUY2 converted by the capture
// layer, MJPEG decoded by the second library), snapshots, quick saves,
// recordings, resolution changes and closing; and what goes wrong: a stream
// that does not start, short and one-row frames, a stored resolution past
// the list, a device without a processing unit.
#include "FakeCameraHost.h"

#include "app/camera/directshow/CSampleGrabberCB.h"
#include "app/camera/directshow/ZVSCMOSCAMERA.h"
#include "app/camera/directshow/ZVSCMOSWIN.h"
#include "app/camera/directshow/ZvSCamera.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/AppSettings.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "sim/bus/UvcHub.h"
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcEnv.h"
#include "sim/uvc/SimUvcFirmware.h"
#include "sim/uvc/SimUvcXuCamera.h"
#include "tests/app/support/UvcTestDevices.h"
#include "tests/support/GuardedBuffer.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace zedra;

namespace {

QString pathOf(int port)
{
    for (const auto& p : plat::uvc::uvcHub().ports())
        if (p.number == port)
            return QString::fromStdString(p.path);
    return {};
}

int testNumber = 0;

} // namespace

class TestUvcCamera : public QObject {
    Q_OBJECT

    SdkApi api;

    // A camera on a device plugged for the test, under a settings group of its own.
    std::unique_ptr<ZvSCamera> camera(const std::shared_ptr<sim::SimUvcCamera>& device)
    {
        const int port = sim::plugUvc(device);
        return std::make_unique<ZvSCamera>(
            QPair<QString, QString>(pathOf(port), QStringLiteral("UVC test %1").arg(++testNumber)));
    }

private slots:
    void initTestCase()
    {
        initUiStringMap();
        // Profiles of an earlier run would change what the cameras open with.
        std::unique_ptr<QSettings>(openAppSettings())->clear();
        QVERIFY2(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)),
                 "the camera libraries do not load from the build folder");
        g_sdkApi = &api;
    }
    void cleanupTestCase()
    {
        g_sdkApi = nullptr;
        releaseUiStringMap();
    }
    void cleanup() { sim::unplugAllUvc(); }

    void listsAcceptedDevicesUnderTheirNames()
    {
        for (const char* what : {"3", "4", "5", "6", "xu7", "xu2", "sw"})
            QVERIFY(sim::plugUvc(what) > 0);
        sim::plugUvc(std::make_shared<sim::SimUvcFirmwareCamera>(5, 0xabcd));
        sim::plugUvc(std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{.name = std::nullopt, .formats = {}}));
        sim::plugUvc(std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{.vendorId = 0x1234, .formats = {}}));
        sim::plugUvc("3");

        ZVSCMOSCAMERAWIN list;
        const auto devices = list.enumDevices();
        QStringList names;
        for (const auto& d : devices)
            names << d.second;
        // Not listed: the software source, the family whose id is not accepted
        // (aa47:921b), the camera without a readable name, the foreign id.
        QCOMPARE(names, (QStringList{"Zedra UVC Camera", "ORBITHD3", "ORBITHD2", "Zedra Microscope Camera",
                                     "Zedra XU Camera 2", "ORBITHD1", "Zedra UVC Camera"}));
        QVERIFY(devices[0].first != devices[6].first); // two of a kind: one name, two paths
        QVERIFY(devices[0].first.contains("vid_0ac8&pid_3420"));
        QVERIFY(!list.openDevice(QStringLiteral("@device:pnp:gone")));
    }

    void kindsFromTheDevicePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("xu");
        QTest::newRow("plain") << "usb#vid_0ac8&pid_3420&mi_00" << 3 << false;
        QTest::newRow("kind 4") << "usb#vid_5001&pid_0547&mi_00" << 4 << false;
        QTest::newRow("kind 5") << "usb#vid_0547&pid_abcd" << 5 << false;
        QTest::newRow("kind 5 before 6") << "usb#vid_0547&pid_abce#vid_0547&pid_ab03" << 5 << false;
        QTest::newRow("kind 6") << "usb#vid_0547&pid_ab0f" << 6 << false;
        QTest::newRow("ab06 is no kind 6") << "usb#vid_0547&pid_ab06" << 3 << false;
        QTest::newRow("case matters") << "usb#VID_0547&PID_AB01" << 3 << false;
        QTest::newRow("extension unit") << "usb#vid_aa47&pid_830b" << 3 << true;
    }
    void kindsFromTheDevicePath()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(bool, xu);
        ZVSCMOSWIN device(path);
        QCOMPARE(device.deviceKind(), kind);
        QCOMPARE(device.hasXu(), xu);
    }

    void eachKindStreamsUprightInItsColours_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("tolerance"); // MJPEG is lossy
        QTest::newRow("plain, YUY2") << "3" << 6;
        for (const char* k : {"4", "5", "xu1", "xu2", "xu3", "xu4", "xu5", "xu6", "xu7", "xu8", "xu9"})
            QTest::newRow(qPrintable(QString("%1, MJPEG").arg(k))) << QString(k) << 16;
        QTest::newRow("6, YUY2") << "6" << 6;
    }
    void eachKindStreamsUprightInItsColours()
    {
        QFETCH(QString, what);
        QFETCH(int, tolerance);
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        auto device = makeUvcTestDevice(what);
        auto cam = camera(device);
        QCOMPARE(cam->open(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(view.frames.size() >= 2, 30000);
        const int w = cam->bmi.width, h = cam->bmi.height;
        QCOMPARE(view.sizes.back(), QSize(w, h));
        QCOMPARE(QSize(w, h), QSize(device->streamFormat()->width, device->streamFormat()->height));
        const std::vector<uchar>& f = view.frames.back();
        // Red grows to the right, green downwards, blue is 64.
        QVERIFY2(low(f, w, 4, 8, 0) < tolerance + 4, "red at the left");
        QVERIFY2(low(f, w, 4, 8, 1) < tolerance + 8, "green at the top");
        QVERIFY2(pixel(f, w, w - 3, h / 2)[0] > 250 - tolerance, "red at the right");
        QVERIFY2(pixel(f, w, w / 2, h - 3)[1] > 250 - tolerance, "green at the bottom");
        QVERIFY(std::abs(low(f, w, 4, h / 2, 2) - 64) <= tolerance);
        QVERIFY(cam->frameCount >= 2);
        cam->close();
        QVERIFY(!cam->device);
        QVERIFY(!device->isStreaming());
    }

    void snapshotsQuickSavesAndRecordings()
    {
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        QTemporaryDir dir;
        host.names[0] << dir.filePath("quick.png");
        host.names[1] << dir.filePath("clip.ser");
        auto cam = camera(makeUvcTestDevice("4"));
        QCOMPARE(cam->open(), 0);
        QSignalSpy captured(cam.get(), &ZvCamera::imageCaptured);
        QSignalSpy saved(cam.get(), &ZvCamera::quickSaveDone);
        cam->onCaptureImageClicked();
        cam->quickSnap(true);
        QTRY_COMPARE_WITH_TIMEOUT(captured.size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 30000);
        const QImage still = captured[0][0].value<QImage>();
        QCOMPARE(still.size(), QSize(cam->bmi.width, cam->bmi.height));
        QVERIFY(qRed(still.pixel(still.width() - 2, still.height() / 2)) > 230); // upright, red at the right
        QCOMPARE(QImage(dir.filePath("quick.png")).size(), still.size());

        cam->averageFrameRate = 10; // a writer needs a rate
        cam->onRecordVideoClicked();
        QVERIFY(cam->isRecording());
        const size_t before = view.frames.size();
        QTRY_VERIFY_WITH_TIMEOUT(view.frames.size() >= before + 3, 30000);
        cam->onRecordVideoClicked();
        QVERIFY(!cam->isRecording());
        QFile clip(dir.filePath("clip.ser"));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        QVERIFY(clip.size() > 178 + 3 * 1280 * 960 * 3);
        cam->close();
    }

    void aResolutionChangeRestartsAtTheNewSize()
    {
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        auto device = makeUvcTestDevice("3");
        auto cam = camera(device);
        QCOMPARE(cam->open(), 0);
        QCOMPARE(cam->resolutions, (QVector<QSize>{{640, 480}, {1280, 720}, {320, 240}}));
        QSignalSpy events(cam.get(), &ZvCamera::sendEvent);
        cam->onCurPreviewResIndexChanged(2);
        QCOMPARE(QSize(cam->bmi.width, cam->bmi.height), QSize(320, 240));
        QCOMPARE(device->streamFormat()->width, 320);
        QCOMPARE(cam->currentParams[P_PreviewResolution].value, 2);
        QVERIFY(!events.isEmpty() && events.last()[0].value<eEvent>() == EVT_RESOLUTION_CHANGED);
        QTRY_VERIFY_WITH_TIMEOUT(!view.sizes.empty() && view.sizes.back() == QSize(320, 240), 30000);
        // The rectangles follow in parts per thousand of the new size.
        QRect bb, exp, wb;
        cam->getAuxRects(bb, exp, wb);
        QCOMPARE(wb, QRect(QPoint(128, 96), QPoint(192, 144)));
        events.clear();
        cam->onCurPreviewResIndexChanged(2); // the one in force: nothing
        QVERIFY(events.isEmpty());
        cam->close();
    }

    // Known fault: a stream that would not run was reported as started, with no frames.
    void aStreamThatDoesNotStartFailsTheOpen()
    {
        auto device = makeUvcTestDevice("3");
        device->setFaults({.refuseStart = true});
        auto cam = camera(device);
        QCOMPARE(cam->open(), 1);
        cam->close();
        QVERIFY(!cam->device);
    }

    // Known fault: a stored resolution index one past the list (the record's
    // maximum is the count) indexed past the end of the resolutions.
    void aStoredResolutionPastTheListIsKeptInside()
    {
        auto device = makeUvcTestDevice("3");
        const int port = sim::plugUvc(device);
        const QString name = QStringLiteral("UVC stored index");
        {
            ZvSCamera first(QPair<QString, QString>(pathOf(port), name));
            QCOMPARE(first.open(), 0);
            first.currentParams[P_PreviewResolution].value = 3; // what a profile can hold
            first.close();
        }
        FakeCameraHost host;
        ZvSCamera cam(QPair<QString, QString>(pathOf(port), name));
        QCOMPARE(cam.open(), 0);
        QCOMPARE(device->streamFormat()->width, 320); // the last one
        cam.onCurPreviewResIndexChanged(7);
        QCOMPARE(cam.currentParams[P_PreviewResolution].value, 2);
        cam.close();
    }

    // Known fault: a sample shorter than the frame was copied at the frame's
    // size (reading past it); a frame of one row had no row below its top.
    void shortSamplesAndOneRowFrames()
    {
        struct Seen {
            int calls = 0;
            std::vector<uint8_t> frame;
        } seen;
        auto user = [](void* u, int w, int h, uint8_t* f) {
            auto* s = static_cast<Seen*>(u);
            ++s->calls;
            s->frame.assign(f, f + rgbRowStride(uint32_t(w)) * uint32_t(h));
        };
        CSampleGrabberCB cb(user, &seen, false);
        cb.prepare(4, 2); // 12-byte rows, 24 bytes
        GuardedBuffer sample(10);
        std::fill(sample.data(), sample.data() + 10, uint8_t(7));
        cb.BufferCB(0, sample.data(), 10);
        QCOMPARE(seen.calls, 1);
        QCOMPARE(int(std::count(seen.frame.begin(), seen.frame.end(), 7)), 10);
        QCOMPARE(int(std::count(seen.frame.begin(), seen.frame.end(), 0)), 14);
        for (QSize size : {QSize(4, 1), QSize(0, 0), QSize(4, 0)}) {
            cb.prepare(size.width(), size.height());
            cb.BufferCB(0, sample.data(), 10);
        }
        QCOMPARE(seen.calls, 1);

        // End to end: a camera whose frames come short shows none of them.
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        auto device = makeUvcTestDevice("3");
        device->setFaults({.truncateBy = 640 * 2 * 10});
        auto cam = camera(device);
        QCOMPARE(cam->open(), 0);
        // The converter refuses a short YUY2 frame. Once short ones went out,
        // whole ones follow: the first frame shown must be whole (a short one
        // lacks the picture's green bottom rows), as frames keep their order.
        QTRY_VERIFY_WITH_TIMEOUT(device->framesSent() >= 3, 30000);
        device->setFaults({});
        QTRY_VERIFY_WITH_TIMEOUT(!view.frames.empty(), 30000);
        const int w = cam->bmi.width, h = cam->bmi.height;
        QVERIFY2(pixel(view.frames.front(), w, w / 2, h - 3)[1] > 244, "a short frame was shown");
        cam->close();
    }

    // Known fault: a device without a processing unit (or camera terminal)
    // failed to open; it streams, and what it lacks is not supported.
    void aDeviceWithoutAProcessingUnitStillStreams()
    {
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        auto device = std::make_shared<sim::SimUvcCamera>(
            sim::SimUvcCamera::Options{.formats = {}, .procAmp = false, .cameraControl = false});
        device->setTestPicture(true);
        device->setPacing(false);
        auto cam = camera(device);
        QCOMPARE(cam->open(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!view.frames.empty(), 30000);
        QVERIFY(!cam->isColor());
        QVERIFY(!cam->currentParams[P_AutoExposureEnable].valid);
        QVERIFY(!cam->currentParams[P_ExposureAGain].valid);
        QVERIFY(!cam->currentParams[P_AutoWhiteBalance].valid);
        cam->onHueValueChanged(5); // no unit: nothing happens, nothing breaks
        QCOMPARE(cam->device->powerFrequency(), 2);
        cam->close();
    }
};

QTEST_MAIN(TestUvcCamera)
#include "tst_uvccamera.moc"

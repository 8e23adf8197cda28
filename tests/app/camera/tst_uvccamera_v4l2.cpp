// The application's UVC camera over the real V4L2 back-end: simulated UVC
// cameras bridged as V4L2 nodes under umockdev, listed by the device list
// and streaming upright in their colours into the camera's view, the vendor
// kinds driving their controls and extension units on the way; a camera
// unplugged mid-stream closes cleanly.
#include "FakeCameraHost.h"

#include "app/camera/directshow/ZVSCMOSCAMERA.h"
#include "app/camera/directshow/ZvSCMOS.h"
#include "app/camera/directshow/ZvSCamera.h"
#include "app/shell/AppSettings.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "platform/uvc/V4l2Bus.h"
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcFirmware.h"
#include "sim/uvc/SimUvcXuCamera.h"
#include "tests/app/support/UvcTestDevices.h"
#include "tests/umockdev/V4l2Bridge.h"

#include <sys/ioctl.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

#include <QSettings>
#include <QtTest>

#include <algorithm>

using namespace zedra;

namespace {

// Gives each data row a camera name of its own, so settings stored under one name are not picked
// up by the next row.
int testNumber = 0;

} // namespace

class TestUvcCameraV4l2 : public QObject {
    Q_OBJECT

    SdkApi api;
    // Declared before the bridge, which is built on it, so that the bridge is also destroyed
    // first.
    std::unique_ptr<test::UmockdevBed> bed;
    std::unique_ptr<test::V4l2Bridge> bridge;
    // Registered as a raw pointer, so it must outlive its registration; it is made once and serves
    // the whole run.
    std::unique_ptr<plat::uvc::UvcBus> bus;

private slots:
    void initTestCase()
    {
        initUiStringMap();
        // The caller owns the settings object, and the temporary pointer frees it once the
        // profiles of earlier runs are cleared.
        std::unique_ptr<QSettings>(openAppSettings())->clear();
        QVERIFY2(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)),
                 "the camera libraries do not load from the build folder");
        g_sdkApi = &api;
        bus = plat::uvc::makeV4l2Bus();
        plat::uvc::setUvcBus(bus.get());
    }
    void cleanupTestCase()
    {
        // Unregisters the bus while it still exists; the member itself goes only with the test
        // object.
        plat::uvc::setUvcBus(nullptr);
        g_sdkApi = nullptr;
        releaseUiStringMap();
    }
    void init()
    {
        // A new bed and bridge for each test and data row, so no node plugged earlier shows up in
        // a later device list.
        bed = std::make_unique<test::UmockdevBed>();
        bridge = std::make_unique<test::V4l2Bridge>(*bed);
    }
    void cleanup()
    {
        // The bridge was given a reference to the bed and has to go first.
        bridge.reset();
        bed.reset();
    }

    void theDeviceListShowsTheBridgedCameras()
    {
        bridge->plug(makeUvcTestDevice("3"));
        bridge->plug(makeUvcTestDevice("xu2"));
        bridge->plug(std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{.vendorId = 0x1234, .formats = {}}));
        ZVSCMOSCAMERAWIN list;
        const auto devices = list.enumDevices();
        QStringList names;
        for (const auto& d : devices)
            names << d.second;
        QCOMPARE(names, (QStringList{"Zedra UVC Camera", "Zedra XU Camera 2"})); // the foreign id is not listed
        // The path joins the node's name to a USB-style id string, the part from which the
        // camera's kind is told.
        QVERIFY(devices[0].first.startsWith("/dev/video0#usb#vid_0ac8&pid_3420"));
        // The caller owns the opened device, hence the smart pointer.
        std::unique_ptr<ZvSCMOS> opened(list.openDevice(devices[1].first));
        QVERIFY(opened);
    }

    void eachKindStreamsUprightInItsColours_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("tolerance"); // MJPEG is lossy
        QTest::newRow("plain, YUY2") << "3" << 6;
        QTest::newRow("extension unit, MJPEG") << "xu3" << 16;
        QTest::newRow("firmware registers, YUY2") << "6" << 6;
    }
    void eachKindStreamsUprightInItsColours()
    {
        QFETCH(QString, what);
        QFETCH(int, tolerance);
        // Host and view are declared before the camera and so outlive it, as frames are delivered
        // into the view while it streams.
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        auto device = makeUvcTestDevice(what);
        const auto plugged = bridge->plug(device);
        ZvSCamera cam(QPair<QString, QString>(QString::fromStdString(plugged.path),
                                              QStringLiteral("V4L2 test %1").arg(++testNumber)));
        QCOMPARE(cam.open(), 0);
        // Waiting this way keeps the event loop running, which the frames need to reach the view.
        QTRY_VERIFY_WITH_TIMEOUT(view.frames.size() >= 2, 30000);
        const int w = cam.bmi.width, h = cam.bmi.height;
        QCOMPARE(view.sizes.back(), QSize(w, h));
        QCOMPARE(QSize(w, h), QSize(device->streamFormat()->width, device->streamFormat()->height));
        const std::vector<uchar>& f = view.frames.back();
        // Red grows to the right, green downwards, and blue stays at 64. With tolerance 6, red
        // must be under 10 at the left and over 244 at the right. An upside-down picture fails the
        // green checks, and swapped red and blue fail at the left, where red would read 64.
        QVERIFY2(low(f, w, 4, 8, 0) < tolerance + 4, "red at the left");
        QVERIFY2(low(f, w, 4, 8, 1) < tolerance + 8, "green at the top");
        QVERIFY2(pixel(f, w, w - 3, h / 2)[0] > 250 - tolerance, "red at the right");
        QVERIFY2(pixel(f, w, w / 2, h - 3)[1] > 250 - tolerance, "green at the bottom");
        QVERIFY(std::abs(low(f, w, 4, h / 2, 2) - 64) <= tolerance);
        // Counting the node's ioctls shows that the vendor path was really taken, which the
        // picture alone would not tell.
        if (what == "xu3") // the open read the sensor's registers through the extension unit
            QVERIFY(bridge->count(plugged, UVCIOC_CTRL_QUERY) > 0);
        if (what == "6") // and the firmware kinds' through their carrier controls
            QVERIFY(bridge->count(plugged, VIDIOC_S_CTRL) > 0);
        cam.close();
        QVERIFY(!cam.device);
        QVERIFY(!device->isStreaming());
    }

    void aCameraUnpluggedMidStreamClosesCleanly()
    {
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        auto device = makeUvcTestDevice("3");
        const auto plugged = bridge->plug(device);
        ZvSCamera cam(QPair<QString, QString>(QString::fromStdString(plugged.path), QStringLiteral("V4L2 unplug")));
        QCOMPARE(cam.open(), 0);
        // Two frames prove that the stream is running before the device is pulled.
        QTRY_VERIFY_WITH_TIMEOUT(view.frames.size() >= 2, 30000);
        bridge->unplug(plugged);
        // Called with the node already gone, so closing has to finish without the device's help
        // and still release it.
        cam.close();
        QVERIFY(!cam.device);
        ZVSCMOSCAMERAWIN list;
        QVERIFY(list.enumDevices().isEmpty());
        // A path remembered from before the unplugging must give no device.
        QVERIFY(!list.openDevice(QString::fromStdString(plugged.path)));
    }
};

QTEST_MAIN(TestUvcCameraV4l2)
#include "tst_uvccamera_v4l2.moc"

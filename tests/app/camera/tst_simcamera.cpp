// End to end with the real libraries: live frames and a snapshot from a
// simulated camera of the camera library (a library that cannot list, open or
// stream it fails the test) and a recording through the second library's video writer.
#include "FakeCameraHost.h"

#include "app/camera/ZvUCamera.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

class TestSimCamera : public QObject {
    Q_OBJECT

    SdkApi api;

private slots:
    void initTestCase()
    {
        qputenv("ZEDRA_SIM", "usb:5");
        initUiStringMap();
        QVERIFY2(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)),
                 "the camera libraries do not load from the build folder");
        g_sdkApi = &api;
    }
    void cleanupTestCase()
    {
        g_sdkApi = nullptr;
        releaseUiStringMap();
    }

    void liveFramesFromSimulatedCamera()
    {
        QVERIFY2(api.DllEnumCamera, "the camera library has no enumeration");
        std::vector<DeviceRecordV2> records(128);
        const unsigned n = api.DllEnumCamera(records.data());
        QVERIFY2(n > 0, "the camera library lists no simulated camera");
        FakeCameraHost host;
        FakeView view;
        host.view = &view;
        ZvUCamera cam(records[0]);
        const int rc = cam.open();
        const QByteArray why = "the camera library cannot open or stream its simulated camera (open: 0x" +
                               QByteArray::number(uint32_t(rc), 16) + ")";
        QVERIFY2(rc == 0, why.constData());
        QVERIFY(cam.bmi.width > 0 && cam.bmi.height > 0);
        QSignalSpy captured(&cam, &ZvCamera::imageCaptured);
        cam.onCaptureImageClicked();
        // Frames come from the library's threads through the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(view.frames.size() >= 2 || captured.size() > 0, 30000);
        QVERIFY2(!view.frames.empty(), "the simulated camera opened but delivered no frame");
        QCOMPARE(view.sizes[0], QSize(cam.bmi.width, cam.bmi.height));
        QTRY_COMPARE_WITH_TIMEOUT(captured.size(), 1, 30000);
        QCOMPARE(captured[0][0].value<QImage>().size(), view.sizes[0]);
        cam.close();
        QVERIFY(!cam.isOpen());
    }

    void recordingThroughTheSecondLibrary()
    {
        QVERIFY2(api.nam_OpenVideo, "the second library has no video writer");
        QTemporaryDir dir;
        FakeCameraHost host;
        const QString path = dir.filePath(QStringLiteral("clip.ser"));
        host.names[1] << path;
        ZvCamera cam;
        cam.averageFrameRate = 10.0f;
        cam.elapsed.start();
        QSignalSpy stopped(&cam, &ZvCamera::stopedRecVideo);
        cam.startRecord(6, 2);
        QVERIFY(cam.isRecording());
        std::vector<uint8_t> frame(rgbRowStride(6) * 2, 0x40);
        cam.writeVideoFrame(frame.data(), 6, 2);
        cam.writeVideoFrame(frame.data(), 6, 2);
        cam.startRecord(6, 2); // the record button toggles
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped[0][1].toString(), path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(14) == "LUCAM-RECORDER");
        QVERIFY(f.size() >= 178 + 2 * 6 * 2 * 3); // header and two frames of pixels
    }
};

QTEST_MAIN(TestSimCamera)
#include "tst_simcamera.moc"

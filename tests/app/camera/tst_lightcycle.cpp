// The time-lapse light cycle: the light goes on (interval - L) seconds into a
// series and then once per interval, off again 2L seconds later. The test
// fires each timer itself, so nothing waits on the wall clock.
#include "FakeCameraHost.h"

#include "app/camera/ZvCamera.h"
#include "app/shell/UiStrings.h"

#include <QTimer>
#include <QtTest>

namespace {

class LightCamera : public ZvCamera {
public:
    using ZvCamera::lightOffTimer;
    using ZvCamera::lightStartTimer;
    using ZvCamera::lightTimer;
    void setLightOn(bool on) override { lights << on; }
    QList<bool> lights;
};

void fire(QTimer* timer)
{
    QVERIFY(timer && timer->isActive());
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace

class TestLightCycle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initUiStringMap(); }
    void cleanupTestCase() { releaseUiStringMap(); }

    void lightRunsAroundEachCapture()
    {
        FakeCameraHost host;
        host.interval = 10;
        host.light = 3;
        LightCamera cam;
        cam.setAutoCapture(true);
        QVERIFY(cam.lightStartTimer);
        QVERIFY(cam.lightStartTimer->isSingleShot());
        QCOMPARE(cam.lightStartTimer->interval(), 7000);
        QVERIFY(cam.lights.isEmpty());

        fire(cam.lightStartTimer);
        QCOMPARE(cam.lights, QList<bool>{true});
        QVERIFY(cam.lightTimer);
        QCOMPARE(cam.lightTimer->interval(), 10000);
        QCOMPARE(cam.lightOffTimer->interval(), 6000);
        fire(cam.lightOffTimer);
        QCOMPARE(cam.lights, (QList<bool>{true, false}));

        fire(cam.lightTimer); // the next interval
        fire(cam.lightOffTimer);
        QCOMPARE(cam.lights, (QList<bool>{true, false, true, false}));

        // Stopping ends every timer of the cycle; the light stays as it is.
        fire(cam.lightTimer);
        cam.setAutoCapture(false);
        QVERIFY(!cam.lightTimer && !cam.lightOffTimer && !cam.lightStartTimer);
        QCOMPARE(cam.lights.size(), 5);
    }

    void aRestartedSeriesStartsItsOwnCycle()
    {
        FakeCameraHost host;
        host.interval = 10;
        host.light = 3;
        LightCamera cam;
        cam.setAutoCapture(true);
        QPointer<QTimer> first = cam.lightStartTimer;
        cam.setAutoCapture(false);
        QVERIFY(first.isNull()); // the old series' pending start is gone
        host.interval = 20;
        cam.setAutoCapture(true);
        QCOMPARE(cam.lightStartTimer->interval(), 17000);
        cam.setAutoCapture(false);
        QVERIFY(cam.lights.isEmpty());
    }

    void noCompensationNoCycle_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("light");
        QTest::newRow("no compensation") << 10.0 << 0;
        QTest::newRow("dialog's -1") << 10.0 << -1;
        QTest::newRow("every frame") << 0.0 << 3;
    }
    void noCompensationNoCycle()
    {
        QFETCH(double, interval);
        QFETCH(int, light);
        FakeCameraHost host;
        host.interval = interval;
        host.light = light;
        LightCamera cam;
        cam.setAutoCapture(true);
        QVERIFY(!cam.lightStartTimer && !cam.lightTimer);
        cam.setAutoCapture(false);
    }
};

QTEST_MAIN(TestLightCycle)
#include "tst_lightcycle.moc"

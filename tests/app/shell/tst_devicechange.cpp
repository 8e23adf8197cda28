// The simulated devices' hot-plug control file reaches the main window as a
// device-node change, once per change of the file and not for its neighbours.
#include "app/shell/DeviceChangeSource.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

class TestDeviceChange : public QObject {
    Q_OBJECT
private slots:
    void controlFileChangesAreNodeChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("control");
        auto source = makeControlFileDeviceChangeSource(path);
        QVERIFY(source);
        std::atomic<int> changes{0};
        QVERIFY(source->start([&](unsigned change) {
            QCOMPARE(change, unsigned(DEVICE_NODES_CHANGED));
            ++changes;
        }));

        auto write = [&](const QByteArray& text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        };
        write("usb:5\n"); // the file appears
        QTRY_COMPARE(changes.load(), 1);
        write("usb:5,usb:35\n");
        QTRY_COMPARE(changes.load(), 2);

        QFile other(dir.filePath("neighbour"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("x");
        other.close();
        QTest::qWait(200);
        QCOMPARE(changes.load(), 2);

        source->stop();
        write("usb:6\n");
        QTest::qWait(200);
        QCOMPARE(changes.load(), 2);
    }

    void noPathNoSource() { QVERIFY(!makeControlFileDeviceChangeSource(QString())); }
};

QTEST_GUILESS_MAIN(TestDeviceChange)
#include "tst_devicechange.moc"

// The simulated devices' hot-plug control file reaches the main window as a
// device-node change, once per change of the file and not for its neighbours.
#include "app/shell/DeviceChangeSource.h"

#include <QFileSystemWatcher>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

// Makes a change in the folder and waits until a watcher of the test's own
// has seen it: the source's watcher got the same news before the event loop
// ran, so whatever the source makes of it has happened by then.
bool settle(const QString& folder, const std::function<void()>& change)
{
    QFileSystemWatcher probe({folder});
    bool seen = false;
    QObject::connect(&probe, &QFileSystemWatcher::directoryChanged, [&] { seen = true; });
    change();
    if (!QTest::qWaitFor([&] { return seen; }, 30000))
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace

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

        QVERIFY(settle(dir.path(), [&] {
            QFile other(dir.filePath("neighbour"));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("x");
        }));
        QCOMPARE(changes.load(), 2);

        source->stop();
        QVERIFY(settle(dir.path(), [&] { QFile::remove(path); }));
        QCOMPARE(changes.load(), 2);
    }

    void noPathNoSource() { QVERIFY(!makeControlFileDeviceChangeSource(QString())); }
};

QTEST_GUILESS_MAIN(TestDeviceChange)
#include "tst_devicechange.moc"

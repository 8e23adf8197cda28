// The simulated devices' hot-plug control file reaches the main window as a
// device-node change, once per change of the file and not for its neighbours;
// the device-node tree's arrivals and removals reach it as the arrival or
// removal and then the node change.
#include "app/shell/DeviceChangeSource.h"

#include "platform/devnode/DevNodeTree.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A tree whose changes the test makes; only watch() is used.
class FakeTree final : public zedra::plat::DevNodeTree {
public:
    struct Watch final : zedra::plat::DevNodeWatch {
        explicit Watch(FakeTree& t) : tree(t) {}
        ~Watch() override { tree.notify = nullptr; }
        FakeTree& tree;
    };
    zedra::plat::CfgRet presentInstanceIds(std::vector<std::u16string>&) override { return zedra::plat::kCrSuccess; }
    zedra::plat::CfgRet locate(const std::u16string&, zedra::plat::DevInst*) override { return zedra::plat::kCrNoSuchDevnode; }
    zedra::plat::CfgRet property(zedra::plat::DevInst, zedra::plat::DevProp, zedra::plat::DevPropValue&) override
    {
        return zedra::plat::kCrNoSuchDevnode;
    }
    zedra::plat::CfgRet parent(zedra::plat::DevInst, zedra::plat::DevInst*) override { return zedra::plat::kCrNoSuchDevnode; }
    zedra::plat::CfgRet disable(zedra::plat::DevInst) override { return zedra::plat::kCrNoSuchDevnode; }
    zedra::plat::CfgRet enable(zedra::plat::DevInst) override { return zedra::plat::kCrNoSuchDevnode; }
    std::unique_ptr<zedra::plat::DevNodeWatch> watch(zedra::plat::DevNodeNotify n) override
    {
        notify = std::move(n);
        return std::make_unique<Watch>(*this);
    }
    zedra::plat::DevNodeNotify notify;
};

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

    // The tree notifies on a thread of its own; each arrival or removal is
    // followed by the node change the main window acts on. Stopping ends the watch.
    void deviceNodeChangesAreArrivalsAndRemovals()
    {
        FakeTree tree;
        zedra::plat::setDevNodeTree(&tree);
        auto source = makeDeviceNodeChangeSource();
        std::vector<unsigned> changes;
        QVERIFY(source->start([&](unsigned change) { changes.push_back(change); }));
        QVERIFY(tree.notify);
        std::thread([&] {
            tree.notify(zedra::plat::DevNodeChange::Arrival, u"USB\\VID_0547&PID_3005\\2-5");
            tree.notify(zedra::plat::DevNodeChange::Removal, u"USB\\VID_0547&PID_3005\\2-5");
        }).join();
        QCOMPARE(changes, (std::vector<unsigned>{DEVICE_ARRIVAL, DEVICE_NODES_CHANGED, DEVICE_REMOVE_COMPLETE,
                                                 DEVICE_NODES_CHANGED}));
        source->stop();
        QVERIFY(!tree.notify);
        zedra::plat::setDevNodeTree(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestDeviceChange)
#include "tst_devicechange.moc"

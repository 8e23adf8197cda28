// Binding the two camera libraries into SdkApi, and start-up's answer when
// one is missing.
#include "app/shell/SdkApi.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Loads camera libraries from fixture folders and from the build folder into an SdkApi, then
// checks which function slots were filled and with what. A slot name that starts with an
// underscore is looked up behind the library's own prefix, and a plain name as it stands. The
// camera library is bound first and the second one after it; if either is absent or lacks its
// prefix, binding fails. The last test starts the real program in a folder with libraries left out
// and checks its exit code.
QString fixture(const char* folder) { return QStringLiteral(ZEDRA_FIXTURE_DIR "/") + QLatin1String(folder); }

// Counts the filled slots from "from" up to, but not including, "to".
int boundSlots(const SdkApi& api, std::size_t from, std::size_t to)
{
    int n = 0;
    for (std::size_t i = from; i < to; ++i)
        n += sdkSlot(api, i) != nullptr;
    return n;
}

// Slots 2 to 22 belong to the second library (21 of them) and slots 23 to 105 to the camera
// library (83). The counts expected below follow from this border, so it has to move with the slot
// table.
constexpr std::size_t kFirstCamSlot = 23;

} // namespace

class TestSdkApi : public QObject {
    Q_OBJECT
private slots:
    void slotTableHasItsOrder()
    {
        QCOMPARE(kSdkSlotCount, std::size_t(106));
        QCOMPARE(QString(sdkSlotName(2)), QString("_Enum"));
        QCOMPARE(QString(sdkSlotName(20)), QString("MJPGDecoderOpen"));
        QCOMPARE(QString(sdkSlotName(23)), QString("_Open"));
        QCOMPARE(QString(sdkSlotName(25)), QString("DllEnumCamera"));
        QCOMPARE(QString(sdkSlotName(104)), QString("_get_FocusMotor"));
        QCOMPARE(QString(sdkSlotName(105)), QString("DllputPrivateFlag"));
        // The last valid index is 105; one past the end gives null.
        QVERIFY(sdkSlotName(106) == nullptr);
    }

    void completeLibrariesFillEverySlotUnderTheirPrefix()
    {
        SdkApi api;
        QVERIFY(bindCameraLibrariesFrom(api, fixture("full")));
        // The global pointer refers to the caller's own object, so that object has to outlive the
        // code that calls through the pointer.
        QCOMPARE(g_sdkApi, &api);
        QCOMPARE(boundSlots(api, 0, kSdkSlotCount), 106);
        // This fixture's prefix is "Zfake", so slot "_Open" becomes "Zfake_Open". Comparing
        // addresses also finds two swapped slots, which a test for null would miss.
        QCOMPARE(reinterpret_cast<void*>(api.cam_Open), reinterpret_cast<void*>(api.camLib->resolve("Zfake_Open")));
        QCOMPARE(reinterpret_cast<void*>(api.cam_get_FocusMotor),
                 reinterpret_cast<void*>(api.camLib->resolve("Zfake_get_FocusMotor")));
        QCOMPARE(reinterpret_cast<void*>(api.nam_Record), reinterpret_cast<void*>(api.namLib->resolve("Zfake_Record")));
        QCOMPARE(reinterpret_cast<void*>(api.DllEnumCamera), reinterpret_cast<void*>(api.camLib->resolve("DllEnumCamera")));
    }

    void aMissingEntryLeavesOnlyItsSlotEmpty()
    {
        SdkApi api;
        // A missing function does not fail the binding, unlike a missing library or prefix.
        QVERIFY(bindCameraLibrariesFrom(api, fixture("partial")));
        QVERIFY(api.cam_Snap == nullptr);
        QCOMPARE(boundSlots(api, 0, kSdkSlotCount), 105);
        // A caller meets "not supported", never address 0.
        QCOMPARE(sdkHr(api.cam_Snap, nullptr, 0u), HRESULT(0x80004001));
    }

    void missingLibraryOrPrefixFailsTheBinding_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("camBound");
        QTest::addColumn<bool>("namTried");
        QTest::newRow("second library absent") << fixture("camonly") << true << true;
        // Without its prefix the camera library ends the binding at once: none of its slots are
        // filled and the second library is not tried.
        QTest::newRow("camera library without DllPrefix") << fixture("noprefix") << false << false;
        QTest::newRow("second library without DllPrefix") << fixture("namnoprefix") << true << true;
        QTest::newRow("no library at all") << fixture("nowhere") << false << false;
    }

    void missingLibraryOrPrefixFailsTheBinding()
    {
        QFETCH(QString, folder);
        QFETCH(bool, camBound);
        QFETCH(bool, namTried);
        SdkApi api;
        QVERIFY(!bindCameraLibrariesFrom(api, folder));
        // 83 is 106 slots less the 23 before the first camera slot. They stay filled even though
        // the binding as a whole has failed.
        QCOMPARE(boundSlots(api, kFirstCamSlot, kSdkSlotCount), camBound ? 83 : 0);
        QCOMPARE(boundSlots(api, 2, kFirstCamSlot), 0);
        // A namLib that is not null means only that the second library was tried; in the "camonly"
        // row it is set although that library is absent.
        QCOMPARE(api.namLib != nullptr, namTried);
    }

    void anOverlongPrefixIsCutShortNotOverrun()
    {
        SdkApi api;
        QVERIFY(bindCameraLibrariesFrom(api, fixture("longprefix")));
        // Only the plain names resolve; the prefixed ones find nothing.
        QVERIFY(api.DllEnumCamera != nullptr);
        QVERIFY(api.DllputPrivateFlag != nullptr);
        QVERIFY(api.cam_Open == nullptr);
        QVERIFY(api.cam_StartPullModeWithCallback == nullptr);
        QCOMPARE(boundSlots(api, 2, kFirstCamSlot), 21);
    }

    void builtLibrariesBind()
    {
        SdkApi api;
        QVERIFY(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)));
        QCOMPARE(boundSlots(api, 2, kFirstCamSlot), 21);
        // Every camera-library slot holds exactly what the library exports
        // under "Zedracam_" (or the plain name).
        for (std::size_t i = kFirstCamSlot; i < kSdkSlotCount; ++i) {
            // The array keeps the joined name alive while resolve() and the failure message use
            // its characters.
            const QByteArray name = sdkSlotName(i)[0] == '_' ? QByteArray("Zedracam") + sdkSlotName(i)
                                                             : QByteArray(sdkSlotName(i));
            // A function the library does not export passes as well, since both sides are then
            // null.
            QVERIFY2(sdkSlot(api, i) == reinterpret_cast<const void*>(api.camLib->resolve(name.constData())),
                     name.constData());
        }
        QCOMPARE(reinterpret_cast<void*>(api.cam_Open), reinterpret_cast<void*>(api.camLib->resolve("Zedracam_Open")));
        QCOMPARE(reinterpret_cast<void*>(api.cam_get_FocusMotor),
                 reinterpret_cast<void*>(api.camLib->resolve("Zedracam_get_FocusMotor")));
    }

    void programExitsWithMinusOneWithoutItsLibraries_data()
    {
        QTest::addColumn<QStringList>("libraries");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("camera library only") << QStringList{"libzedracam.so"};
        QTest::newRow("second library only") << QStringList{"libzedranam.so"};
    }

    void programExitsWithMinusOneWithoutItsLibraries()
    {
        QFETCH(QStringList, libraries);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = QStringLiteral(ZEDRA_BIN_DIR);
        // The program is copied and not linked, because a link can resolve to the build folder,
        // where both libraries are present.
        QVERIFY(QFile::copy(bin + "/Zorvista", dir.filePath("Zorvista")));
        for (const QString& lib : libraries)
            QVERIFY(QFile::link(bin + "/" + lib, dir.filePath(lib)));
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        p.start(dir.filePath("Zorvista"), QStringList());
        QVERIFY(p.waitForFinished(60000));
        // Comes before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // The system keeps only the low eight bits of an exit code, so -1 arrives as 255.
        QCOMPARE(p.exitCode(), 255);
    }
};

QTEST_GUILESS_MAIN(TestSdkApi)
#include "tst_sdkapi.moc"

// The main window's part of start-up and shutdown: settings and strings
// loaded, the second library started and its events relayed, and every
// library call safe when an entry is missing.
#include "app/shell/AppSettings.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"

#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <memory>

class TestMainWindow : public QObject {
    Q_OBJECT
    int m_frames = 0; // frame events relayed to the GUI thread

private slots:
    void init()
    {
        std::unique_ptr<QSettings>(openAppSettings())->clear();
        initUiStringMap();
    }
    void cleanup()
    {
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }

    void missingEntriesAreNotCalled()
    {
        SdkApi empty; // every slot null, as with libraries that lack them
        g_sdkApi = &empty;
        {
            MainWindow w;
            QCOMPARE(g_mainWindow, &w);
            w.close();
        }
        QVERIFY(g_mainWindow == nullptr);
    }

    void startsTheSecondLibraryAndRelaysItsEvents()
    {
        qputenv("ZEDRA_SIM", "usb:2,nam:1");
        SdkApi api;
        QVERIFY(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)));
        auto w = std::make_unique<MainWindow>();
        const auto finish = qScopeGuard([&] { api.nam_Fini(); });
        QCOMPARE(w->language, QString("def"));
        QCOMPARE(w->defaultPens.size(), 25);
        QCOMPARE(stringForId(g_uiStrings, "ids_ok").isEmpty(), false); // strings from build/i18n

        m_frames = 0;
        connect(w.get(), &MainWindow::orvonamEvent, this, [this](uint event, uint) { m_frames += event == 4; },
                Qt::QueuedConnection);
        ZnDevice devices[64];
        QCOMPARE(api.nam_Enum(devices, 64), 1);
        // Closed on every way out, before the window that receives its events.
        std::unique_ptr<void, sdkt::NamClose> cam(api.nam_Open(&devices[0]), api.nam_Close);
        QVERIFY(cam);
        QCOMPARE(api.nam_StartPullModeWithCallback(cam.get(), w.get()), 0); // _Init ran in the constructor
        QTRY_VERIFY(m_frames >= 2);
        cam.reset();

        w->panelWidth = 500;
        w->close(); // saves the settings, then ends the second library
        QCOMPARE(std::unique_ptr<QSettings>(openAppSettings())->value("PanelWidth").toInt(), 500);
        void* again = api.nam_Open(&devices[0]);
        QVERIFY(again);
        QVERIFY(api.nam_StartPullModeWithCallback(again, nullptr) != 0); // no event thread after _Fini
        api.nam_Close(again);
        qunsetenv("ZEDRA_SIM");
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

// The "Vorel" brand's window on a real X server (Xvfb) with a simulated
// camera of the camera library: the OEM capture panel runs a timed capture
// on the open camera, and the dock folds behind the side bar, shows one
// panel beside it and comes back. Pictures: build/artifacts/oem-panel.png
// and dock-bar.png.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvDockBar.h"
#include "app/panels/ZvDockTitle.h"
#include "app/panels/ZvOemCapturePanel_VOREL.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/Branding.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

namespace {

// Holds the text of each prompt that reaches answer(), so that a failed check can print what the
// application complained about.
QStringList g_prompts;
// Stands in for the message box once setMessagePrompt() has installed it. It returns ZvMsgOk at
// once, so a prompt cannot hold up the run waiting for a click.
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts << text;
    return ZvMsgOk;
}

// On the xcb platform the picture is taken from the screen and so holds what the X server
// displays. On other platforms the widget renders itself through grab().
QImage shoot(QWidget* widget)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return widget->screen()->grabWindow(widget->winId()).toImage();
    return widget->grab().toImage();
}

} // namespace

class TestOemScreenshot : public QObject {
    Q_OBJECT
private slots:
    void oemWindowWithASimulatedCamera()
    {
        qputenv("ZEDRA_SIM", "usb:5");
        // The brand is overridden before MainWindow is built, because the window is expected to
        // have its oemPanel as soon as it exists. The override outlives the window, so the last
        // step of the test takes it back.
        overrideBrandCompanyName("Vorel");
        // Qt by default quits the application when the last window closes, and window.close()
        // below would trigger that while the test is still tearing down.
        QApplication::setQuitOnLastWindowClosed(false);
        SdkApi api;
        QVERIFY(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)));
        // The global points at an object on this function's stack, so it has to be reset before
        // the function returns.
        g_sdkApi = &api;
        initUiStringMap();
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n"), QStringLiteral("en"));
        applyScreenDpi(96);
        setMessagePrompt(&answer);
        const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
        QVERIFY(QDir().mkpath(dir));
        {
            // The window lives in an inner block so that it is destroyed while g_sdkApi and the
            // string map still exist.
            MainWindow window;
            window.resize(1100, 900);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ZvCtrlPanel* ctrl = window.ctrlPanel;
            QVERIFY(ctrl->oemPanel);
            QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
            QVERIFY2(ctrl->camera, qPrintable(g_prompts.join("; ")));
            // With the camera open, the general capturePanel pointer and oemPanel must name the
            // same object, so code using either one reaches the same controls.
            QCOMPARE(ctrl->capturePanel, static_cast<ZvCapturePanel*>(ctrl->oemPanel));
            QVERIFY(QTest::qWaitFor([&] { return ctrl->camera->frameCount > 3; }, 20000));

            // A timed capture every 5 s, 3 images: the camera's time-lapse runs until stopped.
            ZvOemCapturePanel_VOREL* oem = ctrl->oemPanel;
            oem->intervalMinutes->setValue(0);
            oem->intervalSeconds->setValue(5);
            oem->setCaptureMode(1);
            oem->countBox->setValue(3);
            QTest::mouseClick(oem->startButton, Qt::LeftButton);
            QVERIFY2(g_prompts.isEmpty(), qPrintable(g_prompts.join("; ")));
            QVERIFY(ctrl->camera->isTimeLapseRunning());
            QVERIFY(window.oemCaptureActive);
            // The 3 typed into the panel's countBox must have reached the window, not just the
            // panel.
            QCOMPARE(window.autoCaptureCount(), 3);
            QTest::qWait(200);
            QVERIFY(shoot(&window).save(dir + QStringLiteral("/oem-panel.png")));
            QTest::mouseClick(oem->startButton, Qt::LeftButton);
            QVERIFY(!ctrl->camera->isTimeLapseRunning());

            // Fold the dock: the panels move to the side bar; one opens beside it.
            auto* title = qobject_cast<ZvDockTitle*>(window.cameraDock->titleBarWidget());
            QVERIFY(title);
            QTest::mouseClick(title->hideButton, Qt::LeftButton);
            QVERIFY(window.cameraDock->isHidden());
            QVERIFY(window.dockBar->isVisible());
            QCOMPARE(window.dockBar->panelActions().size(), ctrl->panels.size());
            window.dockBar->panelActions()[1]->trigger(); // the capture panel
            QVERIFY(window.dockBar->container->isVisible());
            QVERIFY(oem->isVisible());
            QTest::qWait(200);
            QVERIFY(shoot(&window).save(dir + QStringLiteral("/dock-bar.png")));

            window.dockBar->showAction()->trigger();
            QVERIFY(window.cameraDock->isVisible());
            QVERIFY(window.dockBar->isHidden());
            QVERIFY(oem->isVisible());
            // Visibility alone would not show that the panel was handed back, so its parentage is
            // checked too.
            QVERIFY(ctrl->isAncestorOf(oem));

            window.tabWidget->closeAllViews(-1);
            QVERIFY(!ctrl->camera);
            window.close();
        }
        releaseUiStringMap();
        g_sdkApi = nullptr;
        overrideBrandCompanyName(nullptr);
    }
};

QTEST_MAIN(TestOemScreenshot)
#include "tst_oem_screenshot.moc"

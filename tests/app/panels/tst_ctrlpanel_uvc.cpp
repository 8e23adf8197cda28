// The camera dock with simulated UVC cameras: the list shows the accepted
// devices (two of a name once), a click opens the UVC camera of the device's
// kind with live frames, a second click on its entry brings its live tab to
// the front, the dock arranges its panels, and unplugging the open camera
// closes it.
#include "app/camera/ZvCamera.h"
#include "app/camera/directshow/ZvSCamera.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvVideoView.h"
#include "tests/app/support/AppStart.h"
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcEnv.h"
#include "sim/uvc/SimUvcFirmware.h"

#include <QtTest>

using namespace zedra;

namespace {

// Filled by answer() and shared by the slots, so a test that compares the whole list clears it
// first.
QStringList g_prompts;

// Stands in for the message box: it keeps the text and answers OK at once, so no test waits for a
// user.
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

} // namespace

// The slots share one window and build on each other in their declared order. The click test
// leaves the kind-4 camera open for the unplug test, which in turn must leave no camera open for
// the last one.
class TestCtrlPanelUvc : public QObject {
    Q_OBJECT

    SdkApi api;
    std::unique_ptr<MainWindow> w;
    ZvCtrlPanel* ctrl = nullptr;
    // What plugUvc() returned for the kind-4 camera; unplugUvc() needs it to pull out that device
    // and no other.
    int portOf4 = 0;

    // Finds the entry by kind and device index, not by row, because a name listed once for two
    // devices makes the two differ: index 3 is clicked although the list has only three rows.
    // Returns the row, or -1 when nothing matches and nothing was clicked.
    int clickEntry(int kind, int index)
    {
        const QList<ZVCamList> entries = ctrl->camListPanel->entries();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].kind == kind && entries[i].index == index) {
                QTest::mouseClick(ctrl->camListPanel->label(i), Qt::LeftButton);
                return i;
            }
        return -1;
    }

    QStringList names() const
    {
        QStringList out;
        for (const ZVCamList& e : ctrl->camListPanel->entries())
            out << QString("%1:%2").arg(e.kind).arg(e.name);
        return out;
    }

    // Announces a device change as the dock's own signal, then delivers the events posted to the
    // dock, so the caller can check the result at once.
    void hotPlug()
    {
        emit ctrl->eventHotPlug();
        QCoreApplication::sendPostedEvents(ctrl);
    }

private slots:
    void initTestCase()
    {
        qputenv("ZEDRA_SIM", "");
        for (const char* what : {"3", "3", "6"}) {
            auto cam = what[0] == '3' ? std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{})
                                      : std::shared_ptr<sim::SimUvcCamera>(std::make_shared<sim::SimUvcFirmwareCamera>(6));
            cam->setPacing(false);
            sim::plugUvc(cam);
        }
        auto four = std::make_shared<sim::SimUvcFirmwareCamera>(4);
        four->setPacing(false);
        // Plugged last, which makes it the fourth device, index 3 in the clicks below.
        portOf4 = sim::plugUvc(four);
        QVERIFY(startApplication(api, &answer));
        w = std::make_unique<MainWindow>();
        ctrl = w->ctrlPanel;
        w->resize(1000, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanupTestCase()
    {
        // The window goes before g_sdkApi is cleared; ctrl points into the window and is not
        // usable after the reset.
        w->close();
        w.reset();
        g_sdkApi = nullptr;
        sim::unplugAllUvc();
    }

    void listShowsTheUvcCamerasOnce()
    {
        // Four devices give three entries, since the two plain cameras share a name.
        QCOMPARE(names(), (QStringList{"3:Zedra UVC Camera", "3:Zedra Microscope Camera", "3:ORBITHD3"}));
    }

    void aClickOpensTheCameraOfTheDevicesKind()
    {
        g_prompts.clear();
        QVERIFY(clickEntry(3, 3) >= 0); // the kind-4 camera, fourth device
        QVERIFY2(ctrl->camera, qPrintable(g_prompts.join("; ")));
        // The list entry has kind 3, yet the camera behind it reports 4: the class opened follows
        // the device, not the entry.
        QCOMPARE(ctrl->camera->cameraKind(), 4);
        auto* live = qobject_cast<ZvVideoView*>(w->curView);
        QVERIFY(live);
        QCOMPARE(live->imageSize(), QSize(1280, 960));
        QTRY_VERIFY_WITH_TIMEOUT(ctrl->camera->frameCount > 3, 30000);
        QCOMPARE(w->tabWidget->tabText(0), ctrl->camera->displayName());

        // Its own entry again: its live tab comes to the front, nothing opens.
        ZvCamera* open = ctrl->camera;
        QVERIFY(clickEntry(3, 3) >= 0);
        QCOMPARE(ctrl->camera, open);
        QVERIFY(g_prompts.isEmpty());
        QVERIFY(clickEntry(3, 0) >= 0); // another one: one camera at a time
        QCOMPARE(g_prompts, QStringList{stringForId(g_uiStrings, "ids_onecameraopen")});
        QCOMPARE(ctrl->camera, open);
    }

    void unpluggingTheOpenCameraClosesIt()
    {
        // The click test left its refusal text here, which would spoil the comparison below.
        g_prompts.clear();
        QVERIFY(ctrl->camera);
        sim::unplugUvc(portOf4);
        hotPlug();
        QVERIFY(!ctrl->camera);
        QCOMPARE(g_prompts, QStringList{stringForId(g_uiStrings, "ids_surpriseremoval")});
        QCOMPARE(names().size(), 2);
        w->tabWidget->closeAllViews(-1);
    }

    void aPlainCameraOpensAndClosesWithItsTab()
    {
        QVERIFY(clickEntry(3, 0) >= 0);
        QVERIFY(ctrl->camera);
        QCOMPARE(ctrl->camera->cameraKind(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(ctrl->camera->frameCount > 3, 30000);
        // Here closing the tab closes the camera, the reverse of the unplug test.
        w->tabWidget->closeAllViews(-1);
        QVERIFY(!ctrl->camera);
    }
};

QTEST_MAIN(TestCtrlPanelUvc)
#include "tst_ctrlpanel_uvc.moc"

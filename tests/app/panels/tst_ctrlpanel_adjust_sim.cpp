// The exposure, white-balance, colour and histogram panels driving a
// simulated colour camera of the camera library, checked through the
// library itself; and the camera's own reports (automatic exposure, one-push
// white balance, the live histogram) arriving back in the widgets.
#include "app/camera/ZvCamera.h"
#include "app/camera/ZvUCamera.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvExpPanel.h"
#include "app/panels/ZvHistPanel.h"
#include "app/panels/ZvHistWidget.h"
#include "app/panels/ZvImageAdjustPanels.h"
#include "app/panels/ZvWBPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "tests/app/support/AppStart.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

namespace {

// Nothing in this file clears the list, so a check that it is empty covers each message raised
// since startApplication was given answer, including those from earlier tests.
QStringList g_prompts;

// Replaces the message boxes: it notes the text and returns ZvMsgOk at once, so no modal dialog
// can hold up the run.
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

// Expands a collapsed panel as a click on its header would.
void expand(ZvPanel* p)
{
    if (p->hideStatus())
        p->hideGroupBox();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one window and one
// open camera. Settings therefore carry over: autoExposureReportsItsTimes, for example, needs
// automatic exposure to be off, as the test before it leaves it. Keep this in mind when moving or
// adding a slot.
class TestCtrlPanelAdjustSim : public QObject {
    Q_OBJECT

    SdkApi api;
    std::unique_ptr<MainWindow> w;
    ZvCtrlPanel* ctrl = nullptr;
    ZvUCamera* cam = nullptr;

    // A user's drag of a slider to a position.
    static void drag(QSlider* s, int position)
    {
        // setSliderDown puts sliderPressed and sliderReleased around the change, so handlers that
        // wait for the release run too. A bare setValue would give no release.
        s->setSliderDown(true);
        s->setValue(position);
        s->setSliderDown(false);
    }

private slots:
    void initTestCase()
    {
        // Set before startApplication, so that whatever reads the variable during start or
        // enumeration finds it.
        qputenv("ZEDRA_SIM", "usb:5");
        QVERIFY(startApplication(api, &answer));
        w = std::make_unique<MainWindow>();
        ctrl = w->ctrlPanel;
        w->resize(1000, 900);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QList<ZVCamList> entries = ctrl->camListPanel->entries();
        QVERIFY2(!entries.isEmpty() && entries[0].kind == 1, "the camera library lists no simulated camera");
        QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
        // The cast gives null if another camera class was opened. The check below then fails with
        // the collected prompts as its message, which tell why opening failed.
        cam = qobject_cast<ZvUCamera*>(ctrl->camera);
        QVERIFY2(cam && cam->isOpen(), qPrintable(g_prompts.join("; ")));
        // More than two frames must have arrived before any test touches a panel, so the camera is
        // known to be streaming.
        QTRY_VERIFY_WITH_TIMEOUT(cam->frameCount > 2, 30000);
        for (ZvPanel* p : {static_cast<ZvPanel*>(ctrl->exposurePanel), static_cast<ZvPanel*>(ctrl->wbPanel),
                           static_cast<ZvPanel*>(ctrl->colorPanel)})
            expand(p);
    }

    void cleanupTestCase()
    {
        // The views and the window go first and the library pointer last, because code that runs
        // while the window is torn down may still call through g_sdkApi.
        w->tabWidget->closeAllViews(-1);
        w.reset();
        g_sdkApi = nullptr;
    }

    void theLibraryCameraGetsThePlainPanels()
    {
        // The control panel holds several candidate panels and points exposurePanel and wbPanel at
        // the ones in use, so comparing pointers shows which were chosen for this camera.
        QCOMPARE(ctrl->exposurePanel, ctrl->plainExpPanel);
        QCOMPARE(ctrl->wbPanel, ctrl->tempTintWbPanel);
        QVERIFY(!ctrl->wbPanel->isHidden());
        QVERIFY(!ctrl->histPanel->isHidden());
        QVERIFY(g_prompts.isEmpty());
    }

    void whiteBalanceAndColourReachTheCamera()
    {
        auto* twb = qobject_cast<ZvTWBPanel*>(ctrl->wbPanel);
        twb->temp.slider->setValue(4200);
        twb->tint.slider->setValue(1300);
        int temp = 0, tint = 0;
        // Read back from the library rather than from the widgets, so a slider that moved without
        // sending its value would be caught.
        QCOMPARE(api.cam_get_TempTint(cam->handle, &temp, &tint), 0);
        QCOMPARE(temp, 4200);
        QCOMPARE(tint, 1300);

        ctrl->colorPanel->hue.slider->setValue(25);
        ctrl->colorPanel->saturation.slider->setValue(200);
        int hue = 0, saturation = 0;
        api.cam_get_Hue(cam->handle, &hue);
        api.cam_get_Saturation(cam->handle, &saturation);
        QCOMPARE(hue, 25);
        QCOMPARE(saturation, 200);

        // One-push balance: the camera answers with new values, which the sliders show.
        QTest::mouseClick(twb->onceButton, Qt::LeftButton);
        // The sliders still hold 4200 and 1300 from above, so a change in either one is the sign
        // that the answer has come. An answer of exactly these two values would time out.
        QTRY_VERIFY_WITH_TIMEOUT(twb->temp.slider->value() != 4200 || twb->tint.slider->value() != 1300, 30000);
        api.cam_get_TempTint(cam->handle, &temp, &tint);
        QCOMPARE(twb->temp.slider->value(), temp);
        QCOMPARE(twb->tint.slider->value(), tint);
    }

    void exposureTimeAndGainReachTheCameraOnTheLightStep()
    {
        ZvExpPanel* exp = ctrl->exposurePanel;
        // Clicked only if automatic exposure is on, since a click toggles the box and would
        // otherwise switch it on and take manual control away.
        if (exp->isAutoExposure())
            exp->autoExposureBox()->click();
        QVERIFY(exp->gainSlider()->isEnabled());
        // Counted from the slider's own minimum, so the value does not depend on the camera's gain
        // range: with a minimum of 100 the camera must report 150.
        exp->gainSlider()->setValue(exp->gainSlider()->minimum() + 50);
        unsigned short gain = 0;
        api.cam_get_ExpoAGain(cam->handle, &gain);
        QCOMPARE(int(gain), exp->gainSlider()->minimum() + 50);

        expand(ctrl->powerPanel);
        // 50 Hz light: 10 ms steps (from 60 Hz first, so the 50 Hz radio changes whatever the profile held).
        ctrl->powerPanel->ac60->click();
        ctrl->powerPanel->ac50->click();
        QVERIFY(ctrl->powerPanel->ac50->isChecked());
        QCOMPARE(ctrl->exposureStep, 10000);
        QSlider* time = exp->timeSlider();
        drag(time, time->maximum() / 2);
        unsigned t = 0;
        api.cam_get_ExpoTime(cam->handle, &t);
        // The position's exact time is not assumed, just that it falls on the light step: 30000
        // microseconds would pass, 34000 would leave 4000. The next check asks that rounding an
        // already rounded time changes nothing.
        QCOMPARE(t % 10000, 0u);
        QCOMPARE(int(t), ctrl->roundExposureTime(int(t)));
        QTRY_COMPARE_WITH_TIMEOUT(exp->timeButton()->text(), exposureTimeText(t), 30000);
    }

    void autoExposureReportsItsTimes()
    {
        ZvExpPanel* exp = ctrl->exposurePanel;
        QVERIFY(!exp->isAutoExposure());
        exp->autoExposureBox()->click();
        int on = 0;
        api.cam_get_AutoExpoEnable(cam->handle, &on);
        QVERIFY(on != 0);
        QVERIFY(!exp->timeSlider()->isEnabled() && exp->targetSlider()->isEnabled());
        exp->targetSlider()->setValue(60);
        unsigned short target = 0;
        api.cam_get_AutoExpoTarget(cam->handle, &target);
        QCOMPARE(int(target), 60);
        // The camera's own exposure changes come back as the panel's text.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The time is read anew on each poll, because automatic exposure may still be
                // moving it and an earlier reading would go stale.
                unsigned t = 0;
                api.cam_get_ExpoTime(cam->handle, &t);
                return exp->timeButton()->text() == exposureTimeText(t);
            }(),
            15000);
        // Switches automatic exposure off again, so the next test starts from the state this one
        // found.
        exp->autoExposureBox()->click();
    }

    void histogramShowsAndItsLevelsReachTheCamera()
    {
        expand(ctrl->histPanel);
        ZvHistWidget* widget = ctrl->histPanel->histWidget();
        auto hasBins = [widget] {
            // One bin above zero is enough: it shows that a histogram has reached the widget,
            // whatever the picture looks like.
            for (int i = 0; i < 256; ++i)
                if (widget->bin(0, i) > 0)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasBins(), 30000);

        // Drag the low marker of the RGB set to a quarter of the width.
        QCOMPARE(widget->channel(), 3);
        // The low marker is at the left edge while the low level is 0, so the press at x = 1 takes
        // hold of it.
        QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(1, 10));
        // Built by hand so that the move carries the pressed left button, which is what marks it
        // as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(widget->width() / 4, 10), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(widget->width() / 4, 10));
        // Integer arithmetic, cut off twice: a width of 258 gives x = 64, and 64 * 255 / 258 = 63.
        const int expected = (widget->width() / 4) * 255 / widget->width();
        unsigned short low[4] = {}, high[4] = {};
        api.cam_get_LevelRange(cam->handle, low, high);
        // Entries 0 and 2 must both have moved, because the RGB set changes the colour channels
        // together.
        QCOMPARE(int(low[0]), expected);
        QCOMPARE(int(low[2]), expected);

        // Defaults: the camera resets, and the widget shows what it reports.
        QTest::mouseClick(ctrl->histPanel->defaultsButton(), Qt::LeftButton);
        api.cam_get_LevelRange(cam->handle, low, high);
        QCOMPARE(int(low[0]), 0);
        QCOMPARE(widget->lowLevel(2), ushort(0));
        QVERIFY(g_prompts.isEmpty());
    }
};

QTEST_MAIN(TestCtrlPanelAdjustSim)
#include "tst_ctrlpanel_adjust_sim.moc"

// Software triggers from the trigger panel through the control panel to a
// library camera over a fake camera library: each press of "Single" takes
// one frame, also on a model whose stop lets a frame out.
#include "tests/app/camera/FakeCameraLibrary.h"

#include "app/camera/ZvUCamera.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvTriggerPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

QStringList g_prompts;
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts << text;
    return ZvMsgOk;
}

QString ui(const char* id) { return stringForId(g_uiStrings, id); }

} // namespace

class TestCtrlPanelTrigger : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        initUiStringMap();
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n"), QStringLiteral("en"));
        applyScreenDpi(96);
        setMessagePrompt(&answer);
    }
    void cleanupTestCase() { releaseUiStringMap(); }

    void singlePressTakesOneFrame_data()
    {
        QTest::addColumn<bool>("stopLetsAFrameOut");
        QTest::newRow("plain stop") << false;
        QTest::newRow("stop runs free for a moment") << true;
    }

    void singlePressTakesOneFrame()
    {
        QFETCH(bool, stopLetsAFrameOut);
        FakeLibraryScope lib;
        lib.device.stopLetsAFrameOut = stopLetsAFrameOut;
        ModelInfoV2 model{};
        model.flag = 3ull << 19; // software and outside trigger; no I/O lines: source 0 is software
        model.maxspeed = 3;
        model.preview = model.still = 1;
        model.res[0] = {64, 48};
        MainWindow w;
        w.resize(1000, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ZvCtrlPanel* ctrl = w.ctrlPanel;
        auto* cam = new ZvUCamera(fakeRecord(&model));
        ctrl->camera = cam;
        ctrl->openCamera();
        QVERIFY(cam->isOpen());
        auto* panel = qobject_cast<ZvTriggerPanel*>(ctrl->capturePanel);
        QVERIFY2(panel, "a camera that can be triggered gets the trigger panel");

        // On the round button itself: a radio takes clicks on its mark and text only.
        QTest::mouseClick(panel->triggerRadio, Qt::LeftButton, {}, QPoint(8, panel->triggerRadio->height() / 2));
        QVERIFY(cam->triggerMode);
        QVERIFY(panel->singleButton->isEnabled());
        for (int press = 1; press <= 3; ++press) {
            QTest::mousePress(panel->singleButton, Qt::LeftButton);
            QTest::mouseRelease(panel->singleButton, Qt::LeftButton);
            QCOMPARE(panel->singleButton->text(), ui("ids_stop"));
            QCOMPARE(lib.device.firePending(), 1);
            // The frame ended the run: the button is back, and nothing more was asked.
            QCOMPARE(panel->singleButton->text(), ui("ids_si"));
            QCOMPARE(lib.device.triggers, std::vector<unsigned short>(size_t(press), 1));
        }

        // A press while the frame has not come yet stops the run at the library.
        QTest::mousePress(panel->singleButton, Qt::LeftButton);
        QTest::mousePress(panel->singleButton, Qt::LeftButton);
        QCOMPARE(panel->singleButton->text(), ui("ids_si"));
        QCOMPARE(lib.device.triggers.back(), (unsigned short)0);
        lib.device.firePending(); // what the stop let out ends no run
        QCOMPARE(panel->singleButton->text(), ui("ids_si"));
        QVERIFY(g_prompts.isEmpty());
        ctrl->closeCamera();
    }
};

QTEST_MAIN(TestCtrlPanelTrigger)
#include "tst_ctrlpanel_trigger.moc"

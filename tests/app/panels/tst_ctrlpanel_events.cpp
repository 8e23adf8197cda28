// The control panel keeping its panels in step with a fake camera: the
// panel variants each camera kind gets, the record filling the panels on
// open, camera events read back from the widgets, exposure-time rounding to
// the light frequency, black-balance and black-level rescaling, and the
// histogram handed over from a library thread.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCapturePanel.h"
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

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <thread>

namespace {

// Installed for the whole run in initTestCase. It answers OK at once, so a message the panels
// raise cannot wait for a user, and it drops the text, so a prompt by itself fails no test.
int answer(QWidget*, const QString&, int, int) { return ZvMsgOk; }

// Builds one record entry. The empty braces zero whatever the four assignments do not cover. An
// entry is valid unless the caller says otherwise, which lets a test offer a parameter just by
// giving its numbers.
CameraParamEntry entry(int64_t value, int64_t minimum, int64_t maximum, bool valid = true)
{
    CameraParamEntry e{};
    e.value = value;
    e.minimum = minimum;
    e.maximum = maximum;
    e.valid = valid;
    return e;
}

// A colour camera whose record the test writes; it remembers what the panels asked of it.
class FakeCamera : public ZvCamera {
public:
    // Fills the record a camera reports on opening. A test that needs other values changes
    // initialParams between construction and open(), because the panels read them while opening.
    explicit FakeCamera(int kind) : m_kind(kind)
    {
        bmi.width = 64;
        bmi.height = 48;
        resolutions = {QSize(64, 48)};
        // A reference, so each assignment below lands in initialParams itself.
        CameraParamRecord& r = initialParams;
        r[P_AutoExposureEnable] = entry(0, 0, 1);
        r[P_AutoExposureTarget] = entry(120, 16, 220);
        // Microseconds: 20000 is shown as 20.00ms. The gain on the next line is in hundredths, so
        // its 100 is shown as 1.00.
        r[P_ExposureTime] = entry(20000, 100, 2000000);
        r[P_ExposureAGain] = entry(100, 100, 500);
        r[P_WhiteBalanceTemp] = entry(6500, 2000, 15000);
        r[P_WhiteBalanceTint] = entry(1000, 200, 2500);
        r[P_WhiteBalanceR] = entry(0, -127, 127);
        r[P_WhiteBalanceG] = entry(0, -127, 127);
        r[P_WhiteBalanceB] = entry(0, -127, 127);
        r[P_Hue] = entry(0, -180, 180);
        r[P_Saturation] = entry(128, 0, 255);
        r[P_Brightness] = entry(0, -64, 64);
        r[P_Contrast] = entry(0, -100, 100);
        r[P_Gamma] = entry(100, 20, 180);
        // The value picks a radio button on the power panel: 2 is dc, 1 is ac50.
        r[P_PowerFrequency] = entry(2, 0, 2);
        r[P_BlackBalance] = entry(0, 0, 255);
        r[P_MonochromeEnable] = entry(0, 0, 1);
        // A copy, not a link. A test that edits initialParams later leaves currentParams at these
        // values unless it copies them again, as the rounding test does.
        currentParams = initialParams;
    }
    int cameraKind() const override { return m_kind; }
    // There is no device to start, so opening always reports 0 and the panels go on to fill
    // themselves.
    int open() override { return 0; }
    bool isColor() const override { return true; }
    bool hasExpAuxRect() const override { return expAuxRect; }
    // Keeps both pointers so that a test can play the library and call back with the right
    // context. The panels switch the histogram off by passing null, which makes histogramCallback
    // also the sign of whether one is wanted.
    void setHistogramCallback(HistogramCallback callback, void* context) override
    {
        histogramCallback = callback;
        histogramContext = context;
    }
    // Stores the time as a camera would and also logs it, since the slider test must see the times
    // sent on the way and not just the last one.
    void onExpTimeValueChanged(int v) override
    {
        currentParams[P_ExposureTime].value = v;
        sentTimes.append(v);
    }
    // The sole place in this fake that writes the temperature after construction, so a changed
    // value proves that the panel reported back.
    void onWBTempValueChanged(int v) override { currentParams[P_WhiteBalanceTemp].value = v; }

    // Must be set before the camera is opened: for kind 3 it decides which exposure and
    // white-balance panels are chosen.
    bool expAuxRect = true;
    HistogramCallback histogramCallback = nullptr;
    void* histogramContext = nullptr;
    QList<int> sentTimes;

private:
    int m_kind;
};

SdkApi g_api;

} // namespace

// Runs each test, and each data row, on its own main window, built in init() and destroyed in
// cleanup(). A test prepares a FakeCamera, hands it over with open(), then either emits the
// camera's events and reads the widgets or works the widgets and reads what the fake recorded.
// closeCamera() ends the session by closing the tabs, so a second camera can be opened in the same
// window.
class TestCtrlPanelEvents : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> w;
    // Belongs to the window in w and is fetched again in init(), because the pointer is of no use
    // once that window is gone.
    ZvCtrlPanel* ctrl = nullptr;

    // The camera must be assigned first, as openCamera() takes no argument and works on
    // ctrl->camera. Returning the pointer lets a test create and open a camera in one expression.
    FakeCamera* open(FakeCamera* camera)
    {
        ctrl->camera = camera;
        ctrl->openCamera();
        return camera;
    }

    // Closes the camera by way of its tabs, as a user would. No event loop runs here, so objects
    // given to deleteLater() would linger; the second line delivers those deletions at once.
    void closeCamera()
    {
        w->tabWidget->closeAllViews(-1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        // The main window goes away after each test, and losing the last window must not ask the
        // application to quit while tests remain.
        QApplication::setQuitOnLastWindowClosed(false);
        initUiStringMap();
        applyScreenDpi(96);
        setMessagePrompt(&answer);
        g_sdkApi = &g_api; // no library: the list is empty
    }

    void init()
    {
        // Stored panel states from an earlier test would change which panels start expanded, so
        // the settings are emptied before the window can read them.
        QSettings().clear();
        w = std::make_unique<MainWindow>();
        ctrl = w->ctrlPanel;
    }

    void cleanup()
    {
        // The window goes first, then whatever its destruction left for deferred deletion, so
        // nothing of it reaches the next test.
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void eachKindGetsItsVariants_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("auxRect");
        QTest::addColumn<QString>("exposure");
        QTest::addColumn<QString>("wb");
        QTest::addColumn<bool>("inMs");
        QTest::newRow("library") << 1 << true << "ZvNExpPanel" << "ZvTWBPanel" << false;
        // This row and the next differ only in auxRect, which alone moves kind 3 from ZvNExpPanel
        // and ZvRGBWBPanel to ZvLLExpPanel and ZvAWBPanel.
        QTest::newRow("uvc with unit") << 3 << true << "ZvNExpPanel" << "ZvRGBWBPanel" << false;
        QTest::newRow("uvc plain") << 3 << false << "ZvLLExpPanel" << "ZvAWBPanel" << false;
        QTest::newRow("kind 4") << 4 << true << "ZvNExpPanel" << "ZvRGBWBPanel" << true;
        QTest::newRow("kind 6") << 6 << true << "ZvNExpPanel" << "ZvROIWBPanel" << true;
    }
    void eachKindGetsItsVariants()
    {
        QFETCH(int, kind);
        QFETCH(bool, auxRect);
        QFETCH(QString, exposure);
        QFETCH(QString, wb);
        QFETCH(bool, inMs);
        auto* camera = new FakeCamera(kind);
        camera->expAuxRect = auxRect;
        open(camera);
        // Comparing class names demands the exact variant; a qobject_cast would also accept a
        // derived class.
        QCOMPARE(ctrl->exposurePanel->metaObject()->className(), exposure.toLatin1());
        QCOMPARE(ctrl->wbPanel->metaObject()->className(), wb.toLatin1());
        QCOMPARE(ctrl->exposurePanel->exposureInMs, inMs);
        QVERIFY(!ctrl->exposurePanel->isHidden());
        QVERIFY(!ctrl->wbPanel->isHidden());
        // Of the kinds in the table, only kind 1 shows the histogram panel.
        QCOMPARE(ctrl->histPanel->isHidden(), kind != 1);
        QVERIFY(ctrl->visiblePanels.contains(ctrl->exposurePanel));
        int shownWb = 0;
        // Counts the visible white-balance panels among all five, so a variant left showing beside
        // the chosen one is caught.
        for (ZvPanel* p : {ctrl->tempTintWbPanel, ctrl->autoWbPanel, ctrl->rgbWbPanelA, ctrl->rgbWbPanelB,
                           ctrl->roiWbPanel})
            shownWb += p->isHidden() ? 0 : 1;
        QCOMPARE(shownWb, 1);
        // Without stored states: list and capture expanded, the rest collapsed.
        QVERIFY(!ctrl->camListPanel->hideStatus() && !ctrl->capturePanel->hideStatus());
        // hideStatus() is true for a collapsed panel, which is still visible as a header;
        // isHidden() above is about the whole panel.
        QVERIFY(ctrl->exposurePanel->hideStatus() && ctrl->wbPanel->hideStatus() && ctrl->histPanel->hideStatus());
        closeCamera();
    }

    void openingFillsThePanelsFromTheRecord()
    {
        auto* camera = new FakeCamera(1);
        // Valid although its numbers are all zero; timeEditAllowed is expected to be set with it.
        camera->initialParams[P_ExposureTimeInput] = entry(0, 0, 0);
        camera->initialParams[P_PixelFormat] = entry(0, 0, 3); // pixel formats, no bit-depth radios
        // With no valid black-balance entry the panel is expected in gray mode, checked through
        // bbGrayMode below.
        camera->initialParams[P_BlackBalance].valid = false;
        open(camera);
        auto* exp = ctrl->exposurePanel;
        QCOMPARE(exp->gainSlider()->maximum(), 500);
        QCOMPARE(exp->gainValueLabel()->text(), QString("1.00"));
        QCOMPARE(exp->timeButton()->text(), QString("20.00ms"));
        // Slider positions are not times, so the expected one comes from the camera's own
        // conversion and the test does not fix the scale.
        QCOMPARE(exp->exposureTimePosition(), camera->expTimeToSliderPos(20000));
        QVERIFY(exp->timeEditAllowed);
        auto* twb = qobject_cast<ZvTWBPanel*>(ctrl->wbPanel);
        QCOMPARE(twb->temp.slider->value(), 6500);
        QCOMPARE(ctrl->colorPanel->brightness.slider->minimum(), -64);
        QVERIFY(ctrl->powerPanel->dc->isChecked());
        QVERIFY(ctrl->bbGrayMode);
        QVERIFY(ctrl->bitdepthPanel->lowRadio->isHidden() && !ctrl->bitdepthPanel->pixelFormatList->isHidden());
        closeCamera();

        camera = new FakeCamera(1);
        camera->initialParams[P_PixelFormat] = entry(0, 0, 3);
        // With both entries valid the bit depth wins over the pixel formats: the radios show, the
        // list hides, and the value 1 checks highRadio.
        camera->initialParams[P_BitDepth] = entry(1, 0, 12);
        open(camera);
        QVERIFY(!ctrl->bitdepthPanel->highRadio->isHidden() && ctrl->bitdepthPanel->pixelFormatList->isHidden());
        QVERIFY(ctrl->bitdepthPanel->highRadio->isChecked());
        closeCamera();
    }

    void cameraEventsReachThePanels()
    {
        FakeCamera* camera = open(new FakeCamera(1));
        auto* exp = ctrl->exposurePanel;
        auto* twb = qobject_cast<ZvTWBPanel*>(ctrl->wbPanel);
        // The checks follow each emit directly, with no event loop in between, so they need the
        // panel to handle the event during the emit.
        auto send = [camera](eEvent e, int v) { emit camera->sendEvent(e, v); };

        send(EVT_GAIN_CHANGED, 250);
        QCOMPARE(exp->gainPosition(), 250);
        QCOMPARE(exp->gainValueLabel()->text(), QString("2.50"));
        send(EVT_AUTO_EXPOSURE, 1);
        QVERIFY(exp->isAutoExposure() && !exp->gainSlider()->isEnabled());
        send(EVT_EXPOSURE_TARGET, 150);
        QCOMPARE(exp->targetSlider()->value(), 150);
        send(EVT_WB_TEMP, 7000);
        send(EVT_WB_TINT, 1200);
        QCOMPARE(twb->temp.slider->value(), 7000);
        QCOMPARE(twb->tint.value->text(), QString("1200"));
        QCOMPARE(camera->currentParams[P_WhiteBalanceTemp].value, 7000); // the slider reports back
        send(EVT_HUE, 33);
        send(EVT_GAMMA, 120);
        QCOMPARE(ctrl->colorPanel->hue.slider->value(), 33);
        QCOMPARE(ctrl->colorPanel->gamma.value->text(), QString("120"));
        send(EVT_COLOR_MODE, 1);
        QCOMPARE(ctrl->histPanel->channelList()->count(), 1);
        // The list holds a single channel now, so 4 cannot be a position in it; the widget takes
        // the number as the channel itself.
        send(EVT_HIST_CHANNEL, 4);
        QCOMPARE(ctrl->histPanel->histWidget()->channel(), 4);
        send(EVT_POWER_FREQUENCY, 1);
        QVERIFY(ctrl->powerPanel->ac50->isChecked());
        send(EVT_SAMPLE_MODE, 1);
        QVERIFY(ctrl->samplePanel->skipRadio->isChecked());

        // Kinds without meaning and unknown modes change nothing.
        twb->onceButton->setEnabled(true);
        for (int kind : {10, 13, 39, 200})
            send(eEvent(kind), 1);
        send(EVT_WB_MODE, 5);
        QVERIFY(twb->onceButton->isEnabled());
        // A known mode does disable the buttons, which shows that the check before it passed
        // because mode 5 was ignored and not because the event never arrived.
        send(EVT_WB_MODE, 1);
        QVERIFY(!twb->onceButton->isEnabled() && !twb->defaultsButton->isEnabled());
        closeCamera();
    }

    void exposureTimesAreRoundedToTheLightStep_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("rounded");
        QTest::newRow("down") << 1 << 100 << 2000000 << 12345 << 10000;
        // Exactly halfway between 10000 and 20000, so this fixes that ties go up.
        QTest::newRow("up") << 1 << 100 << 2000000 << 15000 << 20000;
        // The nearest multiple of 10000 is 0, which lies below the minimum of 100, so the next one
        // up is taken.
        QTest::newRow("below minimum") << 1 << 100 << 2000000 << 2000 << 10000;
        // 96000 is nearest to 100000, but that exceeds 99000, so the result steps back to 90000.
        QTest::newRow("above maximum") << 1 << 100 << 99000 << 96000 << 90000;
        // No multiple of 10000 lies between 3000 and 7000, so the minimum itself is the answer.
        QTest::newRow("range narrower than a step") << 1 << 3000 << 7000 << 5000 << 3000;
        QTest::newRow("directshow") << 4 << 100 << 2000000 << 12345 << 12345;
    }
    void exposureTimesAreRoundedToTheLightStep()
    {
        QFETCH(int, kind);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, time);
        QFETCH(int, rounded);
        auto* camera = new FakeCamera(kind);
        // The minimum doubles as the opening value, which keeps it inside every row's range.
        camera->initialParams[P_ExposureTime] = entry(minimum, minimum, maximum);
        camera->currentParams = camera->initialParams;
        open(camera);
        ctrl->powerPanel->ac50->click(); // 50 Hz light: a step of 10 ms
        QCOMPARE(ctrl->exposureStep, kind == 1 ? 10000 : 1);
        QCOMPARE(ctrl->roundExposureTime(time), rounded);
        closeCamera();
    }

    void exposureTimeEventsUpdateOnceAndNeverCarryOver()
    {
        FakeCamera* camera = open(new FakeCamera(1));
        ctrl->powerPanel->ac50->click();
        auto* exp = ctrl->exposurePanel;
        emit camera->sendEvent(EVT_EXPOSURE_TIME_CHANGED, 12345);
        QCOMPARE(exp->timeButton()->text(), QString("10.00ms"));
        // A text the panel would never write: it survives only if the next two events leave the
        // button alone. 11000 rounds to the 10000 already shown, and the other event brings 10000
        // as it is.
        exp->timeButton()->setText("marker");
        emit camera->sendEvent(EVT_EXPOSURE_TIME_CHANGED, 11000); // the same once rounded
        emit camera->sendEvent(EVT_EXPOSURE_TIME, 10000);
        QCOMPARE(exp->timeButton()->text(), QString("marker"));
        emit camera->sendEvent(EVT_EXPOSURE_TIME, 30000);
        QCOMPARE(exp->timeButton()->text(), QString("30.00ms"));
        closeCamera();

        // The next camera opens at 5 ms; its first report of 30 ms must show.
        auto* next = new FakeCamera(1);
        // The camera before it ended on 30000. If that time were remembered, the equal report
        // below would count as no change and the button would stay at 5.00ms.
        next->initialParams[P_ExposureTime].value = 5000;
        open(next);
        QCOMPARE(ctrl->exposurePanel->timeButton()->text(), QString("5.00ms"));
        emit next->sendEvent(EVT_EXPOSURE_TIME, 30000);
        QCOMPARE(ctrl->exposurePanel->timeButton()->text(), QString("30.00ms"));
        closeCamera();
    }

    void theSliderSnapsToTheRoundedTimeOnRelease()
    {
        FakeCamera* camera = open(new FakeCamera(1));
        ctrl->powerPanel->ac60->click(); // 60 Hz: 8333 us
        // Light on 60 Hz mains flickers 120 times a second, and 1000000 / 120 is 8333 in whole
        // microseconds.
        QCOMPARE(ctrl->exposureStep, 8333);
        // Drops the times sent while opening and by the click, so that only the drag is judged.
        camera->sentTimes.clear();
        QSlider* s = ctrl->exposurePanel->timeSlider();
        // Imitates a drag: Qt reports a press here and a release when the flag is cleared, with
        // the move in between. At least two times are expected, and each must be a multiple of the
        // step.
        s->setSliderDown(true);
        s->setValue(s->value() + 10);
        s->setSliderDown(false);
        QVERIFY(camera->sentTimes.size() >= 2);
        for (int t : camera->sentTimes)
            QCOMPARE(t % 8333, 0);
        closeCamera();
    }

    void blackBalanceAndBlackLevelFollowTheBitDepth()
    {
        open(new FakeCamera(1));
        ZvBBPanel* bb = ctrl->bbPanel;
        bb->setChannelValue(ZvBBPanel::Red, 10);
        bb->setChannelValue(ZvBBPanel::Blue, 3);
        ctrl->UpdateBlackBalanceRange(12, 1, true); // to 12 bits: values times 16
        // 4095 is the largest 12-bit value, and 10 * 16 gives the 160 checked next.
        QCOMPARE(bb->rows[ZvBBPanel::Red].slider->maximum(), 4095);
        QCOMPARE(bb->channelValue(ZvBBPanel::Red), 160);
        // Scaling has to depend on the change of range and not on the call; a second factor of 16
        // would turn 160 into 2560.
        ctrl->UpdateBlackBalanceRange(12, 1, true); // the same mode again keeps them
        QCOMPARE(bb->channelValue(ZvBBPanel::Red), 160);
        QCOMPARE(bb->channelValue(ZvBBPanel::Blue), 48);
        ctrl->UpdateBlackBalanceRange(12, 0, true); // back to 8 bits
        QCOMPARE(bb->channelValue(ZvBBPanel::Red), 10);
        // The same rule downwards: dividing 10 by 16 once more would lose the value.
        ctrl->UpdateBlackBalanceRange(12, 0, true);
        QCOMPARE(bb->channelValue(ZvBBPanel::Red), 10);

        QSlider* level = ctrl->blackLevelPanel->slider;
        level->setValue(5);
        // Two bits more than 8 means a factor of 4, so 5 becomes 20.
        ctrl->UpdateBlackLevelRange(10, 1, false);
        QCOMPARE(level->maximum(), 124);
        QCOMPARE(level->value(), 20);
        QCOMPARE(ctrl->blackLevelPanel->maximumLabel->text(), QString("124"));
        QCOMPARE(ctrl->blackLevelPanel->valueLabel->text(), QString("20"));
        ctrl->UpdateBlackLevelRange(9, 1, false); // no range for 9 bits: only the value scales
        QCOMPARE(level->maximum(), 124);
        QCOMPARE(level->value(), 40);
        closeCamera();
    }

    void histogramCrossesFromALibraryThread()
    {
        w->show();
        // In Qt a child counts as visible only once its window is shown, and a hidden panel gets
        // no histogram.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        FakeCamera* camera = open(new FakeCamera(1));
        QVERIFY(!camera->histogramCallback); // collapsed: no histogram asked for
        // The same call expands and collapses, depending on the current state; the end of the test
        // uses it to collapse.
        ctrl->histPanel->hideGroupBox(); // expand
        QVERIFY(camera->histogramCallback);
        // Static arrays start at zero, so each channel has just the one filled bin set below.
        static float gray[256], red[256], green[256], blue[256];
        red[1] = 10;
        green[2] = 20;
        blue[3] = 40;
        gray[4] = 7;
        // Joining first makes sure the callback has returned, so its update is already queued for
        // the panel when the posted events are delivered on this thread.
        std::thread library([camera] { camera->histogramCallback(gray, red, green, blue, camera->histogramContext); });
        library.join();
        QCoreApplication::sendPostedEvents(ctrl);
        ZvHistWidget* widget = ctrl->histPanel->histWidget();
        // The colours share one scale, their common peak of 40: 10 / 40 is 0.25, 20 / 40 is 0.5
        // and 40 / 40 is 1. Gray is scaled by its own peak, 7 / 7.
        QCOMPARE(widget->bin(0, 1), 0.25f);
        QCOMPARE(widget->bin(1, 2), 0.5f);
        QCOMPARE(widget->bin(2, 3), 1.0f);
        QCOMPARE(widget->bin(3, 4), 1.0f);

        // Hidden, the panel gets nothing.
        ctrl->histPanel->hide();
        // Had this call got through, blue's bin would drop to 0; the old 1.0 shows that the widget
        // was not touched.
        blue[3] = 0;
        camera->histogramCallback(gray, red, green, blue, camera->histogramContext);
        QCoreApplication::sendPostedEvents(ctrl);
        QCOMPARE(widget->bin(2, 3), 1.0f);

        ctrl->histPanel->show();
        ctrl->histPanel->hideGroupBox(); // collapse again: the callback goes
        QVERIFY(!camera->histogramCallback);
        closeCamera();
    }
};

// Supplies main() and runs the private slots in the order they are declared. The moc include after
// it is needed because the Q_OBJECT class lives in a source file.
QTEST_MAIN(TestCtrlPanelEvents)
#include "tst_ctrlpanel_events.moc"

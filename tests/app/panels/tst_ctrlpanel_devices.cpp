// The control panel with the device panels: the OEM capture panel under both
// brandings (timed capture, light level, watermark, an error close), and the
// end of correction captures that yielded no reference.
#include "app/camera/ZvCamera.h"
#include "app/camera/ZvDfc.h"
#include "app/panels/ZvCorrectionPanels.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvMiscPanel.h"
#include "app/panels/ZvTecPanel.h"
#include "app/panels/ZvOemCapturePanel_VOREL.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/AppSettings.h"
#include "app/shell/Branding.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTime>
#include <QtTest>

#include <memory>

namespace {

// Emptied by init before each test, so a test sees just its own messages.
QStringList g_prompts;
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts << text;
    return ZvMsgOk;
}

// Looks the text up in the same table the panels use, so the expected strings follow the loaded
// language file.
QString ui(const char* id) { return stringForId(g_uiStrings, id); }

SdkApi g_api; // lists nothing: the tests open their own cameras

// A camera without hardware: it opens at once, its correction data is whatever the two flags say,
// and it writes the commands it receives into lights and sent. Tests play the library's part by
// emitting sendEvent and ffcCapture on it.
class FakeCamera : public ZvCamera {
    Q_OBJECT
public:
    FakeCamera()
    {
        bmi.width = 8;
        bmi.height = 4;
        resolutions = {QSize(8, 4)};
    }
    int cameraKind() const override { return 1; }
    QString displayName() const override { return QStringLiteral("Fake"); }
    int open() override { return 0; }
    // Tests flip ffcData and fpnData directly, to decide whether a correction run seems to have
    // left a reference.
    bool hasCorrectionData(bool fixedPattern) const override { return fixedPattern ? fpnData : ffcData; }
    void setLightOn(bool on) override { lights << on; }
    void feedDarkFrame()
    {
        // The size is taken from bmi on each call, with three bytes a pixel: 8 * 4 * 3 = 96 bytes
        // at first. Rows of 24 bytes are already a multiple of four and need no padding.
        std::vector<uint8_t> frame(std::size_t(bmi.width) * bmi.height * 3, 5);
        dfc->addFrame(frame.data());
    }
    void onTecStatusChanged(bool on, int t) override { sent << QString("tec %1 %2").arg(on).arg(t); }
    void onTecTempChanged(int t) override { sent << QString("target %1").arg(t); }
    void onFanSpeedLevelChanged(int v) override { sent << QString("fan %1").arg(v); }
    bool ffcData = false, fpnData = false;
    QList<bool> lights;
    // Commands in the order received. An empty list after opening proves that filling the panels
    // sent nothing back to the camera.
    QStringList sent;

signals:
    // The library camera's flat-field progress, which the control panel connects by name.
    void ffcCapture(int step, int total);
};

// The store under the OEM brand.
QSettings* vorelStore()
{
    // The brand must be set before the store is opened, as it decides which store that is. The
    // override stays in force after the return, and the caller owns the returned object.
    overrideBrandCompanyName("Vorel");
    return openAppSettings();
}

// Sets the timed-capture values a user would type.
void setTimedCapture(ZvOemCapturePanel_VOREL* p, int minutes, int seconds, int mode, int compensation)
{
    // With a compensation of 0 the box is unchecked and the seconds keep their old value. Mode 2
    // also needs a total time, which the caller sets itself.
    p->intervalMinutes->setValue(minutes);
    p->intervalSeconds->setValue(seconds);
    p->setCaptureMode(mode);
    p->compensationBox->setChecked(compensation > 0);
    if (compensation > 0)
        p->compensationSeconds->setValue(compensation);
}

} // namespace

// Each test builds its own window under the brand it needs, and cleanup destroys it, so no window
// or camera passes from one test to the next. The stored settings can, which is why tests set the
// widgets they depend on.
class TestCtrlPanelDevices : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> w;
    // Belongs to the window in w and dangles after w.reset() until makeWindow sets it again.
    ZvCtrlPanel* ctrl = nullptr;

    FakeCamera* openFake(const CameraParamRecord& params = {})
    {
        auto* camera = new FakeCamera;
        // The parameters go in before openCamera, because opening is what fills the panels from
        // them. The returned pointer must not be used once the control panel has let go of the
        // camera.
        camera->initialParams = params;
        camera->currentParams = params;
        ctrl->camera = camera;
        ctrl->openCamera();
        return camera;
    }

    void makeWindow(const char* brand)
    {
        // The brand comes before the window, since the control panel decides while it is built
        // whether to have the OEM panel. A test that already has a window resets w first;
        // otherwise the new window would be built while the old one still exists.
        overrideBrandCompanyName(brand);
        w = std::make_unique<MainWindow>();
        ctrl = w->ctrlPanel;
    }

private slots:
    void initTestCase()
    {
        // Windows come and go between tests, and closing the last one must not end the
        // application.
        QApplication::setQuitOnLastWindowClosed(false);
        initUiStringMap();
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n"), QStringLiteral("en"));
        applyScreenDpi(96);
        setMessagePrompt(&answer);
        // Both enumerators report zero devices, so the window finds no real camera on the machine
        // running the test. They are in place before g_sdkApi is published.
        g_api.DllEnumCamera = [](DeviceRecordV2*) -> unsigned { return 0; };
        g_api.nam_Enum = [](ZnDevice*, int32_t) -> int32_t { return 0; };
        g_sdkApi = &g_api;
    }
    void cleanupTestCase() { releaseUiStringMap(); }

    void init() { g_prompts.clear(); }

    void cleanup()
    {
        // The order matters: the window writes its settings as it goes, so the brand override must
        // still hold then. Objects left to deleteLater are destroyed next, and the override is
        // lifted last.
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        overrideBrandCompanyName(nullptr);
    }

    // ---- branding ---------------------------------------------------------------------

    void oemPanelOnlyForItsBrand()
    {
        makeWindow(nullptr);
        QVERIFY(!ctrl->oemPanel);
        openFake();
        QVERIFY(ctrl->capturePanel != nullptr);
        QVERIFY(!qobject_cast<ZvOemCapturePanel_VOREL*>(ctrl->capturePanel));
        w.reset();

        makeWindow("Vorel");
        QVERIFY(ctrl->oemPanel);
        openFake();
        // The OEM panel exists from construction, but this checks that opening a camera made it
        // the active capture panel.
        QCOMPARE(ctrl->capturePanel, static_cast<ZvCapturePanel*>(ctrl->oemPanel));
        QVERIFY(ctrl->oemPanel->startButton->isEnabled());
    }

    // ---- the OEM panel ------------------------------------------------------------------

    void timedCaptureIsCheckedOnEveryClick_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("compensation");
        QTest::addColumn<QString>("message");
        // An interval of 0 minutes and 0 seconds is refused.
        QTest::newRow("no interval") << 0 << 0 << 0 << 0 << "ids_capspanerr";
        // Five seconds of light is also what the next row refuses, yet here the missing total time
        // is the one message expected.
        QTest::newRow("no total time") << 0 << 10 << 2 << 5 << "ids_captterr";
        // With an interval of 10 seconds, 5 seconds of light compensation is refused and the 4 of
        // the next row is accepted, so the two rows pin the limit from both sides.
        QTest::newRow("light too long") << 0 << 10 << 1 << 5 << "ids_capstless";
        QTest::newRow("light fits") << 0 << 10 << 1 << 4 << "";
    }
    void timedCaptureIsCheckedOnEveryClick()
    {
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QFETCH(int, mode);
        QFETCH(int, compensation);
        QFETCH(QString, message);
        makeWindow("Vorel");
        openFake(); // without a camera the panel's controls are off
        ZvOemCapturePanel_VOREL* p = ctrl->oemPanel;
        setTimedCapture(p, minutes, seconds, mode, compensation);
        // Zeroed explicitly, as the fields may hold a default or stored time that would let the
        // check pass.
        if (mode == 2) {
            p->totalHours->setValue(0);
            p->totalMinutes->setValue(0);
        }
        QSignalSpy starts(p, &ZvCapturePanel::startCapture);
        p->startButton->click();
        if (!message.isEmpty()) {
            // Comparing the whole list asks for exactly one message, so a click that failed two
            // checks and reported both would not pass.
            QCOMPARE(g_prompts, QStringList{ui(message.toLatin1().constData())});
            QVERIFY(starts.isEmpty());
            return;
        }
        QVERIFY(g_prompts.isEmpty());
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0][0].toBool(), true);
        QCOMPARE(p->startButton->text(), ui("ids_stopdspz"));
        // The interval is locked while the capture runs, but the button must stay usable because
        // it is now the one that stops it.
        QVERIFY(!p->intervalMinutes->isEnabled() && p->startButton->isEnabled());
        // Interval and light time are in seconds: 0 minutes and 10 seconds give 10.
        QCOMPARE(p->timedCaptureInterval(), 10);
        QCOMPARE(p->timedCaptureCount(), p->countBox->value());
        QCOMPARE(p->lightCompensationTime(), 4);
        // The second click takes the stop path: startCapture is emitted again, this time with
        // false, and the fields are unlocked.
        p->startButton->click();
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[1][0].toBool(), false);
        QVERIFY(p->intervalMinutes->isEnabled());
    }

    void anErrorCloseEndsTheTimedCapture()
    {
        makeWindow("Vorel");
        FakeCamera* camera = openFake();
        ZvOemCapturePanel_VOREL* p = ctrl->oemPanel;
        // Mode 0 with 3 seconds of light in a 10 second interval passes the checks, so the click
        // below really starts the capture.
        setTimedCapture(p, 0, 10, 0, 3);
        p->startButton->click();
        QVERIFY(w->oemCaptureActive);
        QVERIFY(camera->isTimeLapseRunning());
        QCOMPARE(camera->lights, QList<bool>{false}); // compensation: the light waits for the cycle
        // The checks follow without waiting, so the event has to close the camera, reset the
        // button and end the window's capture state before emit returns. The camera pointer is not
        // used after this.
        emit camera->sendEvent(EVT_ERROR, ERROR_CAMERA);
        QVERIFY(!ctrl->camera);
        QCOMPARE(p->startButton->text(), ui("ids_strtdspz"));
        QVERIFY(!w->oemCaptureActive);
    }

    void lightLevelIsTakenOverOrSent()
    {
        makeWindow("Vorel");
        ZvOemCapturePanel_VOREL* p = ctrl->oemPanel;
        QSignalSpy sent(p, &ZvCapturePanel::lightValueChanged);
        p->savedLightValue = -1;
        p->setLightRange(30, 0, 100); // nothing stored: the camera's level is taken over
        QCOMPARE(p->lightSlider->value(), 30);
        QCOMPARE(p->lightValueLabel->text(), QString("30"));
        QVERIFY(sent.isEmpty());
        // Minimum and maximum are both 40, which marks a light that cannot be set. The slider must
        // keep its 30 rather than take the 20.
        p->setLightRange(20, 40, 40); // no range: nothing changes
        QCOMPARE(p->lightSlider->value(), 30);
        // The stored level wins over the camera's 30 and is cut from 150 to the maximum of 100.
        // One signal in total also confirms that the two calls before sent nothing.
        p->savedLightValue = 150;
        p->setLightRange(30, 0, 100); // stored outside the range: clamped and sent
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0][0].toInt(), 100);
        QCOMPARE(p->lightSlider->value(), 100);
    }

    void lightLevelIsStoredOnlyWhenSet()
    {
        {
            // The inner scope destroys the settings object, which writes the value out, before the
            // window opens the same store.
            std::unique_ptr<QSettings> st(vorelStore());
            st->setValue("OemCaptureLightVal", 42);
        }
        makeWindow("Vorel");
        QCOMPARE(ctrl->oemPanel->savedLightValue, 42);
        // Without a range the slider's position means nothing, so closing the window must leave
        // the stored 42 alone.
        w.reset(); // no camera gave the light a range
        {
            std::unique_ptr<QSettings> st(vorelStore());
            QCOMPARE(st->value("OemCaptureLightVal").toInt(), 42);
        }
        makeWindow("Vorel");
        // The range makes the slider valid: the stored 42 fits in 0 to 80, then the user's 70
        // replaces it and is written when the window goes.
        ctrl->oemPanel->setLightRange(10, 0, 80);
        ctrl->oemPanel->lightSlider->setValue(70);
        w.reset();
        std::unique_ptr<QSettings> st(vorelStore());
        QCOMPARE(st->value("OemCaptureLightVal").toInt(), 70);
    }

    void watermarkIsTheCheckedParts()
    {
        makeWindow("Vorel");
        openFake();
        ZvOemCapturePanel_VOREL* p = ctrl->oemPanel;
        QVERIFY(p->infoTimer && p->infoTimer->isActive());
        QCOMPARE(p->infoTimer->interval(), 1000);
        // Done before the spy is attached, so watermarks emitted by these changes are not counted.
        for (QCheckBox* b : {p->dateBox, p->timeBox, p->temperatureBox})
            b->setChecked(false); // whatever an earlier run stored
        QSignalSpy marks(p, &ZvCapturePanel::showWatermark);
        // The new text must come with the click itself, without waiting for the one-second timer.
        p->timeBox->click();
        QCOMPARE(marks.size(), 1);
        const QString mark = marks[0][0].toString();
        QVERIFY(QTime::fromString(mark, "hh:mm:ss").isValid());
        p->timeBox->click();
        // With no part checked the watermark is an empty text, which clears the one shown.
        QCOMPARE(marks[1][0].toString(), QString());
        p->dateBox->click();
        p->timeBox->click();
        // Date and time are joined by a single space. The last signal is read because the click on
        // the date alone has already sent a text of its own.
        QCOMPARE(marks.last()[0].toString().count(' '), 1);
    }

    // ---- filling and events -------------------------------------------------------------

    void openingACooledCameraKeepsItsTargetAndFan()
    {
        makeWindow(nullptr);
        // Each entry holds the value, its minimum, its maximum and a flag that the camera has it.
        // Temperatures are in tenths of a degree, so -100 within -500 to 400 is -10 degrees within
        // -50 to 40.
        CameraParamRecord rec;
        rec[P_TecSwitch] = {1, 0, 1, true};
        rec[P_TargetTemperature] = {-100, -500, 400, true};
        rec[P_FanSpeedValue] = {2, 0, 3, true};
        rec[P_Sharpness] = {7, 0, 500, true};
        rec[P_RollingShutter] = {1, 0, 1, true};
        rec[P_GlobalReset] = {1, 0, 1, true};
        FakeCamera* camera = openFake(rec);
        auto* tec = static_cast<ZvTecPanel*>(ctrl->tecPanel);
        QVERIFY(!tec->isHidden());
        QCOMPARE(tec->targetBox->value(), -10);
        QVERIFY(tec->onRadio->isChecked());
        QCOMPARE(tec->fanSlider->value(), 2);
        auto* misc = static_cast<ZvMiscPanel*>(ctrl->miscPanel);
        // The record offers both rolling shutter and global reset, and each gives the list one
        // entry, in this order.
        QCOMPARE(misc->shutterCombo->count(), 2);
        QCOMPARE(misc->shutterCombo->itemText(0), ui("ids_rosh"));
        QCOMPARE(misc->shutterCombo->itemText(1), ui("ids_globalrs"));
        QCOMPARE(misc->sharpnessSlider->value(), 7);
        // Filling the widgets changes their values, but must not echo these to the camera as
        // commands; that could overwrite the target and fan level it already runs with.
        QVERIFY(camera->sent.isEmpty());

        // The user's own changes do reach the camera, in whole degrees.
        tec->targetBox->setValue(-15);
        // The record is in tenths but the command is in whole degrees, so -15 is sent as it stands
        // and not as -150.
        tec->applyButton->click();
        QCOMPARE(camera->sent, QStringList{"target -15"});

        emit camera->sendEvent(EVT_SHARPNESS, 12);
        QCOMPARE(misc->sharpnessSlider->value(), 12);
    }

    void resetEventsSwitchCorrectionsOff()
    {
        makeWindow(nullptr);
        FakeCamera* camera = openFake();
        auto* ffc = static_cast<ZvFfcPanel*>(ctrl->ffcPanel);
        // Made available by hand, because the camera has no correction data and a click on a
        // disabled box does nothing.
        ffc->setCorrectionAvailable(true);
        ffc->enableBox->click();
        // Attached after the click, so the one signal counted is the one caused by the reset
        // event.
        QSignalSpy status(ffc, &ZvFfcPanel::ffcStatusChanged);
        emit camera->sendEvent(EVT_FFC_RESET, 0);
        QVERIFY(!ffc->enableBox->isChecked() && !ffc->enableBox->isEnabled());
        QCOMPARE(status.size(), 1);
        QCOMPARE(status[0][0].toBool(), false);
    }

    // ---- corrections ------------------------------------------------------------------

    void aStoppedDarkFieldLeavesNoCorrectionOn()
    {
        makeWindow(nullptr);
        FakeCamera* camera = openFake();
        auto* dfc = static_cast<ZvDfcPanel*>(ctrl->dfcPanel);
        // Three frames make one reference: after two the label reads "2 / 3", and the third ends
        // the capture without a click and makes the correction available.
        dfc->quantityBox->setValue(3);
        dfc->captureButton->click();
        QCOMPARE(dfc->captureButton->text(), ui("ids_stop"));
        camera->feedDarkFrame();
        camera->feedDarkFrame();
        QCOMPARE(dfc->statusLabel->text(), QString("2 / 3"));
        camera->feedDarkFrame();
        QCOMPARE(dfc->captureButton->text(), ui("ids_capture"));
        QCOMPARE(dfc->statusLabel->text(), QString(" "));
        QVERIFY(dfc->enableBox->isEnabled());
        dfc->enableBox->click();
        QVERIFY(camera->darkField()->enabled);

        // A new frame size drops the dark frame; stopped before its first frame,
        // the new averaging leaves nothing to subtract.
        camera->bmi.width = 16;
        dfc->captureButton->click();
        QCOMPARE(dfc->captureButton->text(), ui("ids_stop"));
        dfc->captureButton->click();
        QCOMPARE(dfc->captureButton->text(), ui("ids_capture"));
        // The correction was on before the second capture, so the box must be cleared as well as
        // disabled, and the camera's own dark field switched off. Checking the box alone would
        // miss a subtraction left running.
        QVERIFY(!dfc->enableBox->isChecked());
        QVERIFY(!dfc->enableBox->isEnabled());
        QVERIFY(!camera->darkField()->enabled);
    }

    void libraryCorrectionsEndAvailableOnlyWithData()
    {
        makeWindow(nullptr);
        FakeCamera* camera = openFake();
        auto* ffc = static_cast<ZvFfcPanel*>(ctrl->ffcPanel);
        // A step with a total reports progress; 0 of 0 marks the end of the run, whether or not it
        // gave a reference.
        emit camera->ffcCapture(1, 4);
        QCOMPARE(ffc->statusLabel->text(), QString("1 / 4"));
        camera->ffcData = false; // discarded
        emit camera->ffcCapture(0, 0);
        QVERIFY(!ffc->enableBox->isEnabled());
        QCOMPARE(ffc->statusLabel->text(), QString());
        camera->ffcData = true;
        // The same end signal as before, with just the flag changed, so the panel must be asking
        // the camera for its data and not taking the end itself as success.
        emit camera->ffcCapture(0, 0);
        QVERIFY(ffc->enableBox->isEnabled());
    }
};

QTEST_MAIN(TestCtrlPanelDevices)
#include "tst_ctrlpanel_devices.moc"

// The trigger, cooler, heater, conversion-gain, miscellaneous and correction
// panels on their own: what each control emits and what each setter shows.
#include "app/camera/CameraParams.h"
#include "app/panels/ZvCorrectionPanels.h"
#include "app/panels/ZvGainPanel.h"
#include "app/panels/ZvHeatPanel.h"
#include "app/panels/ZvMiscPanel.h"
#include "app/panels/ZvTecPanel.h"
#include "app/panels/ZvTriggerPanel.h"
#include "app/shell/UiStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

namespace {

// Expected texts come from the same table as the panels' texts, so initTestCase must have loaded
// it.
QString ui(const char* id) { return stringForId(g_uiStrings, id); }

// Enabled state of the fields in the order hours, minutes, seconds, milliseconds, microseconds.
// isEnabled() is also false when a parent is disabled, so the trigger group has to be on for the
// pattern to mean anything.
QList<bool> enabled(const std::array<QSpinBox*, 5>& fields)
{
    QList<bool> out;
    for (QSpinBox* f : fields)
        out << f->isEnabled();
    return out;
}

// Sets the fields one after the other, so a change of several fields passes through values in
// between. Going from {1, 0, 0, 0, 1} to {99, 0, 0, 0, 0} first gives 99 h and 1 us, which is why
// the callers look at the last signal only.
void setTime(ZvTriggerPanel& p, std::array<int, 5> parts)
{
    for (std::size_t i = 0; i < 5; ++i)
        p.timeFields[i]->setValue(parts[i]);
}

} // namespace

// Lets a QVariant hold the enum, which value<eTriggerType>() needs when the run test reads the
// recorded signals.
Q_DECLARE_METATYPE(eTriggerType)

class TestDevicePanels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initUiStringMap();
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n"), QStringLiteral("en"));
        // Were the two texts empty or equal, the checks of the button's changing text would prove
        // nothing.
        QVERIFY(!ui("ids_stop").isEmpty() && ui("ids_stop") != ui("ids_si"));
    }
    void cleanupTestCase() { releaseUiStringMap(); }

    // ---- trigger panel ---------------------------------------------------------------

    void triggerTimeIsCarriedWholeIn64Bits()
    {
        ZvTriggerPanel p(nullptr);
        QSignalSpy times(&p, &ZvCapturePanel::triggerTimeChange);
        // 1 h is 3600000000 us, plus 1 us. This still fits in 32 unsigned bits; the 99 h below,
        // 356400000000 us, do not.
        setTime(p, {1, 0, 0, 0, 1});
        QCOMPARE(p.triggerTime(), 3600000001ull);
        QCOMPARE(times.last()[0].toULongLong(), 3600000001ull);
        setTime(p, {99, 0, 0, 0, 0});
        QCOMPARE(times.last()[0].toULongLong(), 356400000000ull);

        // Set from the camera: split into the fields, reported once with the whole value.
        times.clear();
        // 5000 s are 1 h (3600), 23 min (1380) and 20 s; the remaining 1234 us are 1 ms and 234
        // us. Although five fields change, one signal goes out.
        p.setTriggerTime(5000001234ull, 356400000000ull);
        QCOMPARE(p.timeFields[0]->value(), 1);
        QCOMPARE(p.timeFields[1]->value(), 23);
        QCOMPARE(p.timeFields[2]->value(), 20);
        QCOMPARE(p.timeFields[3]->value(), 1);
        QCOMPARE(p.timeFields[4]->value(), 234);
        QCOMPARE(times.size(), 1);
        QCOMPARE(times[0][0].toULongLong(), 5000001234ull);
        // The same value again changes nothing and must stay silent.
        p.setTriggerTime(5000001234ull, 356400000000ull);
        QCOMPARE(times.size(), 1);
    }

    void timeFieldsFollowTheLargestUnitOfTheMaximum_data()
    {
        // The largest unit that fits into the maximum opens its field and those of the smaller
        // units. 5 s opens seconds, milliseconds and microseconds; exactly 1 h already opens the
        // hours; 0 opens none.
        QTest::addColumn<qint64>("max");
        QTest::addColumn<QList<bool>>("fields");
        QTest::newRow("0.9 s") << qint64(900000) << QList<bool>{false, false, false, true, true};
        QTest::newRow("5 s") << qint64(5000000) << QList<bool>{false, false, true, true, true};
        QTest::newRow("1 h") << qint64(3600000000) << QList<bool>{true, true, true, true, true};
        QTest::newRow("0") << qint64(0) << QList<bool>{false, false, false, false, false};
        QTest::newRow("7 us") << qint64(7) << QList<bool>{false, false, false, false, true};
    }
    void timeFieldsFollowTheLargestUnitOfTheMaximum()
    {
        QFETCH(qint64, max);
        QFETCH(QList<bool>, fields);
        ZvTriggerPanel p(nullptr);
        p.setVideoMode(false); // the trigger group is usable only in trigger mode
        p.limitTimeFields(max);
        QCOMPARE(enabled(p.timeFields), fields);
    }

    void sourcesDecideTheButtonsFieldsAndCount()
    {
        ZvTriggerPanel p(nullptr);
        p.setVideoMode(false);
        // With a maximum of 0.9 s an allowed time shows as the last two fields enabled, which
        // tells it apart from a source that takes no time.
        p.setTriggerTime(0, 900000);
        // 0x180000 sets bits 19 and 20. With I/O lines (true) this makes six entries, software
        // last at index 5; without them the same flags put the external trigger at index 1.
        p.setTriggerSources(0x180000, true);
        QCOMPARE(p.sourceList->count(), 6);
        QCOMPARE(p.sourceList->itemText(5), ui("ids_sw"));
        QVERIFY(p.sourceList->isEnabled());
        // Created after the list is filled, so it counts just the three selections below: 4, 3 and
        // 5.
        QSignalSpy sources(&p, &ZvCapturePanel::triggerSourceChange);

        p.sourceList->setCurrentIndex(4); // PWM: no time, no count
        QCOMPARE(enabled(p.timeFields), (QList<bool>{false, false, false, false, false}));
        QVERIFY(!p.countBox->isEnabled());
        QVERIFY(!p.singleButton->isEnabled() && !p.loopButton->isEnabled() && !p.sequenceButton->isEnabled());
        p.sourceList->setCurrentIndex(3); // counter: time again, no count
        QCOMPARE(enabled(p.timeFields), (QList<bool>{false, false, false, true, true}));
        QVERIFY(!p.countBox->isEnabled());
        p.sourceList->setCurrentIndex(5); // software
        QVERIFY(p.countBox->isEnabled());
        QVERIFY(p.singleButton->isEnabled() && p.loopButton->isEnabled() && p.sequenceButton->isEnabled());
        QCOMPARE(sources.size(), 3);
        QCOMPARE(sources.last()[0].toInt(), 5);

        // Without I/O lines software comes first; a single entry leaves nothing to choose.
        p.setTriggerSources(0x80000, false);
        QCOMPARE(p.sourceList->count(), 1);
        QVERIFY(!p.sourceList->isEnabled());
        p.setTriggerSources(0x180000, false);
        QCOMPARE(p.sourceList->itemText(1), ui("ids_extrigger"));
    }

    void runButtonsToggleAndTheSequenceNeedsSoftware()
    {
        // The signal spy has to know the argument's type by name to record it.
        qRegisterMetaType<eTriggerType>("eTriggerType");
        ZvTriggerPanel p(nullptr);
        p.show(); // the buttons react to a real mouse press
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        p.setVideoMode(false);
        p.setTriggerSources(0x180000, true);
        QSignalSpy runs(&p, &ZvCapturePanel::trigger);
        p.sourceList->setCurrentIndex(0); // isolated input: hardware
        // On a hardware source the sequence button starts no run: no signal and no running state.
        QTest::mousePress(p.sequenceButton, Qt::LeftButton);
        QTest::mouseRelease(p.sequenceButton, Qt::LeftButton);
        QVERIFY(runs.isEmpty());
        QVERIFY(!p.running);

        p.sourceList->setCurrentIndex(5);
        QTest::mousePress(p.singleButton, Qt::LeftButton);
        QTest::mouseRelease(p.singleButton, Qt::LeftButton);
        QCOMPARE(p.singleButton->text(), ui("ids_stop"));
        QVERIFY(p.running);
        // The second press on the same button stops the run and brings back its first text.
        QTest::mousePress(p.singleButton, Qt::LeftButton);
        QTest::mouseRelease(p.singleButton, Qt::LeftButton);
        QCOMPARE(p.singleButton->text(), ui("ids_si"));
        // No release follows: the press alone starts the loop. resetTrigger() then ends it with a
        // TRIGGER_STOP of its own, the fourth entry in the list below.
        QTest::mousePress(p.loopButton, Qt::LeftButton);
        p.resetTrigger();
        QCOMPARE(p.loopButton->text(), ui("IDD_CAMERATRIGGER.lp"));
        QVERIFY(!p.running);
        QList<int> types;
        for (const auto& a : runs)
            types << a[0].value<eTriggerType>();
        QCOMPARE(types, (QList<int>{TRIGGER_SINGLE, TRIGGER_STOP, TRIGGER_LOOP, TRIGGER_STOP}));
    }

    void textsOfExposureTimeAndGain_data()
    {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        // Times of a few seconds are still written in milliseconds with two decimals; the row of
        // 65 s shows the form with minutes and seconds.
        QTest::newRow("1.5 ms") << qint64(1500) << "1.50ms";
        QTest::newRow("seconds as ms") << qint64(2000250) << "2000.25ms";
        QTest::newRow("minutes") << qint64(65000000) << "01m05s0.00ms";
        // Past 2^32 us: no wrap to a short time.
        QTest::newRow("beyond 32 bits") << qint64(5000001234) << "01h23m20s1.00ms";
    }
    void textsOfExposureTimeAndGain()
    {
        QFETCH(qint64, us);
        QFETCH(QString, text);
        ZvTriggerPanel p(nullptr);
        p.setExposureTimeText(us);
        QCOMPARE(p.expTimeButton->text(), text);
        // The gain comes in hundredths and is shown with one decimal: 150 is 1.5, and 1234 is
        // 12.34, shown as 12.3.
        p.setGainText(150);
        QCOMPARE(p.gainValue->text(), QString("1.5"));
        p.setGainText(1234);
        QCOMPARE(p.gainValue->text(), QString("12.3"));
    }

    void exposureSliderSpeaksOnlyForTheUser()
    {
        ZvTriggerPanel p(nullptr);
        // Position 50 in a range from 1 to 1000.
        p.setExposureTimePosition(50, 1, 1000);
        QCOMPARE(p.exposureTimePosition(), 50);
        p.setExposureTimePosition(51, 0, 0); // the camera's rounding: the handle stays
        QCOMPARE(p.exposureTimePosition(), 50);
        QSignalSpy times(&p, &ZvCapturePanel::expTimeValueChanged);
        // A range of 0, 0 leaves the old one in place, or 300 could not be reached. Unlike the
        // step from 50 to 51, this one is large enough to move the handle, still without a signal.
        p.setExposureTimePosition(300, 0, 0);
        QCOMPARE(p.exposureTimePosition(), 300);
        QVERIFY(times.isEmpty());
        // Marks the handle as held by the user, so the next change of value is reported.
        p.expTimeSlider->setSliderDown(true);
        p.expTimeSlider->setValue(310);
        QCOMPARE(times.size(), 1);
        p.setAutoExposure(true);
        // With auto exposure on, a change of the slider is no longer the user's setting: the count
        // stays at 1.
        p.expTimeSlider->setValue(320);
        QCOMPARE(times.size(), 1);
        // Auto exposure locks the exposure and gain sliders, while the target slider stays usable.
        QVERIFY(!p.expTimeSlider->isEnabled() && !p.gainSlider->isEnabled() && p.targetSlider->isEnabled());
    }

    void videoAndTriggerModes()
    {
        ZvTriggerPanel p(nullptr);
        CameraParamRecord rec;
        rec[P_TriggerSource] = {5, 0, 5, true};
        // The third member, 900000, is what setTriggerEnabled() takes over as triggerTimeMax, and
        // it decides which time fields open.
        rec[P_TriggerSwitch] = {0, 0, 900000, true};
        p.setTriggerSources(0x180000, true);
        p.setTriggerSource(5, true);
        p.setTriggerEnabled(true, rec);
        QCOMPARE(p.triggerTimeMax, qint64(900000));
        QSignalSpy modes(&p, &ZvCapturePanel::captureModeChanged);
        p.triggerRadio->click();
        QVERIFY(p.isTriggerMode());
        QVERIFY(p.triggerGroup->isEnabled() && !p.videoGroup->isEnabled());
        // The signal has the sense of setVideoMode(): false means trigger mode.
        QCOMPARE(modes.last()[0].toBool(), false);
        QCOMPARE(enabled(p.timeFields), (QList<bool>{false, false, false, true, true}));
        QVERIFY(p.singleButton->isEnabled());
        // The panel is still in trigger mode, but without triggering the time fields, the single
        // button and the source list are locked.
        p.setTriggerEnabled(false, rec);
        QCOMPARE(enabled(p.timeFields), (QList<bool>{false, false, false, false, false}));
        QVERIFY(!p.singleButton->isEnabled() && !p.sourceList->isEnabled());
    }

    // ---- cooler, heater, conversion gain ----------------------------------------------

    void openingACooledCameraSendsNothing()
    {
        ZvTecPanel p(nullptr);
        // The spies exist before the first setter, so a signal from any of the setters would be
        // caught. An echo here would send the camera's own state back to it as a command.
        QSignalSpy status(&p, &ZvTecPanel::tecStatusChanged);
        QSignalSpy fan(&p, &ZvTecPanel::fanSpeedLevelChanged);
        QSignalSpy target(&p, &ZvTecPanel::tecTempChanged);
        // What the control panel does for a camera cooling to -10.0 degrees with its fan at 2 of 3.
        p.setTecEnabled(true);
        p.setFanEnabled(true);
        // The panel takes tenths of a degree and its box shows whole degrees: -100 becomes -10 and
        // the lower limit -500 becomes -50. The range arrives together with the target, since
        // without it the box would not accept a negative value.
        p.setTargetTemperature(-100, -500, 400);
        p.setTecOn(true);
        p.setFanSpeed(2, 0, 3);
        QCOMPARE(p.targetBox->value(), -10);
        QCOMPARE(p.targetBox->minimum(), -50);
        QVERIFY(p.onRadio->isChecked() && p.targetBox->isEnabled() && p.applyButton->isEnabled());
        QCOMPARE(p.fanSlider->value(), 2);
        QVERIFY(status.isEmpty() && fan.isEmpty() && target.isEmpty());

        // A box never given a range clamps a negative target to 0.
        ZvTecPanel fresh(nullptr);
        fresh.setTargetTemperature(-50, 0, 0);
        QCOMPARE(fresh.targetBox->value(), 0);
    }

    void userSwitchesCoolingAndFan()
    {
        ZvTecPanel p(nullptr);
        p.setTargetTemperature(-100, -500, 400);
        p.setFanSpeed(1, 0, 3);
        // One list for both signals, because their order matters and two separate spies would not
        // show it.
        QStringList order;
        connect(&p, &ZvTecPanel::tecStatusChanged, this,
                [&order](bool on, int v) { order << QString("tec %1 %2").arg(on).arg(v); });
        connect(&p, &ZvTecPanel::fanSpeedLevelChanged, this, [&order](int v) { order << QString("fan %1").arg(v); });
        p.onRadio->click();
        // Switching on sends the target in whole degrees, then raises the fan from 1 to its
        // maximum of 3.
        QCOMPARE(order, (QStringList{"tec 1 -10", "fan 3"}));
        order.clear();
        p.fanSlider->setValue(0); // no fan, no cooling
        QVERIFY(p.offRadio->isChecked());
        // Cooling is reported off before the fan reports 0. The list fixes the exact sequence,
        // including the repeated cooling signal.
        QCOMPARE(order, (QStringList{"tec 0 0", "tec 0 0", "fan 0"}));
        QVERIFY(!p.targetBox->isEnabled());
        p.setTecEnabled(false);
        QVERIFY(!p.onRadio->isEnabled() && !p.applyButton->isEnabled());
    }

    void heaterLevel()
    {
        ZvHeatPanel p(nullptr);
        QCOMPARE(p.levelSlider->maximum(), 5);
        QSignalSpy levels(&p, &ZvHeatPanel::heatvalchanged);
        // The range must grow before the value is set, or 7 would be cut to the old maximum of 5.
        // Unlike the cooler's setters, this one does report its value.
        p.setHeatLevel(7, 1, 9);
        QCOMPARE(p.levelSlider->maximum(), 9);
        QCOMPARE(levels.last()[0].toInt(), 7);
        // A range of 0, 0 means no new range, so the maximum stays at 9.
        p.setHeatLevel(3, 0, 0);
        QCOMPARE(p.levelSlider->maximum(), 9);
    }

    void conversionGainModes()
    {
        ZvGainPanel p(nullptr);
        // The first argument names the third mode: 0 for none, 1 for the mcg radio, 2 for the hdr
        // radio. The second is the chosen value: 1 checks hcg, 2 the third mode.
        p.setConversionGain(0, 2, true); // no third mode: the panel is switched off, radios untouched
        QVERIFY(!p.contentBox->isEnabled());
        QVERIFY(!p.hcgRadio->isChecked() && !p.lcgRadio->isChecked());
        // The call above switched the content off, so it is switched on again for the checks and
        // clicks that follow.
        p.setContentEnabled(true);

        p.setConversionGain(1, 2, true);
        QVERIFY(p.mcgRadio->isChecked() && !p.mcgRadio->isHidden() && p.hdrRadio->isHidden());
        p.setConversionGain(2, 1, true);
        QVERIFY(p.hcgRadio->isChecked() && !p.hdrRadio->isHidden() && p.mcgRadio->isHidden());

        QSignalSpy clicks(&p, &ZvGainPanel::clickedGain);
        p.lcgRadio->click();
        p.hdrRadio->click();
        // The lcg radio reports 0 and the third mode 2, the same numbering the setter takes; for
        // hdr the second argument is true.
        QCOMPARE(clicks[0][0].toInt(), 0);
        QCOMPARE(clicks[1][0].toInt(), 2);
        QVERIFY(clicks[1][1].toBool());
    }

    // ---- miscellaneous ----------------------------------------------------------------

    void miscBoxesAndChoices()
    {
        ZvMiscPanel p(nullptr);
        QSignalSpy lowNoise(&p, &ZvMiscPanel::enableLowNoise);
        QSignalSpy anti(&p, &ZvMiscPanel::setAntiShutter);
        p.lowNoiseBox->click();
        p.lowNoiseBox->click();
        p.antiShutterBox->click();
        p.antiShutterBox->click();
        QCOMPARE(lowNoise[0][0].toInt(), 1);
        QCOMPARE(lowNoise[1][0].toInt(), 0);
        // Unlike the low-noise box, which reports 1 when checked, this one reports 2.
        QCOMPARE(anti[0][0].toInt(), 2);
        QCOMPARE(anti[1][0].toInt(), 0);

        QSignalSpy debayer(&p, &ZvMiscPanel::DebayerCbbIndexChanged);
        p.setDebayerEnabled(false);
        // With true the index is set silently, and the box is enabled again although it was locked
        // before.
        p.setDebayerIndex(2, true);
        QCOMPARE(p.debayerCombo->currentText(), ui("ids_ahd"));
        QVERIFY(p.debayerCombo->isEnabled());
        QVERIFY(debayer.isEmpty());
        // Back to 0 without a signal, so that the first call with false is a real change and
        // reports 2, while the second changes nothing.
        p.setDebayerIndex(0, true);
        p.setDebayerIndex(2, false);
        p.setDebayerIndex(2, false);
        QCOMPARE(debayer.size(), 1);
        QCOMPARE(debayer[0][0].toInt(), 2);

        QSignalSpy sharp(&p, &ZvMiscPanel::valueSharpnessChanged);
        p.setSharpness(5, 0, 500);
        // A range of 0, 0 keeps the maximum of 500. Both calls change the value, so both are
        // reported; repeating 10 is not.
        p.setSharpness(10, 0, 0);
        QCOMPARE(p.sharpnessSlider->maximum(), 500);
        QCOMPARE(p.sharpnessValue->text(), QString("10"));
        QCOMPARE(sharp.size(), 2);
        p.setSharpness(10, 0, 0);
        QCOMPARE(sharp.size(), 2);
        // Locking the slider leaves the last value readable.
        p.setSharpnessEnabled(false);
        QVERIFY(!p.sharpnessSlider->isEnabled());
        QCOMPARE(p.sharpnessValue->text(), QString("10"));
    }

    // ---- corrections ------------------------------------------------------------------

    void correctionPanelsEmitWhatTheyCarry()
    {
        ZvFfcPanel ffc(nullptr);
        QCOMPARE(ffc.quantityBox->value(), 10);
        // The box keeps to 1 to 99: 0 is raised to 1 and 100 is lowered to 99.
        ffc.quantityBox->setValue(0);
        QCOMPARE(ffc.quantity(), 1);
        ffc.quantityBox->setValue(100);
        QCOMPARE(ffc.quantity(), 99);
        ffc.quantityBox->setValue(25);
        QSignalSpy captures(&ffc, &ZvFfcPanel::clickedFfcCapture);
        ffc.captureButton->click();
        QCOMPARE(captures.size(), 1);
        QCOMPARE(captures[0][0].toInt(), 25);
        QVERIFY(!ffc.enableBox->isEnabled()); // nothing recorded yet

        ZvDfcPanel dfc(nullptr);
        QSignalSpy dfcCaptures(&dfc, &ZvDfcPanel::clickedDfcCapture);
        QSignalSpy dfcStatus(&dfc, &ZvDfcPanel::dfcStatusChanged);
        dfc.captureButton->click();
        QCOMPARE(dfcCaptures.size(), 1);
        // A click on a disabled box does nothing, so the correction has to be available before the
        // box is clicked.
        dfc.setCorrectionAvailable(true);
        dfc.enableBox->click();
        // The click reported true. Of the two setters here only one report of false may come,
        // since the box can go off just once.
        dfc.setCorrectionOn(false);
        dfc.setCorrectionAvailable(false);
        QCOMPARE(dfcStatus.size(), 2);
        QCOMPARE(dfcStatus[0][0].toBool(), true);
        QCOMPARE(dfcStatus[1][0].toBool(), false);
        QVERIFY(!dfc.enableBox->isEnabled() && !dfc.enableBox->isChecked());

        ZvFpncPanel fpnc(nullptr);
        QSignalSpy fpncCaptures(&fpnc, &ZvFpncPanel::clickedFpncCapture);
        fpnc.captureButton->click();
        // The quantity was not touched, so the capture carries the initial 10.
        QCOMPARE(fpncCaptures[0][0].toInt(), 10);
    }
};

QTEST_MAIN(TestDevicePanels)
#include "tst_device_panels.moc"

// The exposure, white-balance, histogram and image-adjust panels on their
// own: the texts they show, which changes they report (and which they must
// not), the enabling rules of the variants, and the histogram widget's
// normalisation and level markers under the mouse.
#include "app/panels/ZvExpPanel.h"
#include "app/panels/ZvHistPanel.h"
#include "app/panels/ZvHistWidget.h"
#include "app/panels/ZvImageAdjustPanels.h"
#include "app/panels/ZvWBPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

namespace {

// A mouse move over the widget with the left button held (or not).
void moveTo(QWidget* w, int x, bool held)
{
    // The first button argument is NoButton either way, because a move changes no button. Whether
    // the left button is held is told by the second one, the set of buttons that are down.
    QMouseEvent e(QEvent::MouseMove, QPointF(x, 5), held ? Qt::NoButton : Qt::NoButton,
                  held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // sendEvent hands the event over synchronously, so the widget has dealt with the move before
    // the next check runs.
    QCoreApplication::sendEvent(w, &e);
}

void press(QWidget* w, int x) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(x, 5)); }
void release(QWidget* w, int x) { QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(x, 5)); }

} // namespace

// The slots build their own panels, so no panel state passes from one test to the next. What they
// share is the global string map, and uiTextsAreNeverFormats changes it. Qt Test runs the slots in
// declaration order, so a test placed after that one would see the changed "ids_bits" text.
class TestAdjustPanels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The map has to be filled before the tests run, since some of them look up or replace
        // texts through g_uiStrings.
        initUiStringMap();
        applyScreenDpi(96);
    }

    void exposureTimeTexts_data()
    {
        QTest::addColumn<uint>("us");
        QTest::addColumn<QString>("text");
        // The input is in microseconds: 1234567 us is 1234.567 ms, rounded to two decimals.
        // Seconds get no field of their own below a minute, so this is not shown as 1 s and 234.57
        // ms.
        QTest::newRow("ms") << 1234567u << "1234.57ms";
        QTest::newRow("minutes") << 61500000u << "01m01s500.00ms";
        // 3600000000 fits an unsigned 32-bit value but not a signed one, which is why the column
        // is uint. Hours, minutes and seconds are padded to two digits, while the milliseconds are
        // not.
        QTest::newRow("hours") << 3600000000u << "01h00m00s0.00ms";
        QTest::newRow("zero") << 0u << "0.00ms";
    }
    void exposureTimeTexts()
    {
        QFETCH(uint, us);
        QFETCH(QString, text);
        ZvNExpPanel plain(nullptr);
        ZvLLExpPanel lowLight(nullptr);
        plain.setExposureTimeText(us);
        lowLight.setExposureTimeText(us);
        QCOMPARE(plain.timeButton()->text(), text);
        QCOMPARE(lowLight.timeButton()->text(), text);
    }

    void exposureVariantsDifferInUnitsAndGainText()
    {
        ZvNExpPanel plain(nullptr);
        ZvLLExpPanel lowLight(nullptr);
        // With the flag set the same 2000 reads differently: the plain panel takes it as
        // milliseconds, while the low-light panel still divides by 1000 and shows 2.00ms.
        plain.exposureInMs = lowLight.exposureInMs = true;
        plain.setExposureTimeText(2000);
        lowLight.setExposureTimeText(2000);
        QCOMPARE(plain.timeButton()->text(), QString("2000.00ms"));
        QCOMPARE(lowLight.timeButton()->text(), QString("2.00ms"));
        plain.setGainText(150);
        lowLight.setGainText(150);
        // The plain panel shows the gain as a factor, 150 / 100 = 1.50. The low-light panel shows
        // the number itself with one decimal.
        QCOMPARE(plain.gainValueLabel()->text(), QString("1.50"));
        QCOMPARE(lowLight.gainValueLabel()->text(), QString("150.0"));
        // A control that a variant does not have is returned as null, so code handling both
        // variants must check the pointer before using it.
        QVERIFY(!lowLight.targetSlider());
        QVERIFY(!plain.lowLightBox());
    }

    void exposureSlidersReportOnlyWhatTheUserChanges()
    {
        ZvNExpPanel p(nullptr);
        QSignalSpy time(&p, &ZvExpPanel::valueExpTimeChanged);
        QSignalSpy gain(&p, &ZvExpPanel::valueExpGainChanged);
        QSignalSpy target(&p, &ZvExpPanel::valueAETgtChanged);
        QSignalSpy ae(&p, &ZvExpPanel::stateAEChanged);
        QSignalSpy released(&p, &ZvExpPanel::expTimeSliderReleased);

        // The arguments are position, minimum and maximum. The later calls pass 0 and 0 for the
        // range and still reach 48 and 51, so a zero pair does not shrink the range to nothing.
        p.setExposureTimePosition(50, 1, 100);
        p.setExposureTimePosition(51, 0, 0); // within one position: stays
        QCOMPARE(p.exposureTimePosition(), 50);
        // 48 is two away from 50 and is taken, and 51 is then three away from 48. Only the earlier
        // step from 50 to 51 was small enough to be dropped.
        p.setExposureTimePosition(48, 0, 0);
        p.setExposureTimePosition(51, 0, 0);
        QCOMPARE(p.exposureTimePosition(), 51);
        QCOMPARE(time.count(), 0); // programmatic moves of the time slider never echo

        p.setGain(150, 100, 500);
        // Unlike the time slider, the gain slider does report a programmatic change. The number of
        // signals is left open here, and only the last one must carry 150.
        QVERIFY(!gain.isEmpty());
        QCOMPARE(gain.last()[0].toInt(), 150);
        QCOMPARE(p.gainValueLabel()->text(), QString("1.50"));
        p.setExposureTarget(100, 0, 0);
        // With 0 and 0 given as bounds the target slider has the range 16 to 220, and 100 lies
        // inside it.
        QCOMPARE(p.targetSlider()->minimum(), 16);
        QCOMPARE(p.targetSlider()->maximum(), 220);
        QCOMPARE(p.targetValueLabel()->text(), QString("100"));
        QCOMPARE(target.count(), 0); // not in auto exposure

        // A drag of the time slider reaches the camera; the release says so after.
        p.setExposureTimeEnabled(true);
        // Holding the slider down around setValue imitates a drag. That path is reported, unlike
        // setExposureTimePosition, and letting go afterwards gives the separate release signal.
        // The value sent is the slider position 70, not a time.
        p.timeSlider()->setSliderDown(true);
        p.timeSlider()->setValue(70);
        p.timeSlider()->setSliderDown(false);
        QCOMPARE(time.count(), 1);
        QCOMPARE(time[0][0].toInt(), 70);
        QCOMPARE(released.count(), 1);

        p.autoExposureBox()->click();
        p.autoExposureBox()->click();
        QCOMPARE(ae.count(), 2);
        // The signal carries Qt's check state, so on is 2 and off is 0. The box starts unchecked,
        // which makes the first click the one that reports 2.
        QCOMPARE(ae[0][0].toInt(), 2);
        QCOMPARE(ae[1][0].toInt(), 0);
    }

    void autoExposureDecidesTheEnablingAndTheTimeButtonNeedsPermission()
    {
        ZvNExpPanel p(nullptr);
        p.show();
        p.setExposureTimeEnabled(true);
        p.setGainEnabled(true);
        QVERIFY(p.timeSlider()->isEnabled());
        QVERIFY(!p.timeButton()->isEnabled()); // time entry not allowed
        p.timeEditAllowed = true;
        // The permission is applied when the enabling is set, so the setter is called again after
        // the flag changes.
        p.setExposureTimeEnabled(true);
        QVERIFY(p.timeButton()->isEnabled());
        // Auto exposure overrides the enabling given above: time, gain and the time button go off
        // although they were allowed, and the target slider is on.
        p.setAutoExposure(true);
        QVERIFY(!p.timeSlider()->isEnabled());
        QVERIFY(!p.gainSlider()->isEnabled());
        QVERIFY(p.targetSlider()->isEnabled());
        QVERIFY(!p.timeButton()->isEnabled());
        QSignalSpy hidden(&p, &ZvExpPanel::expPanelHideStatusChanged);
        p.hideGroupBox();
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(hidden[0][0].toInt(), 1);
    }

    void rgbPanelModesAndTheTwoGainRules()
    {
        // The second constructor argument selects the two-gain form, which hides the green slider
        // and the region radio. The last panel of this test passes false.
        ZvRGBWBPanel two(nullptr, true);
        two.show();
        QSignalSpy mode(&two, &ZvWBPanel::wbMode);
        two.manualRadio->click();
        two.globalRadio->click();
        // Two clicks must give exactly two signals. A radio that loses its check also changes
        // state, and that change must not be reported as a mode.
        QCOMPARE(mode.count(), 2);
        QCOMPARE(mode[0][0].toInt(), 0);
        QCOMPARE(mode[1][0].toInt(), 1);
        QVERIFY(two.regionRadio->isHidden());
        QVERIFY(two.green.slider->isHidden());

        two.setWBMode(2); // the hidden region radio
        QVERIFY(two.regionRadio->isChecked());
        QVERIFY(!two.manualRadio->isChecked() && !two.globalRadio->isChecked());
        // In mode 2 the two-gain panel enables the once button but keeps red disabled even though
        // it is permitted. The three-gain panel below enables red in the same mode.
        two.setWBOnceEnabled(true);
        two.setWBREnabled(true);
        QVERIFY(two.onceButton->isEnabled());
        QVERIFY(!two.red.slider->isEnabled());
        two.setWBMode(7); // ignored
        QVERIFY(two.regionRadio->isChecked());

        ZvRGBWBPanel three(nullptr, false);
        three.setWBMode(2);
        three.setWBREnabled(true);
        QVERIFY(three.red.slider->isEnabled());
        three.regionRadio->setChecked(true);
        QSignalSpy red(&three, &ZvWBPanel::valueWBRChanged);
        // 200 is cut to the upper end of the range, 127. The label shows the cut value as well,
        // and the change is reported once.
        three.setWBR(200, 0, 0);
        QCOMPARE(three.wbRPosition(), 127);
        QCOMPARE(three.red.value->text(), QString("127"));
        QCOMPARE(red.count(), 1);
    }

    void regionAndAutoPanelsReportTheirStates()
    {
        ZvROIWBPanel roi(nullptr);
        // The states are 1 for global, 0 for manual and 2 for region. The gain sliders are off in
        // state 1 and red comes back in state 0.
        roi.setAutoWB(1);
        QVERIFY(roi.globalRadio->isChecked());
        QVERIFY(!roi.red.slider->isEnabled() && !roi.green.slider->isEnabled() && !roi.blue.slider->isEnabled());
        roi.setAutoWB(0);
        QVERIFY(roi.manualRadio->isChecked());
        QVERIFY(roi.red.slider->isEnabled());
        QVERIFY(!roi.isWBRectShown());
        QSignalSpy state(&roi, &ZvWBPanel::stateAutoWBChanged);
        roi.regionRadio->click();
        QCOMPARE(state.count(), 1);
        QCOMPARE(state[0][0].toInt(), 2);
        // The rectangle is tied to the region state: it was not shown in manual mode and appears
        // with the click that reports 2.
        QVERIFY(roi.isWBRectShown());

        ZvAWBPanel awb(nullptr);
        awb.setAutoWBEnabled(true);
        QSignalSpy autoState(&awb, &ZvWBPanel::stateAutoWBChanged);
        awb.autoBox->click();
        QCOMPARE(autoState.count(), 1);
        // This box reports 1 for on, whereas the auto exposure box above sends Qt's check state 2.
        QCOMPARE(autoState[0][0].toInt(), 1);

        ZvTWBPanel twb(nullptr);
        QSignalSpy temp(&twb, &ZvWBPanel::valueWBTempChanged);
        twb.setWBTemp(7000, 0, 0);
        QCOMPARE(twb.temp.slider->minimum(), 2000);
        QCOMPARE(twb.temp.slider->maximum(), 15000);
        QCOMPARE(twb.temp.value->text(), QString("7000"));
        QCOMPARE(temp.count(), 1);
        QCOMPARE(temp[0][0].toInt(), 7000);
        QSignalSpy hidden(&twb, &ZvWBPanel::wbPanelHideStatusChanged);
        twb.hideGroupBox();
        QCOMPARE(hidden[0][0].toInt(), 2);
    }

    void histogramNormalisesColoursTogetherAndGrayAlone()
    {
        ZvHistWidget w;
        float bins[4][256] = {};
        w.setHistogram(bins); // all zero: no division by zero
        QCOMPARE(w.bin(0, 0), 0.0f);
        bins[0][10] = 500;
        bins[1][20] = 1000;
        bins[3][30] = 4;
        w.setHistogram(bins);
        // The first three rows share one peak, here 1000, so 500 becomes 0.5 and 1000 becomes 1.
        // Row 3 is divided by its own peak, 4 / 4 = 1; divided by the colour peak it would be
        // 0.004 and hardly visible.
        QCOMPARE(w.bin(0, 10), 0.5f);
        QCOMPARE(w.bin(1, 20), 1.0f);
        QCOMPARE(w.bin(3, 30), 1.0f);
    }

    void levelMarkersFollowTheMouse()
    {
        ZvHistWidget w;
        w.resize(510, 100);
        int levels = 0;
        QVector<ushort> lastLow, lastHigh;
        // The signal passes pointers to four values each, so they are copied while the slot runs
        // and not kept as pointers.
        connect(&w, &ZvHistWidget::levelChanged, this, [&](ushort* lo, ushort* hi) {
            ++levels;
            lastLow = QVector<ushort>(lo, lo + 4);
            lastHigh = QVector<ushort>(hi, hi + 4);
        });
        w.setChannel(0);
        press(&w, 1); // the low marker at x 0
        moveTo(&w, 100, true);
        QCOMPARE(w.lowLevel(0), ushort(50)); // 510 pixels wide: 100 is level 50
        moveTo(&w, 600, true); // outside: nothing
        moveTo(&w, -3, true);
        QCOMPARE(w.lowLevel(0), ushort(50));
        release(&w, 100);

        // Past the high marker: the dragged marker becomes the high one and keeps following.
        w.resize(255, 100);
        // At a width of 255 one pixel is one level, so the positions below can be read directly as
        // levels.
        const ushort lows[4] = {0, 0, 0, 0};
        const ushort highs[4] = {100, 255, 255, 255};
        w.setLevels(lows, highs);
        press(&w, 1);
        moveTo(&w, 150, true);
        // The pair stays ordered when the markers cross: the old high level 100 becomes the low
        // one, and the mouse position 150 becomes the high one.
        QCOMPARE(w.lowLevel(0), ushort(100));
        QCOMPARE(w.highLevel(0), ushort(150));
        moveTo(&w, 200, true);
        QCOMPARE(w.lowLevel(0), ushort(100));
        QCOMPARE(w.highLevel(0), ushort(200));
        release(&w, 200);
        moveTo(&w, 220, false); // released: nothing follows
        QCOMPARE(w.highLevel(0), ushort(200));
        QCOMPARE(lastLow, (QVector<ushort>{100, 0, 0, 0}));
        QCOMPARE(lastHigh, (QVector<ushort>{200, 255, 255, 255}));

        // RGB merges the three sets to the widest range, says so once, and then drags them together.
        const ushort low[4] = {10, 20, 30, 40};
        // The merged range takes the smallest low of 10, 20 and 30 and the largest high of 200,
        // 250 and 220, giving 10 to 250. The fourth set, 40 to 230, takes no part.
        const ushort high[4] = {200, 250, 220, 230};
        const int before = levels;
        w.setLevels(low, high);
        QCOMPARE(levels, before); // levels from the camera are not echoed
        w.setChannel(3);
        QCOMPARE(levels, before + 1);
        QCOMPARE(lastLow, (QVector<ushort>{10, 10, 10, 40}));
        QCOMPARE(lastHigh, (QVector<ushort>{250, 250, 250, 230}));
        press(&w, 10);
        moveTo(&w, 100, true);
        QCOMPARE(lastLow, (QVector<ushort>{100, 100, 100, 40}));

        // Channels past the widget's four level sets are refused.
        w.setChannel(9);
        w.setChannel(-1);
        QCOMPARE(w.channel(), 3);
    }

    void histogramPanelFollowsMonochrome()
    {
        ZvHistPanel p(nullptr);
        QCOMPARE(p.channelList()->count(), 4);
        QCOMPARE(p.channelList()->currentIndex(), 3);
        p.setMonochrome(1);
        QCOMPARE(p.channelList()->count(), 1);
        QCOMPARE(p.channelList()->itemText(0), stringForId(g_uiStrings, "ids_gray"));
        // Monochrome leaves a single entry at index 0, but the widget is switched to channel 4, so
        // the list index and the channel number are not the same thing here.
        QCOMPARE(p.histWidget()->channel(), 4);
        p.setMonochrome(2);
        QCOMPARE(p.channelList()->count(), 0);
        // An emptied combo box has the current index -1. That must not reach the widget as a
        // channel, which therefore stays at 4.
        QCOMPARE(p.histWidget()->channel(), 4);
        p.setMonochrome(0);
        QCOMPARE(p.channelList()->count(), 4);
        QCOMPARE(p.channelList()->currentIndex(), 3);
        QCOMPARE(p.histWidget()->channel(), 3);
        QSignalSpy hidden(&p, &ZvHistPanel::histPanelHideStatusChanged);
        p.hideGroupBox();
        p.hideGroupBox();
        QCOMPARE(hidden.count(), 2);
        QCOMPARE(hidden[1][0].toInt(), 9);
    }

    void imageAdjustPanels()
    {
        ZvColorPanel color(nullptr);
        QSignalSpy sat(&color, &ZvColorPanel::valueSatChanged);
        color.setHue(10, 0, 0);
        QCOMPARE(color.hue.slider->minimum(), -180);
        color.setSaturation(100, 0, 0);
        color.setSaturation(128, 0, 0);
        QCOMPARE(sat.count(), 2);
        QCOMPARE(sat[1][0].toInt(), 128);
        QCOMPARE(color.saturation.value->text(), QString("128"));

        ZvPowerPanel power(nullptr);
        QSignalSpy code(&power, &ZvPowerPanel::clickedLightFrequency);
        QSignalSpy step(&power, &ZvPowerPanel::expTimeStepChanged);
        power.ac50->click();
        power.ac60->click(); // the 50 Hz radio's loss of its check says nothing
        QCOMPARE(code.count(), 2);
        QCOMPARE(code[1][0].toInt(), 0);
        // 60 Hz light flickers 120 times a second, so one step is 1000 / 120 = 8.333333 ms.
        QCOMPARE(step[1][0].toFloat(), 8.333333f);
        // Setting the frequency from code is reported in the same way as a click.
        power.setLightFrequency(2, true);
        QCOMPARE(code[2][0].toInt(), 2);
        QCOMPARE(step[2][0].toFloat(), 0.001f);

        ZvSamplePanel sample(nullptr);
        sample.setSampling(1, true);
        sample.setSampling(2, true);
        QVERIFY(sample.skipRadio->isChecked());
        QVERIFY(!sample.contentBox->isEnabled());

        ZvBitdepthPanel depth(nullptr);
        depth.setBitDepth(8, 0, true);
        // At a depth of 8 the high choice is named 16 and cannot be picked. A depth of 12 renames
        // it to 12 and enables it.
        QVERIFY(depth.highRadio->text().contains("16"));
        QVERIFY(!depth.highRadio->isEnabled());
        QVERIFY(depth.lowRadio->isChecked());
        depth.setBitDepth(12, 1, true);
        QVERIFY(depth.highRadio->text().contains("12"));
        QVERIFY(depth.highRadio->isEnabled() && depth.highRadio->isChecked());

        ZvChromaPanel plain(nullptr, false), negative(nullptr, true);
        // isVisible is false for any child of a window that is not shown, so without show() the
        // check on the plain panel would pass whatever the panel did.
        plain.show();
        negative.show();
        QVERIFY(!plain.negativeRadio->isVisible());
        QVERIFY(negative.negativeRadio->isVisible());
        plain.setColorMode(false);
        negative.setColorMode(false);
        QVERIFY(plain.grayRadio->isChecked() && negative.grayRadio->isChecked());

        ZvBBPanel bb(nullptr);
        QSignalSpy bbHidden(&bb, &ZvBBPanel::bbPanelHideStatusChanged);
        bb.hideGroupBox();
        QCOMPARE(bbHidden.count(), 1);
        QCOMPARE(bbHidden[0][0].toInt(), 2);
    }

    // Language files are not trusted as formats: a "%n" or "%s" in the bit text stays text.
    void uiTextsAreNeverFormats()
    {
        (*g_uiStrings)[QStringLiteral("ids_bits")] = QStringLiteral("%d bits %n%s");
        // The number replaces %d, %n is kept as it stands, and the trailing %s yields nothing. The
        // global map keeps the changed text after this test.
        QCOMPARE(bitDepthText(12), QString("12 bits %n"));
        (*g_uiStrings)[QStringLiteral("ids_bits")] = QStringLiteral("bits");
        // A text without a placeholder gets the number put in front of it, separated by a space.
        QCOMPARE(bitDepthText(10), QString("10 bits"));
    }
};

QTEST_MAIN(TestAdjustPanels)
#include "tst_adjust_panels.moc"

// The trigger and I/O options dialog, the time-lapse dialog, the exposure-time
// entry and the wait dialog.
#include "app/panels/ZvAutoCaptureDlg.h"
#include "app/panels/ZvExpTimeEditDialog.h"
#include "app/panels/ZvTimerDialog.h"
#include "app/panels/ZvTriggerOptionDlg.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvSavePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

// init() empties this list before each test function, so a check for a size of 1 counts the
// prompts of that test alone.
QStringList g_prompts;
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts << text;
    return ZvMsgOk;
}

// Goes through the OK button as a user would, so that ioOptions() is read after the dialog has
// stored its controls. A failing QCOMPARE returns from this helper only; the failure is recorded,
// but the calling test carries on.
void accept(ZvTriggerOptionDlg& d)
{
    d.okButton->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

} // namespace

class TestPanelDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The map has to exist before the English texts are loaded into it, and both come before
        // the first dialog because the checks compare visible text.
        initUiStringMap();
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n"), QStringLiteral("en"));
        applyScreenDpi(96);
        setMessagePrompt(&answer);
    }
    void cleanupTestCase() { releaseUiStringMap(); }
    void init() { g_prompts.clear(); }

    // ---- trigger and I/O options ------------------------------------------------------

    void debounceIsWrittenOnlyToTheLineShown()
    {
        ZvTriggerOptionDlg d;
        ZvIoOptions stored{};
        stored.debounceIso = 700;
        stored.debounceGpio0 = 300;
        d.setIoOptions(stored);
        // The stored line is 0, the isolated input, so the box starts with 700.
        QCOMPARE(d.debounceBox->value(), 700);

        // One box serves several lines: changing the line swaps its content from 700 to 300, and
        // the edit to 500 must then go to GPIO0 alone.
        d.lineList->setCurrentIndex(2); // GPIO0: its own time, TTL, inverter entry 1
        QCOMPARE(d.debounceBox->value(), 300);
        QCOMPARE(d.formatLabel->text(), QString("TTL"));
        QCOMPARE(d.inverterList->currentIndex(), 1);
        d.debounceBox->setValue(500);
        accept(d);
        QCOMPARE(d.ioOptions().debounceGpio0, 500);
        QCOMPARE(d.ioOptions().debounceIso, 700);

        // GPIO1 and the isolated output show a debounce that is not theirs:
        // accepting must leave both stored times alone.
        for (int line : {3, 1}) {
            // Feeding the accepted options back in imitates closing the dialog and opening it
            // again.
            d.setIoOptions(d.ioOptions());
            d.lineList->setCurrentIndex(line);
            // 42 differs from both stored times, 700 and 500, so a write to the wrong field would
            // show up.
            d.debounceBox->setValue(42);
            accept(d);
            QCOMPARE(d.ioOptions().line, line);
            QCOMPARE(d.ioOptions().debounceIso, 700);
            QCOMPARE(d.ioOptions().debounceGpio0, 500);
        }

        // The next opening shows the isolated input's time whatever line is selected.
        d.setIoOptions(d.ioOptions());
        QCOMPARE(d.debounceBox->value(), 700);
        d.lineList->setCurrentIndex(0);
        d.debounceBox->setValue(900);
        accept(d);
        QCOMPARE(d.ioOptions().debounceIso, 900);
    }

    void linesAndOutputModesEnableTheirControls()
    {
        ZvTriggerOptionDlg d;
        // Isolated input after building.
        QVERIFY(!d.gpioModeList->isEnabled() && !d.outputModeList->isEnabled() && !d.userValueBox->isEnabled());
        QVERIFY(d.debounceBox->isEnabled() && d.activationList->isEnabled() && d.triggerDelayBox->isEnabled());

        d.lineList->setCurrentIndex(1); // isolated output
        QVERIFY(d.outputModeList->isEnabled() && d.inverterList->isEnabled() && !d.debounceBox->isEnabled());
        d.outputModeList->setCurrentIndex(2); // strobe
        QVERIFY(d.strobeDelayBox->isEnabled() && !d.userValueBox->isEnabled());
        // The order of these modes matters. Mode 4 leaves the controls as the previous mode set
        // them, so it is tried straight after strobe; after user output the same check would find
        // the strobe delay disabled.
        d.outputModeList->setCurrentIndex(4); // counter output: keeps what strobe set
        QVERIFY(d.strobeDelayBox->isEnabled() && !d.userValueBox->isEnabled());
        d.outputModeList->setCurrentIndex(3); // user output
        QVERIFY(!d.strobeDelayBox->isEnabled() && d.userValueBox->isEnabled());

        d.lineList->setCurrentIndex(2);
        d.gpioModeList->setCurrentIndex(1); // GPIO0 as output
        QVERIFY(d.outputModeList->isEnabled() && !d.debounceBox->isEnabled());
        // Output mode 3 was chosen while the isolated output was selected. It survives the change
        // of line and takes effect again once GPIO0 becomes an output.
        QVERIFY(d.userValueBox->isEnabled()); // the output mode (user output) applies again
    }

    void pagesModesAndCounter()
    {
        ZvTriggerOptionDlg d;
        QCOMPARE(d.tabs->count(), 2);
        d.setIoCtrlPageVisible(false);
        QCOMPARE(d.tabs->count(), 1);
        // Hiding the page takes it out of the tabs without destroying it, so the same ioPage can
        // return at index 1.
        d.setIoCtrlPageVisible(true);
        QCOMPARE(d.tabs->count(), 2);
        QCOMPARE(d.tabs->indexOf(d.ioPage), 1);

        d.setTriggerMode(0);
        QVERIFY(!d.savePanel()->isEnabled());
        d.modeGroup->button(2)->click();
        QCOMPARE(d.triggerMode(), 2);
        QVERIFY(d.savePanel()->isEnabled());

        ZvIoOptions o{};
        o.counterValue = 0; // never below 1
        d.setIoOptions(o);
        // The stored 0 is raised to 1 in the box, and accepting writes that 1 back to the options.
        QCOMPARE(d.counterBox->value(), 1);
        accept(d);
        QCOMPARE(d.ioOptions().counterValue, 1);

        QSignalSpy resets(&d, &ZvTriggerOptionDlg::counterReset);
        d.resetButton->click();
        QCOMPARE(resets.size(), 1);
    }

    // ---- time-lapse -------------------------------------------------------------------

    void timeLapseSwitchesAreTheBoxes()
    {
        ZvAutoCaptureDlg d;
        QCOMPARE(d.interval(), 5.0);
        QCOMPARE(d.count(), 10);
        // Switching the count off makes count() return 0, and choosing every frame makes
        // interval() return 0. The boxes keep their numbers meanwhile, which is why 5.0 and 10
        // come back below without being entered again.
        d.countSwitch()->click();
        QCOMPARE(d.count(), 0);
        d.everyFrameRadio()->click();
        QVERIFY(!d.intervalBox()->isEnabled());
        QCOMPARE(d.interval(), 0.0);
        d.intervalRadio()->click();
        d.countSwitch()->click();
        QCOMPARE(d.interval(), 5.0);
        QCOMPARE(d.count(), 10);
    }

    // ---- exposure-time entry ------------------------------------------------------------

    void exposureLimitsReadAsTimes_data()
    {
        // The limit is in microseconds, or in milliseconds when inMs is true. The 5400000 of the
        // "hours in ms" row is 5400 s, hence 1 h 30 min; taken as microseconds it would be 5.4 s.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("inMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.1 ms") << qint64(100) << false << "0.1 ms";
        QTest::newRow("15 us") << qint64(15) << false << "0.015 ms";
        QTest::newRow("500 ms") << qint64(500000) << false << "500 ms";
        QTest::newRow("1 s") << qint64(1000000) << false << "1 s";
        QTest::newRow("2 s") << qint64(2000000) << false << "2 s";
        QTest::newRow("odd seconds") << qint64(1234567) << false << "1.234567 s";
        // 61500000 us is 61.5 s, which splits into 1 min and 1.5 s.
        QTest::newRow("minute and a half second") << qint64(61500000) << false << "1 min 1.5 s";
        QTest::newRow("hours in ms") << qint64(5400000) << true << "1 h 30 min";
        // This limit is beyond a signed 32-bit integer, and the minutes and seconds that are zero
        // are left out of the text.
        QTest::newRow("whole hour") << qint64(3600000000LL) << false << "1 h";
    }
    void exposureLimitsReadAsTimes()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, inMs);
        QFETCH(QString, text);
        ZvExpTimeEditDialog d(limit, 0, limit, inMs);
        QCOMPARE(d.formatLimit(limit), text);
    }

    void exposureRangeAndEntry()
    {
        // The arguments are the start value, the minimum, the maximum and the unit flag: 2000 us
        // within 100 to 1000000 us.
        ZvExpTimeEditDialog d(2000, 100, 1000000, false);
        QCOMPARE(d.minimumText, QString("0.1 ms"));
        QCOMPARE(d.maximumText, QString("1 s"));
        // The range label reads as the two times, not "[0.10ms,01s00ms]".
        QStringList labels;
        for (QLabel* l : d.findChildren<QLabel*>())
            labels << l->text();
        QVERIFY2(labels.contains(QString::fromUtf8("0.1 ms \u2013 1 s")), qPrintable(labels.join(" | ")));
        // The maximum of 1 s decides which fields appear. isVisibleTo() is used because the dialog
        // is never shown, and isVisible() would be false for every field.
        QVERIFY(!d.hoursField->isVisibleTo(&d) && !d.minutesField->isVisibleTo(&d));
        QVERIFY(d.secondsField->isVisibleTo(&d));
        // 0.05 ms is 50 us, below the minimum of 100. The entry brings up a prompt and leaves the
        // dialog open for another try, which the next entry uses.
        d.msField->setValue(0.05);
        d.checkAndAccept();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(g_prompts.size(), 1);
        QVERIFY(g_prompts[0].contains("from 0.1 ms to 1 s"));
        // 0.29 has no exact binary form, yet the value must come out as 290 and not 289.
        d.msField->setValue(0.29);
        d.checkAndAccept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.value, qint64(290));
    }

    void exposureStartValuesDropMicroseconds()
    {
        // 1234567 us splits into 1 s and 234.567 ms. With whole seconds present the 567 us are
        // dropped, so accepting the untouched dialog returns 1000000 + 234000 = 1234000.
        ZvExpTimeEditDialog d(1234567, 100, 5000000, false);
        QCOMPARE(d.secondsField->value(), 1);
        QCOMPARE(d.msField->value(), 234.0);
        QCOMPARE(d.selectedField, static_cast<QAbstractSpinBox*>(d.secondsField));
        d.checkAndAccept();
        QCOMPARE(d.value, qint64(1234000));

        // Below a second the microseconds are the fraction of the milliseconds.
        ZvExpTimeEditDialog small(1500, 100, 900000, false);
        QCOMPARE(small.msField->value(), 1.5);
        QVERIFY(!small.secondsField->isVisibleTo(&small));
    }

    void exposureInMillisecondsIs64Bit()
    {
        // 90 minutes in milliseconds, with a maximum that has hours.
        ZvExpTimeEditDialog d(5400000, 1, 10 * 3600 * 1000, true);
        QCOMPARE(d.hoursField->value(), 1);
        QCOMPARE(d.minutesField->value(), 30);
        QVERIFY(d.hoursField->isVisibleTo(&d));
        // The result comes back in the unit the dialog was given, here milliseconds: 1 h 30 min is
        // 5400000 again.
        d.checkAndAccept();
        QCOMPARE(d.value, qint64(5400000));

        // 1h11m35s467.30ms is 2^32 + 500004 us: cut to 32 bits it would land inside the range.
        ZvExpTimeEditDialog big(1000, 100, 1000000, false);
        // 1 h 11 min 35 s is 4295 s, and with 467.30 ms the total is 4295467300 us. The low 32
        // bits alone would be 500004, which lies between 100 and 1000000.
        big.hoursField->setValue(1);
        big.minutesField->setValue(11);
        big.secondsField->setValue(35);
        big.msField->setValue(467.30);
        big.checkAndAccept();
        QCOMPARE(big.result(), int(QDialog::Rejected));
        QCOMPARE(g_prompts.size(), 1);
    }

    // ---- wait dialog -------------------------------------------------------------------

    void waitCountsDownAndCloses()
    {
        ZvTimerDialog d;
        d.start(3);
        QCOMPARE(d.countLabel()->text(), QString("3"));
        QCOMPARE(d.timer()->interval(), 1000);
        QVERIFY(d.timer()->isActive());
        QStringList shown;
        for (int i = 0; i < 3; ++i) {
            // The ticks are called directly, so the countdown is checked without waiting three
            // real seconds.
            d.onTick();
            shown << d.countLabel()->text();
        }
        QCOMPARE(shown, (QStringList{"2", "1", "0"}));
        QVERIFY(!d.timer()->isActive());
        QCOMPARE(d.result(), int(QDialog::Accepted));

        ZvTimerDialog zero;
        zero.start(0);
        // The tick counts down first, so a start at 0 shows -1. It must still close the dialog, so
        // the end condition cannot rest on the count being exactly 0 after the step.
        zero.onTick();
        QCOMPARE(zero.countLabel()->text(), QString("-1"));
        QCOMPARE(zero.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestPanelDialogs)
#include "tst_panel_dialogs.moc"

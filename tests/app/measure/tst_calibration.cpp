// Calibration: the resolution arithmetic as a table, the interactive dialog
// against a moving line (refused lengths, duplicate names, cancel), the
// entry editor, the still image's resolution chooser and the preferences page.
#include "app/measure/calibration/Calibration.h"
#include "app/measure/calibration/ZvCalibEditDlg.h"
#include "app/measure/calibration/ZvCalibManagerPanel.h"
#include "app/measure/calibration/ZvCalibrationDlg.h"
#include "app/measure/calibration/ZvReadCalibDlg.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

// Texts of the prompts raised since init(), oldest first.
QStringList g_prompts;
// Button codes for the coming prompts, used from the front; once it is empty, each prompt gets its
// default button.
QList<int> g_answers;

// Takes the place of the message box, so a prompt returns at once instead of waiting for a click.
int answer(QWidget*, const QString& text, int, int defaultButton)
{
    g_prompts << text;
    return g_answers.isEmpty() ? defaultButton : g_answers.takeFirst();
}

// Typed as a user types: the field's text changes once per call.
void type(QLineEdit* field, const QString& text)
{
    // QLineEdit emits textChanged only for a real change. Clearing first makes the new text count
    // even when the field already shows it, as after a line move that leaves a stale length on
    // display.
    field->clear();
    field->setText(text);
}

} // namespace

// Drives the dialogs through their widgets and, where a slot is not called directly, by its name
// through the meta-object. Renaming such a slot still compiles but breaks the test at run time.
// Prompts end up in g_prompts and take their answers from g_answers.
class TestCalibration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en"));
        setMessagePrompt(&answer);
        // QSignalSpy can only record a Calibration argument once the type is registered with the
        // meta-type system.
        qRegisterMetaType<Calibration>("Calibration");
    }

    // Qt Test calls this before each test function and each data row, so no prompt or unused
    // answer leaks into the next.
    void init()
    {
        g_prompts.clear();
        g_answers.clear();
    }

    void resolutionArithmetic_data()
    {
        QTest::addColumn<double>("pixels");
        QTest::addColumn<double>("actual");
        // Unit codes: 1 nm, 2 um, 3 mm, 4 cm, 5 m, 6 inch.
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("usable");
        // The result is pixels per metre: 100 px / 10 um is 10 px per um, times 1,000,000 um per
        // metre gives 10,000,000.
        QTest::newRow("10 um") << 100.0 << 10.0 << 2 << "10000000.00" << true;
        QTest::newRow("10 mm") << 100.0 << 10.0 << 3 << "10000.00" << true;
        // 100 px per inch times about 39.3701 inches per metre gives 3937.01.
        QTest::newRow("1 inch") << 100.0 << 1.0 << 6 << "3937.01" << true;
        QTest::newRow("10 nm") << 100.0 << 10.0 << 1 << "10000000000.00" << true;
        QTest::newRow("1 cm") << 100.0 << 1.0 << 4 << "10000.00" << true;
        QTest::newRow("2 m") << 100.0 << 2.0 << 5 << "50.00" << true;
        QTest::newRow("rounded line") << 123.46 << 1.0 << 2 << "123460000.00" << true;
        // Floating-point division by zero gives an infinity rather than trapping, so the value can
        // still be formatted and it is isUsableResolution that turns it down.
        QTest::newRow("no length") << 100.0 << 0.0 << 2 << "inf" << false;
        QTest::newRow("minus zero") << 100.0 << -0.0 << 2 << "-inf" << false;
        QTest::newRow("negative") << 100.0 << -5.0 << 2 << "-20000000.00" << false;
        QTest::newRow("not a number") << 100.0 << std::nan("") << 2 << "nan" << false;
        // The result is finite here, but zero is refused too: a usable resolution must be above
        // zero.
        QTest::newRow("line of no length") << 0.0 << 5.0 << 2 << "0.00" << false;
    }

    void resolutionArithmetic()
    {
        QFETCH(double, pixels);
        QFETCH(double, actual);
        QFETCH(int, unit);
        QFETCH(QString, shown);
        QFETCH(bool, usable);
        const double r = resolutionFromLengths(pixels, actual, unit);
        QCOMPARE(twoDecimals(r), shown);
        QCOMPARE(isUsableResolution(r), usable);
    }

    void typedNumbers()
    {
        bool ok = false;
        QCOMPARE(parseTypedNumber(QStringLiteral("\uFF11\uFF10\uFF0E\uFF15"), &ok), 10.5); // full width
        QVERIFY(ok);
        // A refused text also returns 0.0, so callers must look at ok to tell it from a typed
        // zero.
        QCOMPARE(parseTypedNumber(QStringLiteral("abc"), &ok), 0.0);
        QVERIFY(!ok);
        QCOMPARE(unitsPerMetre(0), 1.0);
        QCOMPARE(unitsPerMetre(3), 1000.0);
    }

    void dialogFollowsTheLineAndTheTypedLength()
    {
        ZvCalibrationDlg d({}, true, nullptr);
        QSignalSpy applied(&d, &ZvCalibrationDlg::calibrationApply);
        QVERIFY(!d.okButton()->isEnabled() && !d.applyButton()->isEnabled());
        // The box has no entry for unit 0, so its index is the unit code minus one: index 0 is nm
        // (1), index 1 is um (2).
        QCOMPARE(d.unitBox()->currentText(), stringForId(g_uiStrings, "ids_nm") + " (nm)");
        d.onLengthChanged(123.456);
        QCOMPARE(d.pixelLengthField()->text(), QString("123.46"));
        d.onLengthChanged(100.0);
        d.magnificationBox()->setEditText(QStringLiteral("40X"));
        d.unitBox()->setCurrentIndex(1); // micrometre
        type(d.actualLengthField(), QStringLiteral("10"));
        QCOMPARE(d.resolutionField()->text(), QString("10000000.00"));
        QVERIFY(d.okButton()->isEnabled());
        d.unitBox()->setCurrentIndex(2); // millimetre
        // Changing the unit alone recalculates: 100 px / 10 mm is 10 px per mm, or 10,000 per
        // metre.
        QCOMPARE(d.resolutionField()->text(), QString("10000.00"));
        QTest::mouseClick(d.applyButton(), Qt::LeftButton);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied[0][0].toDouble(), 10000.0);

        // The line moved: the typed length no longer counts, though it is still shown.
        d.onLengthChanged(120.0);
        QCOMPARE(d.actualLengthField()->text(), QString("10"));
        QVERIFY(d.resolutionField()->text().isEmpty());
        QVERIFY(!d.okButton()->isEnabled() && !d.applyButton()->isEnabled());
        // Differences this small must not count as a move, or a repaint would discard the length
        // the user has typed.
        d.onLengthChanged(120.0 + 1e-9); // a repaint of the same line changes nothing
        type(d.actualLengthField(), QStringLiteral("\uFF11\uFF12")); // full-width 12
        // Typing again makes the length count once more: 120 px / 12 mm is again 10 px per mm.
        QCOMPARE(d.resolutionField()->text(), QString("10000.00"));
        QVERIFY(d.okButton()->isEnabled());

        // The resolution is still valid at this point; the missing name alone disables OK.
        d.magnificationBox()->setEditText(QString());
        QVERIFY(!d.okButton()->isEnabled());
    }

    void dialogRefusesLengthsThatGiveNoResolution()
    {
        ZvCalibrationDlg d({}, true, nullptr);
        d.onLengthChanged(100.0);
        // With a line and a name in place, only the typed length can keep the buttons disabled.
        d.magnificationBox()->setEditText(QStringLiteral("10X"));
        // 1e-320 is a positive number, but so small that dividing 100 px by it overflows to
        // infinity. Checking the typed length for being above zero would therefore not be enough;
        // the result has to be checked.
        for (const char* text : {"0", "-0", "-5", "inf", "-inf", "nan", "abc", "1e-320"}) {
            type(d.actualLengthField(), QString::fromLatin1(text));
            QVERIFY2(!d.okButton()->isEnabled(), text);
            QVERIFY2(!d.applyButton()->isEnabled(), text);
        }
        // The reverse case: a good typed length, but 0 px / 5 gives a resolution of zero.
        d.onLengthChanged(0.0); // a line of no length
        type(d.actualLengthField(), QStringLiteral("5"));
        QVERIFY(!d.okButton()->isEnabled());
    }

    void okNeedsANewNameAndReportsTheEntry()
    {
        // The dialog deletes itself after closing, so it lives on the heap and the QPointer shows
        // when it is gone. The second argument decides whether there is an Apply button; with
        // false, applyButton() returns null.
        QPointer<ZvCalibrationDlg> d = new ZvCalibrationDlg({{"10X", 1e6, 2}}, false, nullptr);
        QVERIFY(!d->applyButton());
        QSignalSpy complete(d.data(), &ZvCalibrationDlg::calibrationComplete);
        d->show();
        d->onLengthChanged(200.0);
        d->magnificationBox()->setEditText(QStringLiteral("10X"));
        d->unitBox()->setCurrentIndex(1);
        type(d->actualLengthField(), QStringLiteral("20"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        // A duplicate name is found only when OK is clicked: one prompt naming it, the dialog
        // stays open and nothing is reported.
        QCOMPARE(g_prompts.size(), 1);
        QVERIFY(g_prompts[0].contains("\"10X\""));
        QVERIFY(d->isVisible());
        QCOMPARE(complete.size(), 0);

        // Names are compared exactly and reported untrimmed, so a trailing space is enough to make
        // a new one.
        d->magnificationBox()->setEditText(QStringLiteral("10X ")); // another name
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        QCOMPARE(complete.size(), 1);
        const auto c = complete[0][0].value<Calibration>();
        QCOMPARE(c.magnification, QString("10X "));
        // 200 px / 20 um is 10 px per um, or 10,000,000 per metre.
        QCOMPARE(c.resolution, 1e7);
        QCOMPARE(c.unit, 2);
        // No event loop runs in this test, so the pending deletion has to be delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!d); // gone once closed
    }

    void cancelReportsAnEmptyEntry()
    {
        auto* d = new ZvCalibrationDlg({}, true, nullptr);
        QSignalSpy complete(d, &ZvCalibrationDlg::calibrationComplete);
        d->show();
        d->reject();
        // Cancelling emits the same signal as OK. Receivers must treat an empty magnification as
        // "no entry", since the resolution of 1.0 and unit 0 look like ordinary values.
        QCOMPARE(complete.size(), 1);
        const auto c = complete[0][0].value<Calibration>();
        QVERIFY(c.magnification.isEmpty());
        QCOMPARE(c.resolution, 1.0);
        QCOMPARE(c.unit, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void editingAnEntry()
    {
        const QList<Calibration> list = {{"10X", 1e6, 2}, {"40X", 4e6, 3}};
        {
            ZvCalibEditDlg d(list[0], list, nullptr);
            QCOMPARE(d.nameBox()->currentText(), QString("10X"));
            QCOMPARE(d.resolutionField()->text(), QString("1000000.00"));
            QCOMPARE(d.unitBox()->currentIndex(), 1);
            // The list passed in contains the edited entry itself, so the duplicate check has to
            // let its unchanged name through.
            QMetaObject::invokeMethod(&d, "onAccept"); // own name kept: fine
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        {
            ZvCalibEditDlg d(list[0], list, nullptr);
            d.nameBox()->setEditText(QStringLiteral("40X"));
            QMetaObject::invokeMethod(&d, "onAccept");
            // Rejected is 0, which is also the result of a dialog that has not been closed, so
            // this shows that onAccept() did not accept.
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QVERIFY(g_prompts.last().contains("\"40X\""));
            for (const char* text : {"", "0", "-3", "inf", "nan", "x"}) {
                // A free name, so that only the resolution can be the reason for refusal.
                d.nameBox()->setEditText(QStringLiteral("20X"));
                d.resolutionField()->setText(QString::fromLatin1(text));
                const int before = g_prompts.size();
                QMetaObject::invokeMethod(&d, "onAccept");
                QCOMPARE(d.result(), int(QDialog::Rejected));
                QCOMPARE(g_prompts.size(), before + 1);
                QCOMPARE(g_prompts.last(), stringForId(g_uiStrings, "ids_inputv"));
            }
            d.resolutionField()->setText(QStringLiteral("\uFF12\uFF15\uFF10\uFF10")); // full-width 2500
            // Index 5 is unit 6. Choosing another unit does not convert the typed resolution,
            // which stays 2500.
            d.unitBox()->setCurrentIndex(5);
            QMetaObject::invokeMethod(&d, "onAccept");
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(d.name(), QString("20X"));
            QCOMPARE(d.resolution(), 2500.0);
            QCOMPARE(d.unit(), 6);
        }
    }

    void choosingAStillImagesResolution()
    {
        ZvReadCalibDlg d({{"10X", 1e6, 2}, {"40X", 4e6, 2}}, 123.0, nullptr);
        // The two entries come after a "custom" item at index 0, so entry n of the list sits at
        // index n + 1.
        QCOMPARE(d.entryBox()->count(), 3);
        QCOMPARE(d.resolutionField()->text(), QString("123.00"));
        d.entryBox()->setCurrentIndex(2);
        QCOMPARE(d.resolutionField()->text(), QString("4000000.00"));
        // The field can be edited only while the custom item is selected.
        QVERIFY(!d.resolutionField()->isEnabled());
        d.entryBox()->setCurrentIndex(0); // custom offers the entry chosen last
        QCOMPARE(d.resolutionField()->text(), QString("4000000.00"));
        QVERIFY(d.resolutionField()->isEnabled());

        // Negative and non-finite values are refused here as well, but zero is accepted below,
        // unlike in the calibration and entry dialogs.
        for (const char* text : {"-1", "nan", "inf", "-inf", "abc"}) {
            d.resolutionField()->setText(QString::fromLatin1(text));
            QMetaObject::invokeMethod(&d, "onAccept");
            QVERIFY2(d.result() != QDialog::Accepted, text);
        }
        d.resolutionField()->setText(QStringLiteral("0")); // no calibration for this image
        QMetaObject::invokeMethod(&d, "onAccept");
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.resolution(), 0.0);
    }

    void preferencesPage()
    {
        ZvCalibManagerPanel page;
        QVERIFY(!page.clearButton()->isEnabled() && !page.editButton()->isEnabled());
        page.setCalibrations({{"10X", 1e6, 2}, {"40X", 4e6, 2}, {"100X", 1e7, 2}});
        QCOMPARE(page.table()->rowCount(), 3);
        QCOMPARE(page.table()->item(2, 1)->text(), QString("10000000.00"));
        QCOMPARE(page.table()->currentRow(), 2); // the last entry selected
        QVERIFY(page.clearButton()->isEnabled());

        // Edit the current row through its dialog.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<ZvCalibEditDlg*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->nameBox()->setEditText(QStringLiteral("63X"));
            d->resolutionField()->setText(QStringLiteral("6300000"));
            QMetaObject::invokeMethod(d, "onAccept");
        });
        // A simulated click on a disabled button does nothing.
        page.editButton()->setEnabled(true);
        QTest::mouseClick(page.editButton(), Qt::LeftButton);
        QCOMPARE(page.calibrations()[2].magnification, QString("63X"));
        QCOMPARE(page.table()->item(2, 0)->text(), QString("63X"));
        QCOMPARE(page.table()->item(2, 1)->text(), QString("6300000.00"));

        page.table()->setCurrentCell(0, 0);
        // One answer per delete request: the first is cancelled and leaves all three entries, the
        // second is confirmed and removes row 0, which is still current.
        g_answers = {ZvMsgCancel, ZvMsgOk};
        QMetaObject::invokeMethod(&page, "onDeleteBtnClicked");
        QCOMPARE(page.calibrations().size(), 3);
        QMetaObject::invokeMethod(&page, "onDeleteBtnClicked");
        QCOMPARE(page.calibrations().size(), 2);
        // The later entries move up, so 40X is now first.
        QCOMPARE(page.calibrations()[0].magnification, QString("40X"));
        QCOMPARE(g_prompts.last(), stringForId(g_uiStrings, "ids_deleteitem"));

        g_answers = {ZvMsgOk};
        QMetaObject::invokeMethod(&page, "onClearBtnClicked");
        QVERIFY(page.calibrations().isEmpty());
        QCOMPARE(page.table()->rowCount(), 0);
        // With the list empty again, the button returns to its initial disabled state.
        QVERIFY(!page.clearButton()->isEnabled());
    }
};

QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"

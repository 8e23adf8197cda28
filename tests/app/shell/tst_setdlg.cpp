// The preferences dialog's pages: language choice, fixed and switchable
// result-table columns, default pens.
#include "app/measure/calibration/ZvCalibManagerPanel.h"
#include "app/measure/ui/ZvMeasureItem.h"
#include "app/shell/MeasureTexts.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvSetDlg.h"
#include "app/shell/ZvSetPages.h"

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVector>
#include <QtTest>

// Builds the preferences pages on their own, works them through their setters, real mouse clicks
// or click handlers, and reads back the state they hold. Texts are looked up in the shared string
// map, which is filled once before the first test and only read afterwards. Several tests hand a
// page a list of the wrong length or an unknown code and expect the earlier state to stay. The
// last test puts the pages together in the dialog and switches between them.
class TestSetDlg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initUiStringMap();
        // Has to run before a page is created, because the tests compare the pages' labels with
        // the strings in this map.
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_BIN_DIR "/../i18n"), QStringLiteral("en"));
    }

    void languageChoiceIsExact()
    {
        ZvLangPanel page;
        QCOMPARE(page.buttons().size(), 21);
        QCOMPARE(page.buttons()[0]->text(), stringForId(g_uiStrings, "ids_default"));
        QCOMPARE(page.language(), QString()); // none chosen yet
        page.setLanguage("de");
        QCOMPARE(page.language(), QString("de"));
        // A code that matches no button leaves the choice as it was, so "de" is still selected
        // after both calls.
        page.setLanguage("DE"); // codes compare with case
        page.setLanguage("xx");
        QCOMPARE(page.language(), QString("de"));
    }

    void fixedColumnsStayOnOthersToggleOnClick()
    {
        ZvOptionPanel page;
        page.resize(300, 800);
        page.show();
        // The clicks below are aimed at item rectangles, which are only reliable once the list has
        // been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QListWidget* list = page.list();
        QCOMPARE(list->count(), measureColumnTitles(true).size());
        int switched = 0;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            // The fixed columns are found by their text and not by their row, so the test does not
            // depend on the column order.
            const bool fixed = item->text() == stringForId(g_uiStrings, "ids_layer0") ||
                               item->text() == stringForId(g_uiStrings, "ids_lock") ||
                               item->text() == stringForId(g_uiStrings, "ids_type");
            // A row outside the visible part has no place in the viewport where a click could
            // land.
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
            // Each row starts out checked, so one click clears a switchable column, while a fixed
            // one keeps its mark.
            QCOMPARE(item->checkState(), fixed ? Qt::Checked : Qt::Unchecked);
            switched += fixed ? 0 : 1;
        }
        // Exactly three columns are fixed. Without this count, a title that no longer matched
        // would pass unnoticed as a switchable column.
        QCOMPARE(switched, list->count() - 3);
    }

    void columnStatesOnlyFromAListOfTheRightLength()
    {
        ZvOptionPanel page;
        const int n = page.list()->count();
        // QVector can be built from a count and a value; toList() then gives the list type that
        // setStates() takes.
        auto filled = [](int count, bool value) { return QVector<bool>(count, value).toList(); };
        QList<bool> states = filled(n, true);
        // Only the last entry differs, so a loop that stops one row early would be caught.
        states.back() = false;
        // One entry too many and one too few are both refused as a whole; no part of either list
        // is taken over.
        page.setStates(filled(n + 1, false));
        page.setStates(filled(n - 1, false));
        QCOMPARE(page.states(), filled(n, true));
        page.setStates(states);
        QCOMPARE(page.states(), states); // the last row too
    }

    void penPageDefaultsAndEdits()
    {
        ZvShapeSetPanel page;
        QVERIFY(page.properties().isEmpty());
        // An edit before the page is filled has no entry to land in.
        page.row(4)->widthEditor()->setPenWidth(3);
        QVERIFY(page.properties().isEmpty());

        // One short of the 25 pens, and the page stays empty instead of taking the first 24.
        const QList<ShapeProperty> short24 = QVector<ShapeProperty>(24).toList();
        page.setProperties(short24);
        QVERIFY(page.properties().isEmpty());

        page.onDefBtnClicked();
        QCOMPARE(page.properties().size(), 25);
        for (int i = 0; i < 25; ++i) {
            QCOMPARE(page.properties()[i].width, 0);
            QCOMPARE(page.properties()[i].style, 0);
            QCOMPARE(page.properties()[i].colour, defaultShapeColour(i));
        }
        // The row number is also the index into the properties: editing row 7 changes entry 7, and
        // its neighbour 6 keeps width 0.
        page.row(7)->widthEditor()->setPenWidth(5);
        page.row(7)->styleEditor()->setPenStyle(2);
        QCOMPARE(page.properties()[7].width, 5);
        QCOMPARE(page.properties()[7].style, 2);
        QCOMPARE(page.properties()[6].width, 0);
    }

    void penStylesAndMagnificationsShowWhatTheyHold()
    {
        // The style list shows its line samples, not empty entries.
        ZvMeasureItem style(5);
        style.resize(200, 30);
        style.show();
        QVERIFY(QTest::qWaitForWindowExposed(&style));
        auto* box = style.findChild<QComboBox*>();
        QVERIFY(box);
        QCOMPARE(box->count(), 5);
        // The sample line: how far darker pixels reach across the box (not its frame or arrow).
        const QImage shown = box->grab().toImage();
        // Start values that any dark pixel replaces. If none is found, right - left is negative
        // and the check below fails.
        int left = shown.width(), right = -1;
        // The scan leaves out three pixels at the edges for the frame, and 30 at the right for the
        // arrow. Grey values below 170 count as line.
        for (int y = 3; y < shown.height() - 3; ++y)
            for (int x = 3; x < shown.width() - 30; ++x)
                if (qGray(shown.pixel(x, y)) < 170) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right - left >= 48, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));

        // The magnification table: a name and a resolution column under their titles.
        ZvCalibManagerPanel page;
        // The resolution has to appear in full with two decimals, as 2500000.00, and not in
        // exponent form.
        page.setCalibrations({Calibration{QStringLiteral("40X"), 2500000.0, 2}});
        QTableWidget* table = page.table();
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), stringForId(g_uiStrings, "ids_name"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), stringForId(g_uiStrings, "ids_res"));
        QCOMPARE(table->item(0, 0)->text(), QString("40X"));
        QCOMPARE(table->item(0, 1)->text(), QString("2500000.00"));
    }

    void pageButtonsSwitchThePageStack()
    {
        ZvSetDlg dlg;
        QCOMPARE(dlg.pageStack()->count(), 5);
        QCOMPARE(dlg.pageStack()->currentIndex(), 0);
        dlg.onButtonClicked(3);
        // Button number 3 leads to the pen page. The cast gives both sides the same pointer type,
        // which QCOMPARE needs.
        QCOMPARE(dlg.pageStack()->currentWidget(), static_cast<QWidget*>(dlg.penPage()));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMaximizeButtonHint));
    }
};

QTEST_MAIN(TestSetDlg)
#include "tst_setdlg.moc"

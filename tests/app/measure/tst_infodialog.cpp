// The property dialog: which value rows it shows, how the lock box gates the
// rest, what OK hands back (nothing unchanged, points kept inside the image,
// a colour outside the list kept), edits through the value table's click
// rules, and the text dialog's refusal of an empty text.
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/ui/FieldItems.h"
#include "app/measure/ui/InfoDialog.h"
#include "app/measure/ui/InfoTable.h"
#include "app/measure/ui/TextEditDialog.h"
#include "app/measure/ui/ZvMeasureItem.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

namespace {

// Builds a horizontal line from (10, 20) to (50, 20): its centre x is (10 + 50) / 2 = 30 and its
// size text 40. The tests compare against these numbers, so a change here moves their expectations
// too.
ZvShapeInfo lineRecord()
{
    ZvShapeInfo r;
    r.index = 0;
    r.type = SHAPE_LINE;
    r.name = QStringLiteral("L1");
    r.visible = true;
    r.penWidth = 1;
    r.penColor = QColor("red");
    // Two labels are on offer but just the length is shown, so choosing None later counts as a
    // change.
    r.labelItems = LABEL_LENGTH | LABEL_POSITION;
    r.shownLabelItems = LABEL_LENGTH;
    r.center = QPointF(30, 20);
    r.firstPoint = QPointF(10, 20);
    r.secondPoint = QPointF(50, 20);
    r.sizeText = QStringLiteral("40");
    // -1 marks a measure that does not apply to the shape; the row test expects such rows to be
    // hidden.
    r.diameter = r.perimeter = r.area = r.angle = r.distance = r.height = -1;
    return r;
}

// Presses OK of a shown dialog and returns its result.
int pressOk(InfoDialog& d)
{
    // mouseClick delivers the events before it returns, so the result is already set when it is
    // read. The dialogs are opened with show(), so no nested event loop has to be left.
    QTest::mouseClick(d.okButton(), Qt::LeftButton);
    return d.result();
}

} // namespace

class TestInfoDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en"));
        // OK keeps points inside this size, so the expected coordinates of the point test depend
        // on it.
        g_imageSize = QSizeF(100, 80);
    }

    void rowsShownFollowTheRecord()
    {
        InfoDialog d(nullptr);
        ZvShapeInfo empty;
        empty.diameter = empty.perimeter = empty.area = empty.angle = empty.distance = empty.height = -1;
        d.setShapeInfo(empty);
        // Row 0 holds the label choice and stays visible even for a record without any values.
        QVERIFY(!d.valueTable()->isRowHidden(0));
        for (int row = 1; row < 12; ++row)
            QVERIFY2(d.valueTable()->isRowHidden(row), qPrintable(QString::number(row)));

        // The same dialog is filled a second time, so setShapeInfo has to show rows again that the
        // empty record hid.
        d.setShapeInfo(lineRecord());
        QCOMPARE(d.typeLabel()->text(), stringForId(g_uiStrings, "ids_line"));
        QCOMPARE(d.nameField()->text(), QString("L1"));
        // Rows 3 and 4 are the line's two end points.
        for (int row : {0, 2, 3, 4, 8})
            QVERIFY(!d.valueTable()->isRowHidden(row));
        for (int row : {1, 5, 6, 7, 9, 10, 11})
            QVERIFY(d.valueTable()->isRowHidden(row));
    }

    void lockGreysOutAllButItselfAndTheButtons()
    {
        InfoDialog d(nullptr);
        ZvShapeInfo r = lineRecord();
        r.locked = true;
        d.setShapeInfo(r);
        // The casts give these editors of different classes one pointer type, which the braced
        // list needs.
        for (QWidget* w : {static_cast<QWidget*>(d.visibleBox()), static_cast<QWidget*>(d.nameField()),
                           static_cast<QWidget*>(d.valueTable()), static_cast<QWidget*>(d.widthEditor()),
                           static_cast<QWidget*>(d.colourEditor()), static_cast<QWidget*>(d.styleEditor())})
            QVERIFY(!w->isEnabled());
        QVERIFY(d.lockBox()->isEnabled() && d.okButton()->isEnabled() && d.cancelButton()->isEnabled());
        // Unlocking takes effect at once, without pressing OK first.
        d.lockBox()->setChecked(false);
        QVERIFY(d.nameField()->isEnabled() && d.valueTable()->isEnabled() && d.styleEditor()->isEnabled());
    }

    void okWithoutChangeIsACancel()
    {
        InfoDialog d(nullptr);
        ZvShapeInfo r = lineRecord();
        r.penColor = QColor(12, 34, 56); // not one of the list's colours
        r.penWidth = 20;                 // wider than the list offers
        d.setShapeInfo(r);
        d.show();
        // OK compares what the editors hand back with the record. Had the colour or width editor
        // fallen back to a listed value, an untouched dialog would be accepted as changed.
        QCOMPARE(pressOk(d), int(QDialog::Rejected));

        // A name change keeps the colour and the width as they were.
        d.setShapeInfo(r);
        // The first OK closed the dialog, so it is filled and shown again for the second run.
        d.show();
        d.nameField()->setText(QStringLiteral("edge"));
        QCOMPARE(pressOk(d), int(QDialog::Accepted));
        QCOMPARE(d.info.name, QString("edge"));
        QCOMPARE(d.info.penColor, QColor(12, 34, 56));
        QCOMPARE(d.info.penWidth, 20);
        QCOMPARE(d.info.secondPoint, QPointF(50, 20));
    }

    void pointsTypedIntoTheTableAreKeptInsideTheImage()
    {
        InfoDialog d(nullptr);
        d.setShapeInfo(lineRecord());
        d.show();
        // The cell's rectangle and the clicks below need a window that is laid out on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        InfoTable* table = d.valueTable();
        const QRect cell = table->visualRect(table->model()->index(3, 0)); // first point
        // Twenty pixels from the left lies in the x half of the cell; a click in the right half
        // would open the y field.
        const QPoint xPart(cell.left() + 20, cell.center().y());

        // First click makes the row current, the second edits the field under it.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, xPart);
        QVERIFY(table->singleClickTimer()->isActive());
        // Calls the timer's slot by name instead of waiting for the timer, which keeps the test
        // independent of the click interval.
        QMetaObject::invokeMethod(table, "onSingleClicked");
        QCOMPARE(table->currentRow(), 3);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, xPart);
        QMetaObject::invokeMethod(table, "onSingleClicked");
        auto* point = static_cast<InfoPointItem*>(d.valueCell(3)->innerWidget());
        QLineEdit* edit = point->xField()->lineEdit();
        QVERIFY(!edit->isHidden());
        edit->setText(QStringLiteral("-5"));
        emit edit->editingFinished();
        // The editor still holds the typed -5; the limit to the image is applied on OK, which
        // turns (-5, 20) into (0, 20).
        QCOMPARE(point->point(), QPointF(-5, 20));

        // The second point to (0, 0) is no point: not taken over.
        static_cast<InfoPointItem*>(d.valueCell(4)->innerWidget())->setPoint(QPointF(0, 0));
        QCOMPARE(pressOk(d), int(QDialog::Accepted));
        QCOMPARE(d.info.firstPoint, QPointF(0, 20));
        QCOMPARE(d.info.secondPoint, QPointF(50, 20));
    }

    void labelChoiceComesBack()
    {
        InfoDialog d(nullptr);
        d.setShapeInfo(lineRecord());
        d.show();
        static_cast<QComboBox*>(d.valueCell(0)->innerWidget())->setCurrentIndex(0); // None
        // The shown mask goes from the length label to 0, which is a change, so OK accepts.
        QCOMPARE(pressOk(d), int(QDialog::Accepted));
        QCOMPARE(d.info.shownLabelItems, 0u);
    }

    void emptyTextIsACancel()
    {
        TextEditDialog t(QStringLiteral("note"), nullptr);
        t.show();
        t.findChild<QTextEdit*>()->clear();
        // The OK button is found by its translated caption, so the strings loaded in initTestCase
        // must be in place.
        for (QPushButton* b : t.findChildren<QPushButton*>())
            if (b->text() == stringForId(g_uiStrings, "ids_ok"))
                QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(t.result(), int(QDialog::Rejected));
    }
};

// QTEST_MAIN creates the QApplication that has to exist before any widget is built.
QTEST_MAIN(TestInfoDialog)
#include "tst_infodialog.moc"

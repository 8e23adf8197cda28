// The result panel on its own: where rows go, what clicks, keys and edits
// post (and what they must not), the property dialog from a double click,
// and rows renumbered after removals.
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/ui/FieldItems.h"
#include "app/measure/ui/InfoDialog.h"
#include "app/measure/ui/InfoTable.h"
#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/measure/ui/ZvMeasureItem.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewGlobals.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// A horizontal line from (10, 20) to (50, 20) with its centre at (30, 20), so the points agree
// with the size text of 40. The index decides where the panel puts the row.
ZvShapeInfo record(int index, const QString& name)
{
    ZvShapeInfo r;
    r.index = index;
    r.type = SHAPE_LINE;
    r.name = name;
    r.visible = true;
    r.penWidth = 1;
    r.penColor = QColor("red");
    r.labelItems = LABEL_LENGTH;
    r.shownLabelItems = LABEL_LENGTH;
    r.center = QPointF(30, 20);
    r.firstPoint = QPointF(10, 20);
    r.secondPoint = QPointF(50, 20);
    r.sizeText = QStringLiteral("40");
    r.diameter = r.perimeter = r.area = r.angle = r.distance = r.height = -1;
    return r;
}

using Posts = QList<QPair<int, int>>;

} // namespace

// Each test gets a fresh panel from init(), and whatever the panel posts is collected in order.
// Tests compare the whole list where they can, so a message too many fails as surely as a missing
// one.
class TestResultTable : public QObject {
    Q_OBJECT

    std::unique_ptr<ZvMeasureInfo> panel;
    // Message number and value of each post, in the order they came.
    Posts posts;

    InfoTable* table() const { return panel->table(); }
    // In viewport coordinates, which is why the clicks are sent to the viewport and not to the
    // table.
    QPoint cellCentre(int row, int column) const
    {
        return table()->visualRect(table()->model()->index(row, column)).center();
    }
    // A click as the table sees it, then the single-click timer's end.
    void click(int row, int column, int keys = 0)
    {
        // The table takes Ctrl (1) and Shift (2) from this global, not from the event, so the
        // click itself is sent without modifiers.
        heldModifierKeys = keys;
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, column));
        // Calls the timer's slot directly, so the test need not wait until a single click is told
        // from a double one.
        QMetaObject::invokeMethod(table(), "onSingleClicked");
        heldModifierKeys = 0;
    }
    void fill(int rows)
    {
        for (int i = 0; i < rows; ++i)
            panel->insertShapeRow(record(i, QStringLiteral("L%1").arg(i + 1)));
        // Forgets anything posted while filling, so the tests count from zero.
        posts.clear();
    }

private slots:
    void initTestCase()
    {
        loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en"));
        // The bounds for points typed into the table: x up to 100 and y up to 80.
        g_imageSize = QSizeF(100, 80);
    }

    void init()
    {
        heldModifierKeys = 0;
        panel = std::make_unique<ZvMeasureInfo>();
        panel->resize(1600, 400);
        panel->show();
        // The clicks need cells that are laid out and visible.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        posts.clear();
        connect(panel.get(), &ZvMeasureInfo::postTableMsg, this,
                [this](eMMsg msg, int value) { posts.append({int(msg), value}); });
    }

    void cleanup() { panel.reset(); }

    void rowsGoWhereTheirIndexSays()
    {
        fill(5);
        panel->insertShapeRow(record(2, QStringLiteral("new")));
        QCOMPARE(panel->rows()[2].name, QString("new"));
        // Indexes outside the table append: five rows and the inserted one make six, so -1 lands
        // in row 6 and 70 in row 7.
        panel->insertShapeRow(record(-1, QStringLiteral("neg")));
        panel->insertShapeRow(record(70, QStringLiteral("far")));
        QCOMPARE(panel->rowCount(), 8);
        QCOMPARE(panel->rows()[6].name, QString("neg"));
        QCOMPARE(panel->rows()[7].name, QString("far"));
        // Every record carries its real row afterwards, not the index it was inserted with.
        for (int r = 0; r < panel->rowCount(); ++r)
            QCOMPARE(panel->rows()[r].index, r);
        QCOMPARE(panel->shapeInfoAt(9).name, QString()); // no such row: an empty record
        QVERIFY(panel->shapeInfoAt(-1).center.isNull());
        panel->updateShapeRow(record(12, QStringLiteral("x"))); // ignored
        // Row -1 means all rows: the table goes from eight to none.
        panel->removeRow(-1);
        QCOMPARE(panel->rowCount(), 0);
        QCOMPARE(table()->rowCount(), 0);
        // Inserting, updating and removing from code post nothing; messages are for what the user
        // does.
        QVERIFY(posts.isEmpty());

        panel->setColumnsVisible({true, false}); // wrong length: ignored
        QVERIFY(!table()->isColumnHidden(1));
        // One flag for each of the 19 columns; a list of any other length, like the one above,
        // would not test the hiding.
        QList<bool> flags = QVector<bool>(19, true).toList();
        flags[1] = false;
        panel->setColumnsVisible(flags);
        QVERIFY(table()->isColumnHidden(1));
    }

    void clicksSelectAndPost()
    {
        fill(6);
        click(5, 2, 2); // Shift before any plain click: only the anchor
        QVERIFY(posts.isEmpty());
        click(2, 2, 2); // Shift from 5 to 2
        // A range travels in one number, the first row in the upper 16 bits and the last in the
        // lower. The rows are sorted, so a click from 5 up to 2 still gives 2 and 5.
        QCOMPARE(posts, (Posts{{8, (2 << 16) | 5}}));
        QCOMPARE(panel->selectedRows(), (QList<int>{2, 3, 4, 5}));
        click(1, 2);
        QCOMPARE(posts.last(), qMakePair(6, 1));
        QCOMPARE(table()->currentRow(), 1);
        click(3, 2, 1); // Ctrl adds
        click(1, 2, 1); // and takes away
        // Ctrl posts message 7 with the row both when it adds and when it removes. The first two
        // posts, the range and the plain click, are skipped.
        QCOMPARE(posts.mid(2), (Posts{{7, 3}, {7, 1}}));
        // The plain click left row 1, Ctrl added 3 and then took 1 away. The panel's list and the
        // table's own selection have to agree.
        QCOMPARE(panel->selectedRows(), QList<int>{3});
        QCOMPARE(table()->selectionModel()->selectedRows().size(), 1);

        // A press at the viewport's very corner makes no cell current.
        // (QTest takes a null position for the widget's centre: the event is made here.)
        QMouseEvent corner(QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table()->viewport(), &corner);
        QCOMPARE(table()->currentRow(), -1);
        // No timer runs, so no delayed single click follows from this press.
        QVERIFY(!table()->singleClickTimer()->isActive());
    }

    void keys()
    {
        // Ctrl is pressed and released as a key of its own, because the table follows it through
        // key events; the release has to bring the held keys back to 0.
        QTest::keyPress(table(), Qt::Key_Control);
        QTest::keyClick(table(), Qt::Key_A, Qt::ControlModifier); // empty table
        QTest::keyRelease(table(), Qt::Key_Control);
        QCOMPARE(posts, (Posts{{8, 0}}));
        QCOMPARE(heldModifierKeys, 0);
        fill(4);
        QTest::keyPress(table(), Qt::Key_Control);
        QTest::keyClick(table(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyRelease(table(), Qt::Key_Control);
        // Selecting all puts the number of rows in the upper half and 0 in the lower, unlike a
        // Shift range. The empty table above therefore posted plain 0.
        QCOMPARE(posts, (Posts{{8, 4 << 16}}));
        QCOMPARE(table()->selectionModel()->selectedRows().size(), 4);
        QTest::keyClick(table(), Qt::Key_Escape);
        // Escape posts -1 for no selection and clears both the table's selection and the panel's
        // list.
        QCOMPARE(posts.last(), qMakePair(8, -1));
        QVERIFY(table()->selectionModel()->selectedRows().isEmpty());
        QVERIFY(panel->selectedRows().isEmpty());
    }

    void editsInPlacePostOnlyChanges()
    {
        fill(3);
        click(1, 3); // the first click selects the row
        click(1, 3); // the second edits the name (and selects the row again)
        QCOMPARE(posts, (Posts{{6, 1}, {6, 1}}));
        // A cell holds a ZvMeasureItem around the real field; the field's line edit stays hidden
        // until editing starts.
        auto* name = static_cast<InfoBaseItem*>(
            static_cast<ZvMeasureItem*>(table()->cellWidget(1, 3))->innerWidget());
        QVERIFY(!name->lineEdit()->isHidden());
        name->lineEdit()->setText(QStringLiteral("L2")); // the same name
        // Setting the text from code does not end the edit, so the signal is sent by hand, as
        // Enter or leaving the field would cause it.
        emit name->lineEdit()->editingFinished();
        QCOMPARE(posts.size(), 2);
        name->startEdit(true);
        name->lineEdit()->setText(QStringLiteral("edge"));
        emit name->lineEdit()->editingFinished();
        // Message 1 says that the record of this row has changed.
        QCOMPARE(posts.last(), qMakePair(1, 1));
        QCOMPARE(panel->shapeInfoAt(1).name, QString("edge"));

        // A point typed outside the image is kept inside it.
        auto* point = static_cast<InfoPointItem*>(
            static_cast<ZvMeasureItem*>(table()->cellWidget(1, 8))->innerWidget());
        point->xField()->startEdit(true);
        point->xField()->lineEdit()->setText(QStringLiteral("400"));
        emit point->xField()->lineEdit()->editingFinished();
        QCOMPARE(posts.last(), qMakePair(1, 1));
        // Only x was typed: 400 is cut to the image width of 100, and y keeps its 20.
        QCOMPARE(panel->shapeInfoAt(1).secondPoint, QPointF(100, 20));

        // The toggles react at once, also on a locked row for the lock itself.
        ZvShapeInfo locked = record(2, QStringLiteral("L3"));
        locked.locked = true;
        panel->updateShapeRow(locked);
        auto* visible = static_cast<ZvMeasureItem*>(table()->cellWidget(2, 0));
        auto* lock = static_cast<ZvMeasureItem*>(table()->cellWidget(2, 1));
        // A locked row switches off its other toggle but leaves the lock usable, otherwise the row
        // could never be unlocked from the table.
        QVERIFY(!visible->innerWidget()->isEnabled());
        QTest::mouseClick(lock->innerWidget(), Qt::LeftButton);
        QCOMPARE(posts.last(), qMakePair(1, 2));
        QVERIFY(!panel->shapeInfoAt(2).locked);
        // Clicking the toggle also makes its row the current one.
        QCOMPARE(table()->currentRow(), 2);
    }

    void doubleClickOpensTheDialogAndNeverEdits()
    {
        fill(3);
        // The row is selected first, because another click on the name of a selected row would
        // start editing. The double click must open the dialog without that edit.
        click(1, 3);
        QString shownName;
        // Armed before the double click, which does not return until the modal dialog is closed;
        // the reject ends it.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<InfoDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            shownName = d->info.name;
            d->reject();
        });
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 3));
        QCOMPARE(shownName, QString("L2"));
        // The rejected dialog posts no change, so the last message is still the selection of row
        // 1.
        QCOMPARE(posts.last(), qMakePair(6, 1));
        auto* name = static_cast<InfoBaseItem*>(
            static_cast<ZvMeasureItem*>(table()->cellWidget(1, 3))->innerWidget());
        QVERIFY(name->lineEdit()->isHidden());
        // A timer still running would deliver the single click late and open the editor after all.
        QVERIFY(!table()->singleClickTimer()->isActive());
    }

    void removalsRenumberSoEditsReachTheirShape()
    {
        fill(3);
        // L2 and L3 move up to rows 0 and 1, and their stored indexes must follow, since edits are
        // posted under that number.
        panel->removeRow(0);
        QCOMPARE(panel->rows()[0].index, 0);
        QCOMPARE(panel->rows()[1].index, 1);
        QCOMPARE(panel->rows()[1].name, QString("L3"));
        // A row past the end is ignored, while -1 would clear the table.
        panel->removeRow(5); // no such row

        // The dialog of the row now at 1 changes the shape of row 1.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<InfoDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->nameField()->setText(QStringLiteral("renamed"));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 3));
        // The double click selects the row and OK then reports the change, both with row 1. The
        // row now there was L3 in row 2 before the removal.
        QCOMPARE(posts, (Posts{{6, 1}, {1, 1}}));
        QCOMPARE(panel->shapeInfoAt(1).name, QString("renamed"));
        // The neighbour keeps its name, which shows that the edit did not go to the wrong row.
        QCOMPARE(panel->shapeInfoAt(0).name, QString("L2"));
    }
};

QTEST_MAIN(TestResultTable)
#include "tst_resulttable.moc"

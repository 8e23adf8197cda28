// The property cells: what each kind shows, how typed values come back, the
// label choice, the pen editors (a colour outside the list and a wide pen
// survive), and how editable and locked states gate the editors.
#include "app/measure/ui/FieldItems.h"
#include "app/measure/ui/LabelItem.h"
#include "app/measure/ui/PenItems.h"
#include "app/measure/ui/ToggleItems.h"
#include "app/measure/ui/ZvMeasureItem.h"
#include "app/shell/UiStrings.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Types into a field as the user would: begin, text, Return.
void typeInto(InfoBaseItem* field, const QString& text)
{
    field->startEdit(true);
    QVERIFY(field->lineEdit()->isVisible() || !field->lineEdit()->isHidden());
    field->lineEdit()->setText(text);
    emit field->lineEdit()->editingFinished();
}

} // namespace

class TestCells : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en")); }

    void labelChoiceFollowsTheMasks()
    {
        LabelItem label;
        QCOMPARE(label.count(), 1);
        label.setAvailableMask(0x103);
        QCOMPARE(label.count(), 5); // None, All support, 0x100, 0x02, 0x01
        QCOMPARE(label.itemText(1), QString("All support"));
        QCOMPARE(label.itemText(2), stringForId(g_uiStrings, "ids_sheet5") + " & " + stringForId(g_uiStrings, "ids_width"));

        const struct {
            uint32_t mask;
            int entry;
        } cases[] = {{0x02, 3}, {0x103, 1}, {0, 0}, {0x100, 2}, {0x01, 4}, {0x03, 3}, {0x40, -1}};
        for (const auto& c : cases) {
            label.setShownMask(c.mask);
            QCOMPARE(label.currentIndex(), c.entry);
        }

        // A second mask replaces the entries and keeps the shown mask's choice.
        label.setShownMask(0x01);
        label.setAvailableMask(0x28);
        QCOMPARE(label.count(), 4);
        QCOMPARE(label.itemText(2), stringForId(g_uiStrings, "ids_angle"));
        QCOMPARE(label.itemText(3), stringForId(g_uiStrings, "ids_sheet5"));

        // Choosing an entry sets the shown mask to what it stands for.
        QSignalSpy changed(&label, &LabelItem::labelStatesDidChange);
        label.setCurrentIndex(3);
        QCOMPARE(label.shownMask(), 0x08u);
        label.setCurrentIndex(1);
        QCOMPARE(label.shownMask(), 0x28u);
        label.setCurrentIndex(0);
        QCOMPARE(label.shownMask(), 0u);
        QCOMPARE(changed.count(), 3);
    }

    void fieldsShowDashesForWhatDoesNotApply()
    {
        InfoBaseItem text(6), number(8);
        QCOMPARE(text.QLabel::text(), QString("--")); // null and not editable
        text.setEditable(true);
        QCOMPARE(text.QLabel::text(), QString());
        number.setValue(-0.5);
        QCOMPARE(number.QLabel::text(), QString("--"));
        number.setValue(3);
        QCOMPARE(number.QLabel::text(), QString("3.00"));

        ZvMeasureItem point(9);
        point.setPoint(QPointF(0, 0));
        auto* inner = static_cast<InfoPointItem*>(point.innerWidget());
        QCOMPARE(inner->xField()->QLabel::text(), QString("--"));
        QVERIFY(inner->yField()->isHidden());
        point.setPoint(QPointF(12.5, 7));
        QCOMPARE(inner->xField()->QLabel::text(), QString("12.50"));
        QCOMPARE(inner->yField()->QLabel::text(), QString("7.00"));
    }

    void typedNumbersAndPoints()
    {
        ZvMeasureItem cell(8);
        cell.setValue(4);
        cell.setEditable(true);
        QSignalSpy changed(&cell, &ZvMeasureItem::contentChanged);
        auto* field = static_cast<InfoBaseItem*>(cell.innerWidget());

        typeInto(field, QStringLiteral("\uFF11\uFF12\uFF0E\uFF15")); // full-width 12.5
        double v = 0;
        cell.getValue(v);
        QCOMPARE(v, 12.5);
        QCOMPARE(changed.count(), 1);
        typeInto(field, QStringLiteral("abc")); // no number: the value stays, the edit is still reported
        cell.getValue(v);
        QCOMPARE(v, 12.5);
        QCOMPARE(changed.count(), 2);
        typeInto(field, QStringLiteral("12.50")); // what it shows already
        QCOMPARE(changed.count(), 2);

        ZvMeasureItem point(9);
        point.setPoint(QPointF(10, 20));
        point.setEditable(true);
        QSignalSpy moved(&point, &ZvMeasureItem::contentChanged);
        auto* inner = static_cast<InfoPointItem*>(point.innerWidget());
        point.resize(140, 26);
        point.show();
        point.beginEditAt(inner->width() - 1); // right half: the y field
        QVERIFY(!inner->yField()->lineEdit()->isHidden());
        inner->yField()->lineEdit()->setText(QStringLiteral("\uFF13"));
        emit inner->yField()->lineEdit()->editingFinished();
        QPointF p;
        point.getPoint(p);
        QCOMPARE(p, QPointF(10, 3));
        QCOMPARE(moved.count(), 1);
    }

    void lockedAndReadOnlyFieldsDoNotEdit()
    {
        ZvMeasureItem name(6);
        name.setText(QStringLiteral("L1"));
        auto* field = static_cast<InfoBaseItem*>(name.innerWidget());
        name.beginEditAt(0); // not editable
        QVERIFY(field->lineEdit()->isHidden());
        name.setEditable(true);
        name.setLocked(true);
        name.beginEditAt(0);
        QVERIFY(field->lineEdit()->isHidden());
        name.setLocked(false);
        name.beginEditAt(0);
        QVERIFY(!field->lineEdit()->isHidden());
        QCOMPARE(field->lineEdit()->text(), QString("L1"));
    }

    void togglesAndTheLockThatStaysUsable()
    {
        ZvMeasureItem visible(0), lock(1), width(3);
        bool on = false;
        visible.getChecked(on);
        QVERIFY(on);
        lock.getChecked(on);
        QVERIFY(!on);

        QSignalSpy toggled(&visible, &ZvMeasureItem::contentChanged);
        QTest::mouseClick(visible.innerWidget(), Qt::LeftButton);
        visible.getChecked(on);
        QVERIFY(!on);
        QCOMPARE(toggled.count(), 1);

        for (ZvMeasureItem* cell : {&visible, &lock, &width}) {
            cell->setEditable(true);
            cell->setLocked(true);
        }
        QVERIFY(!visible.innerWidget()->isEnabled());
        QVERIFY(!width.innerWidget()->isEnabled());
        QVERIFY(lock.innerWidget()->isEnabled()); // a locked shape can be unlocked from its row
    }

    void penEditorsKeepWhatTheyAreGiven()
    {
        ZvMeasureItem colour(4);
        QColor c;
        colour.setPenColor(QColor(255, 0, 0));
        colour.getPenColor(c);
        QCOMPARE(c, QColor("red"));
        colour.setPenColor(QColor("deeppink"));
        colour.getPenColor(c);
        QCOMPARE(c, QColor("deeppink"));
        auto* box = static_cast<PenColorItem*>(colour.innerWidget());
        QCOMPARE(box->count(), 21);

        // A colour the list lacks (from a file or the stored pens) comes back as it went in.
        colour.setPenColor(QColor(12, 34, 56));
        colour.getPenColor(c);
        QCOMPARE(c, QColor(12, 34, 56));
        QCOMPARE(box->count(), 22);
        colour.setPenColor(QColor("blue"));
        QCOMPARE(box->count(), 21);
        colour.setPenColor(QColor());
        colour.getPenColor(c);
        QCOMPARE(c, QColor("red"));

        ZvMeasureItem width(3);
        width.setPenWidth(20); // wider than the list offers: kept
        int w = 0;
        width.getPenWidth(w);
        QCOMPARE(w, 20);
        width.setPenWidth(5);
        width.getPenWidth(w);
        QCOMPARE(w, 5);

        ZvMeasureItem style(5);
        style.setPenStyle(3);
        int s = -1;
        style.getPenStyle(s);
        QCOMPARE(s, 3);

        // A getter of another kind leaves its argument alone.
        QString text = QStringLiteral("keep");
        style.getText(text);
        QCOMPARE(text, QString("keep"));
    }
};

QTEST_MAIN(TestCells)
#include "tst_cells.moc"

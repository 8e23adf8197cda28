// The measurement tool bar: its order, the tool ids it emits (variants from
// the drop-down included), the layer switch, the boxes' bounds and what the
// main window switches on and off.
#include "app/measure/ui/ZvAction.h"
#include "app/measure/ui/ZvMeasureBar.h"
#include "app/shell/UiStrings.h"

#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Looks a tool button up by the id its action reports; the cast passes over any action that is not
// a ZvAction. The result is null when no button has the id, and the tests use it straight away, so
// they pass ids from the list in orderAndStartState.
ZvAction* toolWithId(ZvMeasureBar& bar, int id)
{
    for (QAction* a : bar.toolActions())
        if (auto* z = qobject_cast<ZvAction*>(a); z && z->type() == id)
            return z;
    return nullptr;
}

} // namespace

// Every test builds a bar of its own, so no checked tool or selected entry carries over from one
// to the next. Only the string table and the registered type are shared.
class TestMeasureBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Loaded before the first bar is built, because the tests compare English texts such as
        // "NA" and "Burn Mode".
        loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en"));
        // The signal spies keep arguments as QVariant; with the type registered they can record an
        // eActType and hand it back through value<eActType>().
        qRegisterMetaType<eActType>("eActType");
    }

    void orderAndStartState()
    {
        ZvMeasureBar bar;
        QVERIFY(!bar.isEnabled());
        const QList<QAction*> actions = bar.actions();
        // The boxes sit in the bar through actions of their own, so their place is checked by
        // going from the action to its widget.
        QCOMPARE(bar.widgetForAction(actions[0]), static_cast<QWidget*>(bar.unitBox));
        QCOMPARE(bar.widgetForAction(actions[1]), static_cast<QWidget*>(bar.magnifyBox));
        QVERIFY(actions[2]->isSeparator());
        // The first tool stands alone between two separators; the other tools come after the
        // second one.
        QCOMPARE(actions[3], bar.toolActions().first());
        QVERIFY(actions[4]->isSeparator());
        QStringList ids;
        for (QAction* a : bar.toolActions())
            ids << QString::number(static_cast<ZvAction*>(a)->type());
        // The order is that of the buttons, not of the numbers: 4 comes before 2. Ids 6 and 11 are
        // absent because they are reached through the menus of 5 and 10.
        QCOMPARE(ids.join(','), QString("0,1,4,2,5,8,10,12,13,14,15,16,19,21,22,23"));
        QCOMPARE(bar.unitBox->count(), 7);
        QCOMPARE(bar.magnifyBox->itemText(0), QString("NA"));
        QVERIFY(!bar.exportAction()->isEnabled() && !bar.deleteAllAction()->isEnabled());
        QVERIFY(bar.layerMode());
    }

    void toolsAndVariantsEmitTheirIds()
    {
        ZvMeasureBar bar;
        bar.setEnabled(true);
        QSignalSpy clicked(&bar, &ZvMeasureBar::clicked);
        toolWithId(bar, 14)->trigger();
        toolWithId(bar, 14)->trigger(); // the checked tool again
        ZvAction* line = toolWithId(bar, 5);
        QMenu* menu = line->menu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 3);
        // One trigger in the menu does two things: it emits the variant's id and checks the parent
        // button. Together with the button's own trigger that gives two signals with id 6 after
        // the two with 14.
        menu->actions()[1]->trigger(); // horizontal
        QVERIFY(line->isChecked());
        line->trigger();               // the button now carries the horizontal line
        QCOMPARE(clicked.size(), 4);
        const QList<int> expected = {14, 14, 6, 6};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(clicked[i][0].value<eActType>(), eActType(expected[i]));

        // The perpendicular's variants: 10 and 11.
        ZvAction* vertical = toolWithId(bar, 10);
        vertical->menu()->actions()[1]->trigger();
        QCOMPARE(clicked.last()[0].value<eActType>(), ACT_VERTICAL4);

        bar.selectDefaultTool();
        QVERIFY(bar.toolActions().first()->isChecked());
        // Four signals came from the first part and one from the perpendicular's menu.
        QCOMPARE(clicked.size(), 5); // checking select emits nothing
    }

    void aDisabledBarFiresNothing()
    {
        ZvMeasureBar bar;
        // The clicks go to the buttons' widgets, as a user's would, so the bar has to be on
        // screen.
        bar.show();
        QSignalSpy clicked(&bar, &ZvMeasureBar::clicked);
        QSignalSpy calibration(&bar, &ZvMeasureBar::calibrationClicked);
        QTest::mouseClick(bar.widgetForAction(bar.toolActions()[1]), Qt::LeftButton);
        QTest::mouseClick(bar.widgetForAction(bar.calibrationAction()), Qt::LeftButton);
        QCOMPARE(clicked.size() + calibration.size(), 0);
        bar.setEnabled(true);
        // The same button is clicked again at the same place. The one signal now shows that the
        // earlier click was stopped by the disabled bar and did not simply miss.
        QTest::mouseClick(bar.widgetForAction(bar.toolActions()[1]), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].value<eActType>(), ACT_POINT);
    }

    void layerModeSwitch()
    {
        ZvMeasureBar bar;
        bar.setEnabled(true);
        bar.setEditActionsEnabled(true);
        QSignalSpy layer(&bar, &ZvMeasureBar::saveWithLayer);
        // The bar starts in layer mode, so the first trigger switches to burning and sends false,
        // the second sends true. The tool tip names the mode now in force.
        bar.layerAction()->trigger();
        QCOMPARE(bar.layerAction()->toolTip(), QString("Burn Mode"));
        bar.layerAction()->trigger();
        QCOMPARE(bar.layerAction()->toolTip(), QString("Layer Mode"));
        QCOMPARE(layer.size(), 2);
        QCOMPARE(layer[0][0].toBool(), false);
        QCOMPARE(layer[1][0].toBool(), true);
        bar.setLayerMode(false);
        QCOMPARE(bar.layerAction()->toolTip(), QString("Burn Mode"));
        QVERIFY(!bar.layerMode());
        // Setting the mode from code changes the tool tip and the state but emits nothing, so the
        // count stays at two.
        QCOMPARE(layer.size(), 2);
    }

    void boxesStayWithinTheirEntries()
    {
        ZvMeasureBar bar;
        // With seven units the valid indexes are 0 to 6: -3 becomes 0 and 99 becomes 6.
        bar.setCurUnit(-3);
        QCOMPARE(bar.curUnitIndex(), 0);
        bar.setCurUnit(99);
        QCOMPARE(bar.curUnitIndex(), 6);

        const QList<Calibration> three = {{"4X", 1e5, 2}, {"10X", 2.5e5, 2}, {"40X", 1e6, 2}};
        bar.setCalibrations(three);
        // Entry 0 is "NA", so three calibrations give the indexes 0 to 3, and 3 is "40X".
        bar.setCurMagnify(3);
        QCOMPARE(bar.curMagnifyIndex(), 3);
        bar.setCalibrations({three[0], three[1]}); // shorter than the selection: the last one
        QCOMPARE(bar.curMagnifyIndex(), 2);
        bar.setCalibrations(three);                // the selection still exists: kept
        QCOMPARE(bar.curMagnifyIndex(), 2);
        bar.setCalibrations({});
        // Without calibrations the "NA" entry remains, and any index asked for ends at 0.
        QCOMPARE(bar.magnifyBox->count(), 1);
        QCOMPARE(bar.curMagnifyIndex(), 0);
        bar.setCurMagnify(5);
        QCOMPARE(bar.curMagnifyIndex(), 0);
    }

    void switchesOfTheMainWindow()
    {
        ZvMeasureBar bar;
        bar.setEnabled(true);
        bar.setToolsEnabled(false);
        for (QAction* a : bar.toolActions())
            QVERIFY(!a->isEnabled());
        QVERIFY(!bar.scaleBarAction()->isEnabled() && !bar.calibrationAction()->isEnabled());
        QVERIFY(!bar.unitBox->isEnabled() && !bar.magnifyBox->isEnabled());
        QVERIFY(bar.layerAction()->isEnabled()); // not a tool
        bar.setToolsEnabled(true);
        QVERIFY(bar.toolActions()[5]->isEnabled() && bar.magnifyBox->isEnabled());
        bar.setEditActionsEnabled(true);
        QVERIFY(bar.exportAction()->isEnabled() && bar.deleteAllAction()->isEnabled());
        // The edit switch takes the layer action with it, although the tools switch above left it
        // alone.
        bar.setEditActionsEnabled(false);
        QVERIFY(!bar.exportAction()->isEnabled() && !bar.layerAction()->isEnabled());
    }
};

QTEST_MAIN(TestMeasureBar)
#include "tst_measurebar.moc"

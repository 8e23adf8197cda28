// The main window on a 1366 x 768 screen (Xvfb), as on a small laptop, with
// the simulated ZX300A open and every dock panel expanded: the dock's scroll
// bar must not hide the panels' right edge, the preferences dialog must fit
// the screen with its buttons, and the result table must show large
// calibrated coordinates whole. Kept in build/artifacts/: smallscreen-dock.png,
// smallscreen-preferences.png, smallscreen-table.png.
#include "app/camera/ZvCamera.h"
#include "app/measure/manager/ZvCommands.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/ui/FieldItems.h"
#include "app/measure/ui/InfoTable.h"
#include "app/measure/ui/ZvMeasureBar.h"
#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/measure/ui/ZvMeasureItem.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvSetDlg.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvVideoView.h"
#include "tests/app/support/AppStart.h"

#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUndoStack>
#include <QtTest>

namespace {

QStringList g_prompts;

int answer(QWidget*, const QString& text, int buttons, int)
{
    g_prompts.append(text);
    return (buttons & ZvMsgNoToAll) ? int(ZvMsgNoToAll) : (buttons & ZvMsgNo) ? int(ZvMsgNo) : int(ZvMsgOk);
}

QImage shoot(QWidget* widget)
{
    return widget->screen()->grabWindow(widget->winId()).toImage(); // what X shows
}

QString artifacts()
{
    const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

class TestSmallScreen : public QObject {
    Q_OBJECT

    SdkApi api;
    std::unique_ptr<MainWindow> w;

private slots:
    void initTestCase()
    {
        qputenv("ZEDRA_SIM", "usb:5");
        QVERIFY(startApplication(api, &answer));
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
        w = std::make_unique<MainWindow>();
        // The whole screen, as maximised (Xvfb has no window manager to do it).
        w->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanupTestCase()
    {
        w->tabWidget->closeAllViews(-1);
        w->close();
        w.reset();
        g_sdkApi = nullptr;
    }

    void dockPanelsKeepTheirRightEdgeBesideTheScrollBar()
    {
        ZvCtrlPanel* ctrl = w->ctrlPanel;
        QVERIFY2(!ctrl->camListPanel->entries().isEmpty(), "the camera library lists no simulated camera");
        QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
        QVERIFY2(ctrl->camera, qPrintable("the camera cannot be opened: " + g_prompts.join("; ")));
        QTRY_VERIFY_WITH_TIMEOUT(ctrl->camera->frameCount > 3, 30000);
        // Every panel open: far taller than the screen, so the scroll bar shows.
        for (ZvPanel* p : ctrl->findChildren<ZvPanel*>())
            if (p->isVisible() && p->isCollapsed())
                p->hideGroupBox();
        QScrollArea* area = ctrl->scrollArea;
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QCoreApplication::processEvents();
        const QWidget* content = area->widget();
        QVERIFY2(content->width() <= area->viewport()->width(),
                 qPrintable(QStringLiteral("panels %1 wide in a viewport of %2")
                                .arg(content->width())
                                .arg(area->viewport()->width())));
        for (ZvPanel* p : ctrl->findChildren<ZvPanel*>()) {
            if (!p->isVisible())
                continue;
            const int right = p->mapTo(area->viewport(), QPoint(p->width() - 1, 0)).x();
            QVERIFY2(right < area->viewport()->width(), qPrintable(p->title()));
        }
        QVERIFY(shoot(w.get()).save(artifacts() + QStringLiteral("/smallscreen-dock.png")));
    }

    void preferencesFitTheScreenWithTheirButtons()
    {
        ZvSetDlg* dialog = w->setDlg;
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QRect screen = dialog->screen()->availableGeometry();
        QTRY_VERIFY2(screen.contains(dialog->frameGeometry()),
                     qPrintable(QStringLiteral("%1 x %2 at %3,%4 on %5 x %6")
                                    .arg(dialog->frameGeometry().width())
                                    .arg(dialog->frameGeometry().height())
                                    .arg(dialog->frameGeometry().x())
                                    .arg(dialog->frameGeometry().y())
                                    .arg(screen.width())
                                    .arg(screen.height())));
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() != stringForId(g_uiStrings, "ids_ok") && b->text() != stringForId(g_uiStrings, "ids_cancel"))
                continue;
            QVERIFY(b->isVisible());
            QVERIFY(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
        }
        QVERIFY(shoot(dialog).save(artifacts() + QStringLiteral("/smallscreen-preferences.png")));
        dialog->reject();
    }

    void resultTableShowsLargeCoordinatesWhole()
    {
        ZvView* live = w->curView;
        QVERIFY(live && live->measureManager());
        // 100 nm a pixel: a shape around pixel 540 sits at 54000 nm.
        w->calibrations = {{QStringLiteral("100X"), 1e7, 1}};
        w->measureBar->setCalibrations(w->calibrations);
        w->measureBar->setCurMagnify(1);
        w->measureBar->setCurUnit(1);
        ZvMeasureManager* m = live->measureManager();
        ZvShape* line = ZvMeasureManager::createShape(SHAPE_LINE);
        line->setPoint(0, QPointF(440, 470));
        line->setPoint(1, QPointF(640, 470));
        m->undoStack()->push(new AddShapeCommand(m, line));
        w->measureDock->show();
        QCoreApplication::processEvents();
        ZvMeasureInfo* info = w->measureInfo;
        QCOMPARE(info->rowCount(), 1);
        const double nmPerPixel = 1e9 / w->currentResolution(); // 100, or 200 for binned frames
        QCOMPARE(info->shapeInfoAt(0).center, QPointF(540, 470) * nmPerPixel);
        // A second row must not narrow the columns the first one widened.
        ZvShape* rect = ZvMeasureManager::createShape(SHAPE_RECT);
        rect->setPoint(0, QPointF(100, 100));
        rect->setPoint(1, QPointF(300, 200));
        m->undoStack()->push(new AddShapeCommand(m, rect));
        QCoreApplication::processEvents();
        // Every field of the point cells shows its whole number, on every row.
        InfoTable* table = info->table();
        for (int row = 0; row < 2; ++row)
            for (int column : {6, 7, 8}) {
                auto* cell = static_cast<ZvMeasureItem*>(table->cellWidget(row, column));
                auto* point = cell->findChild<InfoPointItem*>();
                QVERIFY(point);
                // The cell as the table lays it out: never squeezed below what its
                // parts need (the parentheses and comma then overlap the numbers).
                QTRY_VERIFY2(cell->width() >= cell->minimumSizeHint().width(),
                             qPrintable(QStringLiteral("row %1 column %2 is %3 wide, its parts need %4")
                                            .arg(row)
                                            .arg(column)
                                            .arg(cell->width())
                                            .arg(cell->minimumSizeHint().width())));
                for (InfoBaseItem* field : {point->xField(), point->yField()}) {
                    const int needed = field->fontMetrics().horizontalAdvance(field->QLabel::text());
                    QVERIFY2(field->width() >= needed,
                             qPrintable(QStringLiteral("row %1 column %2: \"%3\" needs %4, has %5")
                                            .arg(row)
                                            .arg(column)
                                            .arg(field->QLabel::text())
                                            .arg(needed)
                                            .arg(field->width())));
                }
            }
        // The label choice shows its entry whole too ("Length & Width" of a rectangle).
        auto* labels = table->cellWidget(1, 4)->findChild<QComboBox*>();
        QVERIFY(labels);
        QVERIFY2(labels->width() >= labels->sizeHint().width(),
                 qPrintable(QStringLiteral("\"%1\" in %2 of %3").arg(labels->currentText()).arg(labels->width())
                                .arg(labels->sizeHint().width())));
        w->repaint(); // the picture as it stands now, not as it was last painted
        QVERIFY(shoot(w.get()).save(artifacts() + QStringLiteral("/smallscreen-table.png")));
        m->removeAllShapesAndClearUndo();
    }
};

QTEST_MAIN(TestSmallScreen)
#include "tst_smallscreen_screenshot.moc"

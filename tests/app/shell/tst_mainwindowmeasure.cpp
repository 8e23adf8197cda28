// The main window as the switchboard of measuring, with its real tool bar,
// result table, property dialog and a still-image view: tools from the bar,
// edits that go from the table and the dialog to the shapes and back (with
// undo), selections both ways, calibration, scale bar, the CSV export read
// back by an RFC 4180 reader, and the image-file commands.
#include "../view/FakeViewHost.h"

#include "app/camera/ZvCamera.h"
#include "app/measure/calibration/ZvCalibrationDlg.h"
#include "app/measure/calibration/ZvReadCalibDlg.h"
#include "app/measure/layer/ZvLayerIo.h"
#include "app/measure/manager/ZvCommands.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/ui/FieldItems.h"
#include "app/measure/ui/InfoDialog.h"
#include "app/measure/ui/InfoTable.h"
#include "app/measure/ui/ZvMeasureBar.h"
#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/measure/ui/ZvMeasureItem.h"
#include "app/measure/ui/ZvScaleBarDlg.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MeasureTexts.h"
#include "app/shell/MeasurementCsvExport.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvStatusBarItem.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <optional>

namespace {

QStringList g_prompts;
QList<int> g_answers;
QList<int> g_buttons; // the buttons each prompt offered

int answer(QWidget*, const QString& text, int buttons, int defaultButton)
{
    g_prompts << text;
    g_buttons << buttons;
    return g_answers.isEmpty() ? defaultButton : g_answers.takeFirst();
}

// RFC 4180: fields separated by commas, lines by CRLF or LF; a field in
// double quotes may hold commas, line breaks and doubled quotes. Anything
// else (a quote inside an unquoted field, text after a closing quote, an
// open quote at the end) is no CSV: nothing is returned.
std::optional<QList<QStringList>> readCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool inQuotes = false, wasQuoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else
                inQuotes = false;
        } else if (c == QLatin1Char('"')) {
            if (wasQuoted || !field.isEmpty())
                return std::nullopt;
            inQuotes = wasQuoted = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char('\n')) {
            row << field;
            field.clear();
            wasQuoted = false;
            if (c == QLatin1Char('\n')) {
                rows << row;
                row.clear();
            }
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            continue;
        } else {
            if (wasQuoted)
                return std::nullopt;
            field += c;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (!field.isEmpty() || !row.isEmpty() || wasQuoted)
        rows << (row << field);
    return rows;
}

ZvShape* lineShape(QPointF a, QPointF b)
{
    ZvShape* s = ZvMeasureManager::createShape(SHAPE_LINE);
    s->setPoint(0, a);
    s->setPoint(1, b);
    return s;
}

ZvShape* circleShape(QPointF centre, double radius)
{
    ZvShape* s = ZvMeasureManager::createShape(SHAPE_CIRCLE);
    s->setPoint(0, centre);
    s->setPoint(1, centre + QPointF(radius, 0));
    return s;
}

} // namespace

class TestMainWindowMeasure : public QObject {
    Q_OBJECT

    SdkApi api;
    std::unique_ptr<MainWindow> w;
    ZvImageView* view = nullptr;
    ZvMeasureManager* m = nullptr;

    ZvMeasureItem* cell(int row, int column) const
    {
        return static_cast<ZvMeasureItem*>(w->measureInfo->table()->cellWidget(row, column));
    }
    void add(ZvShape* s) { m->undoStack()->push(new AddShapeCommand(m, s)); }
    QString rowName(int row) const { return w->measureInfo->shapeInfoAt(row).name; }
    // A canvas position of an image pixel: the inverse of the canvas's mapping.
    QPoint at(QPointF image) const
    {
        ZvPresentWidget* c = view->canvas();
        const double s = c->scale();
        return QPoint(qRound((image.x() - c->offset().x() - c->centre().x()) * s + (c->width() - 1) / 2),
                      qRound((image.y() - c->offset().y() - c->centre().y()) * s + (c->height() - 1) / 2));
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en"));
        setMessagePrompt(&answer);
        g_sdkApi = &api;
    }

    void init()
    {
        g_prompts.clear();
        g_answers.clear();
        heldModifierKeys = 0;
        w = std::make_unique<MainWindow>();
        w->calibrations.clear();
        w->measureBar->setCalibrations({});
        w->resize(1200, 900);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        view = w->createImageView(0);
        QImage image(400, 300, QImage::Format_RGB888);
        image.fill(Qt::gray);
        w->addViewTab(view, QStringLiteral("cells.png"), 400, 300, 0.0, true);
        view->setImage(image);
        m = view->measureManager();
        add(lineShape({10, 20}, {110, 20}));
        add(circleShape({200, 150}, 50));
        add(lineShape({300, 250}, {300, 290}));
    }

    void cleanup()
    {
        w.reset();
        view = nullptr;
        m = nullptr;
    }

    void rowsFollowTheShapes()
    {
        QVERIFY(w->measureBar->isEnabled());
        QCOMPARE(w->measureInfo->rowCount(), 3);
        QCOMPARE(rowName(1), QString("C1"));
        QVERIFY(w->measureBar->exportAction()->isEnabled());
        QCOMPARE(w->measureInfo->table()->currentRow(), 2); // the last one added is current

        m->undoStack()->undo();
        QCOMPARE(w->measureInfo->rowCount(), 2);
        m->removeAllShapes();
        QCOMPARE(w->measureInfo->rowCount(), 0);
        QVERIFY(!w->measureBar->exportAction()->isEnabled());
        m->undoStack()->undo();
        QCOMPARE(w->measureInfo->rowCount(), 2);
    }

    void toolsFromTheBar()
    {
        // Bar id -> the manager's tool.
        const int map[] = {1, 10, 11, 12, 9, 8, 6, 7, 13, 14, 25, 26, 21, 5, 2, 3, 15, 16, 17, 19, 20, 18, 4, 22};
        for (int act = 0; act < 24; ++act) {
            emit w->measureBar->clicked(eActType(act));
            QCOMPARE(m->tool(), map[act]);
        }
        for (int act : {24, 25, 26, 27, 40}) {
            emit w->measureBar->clicked(eActType(act));
            QCOMPARE(m->tool(), map[23]);
        }
        // A tool chosen on the bar draws on the canvas.
        for (QAction* a : w->measureBar->toolActions())
            if (a->toolTip() == stringForId(g_uiStrings, "ids_rect"))
                a->trigger();
        QCOMPARE(m->tool(), int(TOOL_RECT));
        QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, at({50, 50}));
        QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, at({150, 120}));
        QCOMPARE(w->measureInfo->rowCount(), 4);
        QCOMPARE(w->measureInfo->shapeInfoAt(3).type, int(SHAPE_RECT));

        // The move and delete commands act on the selection.
        m->selectAt(0, false);
        emit w->measureBar->clicked(ACT_MOVE_RIGHT);
        emit w->measureBar->clicked(ACT_MOVE_DOWN);
        QCOMPARE(m->shapes()[0]->points[0], QPointF(11, 21));
        g_answers = {ZvMsgCancel, ZvMsgOk};
        emit w->measureBar->clicked(ACT_DELETE);
        QCOMPARE(m->shapes().size(), 4);
        emit w->measureBar->clicked(ACT_DELETE);
        QCOMPARE(m->shapes().size(), 3);
        QCOMPARE(g_prompts.last(), stringForId(g_uiStrings, "ids_deleteitem"));
        g_answers = {ZvMsgOk};
        emit w->measureBar->deleteAllClicked();
        QVERIFY(m->shapes().isEmpty());
        QCOMPARE(g_prompts.last(), stringForId(g_uiStrings, "ids_deleteallitem"));
    }

    void tableEditsReachTheShapesAndUndoComesBack()
    {
        InfoTable* table = w->measureInfo->table();
        const QPoint nameCell = table->visualRect(table->model()->index(0, 3)).center();
        for (int i = 0; i < 2; ++i) { // select the row, then edit its name
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, nameCell);
            QMetaObject::invokeMethod(table, "onSingleClicked");
        }
        QCOMPARE(m->currentShape(), m->shapes()[0]);
        auto* name = static_cast<InfoBaseItem*>(cell(0, 3)->innerWidget());
        QVERIFY(!name->lineEdit()->isHidden());
        name->lineEdit()->setText(QStringLiteral("edge"));
        emit name->lineEdit()->editingFinished();
        QCOMPARE(m->shapes()[0]->name, QString("edge"));

        static_cast<QComboBox*>(cell(0, 17)->innerWidget())->setCurrentIndex(15); // blue
        QCOMPARE(m->shapes()[0]->penColor, QColor("blue"));
        auto* end = static_cast<InfoPointItem*>(cell(0, 8)->innerWidget());
        end->yField()->startEdit(true);
        end->yField()->lineEdit()->setText(QStringLiteral("60"));
        emit end->yField()->lineEdit()->editingFinished();
        QCOMPARE(m->shapes()[0]->points[1], QPointF(110, 60));
        QCOMPARE(w->measureInfo->shapeInfoAt(0).sizeText, QString::number(std::hypot(100.0, 40.0), 'g', 6));

        QTest::mouseClick(cell(0, 0)->innerWidget(), Qt::LeftButton); // hide
        QVERIFY(!m->shapes()[0]->visible);

        // Undo walks back through the same edits, and the row follows.
        m->undoStack()->undo();
        QVERIFY(m->shapes()[0]->visible);
        m->undoStack()->undo();
        QCOMPARE(m->shapes()[0]->points[1], QPointF(110, 20));
        QCOMPARE(w->measureInfo->shapeInfoAt(0).secondPoint, QPointF(110, 20));
        m->undoStack()->undo();
        m->undoStack()->undo();
        QCOMPARE(m->shapes()[0]->name, QString("L1"));
        QCOMPARE(rowName(0), QString("L1"));
        QCOMPARE(m->shapes()[0]->penColor, w->defaultPens.value(SHAPE_LINE).colour.isValid()
                                               ? w->defaultPens[SHAPE_LINE].colour
                                               : defaultShapeColour(SHAPE_LINE));
    }

    void dialogFromADoubleClickOnTheShape()
    {
        m->setTool(TOOL_SELECT);
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<InfoDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            QCOMPARE(d->info.type, int(SHAPE_CIRCLE));
            d->nameField()->setText(QStringLiteral("nucleus"));
            d->widthEditor()->setPenWidth(4);
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        QTest::mouseDClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, at({250, 150}));
        ZvShape* circle = m->shapes()[1];
        QCOMPARE(circle->name, QString("nucleus"));
        QCOMPARE(circle->penWidth, 4);
        QCOMPARE(rowName(1), QString("nucleus"));
        QCOMPARE(w->measureInfo->table()->currentRow(), 1);
        m->undoStack()->undo(); // one step for the whole dialog
        QCOMPARE(circle->name, QString("C1"));
        QCOMPARE(circle->penWidth, w->defaultPens.value(SHAPE_CIRCLE).width);
    }

    void selectionsBothWays()
    {
        ZvMeasureInfo* info = w->measureInfo;
        heldModifierKeys = 1;
        emit info->postTableMsg(MM_SELECTION_ADDED, 0);
        heldModifierKeys = 0;
        QVERIFY(m->shapes()[0]->selected && m->shapes()[2]->selected);
        QTest::keyClick(info->table(), Qt::Key_Escape);
        for (ZvShape* s : m->shapes())
            QVERIFY(!s->selected); // cleared, not "row 65535", which selected the current shape
        QTest::keyPress(info->table(), Qt::Key_Control);
        QTest::keyClick(info->table(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyRelease(info->table(), Qt::Key_Control);
        for (ZvShape* s : m->shapes())
            QVERIFY(s->selected);
        emit info->postTableMsg(MM_RANGE_SELECTED, (2 << 16) | 1);
        QVERIFY(!m->shapes()[0]->selected && m->shapes()[1]->selected && m->shapes()[2]->selected);
        emit info->postTableMsg(MM_CURRENT_CHANGED, 0);
        QCOMPARE(m->currentShape(), m->shapes()[0]);
        QVERIFY(!m->shapes()[1]->selected);

        // The main window keeps the Ctrl bit the manager reads for Ctrl clicks.
        QTest::keyPress(w.get(), Qt::Key_Control);
        QCOMPARE(heldModifierKeys & 1, 1);
        QTest::keyRelease(w.get(), Qt::Key_Control);
        QCOMPARE(heldModifierKeys, 0);
    }

    void removalsLeaveRowsThatNameTheirShapes()
    {
        m->selectAt(0, false);
        m->removeSelectedShapes();
        QCOMPARE(w->measureInfo->rowCount(), 2);
        QCOMPARE(w->measureInfo->shapeInfoAt(1).index, 1);
        // An edit of the last row reaches the last shape, not a neighbour.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<InfoDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->nameField()->setText(QStringLiteral("last"));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        InfoTable* table = w->measureInfo->table();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                           table->visualRect(table->model()->index(1, 3)).center());
        QCOMPARE(m->shapes()[1]->name, QString("last"));
        QCOMPARE(m->shapes()[0]->name, QString("C1"));
    }

    void calibrationOfAStillImage()
    {
        g_answers = {ZvMsgNo};
        view->setZoomPercent(50);
        emit w->measureBar->calibrationClicked();
        QCOMPARE(g_prompts.size(), 1);
        QVERIFY(g_prompts[0].contains("50%"));
        QVERIFY(!w->calibrationDlg); // declined

        view->setZoomPercent(100);
        emit w->measureBar->calibrationClicked();
        QCOMPARE(g_prompts.size(), 1); // at 100 % nothing to ask
        QPointer<ZvCalibrationDlg> d = w->calibrationDlg;
        QVERIFY(d && d->isVisible());
        QVERIFY(m->calibrationShape());
        QVERIFY(!w->measureBar->calibrationAction()->isEnabled());
        QVERIFY(d->applyButton()); // a still image can take the resolution at once
        // The dialog stands beside the line (through the middle of the view, its
        // ticks 30 pixels to each side), not over it.
        const int lineY = view->mapToGlobal(QPoint(0, (view->height() - 1) / 2)).y();
        const QRect box = d->frameGeometry();
        QVERIFY2(box.top() > lineY + 30 || box.bottom() < lineY - 30,
                 qPrintable(QStringLiteral("dialog %1..%2, line %3").arg(box.top()).arg(box.bottom()).arg(lineY)));

        // The line reports its length as it is painted: 100 pixels here.
        m->calibrationShape()->setPoint(0, QPointF(100, 150));
        m->calibrationShape()->setPoint(1, QPointF(200, 150));
        view->canvas()->repaint();
        QCOMPARE(d->pixelLengthField()->text(), QString("100.00"));
        d->magnificationBox()->setEditText(QStringLiteral("40X"));
        d->unitBox()->setCurrentIndex(1); // micrometre
        d->actualLengthField()->setText(QStringLiteral("10"));
        QVERIFY(d->okButton()->isEnabled());
        // OK alone applies the calibration to the image it was made on.
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        QCOMPARE(m->resolution, 1e7);
        QVERIFY(w->resLabel->text().contains("10000000.00"));
        QVERIFY(!d->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!d);
        QVERIFY(!m->calibrationShape());
        QVERIFY(w->measureBar->calibrationAction()->isEnabled());
        QCOMPARE(w->calibrations.size(), 1);
        QCOMPARE(w->calibrations[0].resolution, 1e7);
        QCOMPARE(w->measureBar->magnifyBox->currentText(), QString("40X"));
        QCOMPARE(w->measureBar->curUnitIndex(), 2);

        // Results in micrometres: the 100 px line is 10 um long.
        QCOMPARE(w->measureInfo->shapeInfoAt(0).sizeText, QString("10"));
        QCOMPARE(w->measureInfo->shapeInfoAt(1).diameter, 10.0);
        QCOMPARE(w->measureInfo->shapeInfoAt(0).firstPoint, QPointF(1, 2));

        // Apply gives the image the resolution at once; a cancelled calibration
        // adds nothing to the list and still ends calibration mode.
        emit w->measureBar->calibrationClicked();
        QVERIFY(w->calibrationDlg);
        m->calibrationShape()->setPoint(0, QPointF(100, 150));
        m->calibrationShape()->setPoint(1, QPointF(200, 150));
        view->canvas()->repaint();
        w->calibrationDlg->unitBox()->setCurrentIndex(1);
        w->calibrationDlg->actualLengthField()->setText(QStringLiteral("20"));
        QTest::mouseClick(w->calibrationDlg->applyButton(), Qt::LeftButton);
        QCOMPARE(m->resolution, 5e6);
        QVERIFY(w->resLabel->text().contains("5000000.00"));
        w->calibrationDlg->reject();
        QVERIFY(!m->calibrationShape());
        QCOMPARE(w->calibrations.size(), 1);
        QVERIFY(w->measureBar->toolActions()[3]->isEnabled());
    }

    void resolutionOfTheImageFromTheStatusBar()
    {
        w->calibrations = {{"10X", 1e6, 2}, {"40X", 4e6, 2}};
        w->measureBar->setCurUnit(2);
        // The resolution is the whole image's: the shapes' selection is left as it is.
        m->setCurrentShape(m->shapes()[1]); // as a click on it: the table follows
        const QList<int> selected = w->measureInfo->selectedRows();
        QCOMPARE(selected, QList<int>{1});
        QList<int> whileOpen{-1};
        QTimer::singleShot(0, [&whileOpen] {
            auto* d = qobject_cast<ZvReadCalibDlg*>(QApplication::activeModalWidget());
            if (!d)
                return;
            whileOpen = g_mainWindow->measureInfo->selectedRows();
            d->entryBox()->setCurrentIndex(2);
            QMetaObject::invokeMethod(d, "onAccept");
        });
        emit w->resLabel->itemDoubleClicked();
        QCOMPARE(whileOpen, selected);
        QCOMPARE(m->resolution, 4e6);
        QVERIFY(w->resLabel->text().contains("4000000.00"));
        QCOMPARE(w->measureInfo->selectedRows(), selected);
        QCOMPARE(m->shapes()[1]->selected, true);
        QCOMPARE(m->shapes()[0]->selected, false);
        QCOMPARE(w->measureInfo->shapeInfoAt(1).diameter, 25.0); // 100 px at 0.25 um

        w->tabWidget->removeTab(w->tabWidget->indexOf(view));
        QVERIFY(!w->curView);
        emit w->resLabel->itemDoubleClicked(); // no view: nothing opens
        w->tabWidget->addTab(view, "back");
    }

    void calibrationAsksWhenTheCameraIsNotAtItsWidest()
    {
        ZvCamera camera;
        camera.resolutions = {QSize(1024, 768), QSize(2048, 1536)};
        camera.bmi.width = 1024;
        camera.bmi.height = 768;
        w->ctrlPanel->camera = &camera;
        // A still image has its own pixels: the camera's resolution is no question there.
        view->setZoomPercent(100);
        emit w->measureBar->calibrationClicked();
        QVERIFY(g_prompts.isEmpty());
        QVERIFY(w->calibrationDlg);
        w->calibrationDlg->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The live view asks, with Yes and No.
        ZvView* live = w->createVideoView();
        w->addViewTab(live, QStringLiteral("live"), 1024, 768, 0.0, true);
        QCOMPARE(w->curView, live);
        live->setZoomPercent(100);
        g_answers = {ZvMsgNo}; // No stops
        emit w->measureBar->calibrationClicked();
        QCOMPARE(g_prompts.size(), 1);
        QVERIFY(g_prompts[0].contains("1024 x 768") && g_prompts[0].contains("2048 x 1536"));
        QCOMPARE(g_buttons.last(), ZvMsgYes | ZvMsgNo);
        QVERIFY(!w->calibrationDlg);
        g_answers = {ZvMsgYes}; // calibrate anyway
        emit w->measureBar->calibrationClicked();
        QVERIFY(w->calibrationDlg);
        w->calibrationDlg->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        camera.bmi.width = 2048; // at its widest: no question
        emit w->measureBar->calibrationClicked();
        QCOMPARE(g_prompts.size(), 2);
        w->calibrationDlg->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w->ctrlPanel->camera = nullptr;
        delete live;
    }

    void calibrationOnAViewClosedMeanwhile()
    {
        view->setZoomPercent(100);
        emit w->measureBar->calibrationClicked();
        QPointer<ZvCalibrationDlg> d = w->calibrationDlg;
        delete view; // its tab goes, and the manager with it
        view = nullptr;
        m = nullptr;
        QVERIFY(d);
        d->reject(); // must not reach the gone manager
        QVERIFY(w->measureBar->calibrationAction()->isEnabled());
    }

    void scaleBar()
    {
        const int before = m->shapes().size();
        auto type = [](const QString& length) {
            QTimer::singleShot(0, [length] {
                auto* d = qobject_cast<ZvScaleBarDlg*>(QApplication::activeModalWidget());
                QVERIFY(d);
                d->findChild<QLineEdit*>()->setText(length);
                d->accept();
            });
        };
        type(QStringLiteral("80"));
        emit w->measureBar->scaleBarClicked();
        QCOMPARE(m->shapes().size(), before + 1);
        QCOMPARE(m->shapes().last()->type, int(SHAPE_SCALE_BAR));
        QCOMPARE(m->tool(), int(TOOL_SELECT));
        type(QStringLiteral("5e9")); // far longer than any image
        emit w->measureBar->scaleBarClicked();
        QCOMPARE(m->shapes().size(), before + 1);
        QCOMPARE(g_prompts.last(), stringForId(g_uiStrings, "ids_inputv"));
    }

    void csvExportReadsBackAsCsv()
    {
        FakeViewHost host;
        QTemporaryDir dir;
        // Names with a separator, quotes and a line break; one hidden shape.
        m->setShapeName(m->shapes()[0], QStringLiteral("edge, \"left\""));
        m->setShapeName(m->shapes()[1], QStringLiteral("two\nlines"));
        m->setShapeVisible(m->shapes()[2], false);
        m->refresh();
        const QString path = dir.filePath(QStringLiteral("results.csv"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x')); // a longer file is replaced whole
        old.close();
        host.dialogPaths = QStringList{dir.filePath(QStringLiteral("results"))}; // the suffix is added
        emit w->measureBar->exportClicked();
        QCOMPARE(host.lastFilter, QString("CSV (*.csv)"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto rows = readCsv(QString::fromUtf8(file.readAll()));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 3); // header and the two visible shapes
        QCOMPARE((*rows)[0].size(), 13);
        QCOMPARE((*rows)[0][0], stringForId(g_uiStrings, "ids_type"));
        QCOMPARE((*rows)[0][2], stringForId(g_uiStrings, "ids_text"));
        // Value titles carry their unit (pixels here: no calibration in force).
        QCOMPARE((*rows)[0][3], stringForId(g_uiStrings, "ids_sheet2") + " (px)");
        QCOMPARE((*rows)[0][8], stringForId(g_uiStrings, "ids_sheet4") + QString::fromUtf8(" (px\u00B2)"));
        QCOMPARE((*rows)[0][10], stringForId(g_uiStrings, "ids_angle") + QString::fromUtf8(" (\u00B0)"));
        const QStringList line = (*rows)[1];
        // Every number has two decimals, the length too.
        const QStringList expectedLine = {stringForId(g_uiStrings, "ids_line"), "edge, \"left\"", "", "(60.00,20.00)",
                                          "(10.00,20.00)", "(110.00,20.00)", "", "", "", "100.00", "", "", ""};
        QCOMPARE(line, expectedLine);
        const QStringList circle = (*rows)[2];
        QCOMPARE(circle.size(), 13);
        QCOMPARE(circle[1], QString("two\nlines"));
        QCOMPARE(circle[3], QString("(200.00,150.00)"));
        QCOMPARE(circle[6], QString("100.00"));
        QCOMPARE(circle[7], QString::number(3.1415926 * 100, 'f', 2));
        QCOMPARE(w->defaultWorkDir, dir.path());
        QVERIFY(g_prompts.isEmpty());
        // Sizes as the shapes write them: one in general form, two with six decimals; the file gives both two.
        ZvShapeInfo sizes;
        sizes.sizeText = QStringLiteral("156.132");
        QCOMPARE(csvRowForShape(sizes).split(',').value(9), QString("156.13"));
        sizes.sizeText = QStringLiteral("\"156.132000,106.000000\"");
        QCOMPARE((*readCsv(csvRowForShape(sizes)))[0].value(9), QString("156.13,106.00"));

        // Only hidden shapes: the header alone.
        for (ZvShape* s : m->shapes())
            m->setShapeVisible(s, false);
        m->refresh();
        host.dialogPaths = QStringList{path};
        emit w->measureBar->exportClicked();
        file.close(); // the export put a new file in place
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(readCsv(QString::fromUtf8(file.readAll()))->size(), 1);

        // A file that cannot be written is reported.
        host.dialogPaths = QStringList{dir.filePath(QStringLiteral("no/such/folder/x.csv"))};
        emit w->measureBar->exportClicked();
        QCOMPARE(g_prompts.size(), 1);
        QVERIFY(g_prompts[0].contains("no/such/folder/x.csv"));
        host.dialogPaths = QStringList{}; // cancelled: nothing happens
        emit w->measureBar->exportClicked();
        QCOMPARE(g_prompts.size(), 1);
    }

    void imageFileCommands()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("a"));
        QDir().mkpath(dir.filePath("b"));
        QImage image(64, 48, QImage::Format_RGB888);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(dir.filePath("a/s.png")));
        QVERIFY(image.save(dir.filePath("b/s.png")));
        // The measured image, saved through the dialog, takes the file's name as its title.
        {
            FakeViewHost host;
            const QString saved = dir.filePath("saved.png");
            host.dialogPaths = QStringList{saved};
            QMetaObject::invokeMethod(w.get(), "onSaveImage");
            QVERIFY(QFile::exists(saved));
            QCOMPARE(w->tabWidget->tabText(w->tabWidget->currentIndex()), QString("saved.png"));
            QVERIFY(!w->saveAction->isEnabled());
        }

        const int tabs = w->tabWidget->count();
        QMetaObject::invokeMethod(w.get(), "onShowImage", Q_ARG(QFileInfo, QFileInfo(dir.filePath("a/s.png"))));
        QCOMPARE(w->tabWidget->count(), tabs + 1);
        QCOMPARE(w->tabWidget->tabText(w->tabWidget->currentIndex()), QString("s.png"));
        QCOMPARE(w->defaultWorkDir, dir.filePath("a"));
        w->tabWidget->setCurrentIndex(0);
        QMetaObject::invokeMethod(w.get(), "onShowImage", Q_ARG(QFileInfo, QFileInfo(dir.filePath("b/s.png"))));
        QCOMPARE(w->tabWidget->count(), tabs + 1); // same title: that tab only becomes current
        QCOMPARE(w->tabWidget->currentIndex(), tabs);
        QMetaObject::invokeMethod(w.get(), "onShowImage", Q_ARG(QFileInfo, QFileInfo()));
        QCOMPARE(w->tabWidget->count(), tabs + 1);

        QMetaObject::invokeMethod(w.get(), "onOpenAbout");
        QCOMPARE(g_prompts.size(), 1);
        QVERIFY(g_prompts[0].startsWith("<p>"));

        auto* still = qobject_cast<ZvImageView*>(w->curView);
        QVERIFY(still);
        QImage other(64, 48, QImage::Format_RGB888);
        other.fill(Qt::white);
        QMetaObject::invokeMethod(w.get(), "onHistImageChanged", Q_ARG(QImage&, other));
        QCOMPARE(still->image().pixelColor(3, 3), QColor(Qt::white));

    }

    void shapesOnOpenedAndSavedImagesCanBeSaved()
    {
        FakeViewHost host;
        QTemporaryDir dir;
        ZvTabWidget* tabs = w->tabWidget;
        const auto title = [tabs](ZvView* v) { return tabs->tabText(tabs->indexOf(v)); };
        // The opened image holds shapes no file has: marked, Save and Save As offered.
        QCOMPARE(title(view), QString("cells.png*"));
        QVERIFY(w->saveAction->isEnabled());
        QVERIFY(w->saveAsAction->isEnabled());
        host.dialogPaths = QStringList{dir.filePath("cells.png")};
        w->saveAction->trigger();
        QCOMPARE(title(view), QString("cells.png"));
        QVERIFY(!w->saveAction->isEnabled());
        QVERIFY(w->saveAsAction->isEnabled());

        // Once saved, new shapes mark it again, and undoing them unmarks it.
        add(lineShape({20, 40}, {60, 40}));
        QCOMPARE(title(view), QString("cells.png*"));
        QVERIFY(w->saveAction->isEnabled());
        m->undoStack()->undo();
        QCOMPARE(title(view), QString("cells.png"));
        QVERIFY(!w->saveAction->isEnabled());
        m->undoStack()->redo();
        QVERIFY(w->saveAction->isEnabled());
        // Save writes in place, without a dialog; Save As asks for another file.
        host.dialogs = 0;
        w->saveAction->trigger();
        QCOMPARE(host.dialogs, 0);
        QCOMPARE(title(view), QString("cells.png"));
        double resolution = 0;
        const QList<ZvShape*> stored = ZvLayerIo::instance().readLayerFromImageMetadata(dir.filePath("cells.png"),
                                                                                         &resolution);
        const int storedCount = int(stored.size());
        qDeleteAll(stored);
        QCOMPARE(storedCount, 4);
        host.dialogPaths = QStringList{dir.filePath("copy.png")};
        w->saveAsAction->trigger();
        QCOMPARE(host.dialogs, 1);
        QVERIFY(QFile::exists(dir.filePath("copy.png")));
        QCOMPARE(title(view), QString("copy.png"));

        // A snapshot saved once, and a tab that is not the current one.
        ZvImageView* snap = w->createImageView(1);
        QImage image(64, 48, QImage::Format_RGB888);
        image.fill(Qt::gray);
        w->addViewTab(snap, QString(), 64, 48, 0.0, false);
        snap->setImage(image);
        QVERIFY(title(snap).endsWith('*'));
        tabs->setCurrentWidget(snap);
        host.dialogPaths = QStringList{dir.filePath("snap.png")};
        w->saveAction->trigger();
        QCOMPARE(title(snap), QString("snap.png"));
        tabs->setCurrentWidget(view);
        ZvMeasureManager* sm = snap->measureManager();
        sm->undoStack()->push(new AddShapeCommand(sm, lineShape({1, 1}, {30, 1})));
        QCOMPARE(title(snap), QString("snap.png*")); // its own tab, not the current one
        QVERIFY(!w->saveAction->isEnabled());       // Save follows the current view
    }
};

QTEST_MAIN(TestMainWindowMeasure)
#include "tst_mainwindowmeasure.moc"

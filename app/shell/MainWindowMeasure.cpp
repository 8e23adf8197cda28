// The main window as the switchboard of measuring: tool-bar clicks become
// tools of the current view's manager, the manager's messages keep the
// result table in step and the table's messages come back as edits and
// selections; calibration, scale bar and the CSV export of the results.
#include "app/shell/MainWindow.h"

#include "app/camera/ZvCamera.h"
#include "app/measure/calibration/ZvCalibrationDlg.h"
#include "app/measure/calibration/ZvReadCalibDlg.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/measure/ui/ZvScaleBarDlg.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/MeasurementCsvExport.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvStatusBarItem.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ViewHost.h"
#include "app/view/ZvView.h"

#include <QComboBox>
#include <QFileInfo>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Tool of the manager for each tool id of the bar (0 to 23).
constexpr int kToolOfAct[] = {TOOL_SELECT,    TOOL_POINT,    TOOL_ANGLE,   TOOL_ANGLE4,       TOOL_ARROW,
                              TOOL_LINE,      TOOL_HLINE,    TOOL_VLINE,   TOOL_PARALLEL,     TOOL_TWO_PARALLELS,
                              TOOL_VERTICAL,  TOOL_VERTICAL4, TOOL_ARC,    TOOL_CURVE,        TOOL_RECT,
                              TOOL_ELLIPSE,   TOOL_CIRCLE,   TOOL_CIRCLE2, TOOL_CIRCLE3,      TOOL_TWO_CIRCLES,
                              TOOL_TWO_CIRCLES3, TOOL_ANNULUS, TOOL_POLYGON, TOOL_TEXT};

// 0 for ids that pick no tool.
int managerToolOfAct(int act) { return act >= 0 && act < int(std::size(kToolOfAct)) ? kToolOfAct[act] : 0; }

} // namespace

// ---- tools -------------------------------------------------------------------------------

void MainWindow::onShapeClicked(eActType act)
{
    auto* view = qobject_cast<ZvView*>(tabWidget->currentWidget());
    ZvMeasureManager* manager = view ? view->measureManager() : nullptr;
    if (!manager)
        return;
    if (const int tool = managerToolOfAct(act))
        manager->setTool(tool);
    else if (act >= ACT_MOVE_LEFT && act <= ACT_MOVE_DOWN)
        manager->moveSelected(act - ACT_MOVE_LEFT + 1, 1);
    else if (act == ACT_DELETE &&
             askUser(this, stringForId(g_uiStrings, "ids_deleteitem"), ZvMsgOk | ZvMsgCancel, ZvMsgOk) == ZvMsgOk)
        manager->removeSelectedShapes();
}

void MainWindow::onDeleteAllClicked()
{
    ZvMeasureManager* manager = curView ? curView->measureManager() : nullptr;
    if (!manager)
        return;
    if (askUser(this, stringForId(g_uiStrings, "ids_deleteallitem"), ZvMsgOk | ZvMsgCancel, ZvMsgOk) == ZvMsgOk)
        manager->removeAllShapes();
}

void MainWindow::onScaleBarClicked()
{
    ZvMeasureManager* manager = curView ? curView->measureManager() : nullptr;
    if (!manager)
        return;
    manager->setTool(TOOL_SELECT);
    measureBar->selectDefaultTool();
    ZvScaleBarDlg dialog(currentResolution() != 0, currentCalibration().unit, this);
    if (dialog.exec() != QDialog::Accepted || !(dialog.length() > 0))
        return;
    // Too long for any image (a metre at a microscope's resolution): say so.
    if (!manager->addScaleBar(dialog.length(), dialog.unitIndex()))
        askUser(this, stringForId(g_uiStrings, "ids_inputv"), ZvMsgOk, ZvMsgOk);
}

// ---- calibration ---------------------------------------------------------------------------

void MainWindow::onCalibrationClicked()
{
    ZvView* view = curView;
    ZvMeasureManager* manager = view ? view->measureManager() : nullptr;
    if (!manager)
        return;
    // The camera's resolution matters only for its live frames, not for a still.
    ZvCamera* camera = ctrlPanel ? ctrlPanel->camera : nullptr;
    if (camera && view->viewType() == VIEW_LIVE) {
        const QSize widest = camera->largestResolution();
        if (!widest.isNull() && widest.width() != camera->bmi.width) {
            QString text = fillUiText(stringForId(g_uiStrings, "ids_videocalibratemax1"),
                                      {QString::number(camera->bmi.width), QString::number(camera->bmi.height),
                                       QString::number(widest.width()), QString::number(widest.height())});
            text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
            if (askUser(this, text, ZvMsgYes | ZvMsgNo, ZvMsgYes) == ZvMsgNo)
                return;
        }
    }
    if (view->scale() != 1.0) {
        const QString text = fillUiText(stringForId(g_uiStrings, "ids_videozoomfloat"),
                                        {QString::number(view->scale() * 100, 'f', 0)});
        if (askUser(this, text, ZvMsgYes | ZvMsgNo, ZvMsgYes) == ZvMsgNo)
            return;
    }
    manager->setCalibrationMode(true);
    measureBar->setToolsEnabled(false);
    manager->setTool(TOOL_SELECT);
    measureBar->selectDefaultTool();
    m_calibrationView = view;

    auto* dialog = new ZvCalibrationDlg(calibrations, view->viewType() == VIEW_STILL, this);
    calibrationDlg = dialog;
    dialog->adjustSize();
    placeCalibrationDialog(dialog, view);
    connect(manager, &ZvMeasureManager::calibrationLengthChanged, dialog, &ZvCalibrationDlg::onLengthChanged);
    connect(dialog, &ZvCalibrationDlg::calibrationComplete, this, &MainWindow::onCalibrationComplete);
    connect(dialog, &ZvCalibrationDlg::calibrationApply, this, &MainWindow::onCalibrationApply);
    dialog->show();
}

void MainWindow::placeCalibrationDialog(QWidget* dialog, ZvView* view)
{
    // Centred under the calibration line (through the middle of the view,
    // with ticks reaching 30 image pixels to each side), never over it; above
    // it when the screen has no room below.
    const int mid = (view->height() - 1) / 2;
    const int reach = int(std::ceil(30 * view->scale())) + 24;
    const QRect frame = dialog->frameGeometry();
    const int decoration = frame.height() - dialog->height();
    QPoint at = view->mapToGlobal(QPoint((view->width() - 1) / 2 - dialog->width() / 2, mid + reach));
    const QScreen* screen = view->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    if (room.isValid()) {
        if (at.y() + dialog->height() + decoration > room.bottom()) {
            const QPoint above = view->mapToGlobal(QPoint(0, mid - reach));
            at.setY(above.y() - dialog->height() - decoration);
        }
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - frame.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
    }
    dialog->move(at);
}

void MainWindow::onCalibrationComplete(Calibration calibration)
{
    // The line lies on the view the calibration began on, which need not be
    // the current one any more (or may be gone).
    ZvView* view = m_calibrationView;
    if (view)
        if (ZvMeasureManager* manager = view->measureManager())
            manager->setCalibrationMode(false);
    m_calibrationView = nullptr;
    measureBar->setToolsEnabled(true);
    if (calibration.magnification.isEmpty() || !isUsableResolution(calibration.resolution))
        return;
    // The dialog measured the view's own pixels; the list keeps full-resolution
    // pixels, so the entry serves every resolution of the camera.
    const double measured = calibration.resolution;
    const double binning = !view ? 1.0 : view->viewType() == VIEW_LIVE ? liveBinning() : view->sensorBinning();
    calibration.resolution = measured * binning;
    calibrations.append(calibration);
    measureBar->magnifyBox->addItem(calibration.magnification);
    measureBar->setCurMagnify(measureBar->magnifyBox->count() - 1);
    measureBar->setCurUnit(calibration.unit);
    // A still image calibrated on itself measures with it at once.
    if (view && view->viewType() == VIEW_STILL && view->measureManager()) {
        view->measureManager()->resolution = measured;
        view->measureManager()->refresh();
    }
    if (curView && curView->measureManager())
        curView->measureManager()->refresh();
    refreshStatusBar();
}

void MainWindow::onCalibrationApply(double resolution)
{
    ZvView* view = m_calibrationView ? m_calibrationView.data() : curView;
    if (!view || view->viewType() != VIEW_STILL || !view->measureManager() || !isUsableResolution(resolution))
        return;
    view->measureManager()->resolution = resolution;
    view->measureManager()->refresh();
    if (view == curView)
        resLabel->setInfo(view->resolutionText());
}

void MainWindow::onMagnifyIndexChanged(int index)
{
    if (index > 0 && index <= calibrations.size())
        measureBar->setCurUnit(calibrations[index - 1].unit);
    if (curView && curView->measureManager())
        curView->measureManager()->refresh();
}

void MainWindow::onUnitIndexChanged(int)
{
    if (curView && curView->measureManager())
        curView->measureManager()->refresh();
}

void MainWindow::onResLabelDoubleClicked()
{
    if (!curView || !curView->measureManager())
        return;
    ZvMeasureManager* manager = curView->measureManager();
    // The entries as this image's pixels see them. The shapes' selection is
    // left alone: the resolution is the whole image's.
    QList<Calibration> own = calibrations;
    for (Calibration& c : own)
        c.resolution /= curView->sensorBinning();
    ZvReadCalibDlg dialog(own, manager->resolution, this);
    if (dialog.exec() == QDialog::Accepted) {
        manager->resolution = dialog.resolution();
        manager->refresh();
    }
    refreshStatusBar();
}

// ---- the result table ------------------------------------------------------------------------

void MainWindow::addShapeRow(int index)
{
    if (!curView)
        return;
    if (ZvMeasureManager* manager = curView->measureManager()) {
        const QList<ZvShape*> shapes = manager->shapes();
        const ZvShape* shape = (index >= 0 && index < shapes.size()) ? shapes[index] : manager->currentShape();
        if (shape) {
            ZvShapeInfo info;
            shape->toShapeInfo(index, info);
            measureInfo->insertShapeRow(info);
        }
    }
    measureBar->setEditActionsEnabled(measureInfo->rowCount() > 0);
}

void MainWindow::refreshShapeRows(bool all)
{
    ZvMeasureManager* manager = curView ? curView->measureManager() : nullptr;
    if (!manager)
        return;
    const QList<ZvShape*> shapes = manager->shapes();
    for (int i = 0; i < shapes.size(); ++i) {
        const ZvShape* s = shapes[i];
        if (!all && !(s->selected && !s->locked && s->visible))
            continue;
        ZvShapeInfo info;
        s->toShapeInfo(i, info);
        measureInfo->updateShapeRow(info);
    }
}

void MainWindow::onRecvCustomMsg(eMMsg msg, int value)
{
    ZvMeasureManager* manager = curView ? curView->measureManager() : nullptr;
    switch (msg) {
    case MM_UPDATE:
        refreshShapeRows(value == 0);
        break;
    case MM_TOOL_RESET:
        measureBar->selectDefaultTool();
        break;
    case MM_SHAPE_ADDED:
        addShapeRow(value);
        break;
    case MM_SHAPE_REMOVED:
        measureInfo->removeRow(value);
        measureBar->setEditActionsEnabled(measureInfo->rowCount() > 0);
        break;
    case MM_CURRENT_CHANGED:
        if (manager)
            measureInfo->selectRow(manager->indexOf(manager->currentShape()), true);
        break;
    case MM_SELECTION_ADDED:
        measureInfo->selectRow(value, false);
        break;
    default:
        break;
    }
}

void MainWindow::onRecvTableMsg(eMMsg msg, int value)
{
    ZvMeasureManager* manager = curView ? curView->measureManager() : nullptr;
    if (!manager)
        return;
    switch (msg) {
    case MM_UPDATE:
        manager->applyShapeInfo(measureInfo->shapeInfoAt(value));
        break;
    case MM_CURRENT_CHANGED:
        manager->selectAt(value, false);
        break;
    case MM_SELECTION_ADDED:
        manager->selectAt(value, true);
        break;
    case MM_RANGE_SELECTED:
        // Escape sends -1: split into halves it would name row 65535 twice
        // and select the current shape instead of nothing.
        if (value < 0)
            manager->selectRange(-1, -1);
        else
            manager->selectRange(value & 0xFFFF, (unsigned(value) >> 16) & 0xFFFF);
        break;
    default:
        break;
    }
}

// ---- CSV export ------------------------------------------------------------------------------

void MainWindow::onExportClicked()
{
    if (!measureInfo)
        return;
    const QString content = measurementCsv(measureInfo->rows(), currentUnitIndex());
    // A named entry: the dialog hides the patterns, and a bare one shows as a blank line.
    QString filter = QStringLiteral("CSV (*.csv)");
    QString path = viewHost()->saveFileName(this, defaultWorkDir, filter, &filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (!writeTextFile(path, content)) {
        askUser(this, fillUiText(stringForId(g_uiStrings, "ids_savefilefail2"), {path}), ZvMsgOk, ZvMsgOk);
        return;
    }
    defaultWorkDir = QFileInfo(path).absolutePath();
}

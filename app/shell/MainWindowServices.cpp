// The main window's view tabs and the services the camera layer, the panels,
// the views and the measurement code reach through g_mainWindow.
#include "app/shell/MainWindow.h"

#include "app/camera/ZvCamera.h"
#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/calibration/ZvCalibManagerPanel.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/panels/ZvAutoCaptureDlg.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvDockBar.h"
#include "app/panels/ZvOemCapturePanel_VOREL.h"
#include "app/panels/ZvPanel.h"
#include "app/panels/ZvTriggerOptionDlg.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvSavePanel.h"
#include "app/shell/ZvSetDlg.h"
#include "app/shell/ZvSetPages.h"
#include "app/shell/ZvStatusBarItem.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvAdvBar.h"
#include "app/view/ZvEdfView.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvStitchView.h"
#include "app/view/ZvVideoView.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace {
// 0 an opened file, 1 an image the program made.
const char* const kImageKind = "zvImageKind";
} // namespace

// ---- views and tabs ----------------------------------------------------------------------

ZvVideoView* MainWindow::createVideoView() { return new ZvVideoView(tabWidget); }
// Kind 1 is an image the program made, not yet in any file.
ZvImageView* MainWindow::createImageView(int kind)
{
    // The property keeps the kind as the number passed, while the constructor flag is true for 1
    // alone.
    auto* view = new ZvImageView(kind == 1, tabWidget);
    view->setProperty(kImageKind, kind);
    return view;
}
ZvEdfView* MainWindow::createEdfView(int position) { return new ZvEdfView(tabWidget, position); }
ZvStitchView* MainWindow::createStitchView() { return new ZvStitchView(tabWidget); }

bool MainWindow::selectTabByTitle(const QString& title)
{
    for (int i = 0; i < tabWidget->count(); ++i)
        if (tabWidget->tabText(i) == title) {
            tabWidget->setCurrentIndex(i);
            return true;
        }
    return false;
}

// A null view, or a name some tab already shows, ends the call before a connection is made or a
// counter raised; in the second case that tab becomes current. Otherwise the view is wired, named
// and sized before it goes into the tab widget.
void MainWindow::addViewTab(ZvView* view, QString name, int width, int height, double resolution, bool makeCurrent)
{
    if (!view || selectTabByTitle(name))
        return;
    if (curView && curView->measureManager())
        curView->measureManager()->setTool(1);
    // Painting stays off until the matching call at the end, so a return added in between would
    // leave the window frozen.
    setUpdatesEnabled(false);

    connect(view, &ZvView::customMeasureMsg, this, &MainWindow::onRecvCustomMsg);
    connect(view, &ZvView::profileMsg, this, &MainWindow::onRecvProMsg);
    connect(view, &ZvView::scaleIndexChanged, zoomCombo, &QComboBox::setCurrentIndex);
    connect(view, &ZvView::close, ctrlPanel, &ZvCtrlPanel::onViewClosed);
    connect(view, &ZvView::canvChanged, this, &MainWindow::refreshStatusBar);
    connect(view, &ZvView::canUndoChanged, this, &MainWindow::onCanUndoChanged);

    QString title = name;
    // The counters are raised before use and not lowered here, so closing a tab frees no number:
    // with tabCount at 2 an unnamed view becomes "3", or "3*" when it is already modified.
    if (name.isEmpty())
        title = QString::number(++tabCount);
    else if (name == stringForId(g_uiStrings, "ids_edf"))
        title = name + QString::number(++edfTabCount);
    else if (name == stringForId(g_uiStrings, "ids_stitch"))
        title = name + QString::number(++stitchTabCount);
    if (view->isModified())
        title += QLatin1Char('*');

    // Canvas and resolution have to be in place before addTab: a QTabWidget that was empty makes
    // its first tab current at once, even with makeCurrent false, and whatever follows the tab
    // change then reads them.
    view->resetCanvas(width, height);
    if (ZvMeasureManager* manager = view->measureManager()) {
        manager->resolution = resolution;
        manager->refresh();
    }
    const int index = tabWidget->addTab(view, title);
    if (makeCurrent)
        tabWidget->setCurrentIndex(index);
    setUpdatesEnabled(true);
}

// Needs both the live type and isLive(), unlike onMultiTrigger, which takes the first ZvVideoView
// whether it is live or not.
ZvView* MainWindow::videoView() const
{
    for (int i = 0; i < tabWidget->count(); ++i)
        if (auto* v = qobject_cast<ZvView*>(tabWidget->widget(i)); v && v->viewType() == VIEW_LIVE && v->isLive())
            return v; // a live tab whose camera went away is not the live view
    return nullptr;
}

ZvView* MainWindow::processingView() const
{
    for (int i = 0; i < tabWidget->count(); ++i)
        if (auto* v = qobject_cast<ZvView*>(tabWidget->widget(i));
            v && v->viewType() == VIEW_PROCESSING && v->isProcessing())
            return v;
    return nullptr;
}

void MainWindow::finishProcessingView()
{
    ZvView* view = processingView();
    if (!qobject_cast<ZvProView*>(view))
        return;
    view->setProcessing(false);
    // Save and Save As are off while a view is processing, so they have to be worked out again
    // once that state is cleared. A view in the background gets this from onCurTabChanged when its
    // tab is selected.
    if (view == curView) {
        view->fitToWindow();
        refreshSaveActions();
        refreshStatusBar();
    }
}

// curView is set first because refreshSaveActions and refreshStatusBar read it. When the last tab
// goes the index is -1, widget() gives null, and the lower branch switches the controls off.
void MainWindow::onCurTabChanged(int index)
{
    curView = qobject_cast<ZvView*>(tabWidget->widget(index));

    measureInfo->removeRow(-1);
    measureBar->setEnabled(curView && curView->allowsMeasurement());
    if (curView) {
        if (ZvMeasureManager* manager = curView->measureManager()) {
            manager->setTool(1);
            measureBar->selectDefaultTool();
            for (const ZvShapeInfo& info : manager->shapeInfos())
                measureInfo->insertShapeRow(info);
        }
        curView->syncImageSize();
        // The entries follow g_zoomSteps in order, so a combo index is also an index into that
        // table. Signals are blocked because the first item added to an empty combo becomes
        // current and would pass for a zoom choice.
        if (zoomCombo->count() <= 1) {
            const QSignalBlocker block(zoomCombo);
            zoomCombo->clear();
            for (int step : g_zoomSteps)
                zoomCombo->addItem(QStringLiteral("%1%").arg(step));
        }
        zoomCombo->setEnabled(true);
        // Fitting can change the zoom, so it comes before zoomIndex() is read below.
        if (!curView->isFitted())
            curView->fitToWindow();
        {
            const QSignalBlocker block(zoomCombo);
            zoomCombo->setCurrentIndex(curView->zoomIndex());
        }
        refreshSaveActions();
        // A live tab whose camera is gone keeps the panels enabled, as they go by the type, but
        // loses quick save, which goes by isLive().
        quickSaveAction->setEnabled(curView->isLive());
        ctrlPanel->setPanelsEnabled(curView->viewType() == VIEW_LIVE);
        measureBar->setEditActionsEnabled(measureInfo->rowCount() > 0);
    } else {
        zoomCombo->setEnabled(false);
        refreshSaveActions();
        quickSaveAction->setEnabled(false);
        ctrlPanel->setPanelsEnabled(false);
        measureBar->setEditActionsEnabled(false);
    }
    refreshStatusBar();
}

void MainWindow::onCurZoomScaleIndexChanged(int index)
{
    auto* view = qobject_cast<ZvView*>(tabWidget->currentWidget());
    if (!view || index < 0 || index >= g_zoomStepCount)
        return;
    view->setZoomPercent(g_zoomSteps[index]);
}

void MainWindow::onCanUndoChanged(bool)
{
    // Any still or processing view, current or not, opened, captured or
    // already saved: its tab is marked while it holds changes no file has,
    // and Save follows the current one.
    auto* view = qobject_cast<ZvView*>(sender());
    if (!view)
        view = curView;
    if (!view || view->viewType() == VIEW_LIVE)
        return;
    // addViewTab connects the signal before the view has a tab, so a change can arrive with no
    // index to mark; the title built there takes in the modified state itself.
    const int index = tabWidget->indexOf(view);
    if (index < 0)
        return;
    tabWidget->setTabModified(index, view->isModified());
    if (view == curView)
        refreshSaveActions();
}

void MainWindow::refreshSaveActions()
{
    // Save needs changes to write, Save As needs just a picture: an unchanged opened file leaves
    // Save off and Save As on. The leading curView test makes image false with no view, which
    // keeps the two lines below from using a null pointer.
    const bool image = curView && curView->viewType() != VIEW_LIVE && !curView->isProcessing();
    saveAction->setEnabled(image && curView->isModified());
    saveAsAction->setEnabled(image && !curView->imageSize().isEmpty());
}

void MainWindow::refreshStatusBar()
{
    if (curView) {
        sizeLabel->setInfo(curView->imageSizeText());
        resLabel->setInfo(curView->resolutionText());
        if (curView->viewType() == VIEW_LIVE) {
            fpsLabel->setInfo(ctrlPanel->cameraStatusText());
        } else {
            recordLabel->setInfo(QString());
            tempLabel->setInfo(QString());
            fpsLabel->setInfo(QString());
        }
    } else {
        for (ZvStatusBarItem* item : {recordLabel, tempLabel, fpsLabel, sizeLabel, resLabel})
            item->setInfo(QString());
    }
}

// ---- calibration in force ------------------------------------------------------------------------

Calibration MainWindow::currentCalibration() const
{
    // The bar's index counts from 1 and 0 stands for no calibration: index 2 gives
    // calibrations[1]. An index past the end of the list gives a default Calibration too.
    const int i = measureBar ? measureBar->curMagnifyIndex() : 0;
    if (i < 1 || i > calibrations.size())
        return Calibration();
    return calibrations[i - 1];
}

double MainWindow::currentResolution() const
{
    if ((qobject_cast<ZvImageView*>(curView) || qobject_cast<ZvProView*>(curView)) && curView->measureManager())
        return curView->measureManager()->resolution;
    // The live view and no view: the live frames, at the camera's preview resolution.
    return calibrationResolution(liveBinning());
}

// How many sensor pixels one image pixel spans across, or 1.0 when there is no camera or no usable
// ratio. The result is finite and above zero, so callers can divide by it.
double MainWindow::cameraBinning(int resolutionIndex) const
{
    ZvCamera* camera = ctrlPanel ? ctrlPanel->camera : nullptr;
    if (!camera)
        return 1.0;
    double b = 1.0;
    if (camera->cameraKind() == 1) {
        // The library knows each resolution's binning (a cropped one has none).
        b = camera->resolutionRatio(resolutionIndex);
    } else if (resolutionIndex >= 0 && resolutionIndex < camera->resolutions.size()) {
        // Other cameras scale their one sensor picture to each size.
        const int width = camera->resolutions[resolutionIndex].width();
        // With a largest width of 4000, a size 1600 pixels wide gives 2.5; the cast to double
        // keeps the fraction.
        if (width > 0)
            b = double(camera->largestResolution().width()) / width;
    }
    return std::isfinite(b) && b > 0 ? b : 1.0;
}

double MainWindow::liveBinning() const
{
    ZvCamera* camera = ctrlPanel ? ctrlPanel->camera : nullptr;
    return camera ? cameraBinning(int(camera->currentParams[P_PreviewResolution].value)) : 1.0;
}

double MainWindow::calibrationResolution(double binning) const
{
    // Binning joins sensor pixels, so fewer image pixels cover a metre: 1,000,000 pixels per metre
    // at binning 2 becomes 500,000.
    return currentCalibration().resolution / (binning > 0 ? binning : 1.0);
}

int MainWindow::currentUnitIndex() const
{
    // Falls back to 0, pixels, without a positive resolution; for that unit pixelsPerMeter returns
    // 1.0 and does not divide by the resolution.
    return currentResolution() > 0 && measureBar ? measureBar->curUnitIndex() : 0;
}

// ---- file names and time-lapse -----------------------------------------------------------------------

QString MainWindow::quickSaveFileName(int set)
{
    const QString name = setDlg->savePage()->buildFileName(set == 1);
    if (name.isEmpty())
        askUser(this, QStringLiteral("Failed to make path"), ZvMsgOk, ZvMsgOk);
    return name;
}

QString MainWindow::autoCaptureFileName()
{
    // oemCaptureActive picks the source of the name, count, interval and the other time-lapse
    // values: the OEM panel with the settings dialog's save page, or the time-lapse dialog.
    if (oemCaptureActive)
        return quickSaveFileName(0);
    return autoCaptureDlg->savePanel()->buildFileName(false);
}

int MainWindow::autoCaptureCount() const
{
    if (oemCaptureActive)
        return ctrlPanel->oemPanel ? ctrlPanel->oemPanel->timedCaptureCount() : 0;
    return autoCaptureDlg->count();
}

double MainWindow::autoCaptureInterval() const
{
    if (oemCaptureActive)
        return ctrlPanel->oemPanel ? double(ctrlPanel->oemPanel->timedCaptureInterval()) : 0.0;
    return autoCaptureDlg->interval();
}

int MainWindow::autoCaptureTotalTime() const
{
    // -1 says that no OEM capture is active, distinct from the 0 given when it is active but its
    // panel does not exist.
    if (!oemCaptureActive)
        return -1;
    return ctrlPanel->oemPanel ? ctrlPanel->oemPanel->timedCaptureTotalTime() : 0;
}

int MainWindow::autoCaptureLightCompensation() const
{
    if (!oemCaptureActive)
        return -1;
    return ctrlPanel->oemPanel ? ctrlPanel->oemPanel->lightCompensationTime() : 0;
}

void MainWindow::setTimeLapseEnabled(bool on) { timeLapseAction->setEnabled(on); }

void MainWindow::setOemCaptureActive(bool on)
{
    // No switch while a time-lapse runs, since the name, count and interval getters above would
    // change their source in the middle of it.
    if (ctrlPanel->camera && ctrlPanel->camera->isTimeLapseRunning())
        return;
    if (on == oemCaptureActive)
        return;
    oemCaptureActive = on;
    // The ordinary time-lapse action goes off when OEM capture starts and comes back when it ends,
    // so the user cannot start both.
    timeLapseAction->setEnabled(!on);
}

void MainWindow::enableProcessActions(bool on)
{
    advBar->stopProcess();
    advBar->setActionsEnabled(on);
}

void MainWindow::onAutoCap()
{
    ZvCamera* camera = ctrlPanel->camera;
    // The same action starts and stops: with a time-lapse running no dialog opens. Icon, text and
    // counter are put back for an ordinary time-lapse alone, as an OEM one does not pass through
    // the start below.
    if (camera && camera->isTimeLapseRunning()) {
        if (!oemCaptureActive) {
            timeLapseAction->setIcon(QIcon(QStringLiteral(":/images/acstart.svg")));
            timeLapseAction->setText(stringForId(g_uiStrings, "ids_videostarttimelapse"));
            autoCaptureDlg->savePanel()->resetCounter();
        }
        camera->setAutoCapture(false);
        return;
    }
    autoCaptureDlg->savePanel()->setRules(saveRules);
    if (autoCaptureDlg->exec() != QDialog::Accepted)
        return;
    timeLapseAction->setIcon(QIcon(QStringLiteral(":/images/acstop.svg")));
    timeLapseAction->setText(stringForId(g_uiStrings, "ids_videostoptimelapse"));
    saveRules = autoCaptureDlg->savePanel()->rules();
    if (ctrlPanel->camera)
        ctrlPanel->camera->setAutoCapture(true);
}

// ---- dialogs -----------------------------------------------------------------------------------

void MainWindow::onSetting()
{
    // Loading the pages at each opening replaces edits left from a cancelled run; the members
    // change only after acceptance.
    setDlg->savePage()->setRules(saveRules);
    setDlg->languagePage()->setLanguage(language);
    setDlg->columnPage()->setStates(measureStates);
    setDlg->penPage()->setProperties(defaultPens);
    setDlg->calibrationPage()->setCalibrations(calibrations);
    if (setDlg->exec() != QDialog::Accepted)
        return;
    saveRules = setDlg->savePage()->rules();
    language = setDlg->languagePage()->language();
    measureStates = setDlg->columnPage()->states();
    defaultPens = setDlg->penPage()->properties();
    calibrations = setDlg->calibrationPage()->calibrations();
    if (measureInfo)
        measureInfo->setColumnsVisible(measureStates);
    // currentCalibration uses the bar's index on this list, so the bar has to get the same list
    // whenever it changes.
    if (measureBar)
        measureBar->setCalibrations(calibrations);
}

void MainWindow::onOpenTriggerOptionDlg()
{
    triggerDlg->setTriggerMode(triggerShowMode);
    triggerDlg->savePanel()->setRules(saveRules);
    triggerDlg->setIoCtrlPageVisible(ctrlPanel->camera && ctrlPanel->model.ioctrol > 0);
    triggerDlg->setIoOptions(ioOptions);
    if (triggerDlg->exec() != QDialog::Accepted)
        return;
    // onMultiTrigger goes by this mode: 0 the live view, 1 a new tab, 2 a file.
    triggerShowMode = triggerDlg->triggerMode();
    saveRules = triggerDlg->savePanel()->rules();
    ioOptions = triggerDlg->ioOptions();
    ctrlPanel->setIoControl(ioOptions);
}

void MainWindow::onTriggerCounterReset()
{
    if (ctrlPanel->camera)
        ctrlPanel->camera->resetTriggerCounter();
}

// ---- docks -------------------------------------------------------------------------------------

void MainWindow::onHideSideDocks()
{
    for (ZvPanel* p : ctrlPanel->panels)
        p->toggleDockBarHidden();
    cameraDock->hide();
    dockBar->show();
}

void MainWindow::onShowSideDocks(bool)
{
    ctrlPanel->showAllPanels();
    for (ZvPanel* p : ctrlPanel->panels)
        p->toggleDockBarHidden();
    cameraDock->show();
    dockBar->hide();
}

void MainWindow::reLayoutActions()
{
    // Visible to the user, not to Qt: the window may not be shown yet.
    const bool barShown = !dockBar->isHidden();
    // Emptying the bar first avoids duplicates and puts the panels back in the order of
    // ctrlPanel->panels.
    dockBar->clearPanels();
    for (ZvPanel* p : ctrlPanel->panels) {
        p->setDockBarHidden(barShown);
        p->setVisible(!barShown);
        dockBar->addPanel(p);
    }
}

void MainWindow::onInfoBtnClicked()
{
    if (!measureDock->isHidden()) {
        measureDock->hide();
        infoButton->setArrowType(Qt::UpArrow);
    } else {
        measureDock->show();
        infoButton->setArrowType(Qt::DownArrow);
    }
}

void MainWindow::onNotifyProfile()
{
    if (curView && curView->isLive() && curView->measureManager())
        curView->measureManager()->notifyProfile();
}

// ---- application-wide event filter ---------------------------------------------------------------

bool MainWindow::eventFilter(QObject* object, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        if (object == tabWidget && wheelZoom) {
            // A negative delta goes one zoom step back, a positive one a step on, held within the
            // list: from index 0 a step back stays at 0. The event is consumed even when the combo
            // is not filled yet.
            if (zoomCombo->count() > 1) {
                const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
                const int i = zoomCombo->currentIndex();
                zoomCombo->setCurrentIndex(delta < 0 ? qMax(0, i - 1) : qMin(zoomCombo->count() - 1, i + 1));
            }
            return true;
        }
        // Sliders do not get the wheel, so scrolling over one cannot change its value by accident.
        if (qobject_cast<QSlider*>(object))
            return true;
        break;
    case QEvent::MouseButtonPress:
        mousePressed = true;
        break;
    case QEvent::MouseButtonRelease:
        mousePressed = false;
        break;
    case QEvent::Resize:
        if (object == tabWidget) {
            // A resize with the button down is taken as the user dragging a dock edge, and the new
            // dock sizes are remembered. Any other resize, such as one of the window, puts the
            // remembered sizes back; 0 means none was recorded yet.
            if (mousePressed) {
                if (cameraDock->isVisible())
                    panelWidth = cameraDock->width();
                if (measureDock->isVisible())
                    measureDockHeight = measureDock->height();
            } else {
                if (panelWidth != 0)
                    resizeDocks({cameraDock}, {panelWidth}, Qt::Horizontal);
                if (measureDockHeight != 0)
                    resizeDocks({measureDock}, {measureDockHeight}, Qt::Vertical);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

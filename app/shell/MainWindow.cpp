/*
 * Builds the application's main window around the loaded settings and ties the panels, tool bars,
 * camera libraries and device-change sources together. Construction runs from settings and texts
 * to dialogs, widgets and finally the libraries, since later steps use what earlier ones made.
 * Events from library or source threads come through a locked relay: library events are emitted as
 * signals, while device changes are posted to the window, where a node change becomes a hot-plug
 * signal of the control panel. Closing asks the views first, then saves the settings and ends the
 * second library once.
 */
#include "app/shell/MainWindow.h"

#include "app/camera/ZvCamera.h"

#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/panels/ZvAutoCaptureDlg.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvDockBar.h"
#include "app/panels/ZvDockTitle.h"
#include "app/panels/ZvPanel.h"
#include "app/panels/ZvTriggerOptionDlg.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/Branding.h"
#include "app/shell/DeviceChangeSource.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvSavePanel.h"
#include "app/shell/ZvSetDlg.h"
#include "app/shell/ZvStatusBarItem.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ImageFiles.h"
#include "app/view/ZvAdvBar.h"
#include "app/view/ZvView.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenu>
#include <QRegExp>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

MainWindow* g_mainWindow = nullptr;

namespace {

// The libraries keep their callbacks for the whole process and may call them
// from their own threads at any time, also while or after the window is
// destroyed. The callbacks reach the window only through this relay, which
// the window leaves in its destructor under the lock a callback holds while
// it emits.
struct CallbackRelay {
    // Recursive: a library may call back on the GUI thread from inside a
    // call that a handler of an earlier event made.
    std::recursive_mutex mutex;
    // Null until the constructor has built the widgets and again once the destructor has cleared
    // it; read and written with the mutex held.
    MainWindow* window = nullptr;
};

CallbackRelay& relay()
{
    static CallbackRelay* r = new CallbackRelay; // never freed: callbacks may outlive statics
    return *r;
}

// customEvent casts on this number alone, so no other event class sent to the window may use it.
constexpr QEvent::Type kDeviceChangeEvent = QEvent::Type(QEvent::User + 0x219);

// Carries a change code from a source's thread to the GUI thread; Qt's event queue owns and
// deletes it once posted.
class DeviceChangeEvent : public QEvent {
public:
    explicit DeviceChangeEvent(unsigned change) : QEvent(kDeviceChangeEvent), change(change) {}
    unsigned change;
};

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    // Registered so that signals carrying these types can be queued, for instance between threads.
    qRegisterMetaType<QFileInfo>("QFileInfo");
    qRegisterMetaType<eErrors>("eErrors");
    qRegisterMetaType<eWarnings>("eWarnings");
    // Comes ahead of the texts, dialogs and bars, because they take their language and state from
    // the loaded members.
    loadAppSettings();
    g_mainWindow = this;
    loadUiStrings(g_uiStrings, language);
    setWindowTitle(QString::fromUtf8(brandAppName()));

    setDlg = new ZvSetDlg(this);
    triggerDlg = new ZvTriggerOptionDlg(this);
    connect(triggerDlg, &ZvTriggerOptionDlg::counterReset, this, &MainWindow::onTriggerCounterReset);
    triggerDlg->setTriggerMode(triggerShowMode);
    triggerDlg->savePanel()->setRules(saveRules);
    triggerDlg->setIoOptions(ioOptions);
    autoCaptureDlg = new ZvAutoCaptureDlg(this);

    // The order counts: the camera dock connects to the status labels, and the tool bars connect
    // to ctrlPanel, so each must exist by then.
    buildStatusBar();
    buildCameraDock();
    buildCentralArea();
    buildToolBars();
    setStyleSheet(QStringLiteral(";"));

    {
        // Filled once the widgets exist and before the libraries receive the callbacks below, so
        // an early callback finds the control panel in place.
        std::lock_guard lock(relay().mutex);
        relay().window = this;
    }
    if (g_sdkApi)
        sdkHr(g_sdkApi->cam_GigeEnable, &MainWindow::gigeHotPlugCallback, static_cast<void*>(this));
    // Connected ahead of nam_Init, so that an event sent during the start is not lost. An emit
    // from a library thread is queued to the panel's own thread.
    connect(this, &MainWindow::orvonamEvent, ctrlPanel, &ZvCtrlPanel::onLibraryEvent);
    if (g_sdkApi) {
        sdkRun(g_sdkApi->nam_Init, &MainWindow::secondLibraryEventCallback, static_cast<void*>(this));
        sdkCall(g_sdkApi->nam_PriFlag, 0u, 0u, 1u);
    }

    setFocusPolicy(Qt::ClickFocus);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
}

MainWindow::~MainWindow()
{
    // The children die after this body; their last signals (a view's undo
    // stack emptied, the tabs removed) must not reach a half-destroyed window.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    {
        // Waits for a callback that is emitting on another thread at this moment; later ones find
        // null and do nothing.
        std::lock_guard lock(relay().mutex);
        if (relay().window == this)
            relay().window = nullptr;
    }
    // Stopped without the relay lock held: a posted source calls back under its own mutex and then
    // takes the relay's, so stopping it inside the block above could deadlock.
    for (auto& source : m_deviceSources)
        source->stop();
    m_deviceSources.clear();
    // Gone without an accepted close (the loop quit): end the second library too.
    if (!m_closed && g_sdkApi)
        sdkRun(g_sdkApi->nam_Fini);
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

// The window itself is passed as the AppSettingsData, so members such as language and saveRules
// are filled in place.
void MainWindow::loadAppSettings() { ::loadAppSettings(*this); }

void MainWindow::saveAppSettings()
{
    ::saveAppSettings(*this, measureBar ? measureBar->curMagnifyIndex() : calibrationIndex);
}

// ---- construction ----------------------------------------------------------------

void MainWindow::buildStatusBar()
{
    recordLabel = new ZvStatusBarItem(QString(), this);
    fpsLabel = new ZvStatusBarItem(QString(), this);
    tempLabel = new ZvStatusBarItem(QString(), this);
    sizeLabel = new ZvStatusBarItem(QString(), this);
    resLabel = new ZvStatusBarItem(QString(), this);
    autoCapLabel = new ZvStatusBarItem(QString(), this);
    messageLabel = new ZvStatusBarItem(QString(), this);
    messageLabel->hide();

    messageTimer = new QTimer(this);
    messageTimer->setSingleShot(true);
    connect(messageTimer, &QTimer::timeout, this, [this] { messageLabel->hide(); });
    connect(resLabel, &ZvStatusBarItem::itemDoubleClicked, this, &MainWindow::onResLabelDoubleClicked);

    for (ZvStatusBarItem* item : {messageLabel, autoCapLabel, recordLabel, fpsLabel, tempLabel, sizeLabel, resLabel})
        statusBar()->addPermanentWidget(item, 0);
}

void MainWindow::buildCameraDock()
{
    dockBar = new ZvDockBar(this);
    dockBar->hide();
    addToolBar(Qt::LeftToolBarArea, dockBar);
    connect(dockBar, &ZvDockBar::sideBarHidden, this, &MainWindow::onShowSideDocks);

    cameraDock = new QDockWidget(stringForId(g_uiStrings, "ids_camera"), this);
    cameraDock->setObjectName(QStringLiteral("cameraDock"));
    cameraDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    // Closable alone leaves out moving and floating, so the dock stays on the left.
    cameraDock->setFeatures(QDockWidget::DockWidgetClosable);
    auto* title = new ZvDockTitle(1, cameraDock);
    // Replaces Qt's title bar and its close button; the request to hide arrives through hideDock
    // instead.
    cameraDock->setTitleBarWidget(title);
    addDockWidget(Qt::LeftDockWidgetArea, cameraDock);

    ctrlPanel = new ZvCtrlPanel(this);
    connect(ctrlPanel, &ZvCtrlPanel::notifyFpsInfo, fpsLabel, &ZvStatusBarItem::setInfo);
    connect(ctrlPanel, &ZvCtrlPanel::notifyRecordInfo, recordLabel, &ZvStatusBarItem::setInfo);
    connect(ctrlPanel, &ZvCtrlPanel::notifyAutoCapInfo, autoCapLabel, &ZvStatusBarItem::setInfo);
    connect(ctrlPanel, &ZvCtrlPanel::notifyTempInfo, tempLabel, &ZvStatusBarItem::setInfo);
    connect(ctrlPanel, &ZvCtrlPanel::notifyProfileInfo, this, &MainWindow::onNotifyProfile);
    connect(ctrlPanel, &ZvCtrlPanel::errorOccured, this, &MainWindow::handleError);
    connect(ctrlPanel, &ZvCtrlPanel::warnOccured, this, &MainWindow::handleWarning);
    connect(ctrlPanel, &ZvCtrlPanel::openTriggerOptionDlg, this, &MainWindow::onOpenTriggerOptionDlg);
    connect(ctrlPanel, &ZvCtrlPanel::autoCaptureFinished, this, &MainWindow::onAutoCap);
    connect(title, &ZvDockTitle::hideDock, this, &MainWindow::onHideSideDocks);
    connect(ctrlPanel, &ZvCtrlPanel::quickSaveDone, this, &MainWindow::onQuickSaveDone);

    cameraDock->setWidget(ctrlPanel);
    cameraDock->raise();
    reLayoutActions();
}

void MainWindow::buildCentralArea()
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    tabWidget = new ZvTabWidget(this);
    connect(tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onCurTabChanged);
    layout->addWidget(tabWidget);
    infoButton = new QToolButton(this);
    infoButton->setFixedSize(dpiScale(20), dpiScale(12));
    infoButton->setArrowType(Qt::UpArrow);
    infoButton->setStyleSheet(QStringLiteral(
        "QToolButton:hover{ background:light gray } QToolButton{ border-radius:6px; background:transparent}"));
    connect(infoButton, &QToolButton::clicked, this, &MainWindow::onInfoBtnClicked);
    layout->addWidget(infoButton, 0, Qt::AlignHCenter);

    measureInfo = new ZvMeasureInfo;
    measureInfo->setColumnsVisible(measureStates);
    connect(measureInfo, &ZvMeasureInfo::postTableMsg, this, &MainWindow::onRecvTableMsg);

    measureTabs = new QTabWidget;
    measureTabs->setTabPosition(QTabWidget::South);
    measureTabs->addTab(measureInfo, stringForId(g_uiStrings, "ids_measurement"));
    connect(measureTabs, &QTabWidget::currentChanged, this, &MainWindow::onCurMeasureTabChanged);

    measureDock = new QDockWidget(this);
    measureDock->setObjectName(QStringLiteral("measureDock"));
    measureDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    measureDock->setFeatures(QDockWidget::DockWidgetClosable);
    // An empty widget in place of the title bar keeps Qt from drawing its own.
    measureDock->setTitleBarWidget(new QWidget(measureDock));
    addDockWidget(Qt::BottomDockWidgetArea, measureDock);
    measureDock->setWidget(measureTabs);
    measureDock->hide();
    // Taken from the size hint, since the dock is hidden and has not been laid out.
    measureDockHeight = measureDock->sizeHint().height();

    auto* central = new QWidget(this);
    central->setLayout(layout);
    setCentralWidget(central);
}

void MainWindow::buildToolBars()
{
    setContextMenuPolicy(Qt::NoContextMenu);

    mainToolBar = new QToolBar(this);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setStyleSheet(QStringLiteral(";"));
    mainToolBar->setIconSize(QSize(g_toolIconSize, g_toolIconSize));
    mainToolBar->setAllowedAreas(Qt::TopToolBarArea);
    mainToolBar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, mainToolBar);

    auto make = [this](const char* icon, const char* text, bool enabled) {
        QAction* a = mainToolBar->addAction(QIcon(QString::fromLatin1(icon)), stringForId(g_uiStrings, text));
        a->setEnabled(enabled);
        return a;
    };
    openAction = make(":/images/open.svg", "ids_open", true);
    openAction->setShortcut(QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, &MainWindow::onOpenImage);
    saveAction = make(":/images/save.svg", "ids_save", false);
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, &MainWindow::onSaveImage);
    // Save As: the menu of the save button, so an opened or saved image can go to another file.
    saveAsAction = new QAction(stringForId(g_uiStrings, "ids_saveas"), this);
    saveAsAction->setShortcut(QKeySequence::SaveAs);
    saveAsAction->setEnabled(false);
    // Also added to the window, so its shortcut works without the menu being open.
    addAction(saveAsAction);
    connect(saveAsAction, &QAction::triggered, this, &MainWindow::onSaveImageAs);
    auto* saveMenu = new QMenu(this);
    saveMenu->addAction(saveAsAction);
    saveAction->setMenu(saveMenu);
    // Splits the button: a click on it saves, its arrow opens the menu with Save As.
    if (auto* button = qobject_cast<QToolButton*>(mainToolBar->widgetForAction(saveAction)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    quickSaveAction = make(":/images/qsave.svg", "ids_quicksave", false);
    quickSaveAction->setShortcut(QKeySequence(Qt::Key_F4));
    connect(quickSaveAction, &QAction::triggered, ctrlPanel, &ZvCtrlPanel::onQuickSaveImage);
    timeLapseAction = make(":/images/acstart.svg", "ids_videostarttimelapse", false);
    connect(timeLapseAction, &QAction::triggered, this, &MainWindow::onAutoCap);

    zoomCombo = new QComboBox(mainToolBar);
    zoomCombo->setToolTip(stringForId(g_uiStrings, "ids_zoom"));
    zoomCombo->setEnabled(false);
    zoomCombo->setMinimumContentsLength(5);
    mainToolBar->addWidget(zoomCombo);
    // The string form picks the int overload of the signal. It is matched at run time, so a
    // renamed slot would still compile but no longer be called.
    connect(zoomCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(onCurZoomScaleIndexChanged(int)));

    optionAction = make(":/images/set.svg", "ids_option", true);
    connect(optionAction, &QAction::triggered, this, &MainWindow::onSetting);
    aboutAction = make(":/images/about.svg", "ids_about", true);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::onOpenAbout);

    measureBar = new ZvMeasureBar(this);
    addToolBar(measureBar);
    connect(measureBar, &ZvMeasureBar::clicked, this, &MainWindow::onShapeClicked);
    connect(measureBar, &ZvMeasureBar::scaleBarClicked, this, &MainWindow::onScaleBarClicked);
    connect(measureBar, &ZvMeasureBar::deleteAllClicked, this, &MainWindow::onDeleteAllClicked);
    connect(measureBar, &ZvMeasureBar::saveWithLayer, this, &MainWindow::setMeasureWithLayer);
    connect(measureBar, &ZvMeasureBar::calibrationClicked, this, &MainWindow::onCalibrationClicked);
    connect(measureBar, &ZvMeasureBar::curUnitChanged, this, &MainWindow::onUnitIndexChanged);
    connect(measureBar, &ZvMeasureBar::curMagnifyChanged, this, &MainWindow::onMagnifyIndexChanged);
    connect(measureBar, &ZvMeasureBar::exportClicked, this, &MainWindow::onExportClicked);
    // The list comes before the index that selects from it. The connections above are already
    // made, so a signal sent by these setters reaches the window's slots.
    measureBar->setCalibrations(calibrations);
    measureBar->setLayerMode(measureWithLayer);
    measureBar->setCurMagnify(calibrationIndex);
    // A resolution of 0 means no calibration is in force, and then the unit falls back to index 0.
    measureBar->setCurUnit(currentResolution() > 0 ? measureBar->curUnitIndex() : 0);

    advBar = new ZvAdvBar(this);
    addToolBar(advBar);
    connect(advBar, &ZvAdvBar::process, ctrlPanel, &ZvCtrlPanel::onProcess);
}

// ---- library callbacks and device changes ---------------------------------------------

// The context is the window (cameras of the second library may pass it
// again when they start), but it is never followed: the window may already be
// gone. The relay knows whether it still lives.
void MainWindow::gigeHotPlugCallback(void*)
{
    CallbackRelay& r = relay();
    std::lock_guard lock(r.mutex);
    // Emitted with the lock held, so a destructor on another thread cannot get past clearing the
    // relay in between.
    if (r.window && r.window->ctrlPanel)
        emit r.window->ctrlPanel->eventHotPlug(QString());
}

void MainWindow::secondLibraryEventCallback(uint32_t event, uint32_t param, void*)
{
    CallbackRelay& r = relay();
    std::lock_guard lock(r.mutex);
    if (r.window)
        emit r.window->orvonamEvent(event, param);
}

// An arrival or removal report comes with a node change after it, so acting on the latter alone
// gives one hot-plug signal per plug: 0x8000 is passed over, 0x0007 emits.
void MainWindow::handleDeviceChange(unsigned change)
{
    if (change == DEVICE_NODES_CHANGED)
        emit ctrlPanel->eventHotPlug(QString());
}

// Takes ownership: a source that starts is kept until the destructor stops it, one that fails is
// destroyed on return.
bool MainWindow::addDeviceChangeSource(std::unique_ptr<DeviceChangeSource> source)
{
    if (!source)
        return false;
    const bool started = source->start([](unsigned change) {
        // Runs on whatever thread the source uses, so it touches no widget and just posts;
        // handleDeviceChange then runs on the GUI thread. Going through the relay avoids a
        // captured this that could outlive the window.
        CallbackRelay& r = relay();
        std::lock_guard lock(r.mutex);
        if (r.window)
            QCoreApplication::postEvent(r.window, new DeviceChangeEvent(change));
    });
    if (started)
        m_deviceSources.push_back(std::move(source));
    return started;
}

void MainWindow::customEvent(QEvent* event)
{
    if (event->type() == kDeviceChangeEvent)
        handleDeviceChange(static_cast<DeviceChangeEvent*>(event)->change);
    else
        QMainWindow::customEvent(event);
}

// ---- keyboard --------------------------------------------------------------------------

bool MainWindow::handleKey(int key)
{
    // Null when there is no tab or the current one is no ZvView; the keys below are then still
    // taken but do nothing.
    auto* view = qobject_cast<ZvView*>(tabWidget->currentWidget());
    ZvMeasureManager* manager = view ? view->measureManager() : nullptr;
    switch (key) {
    case Qt::Key_Delete:
        if (view && askUser(this, stringForId(g_uiStrings, "ids_deleteitem"), ZvMsgOk | ZvMsgCancel, ZvMsgOk) == ZvMsgOk &&
            manager)
            manager->removeSelectedShapes();
        // Counts as handled even after a cancel, so the key does not go on to measureInfo.
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Codes for moveSelected: 1 left, 2 right, 3 up, 4 down.
        const int direction = key == Qt::Key_Left ? 1 : key == Qt::Key_Right ? 2 : key == Qt::Key_Up ? 3 : 4;
        if (manager)
            manager->moveSelected(direction, 1);
        return true;
    }
    default:
        return false;
    }
}

// Keys that handleKey leaves alone go to measureInfo instead; QMainWindow's own handler is not
// called.
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event->key()))
        event->accept();
    else if (measureInfo)
        measureInfo->keyPress(event, false);
}

// Clears one bit for each key: with both held, the value 3 becomes 2 when Ctrl is released and 0
// after Shift.
void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        heldModifierKeys &= ~1;
    else if (event->key() == Qt::Key_Shift)
        heldModifierKeys &= ~2;
}

// ---- shutdown, errors, warnings --------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Qt may send further close events (quit, session end); the settings and
    // the second library's end run once.
    if (m_closed) {
        event->accept();
        return;
    }
    // A false result keeps the window open, with no settings saved and the second library not
    // ended.
    if (!tabWidget->closeAllViews(-1)) {
        event->ignore();
        return;
    }
    // Set before the work below, so a further close event is accepted straight away and the
    // destructor leaves nam_Fini alone.
    m_closed = true;
    event->accept();
    saveAppSettings();
    if (g_sdkApi)
        sdkRun(g_sdkApi->nam_Fini);
    QMainWindow::closeEvent(event);
}

// Fills the range into the text. With "1us" and "2s", the text "%s to %s" matches as a whole,
// becomes "1us to %s" in the loop, and the final replace makes it "1us to 2s".
QString expTimeRangeMessage(QString text, const QString& minimum, const QString& maximum)
{
    // A place holder takes the text after it up to the next "<" along, so a
    // plain "%s to %s" gets the minimum first and the maximum second, while
    // place holders each in their own markup both get the minimum. The range
    // texts are put in as they are, never read as patterns.
    const QRegExp placeHolder(QStringLiteral("%s([^<]*)"));
    QString filled;
    int last = 0;
    for (int pos; (pos = placeHolder.indexIn(text, last)) != -1; last = pos + placeHolder.matchedLength())
        filled += text.mid(last, pos - last) + minimum + placeHolder.cap(1);
    text = filled + text.mid(last);
    text.replace(QStringLiteral("%s"), maximum);
    return text;
}

QString cameraErrorText(eErrors error)
{
    // Indexed by the value of eErrors: 2 gives ids_surpriseremoval. A new error needs an entry
    // here and a higher limit in the test below.
    static const char* const kTexts[] = {"ids_previewfail",    "ids_previewfail", "ids_surpriseremoval",
                                         "ids_previewfail",    "ids_captureerror", "ids_recordfail1",
                                         "ids_recordfail1"};
    const int code = int(error);
    if (code < 0 || code > 6)
        return QString();
    return stringForId(g_uiStrings, kTexts[code]);
}

void MainWindow::handleError(eErrors error)
{
    // A code outside the table gives an empty text and so shows no box.
    const QString text = cameraErrorText(error);
    if (text.isEmpty())
        return;
    askUser(this, text, ZvMsgOk, ZvMsgOk);
}

void MainWindow::handleWarning(eWarnings warning)
{
    QString text;
    if (warning == WARNING_EXPTIME_RANGE) {
        text = stringForId(g_uiStrings, "ids_exptimeoutofrange");
        QString minimum, maximum;
        ctrlPanel->expTimeRangeText(minimum, maximum);
        text = expTimeRangeMessage(text, minimum, maximum);
    } else if (warning == WARNING_MAKE_PATH) {
        text = QStringLiteral("Failed to make path");
    } else if (warning == WARNING_SAVE_FAILED) {
        // With no camera the path is left empty and the message is still shown.
        const QString path = ctrlPanel->camera ? ctrlPanel->camera->failedSavePath : QString();
        text = fillUiText(stringForId(g_uiStrings, "ids_savefilefail2"), {path});
    } else {
        return;
    }
    askUser(this, text, ZvMsgOk, ZvMsgOk);
}

void MainWindow::onQuickSaveDone(QString path)
{
    messageLabel->setInfo(quickSaveMessage(path, messageLabel->fontMetrics()));
    // Starting again resets a running timer: after saves at 0 s and 2 s the label hides at 5 s,
    // not at 3 s.
    messageTimer->start(3000);
}

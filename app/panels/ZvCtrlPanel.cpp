// Construction, the camera list, opening and closing, hot-plug and the
// second library's events.
#include "app/panels/ZvCtrlPanel.h"

#include "app/camera/ZvCamera.h"
#include "app/camera/ZvNCamera.h"
#include "app/camera/ZvUCamera.h"
#include "app/camera/directshow/ZVSCMOSCAMERA.h"
#include "app/camera/directshow/ZvSCamera.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvHistPanel.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvVideoView.h"
#include "platform/usb/UsbNodeAccess.h"

#include <QMetaMethod>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QString deviceName(const DeviceRecordV2& record)
{
    const auto* begin = record.displayname;
    const auto* end = std::find(begin, begin + 64, zwchar(0));
    return QString::fromUtf16(begin, int(end - begin));
}

// An 8-bit text field of a record, zero-terminated or filling the field.
QString fieldText(const char* field, std::size_t size)
{
    return QString::fromLocal8Bit(field, int(strnlen(field, size)));
}

QString idText(const DeviceRecordV2& record)
{
    const auto* begin = record.id;
    const auto* end = std::find(begin, begin + 64, zwchar(0));
    return QString::fromUtf16(begin, int(end - begin));
}

struct ListedCamera {
    QString name, id;
    int index; // in the library's list
};
using ListedCameras = std::vector<ListedCamera>;

// Listed in the order the cameras were first seen, not in the library's
// order of the moment: a camera plugged in again comes back at a new bus
// address (and identity), and would otherwise move under the pointer. A new
// identity takes the free place of a camera of the same name.
void addInPlace(ZvCamListPanel* list, QVector<ZvCtrlPanel::ListPlace>& places, ListedCameras cameras, int kind)
{
    std::vector<int> placeOf(cameras.size(), -1);
    std::vector<bool> taken(std::size_t(places.size()), false);
    for (std::size_t i = 0; i < cameras.size(); ++i)
        for (int p = 0; p < places.size(); ++p)
            if (!taken[std::size_t(p)] && places[p].kind == kind && places[p].id == cameras[i].id) {
                placeOf[i] = p;
                taken[std::size_t(p)] = true;
                break;
            }
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (placeOf[i] >= 0)
            continue;
        for (int p = 0; p < places.size() && placeOf[i] < 0; ++p)
            if (!taken[std::size_t(p)] && places[p].kind == kind && places[p].name == cameras[i].name) {
                placeOf[i] = p;
                places[p].id = cameras[i].id;
            }
        if (placeOf[i] < 0) {
            placeOf[i] = int(places.size());
            places.append({kind, cameras[i].name, cameras[i].id});
            taken.push_back(false);
        }
        taken[std::size_t(placeOf[i])] = true;
    }
    std::vector<std::size_t> order(cameras.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return placeOf[a] < placeOf[b]; });
    for (std::size_t i : order)
        list->addCamera(cameras[i].name, kind, cameras[i].index);
}

bool sameCameraId(const DeviceRecordV2& a, const DeviceRecordV2& b)
{
    for (int i = 0; i < 64; ++i) {
        if (a.id[i] != b.id[i])
            return false;
        if (a.id[i] == 0)
            return true;
    }
    return true;
}

bool sameIdentity(const ZnDevice& a, const ZnDevice& b) { return strncmp(a.id, b.id, sizeof a.id) == 0; }

// The message for a library camera whose USB node this user may not open (the
// udev rule that grants access is missing), or empty.
QString usbAccessMessage(const DeviceRecordV2& record)
{
    const std::u16string id(record.id, std::find(record.id, record.id + 64, zwchar(0)));
    const std::string node = zedra::plat::usbNodeWithoutAccess(id);
    if (node.empty())
        return QString();
    return fillUiText(stringForId(g_uiStrings, "ids_usbnoaccess"),
                      {QString::fromStdString(node), QString::fromUtf8(zedra::plat::kUsbUdevRule)});
}

} // namespace

ZvCtrlPanel::ZvCtrlPanel(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<eEvent>("eEvent");
    qRegisterMetaType<eErrors>("eErrors");
    qRegisterMetaType<eWarnings>("eWarnings");
    buildPanels();
    buildLayout();
    setPanelsEnabled(false);
    enumerateCameras(true);
    // Emitted on library and device-monitor threads, and from inside handlers
    // that a re-listing must not run under: always through the event queue.
    connect(this, &ZvCtrlPanel::eventHotPlug, this, &ZvCtrlPanel::onEventHotPlug, Qt::QueuedConnection);
}

// The main window closes the live view, and with it the camera, before this goes.
ZvCtrlPanel::~ZvCtrlPanel() = default;

void ZvCtrlPanel::enumerateCameras(bool atStartup)
{
    ++m_refreshes;
    camListPanel->clear();

    // The library writes at most 128 records; the count is bounded again in case it does not.
    const unsigned n = g_sdkApi ? sdkCall(g_sdkApi->DllEnumCamera, 0u, sdkDevices.data()) : 0u;
    m_sdkCount = int(std::min<unsigned>(n, unsigned(sdkDevices.size())));
    ListedCameras sdk;
    for (int i = 0; i < m_sdkCount; ++i)
        sdk.push_back({deviceName(sdkDevices[std::size_t(i)]), idText(sdkDevices[std::size_t(i)]), i});
    addInPlace(camListPanel, m_listPlaces, sdk, 1);

    // UVC cameras: the one device list of the process, made on first use.
    if (!g_scmosCameraManager)
        g_scmosCameraManager = new ZVSCMOSCAMERAWIN;
    dsDevices = g_scmosCameraManager->enumDevices();
    ListedCameras uvc;
    for (int i = 0; i < dsDevices.size(); ++i)
        uvc.push_back({dsDevices[i].second, dsDevices[i].first, i});
    addInPlace(camListPanel, m_listPlaces, uvc, 3);
    disconnect(g_scmosCameraManager, &ZVSCMOSCAMERA::scmosHotPlug, this, &ZvCtrlPanel::onEventHotPlug);
    connect(g_scmosCameraManager, &ZVSCMOSCAMERA::scmosHotPlug, this, &ZvCtrlPanel::onEventHotPlug);

    if (!atStartup) {
        const int32_t m = g_sdkApi ? sdkCall(g_sdkApi->nam_Enum, int32_t(0), secondDevices.data(),
                                             int32_t(secondDevices.size()))
                                   : 0;
        m_secondCount = std::clamp(int(m), 0, int(secondDevices.size()));
        ListedCameras second;
        for (int i = 0; i < m_secondCount; ++i) {
            const ZnDevice& d = secondDevices[std::size_t(i)];
            second.push_back({fieldText(d.name, sizeof d.name), fieldText(d.id, sizeof d.id), i});
        }
        addInPlace(camListPanel, m_listPlaces, second, 2);
    }

    if (camListPanel->entries().isEmpty())
        camListPanel->addCamera(stringForId(g_uiStrings, "ids_nodevice"), 0, 0);
}

void ZvCtrlPanel::onCamClicked(ZVCamList entry)
{
    if (camera) {
        // One camera at a time: its own entry brings its live view to the
        // front, another one says why nothing opens.
        if (isOpenCamera(entry)) {
            if (g_mainWindow && m_liveView)
                g_mainWindow->tabWidget->setCurrentWidget(m_liveView);
        } else if (entry.kind != 0) {
            askUser(g_mainWindow, stringForId(g_uiStrings, "ids_onecameraopen"), ZvMsgOk, ZvMsgOk);
        }
        return;
    }
    switch (entry.kind) {
    case 1:
        if (entry.index < 0 || entry.index >= m_sdkCount)
            return;
        sdkDevice = sdkDevices[std::size_t(entry.index)];
        model = sdkDevice.model ? *sdkDevice.model : ModelInfoV2{};
        camera = new ZvUCamera(sdkDevice);
        break;
    case 2:
        if (entry.index < 0 || entry.index >= m_secondCount)
            return;
        secondDevice = secondDevices[std::size_t(entry.index)];
        camera = new ZvNCamera(secondDevice);
        break;
    case 3:
        if (entry.index < 0 || entry.index >= dsDevices.size())
            return;
        dsDevice = dsDevices[entry.index];
        camera = new ZvSCamera(dsDevice);
        break;
    default:
        return;
    }
    openCamera();
}

void ZvCtrlPanel::openCamera()
{
    if (!camera)
        return;
    // The tab of a camera that went away has nothing more to show.
    if (m_lostView && g_mainWindow)
        g_mainWindow->tabWidget->closeWidgetAt(g_mainWindow->tabWidget->indexOf(m_lostView));
    infoTimer = new QTimer(this);
    infoTimer->setInterval(1000);
    connect(infoTimer, &QTimer::timeout, this, &ZvCtrlPanel::onShowVideoInfo);

    ZvVideoView* view = g_mainWindow ? g_mainWindow->createVideoView() : nullptr;
    // The ranges follow while the camera opens; connectCamera replaces these.
    for (const char* slot : {"UpdateBlackBalanceRange(int,int,bool)", "UpdateBlackLevelRange(int,int,bool)"}) {
        const int si = camera->metaObject()->indexOfSignal("getBitdepth(int,int,bool)");
        const int ri = metaObject()->indexOfSlot(slot);
        if (si >= 0 && ri >= 0)
            m_cameraConnections << connect(camera, camera->metaObject()->method(si), this, metaObject()->method(ri));
    }
    if (!view || camera->open() != 0) {
        if (view)
            view->deleteLater(); // never became a tab
        // A USB camera this user may not open: say which rule gives access.
        const QString noAccess = camera->cameraKind() == 1 ? usbAccessMessage(sdkDevice) : QString();
        closeCamera();
        if (noAccess.isEmpty())
            emit errorOccured(ERROR_PREVIEW);
        else
            askUser(g_mainWindow, noAccess, ZvMsgOk, ZvMsgOk);
        return;
    }

    g_mainWindow->addViewTab(view, camera->displayName(), camera->bmi.width, camera->bmi.height,
                             g_mainWindow->currentCalibration().resolution, true);
    m_liveView = view;
    g_mainWindow->enableProcessActions(true);
    g_mainWindow->setTimeLapseEnabled(true);
    arrangePanels();
    if (histPanel && !histPanel->hideStatus())
        camera->setHistogramCallback(&ZvCtrlPanel::histogramCallback, this);
    onAuxRectChanged();
    m_cameraConnections << connect(view, &ZvVideoView::auxRectChanged, camera, &ZvCamera::onAuxRectChanged);
    m_cameraConnections << connect(view, &ZvVideoView::auxRectChangedFini, camera, &ZvCamera::onAuxRectChangedFini);
    infoTimer->start(1000);
}

void ZvCtrlPanel::closeCamera()
{
    savePanelStates();
    capturePanel->resetTrigger();
    // A time-lapse ends with its camera, however the camera went.
    capturePanel->setTimedCaptureRunning(false);
    if (g_mainWindow) {
        g_mainWindow->enableProcessActions(false);
        g_mainWindow->setTimeLapseEnabled(false);
    }
    if (infoTimer) {
        infoTimer->stop();
        infoTimer->deleteLater();
        infoTimer = nullptr;
    }
    if (camera) {
        ZvCamera* c = camera;
        c->close();
        disconnectCamera();
        camera = nullptr;
        // Not now: this may run inside one of the camera's own signals (an
        // error event); the event loop deletes it once that has returned.
        c->deleteLater();
    }
    if (g_mainWindow) {
        // The OEM panel no longer drives a time-lapse; the action stays off until a camera opens.
        g_mainWindow->setOemCaptureActive(false);
        g_mainWindow->setTimeLapseEnabled(false);
    }
    setPanelsEnabled(false);
    // A live tab that outlives its camera stays for the user to close, but
    // must not look live: no frames, no quick save, no camera controls.
    if (m_liveView) {
        m_lostView = m_liveView;
        m_liveView = nullptr;
        m_lostView->detachCamera(stringForId(g_uiStrings, "ids_nodevice"));
        capturePanel->clearResolutions();
    }
    if (g_mainWindow) {
        g_mainWindow->quickSaveAction->setEnabled(false);
        g_mainWindow->refreshStatusBar();
    }
}

ZvVideoView* ZvCtrlPanel::liveView() const { return m_liveView; }

void ZvCtrlPanel::loseCamera(eErrors why)
{
    closeCamera();
    if (m_lostView)
        m_lostView->detachCamera(cameraErrorText(why));
    emit errorOccured(why);
}

bool ZvCtrlPanel::isOpenCamera(const ZVCamList& entry) const
{
    if (!camera)
        return false;
    // A UVC entry opens a camera of kind 3 to 6, by the device.
    if (entry.kind == 3)
        return camera->cameraKind() >= 3 && entry.index >= 0 && entry.index < dsDevices.size() &&
               dsDevices[entry.index].first == dsDevice.first;
    if (entry.kind != camera->cameraKind())
        return false;
    if (entry.kind == 1)
        return entry.index >= 0 && entry.index < m_sdkCount && sameCameraId(sdkDevices[std::size_t(entry.index)], sdkDevice);
    if (entry.kind == 2)
        return entry.index >= 0 && entry.index < m_secondCount &&
               sameIdentity(secondDevices[std::size_t(entry.index)], secondDevice);
    return false;
}

void ZvCtrlPanel::onViewClosed(eViewType type)
{
    if (type == VIEW_LIVE) {
        // Only the open camera's own tab closes it; another live tab is one
        // whose camera already went away.
        auto* view = qobject_cast<ZvVideoView*>(sender());
        if (view && view != m_liveView)
            return;
        m_liveView = nullptr;
        closeCamera();
        capturePanel->clearResolutions();
    } else if (type == VIEW_PROCESSING) {
        if (g_mainWindow)
            g_mainWindow->enableProcessActions(camera != nullptr);
    }
}

bool ZvCtrlPanel::openCameraListed() const
{
    if (!camera)
        return false;
    switch (camera->cameraKind()) {
    case 1:
        return std::any_of(sdkDevices.begin(), sdkDevices.begin() + m_sdkCount,
                           [this](const DeviceRecordV2& d) { return sameCameraId(d, sdkDevice); });
    case 2:
        return std::any_of(secondDevices.begin(), secondDevices.begin() + m_secondCount,
                           [this](const ZnDevice& d) { return sameIdentity(d, secondDevice); });
    case 3:
    case 4:
    case 5:
    case 6:
        return std::any_of(dsDevices.begin(), dsDevices.end(),
                           [this](const QPair<QString, QString>& d) { return d.first == dsDevice.first; });
    default:
        return true;
    }
}

void ZvCtrlPanel::onEventHotPlug(QString)
{
    enumerateCameras(false);
    // Gone is decided by identity: another camera's removal leaves the open
    // one alone, and a removal and an arrival between two listings still
    // close a camera that vanished.
    if (camera && !openCameraListed())
        loseCamera(ERROR_SURPRISE_REMOVAL);
}

void ZvCtrlPanel::checkSecondLibraryCamera(int count)
{
    if (!camera || camera->cameraKind() != 2)
        return;
    const int n = std::clamp(count, 0, int(secondDevices.size()));
    const bool found = std::any_of(secondDevices.begin(), secondDevices.begin() + n,
                                   [this](const ZnDevice& d) { return sameIdentity(d, secondDevice); });
    if (!found)
        loseCamera(ERROR_SURPRISE_REMOVAL);
}

void ZvCtrlPanel::onLibraryEvent(uint event, uint param)
{
    if (event == ZN_EVENT_DEVICES) {
        onEventEnum();
        return;
    }
    if (camera && camera->cameraKind() == 2)
        emit camera->eventOccurred(event, param);
}

void ZvCtrlPanel::onEventEnum()
{
    const int32_t n = g_sdkApi ? sdkCall(g_sdkApi->nam_Enum, int32_t(0), secondDevices.data(),
                                         int32_t(secondDevices.size()))
                               : 0;
    checkSecondLibraryCamera(int(n));
    enumerateCameras(false);
}

void ZvCtrlPanel::setIoControl(const ZvIoOptions& options)
{
    if (camera)
        camera->applyIoOptions(options);
}

// The camera streams at another size: the still list follows the preview
// (unless the camera has its own still set), and the live view takes the new
// size, since it shows only frames of its own size.
void ZvCtrlPanel::onResolutionChanged()
{
    if (!camera)
        return;
    if (!camera->sameStillSet)
        capturePanel->setStillResolutionIndex(int(camera->currentParams[P_PreviewResolution].value));
    ZvVideoView* live = m_liveView;
    if (!live || !g_mainWindow)
        return;
    if (ZvMeasureManager* shapes = live->measureManager())
        shapes->removeAllShapesAndClearUndo(); // drawn on the old geometry
    live->resetCanvas(camera->bmi.width, camera->bmi.height);
    live->fitToWindow();
    // The canvas publishes its size for the measurement code; another current tab keeps its own.
    if (ZvView* current = g_mainWindow->curView; current && current != live)
        current->syncImageSize();
    g_mainWindow->refreshStatusBar();
    onAuxRectChanged();
}

QString ZvCtrlPanel::cameraStatusText() const { return camera ? camera->statusText() : QString(); }

namespace {

// "1h2m3s4ms5us": every part that is not 0, largest first.
void appendDuration(QString& out, uint64_t us)
{
    const SplitTime t = splitMicroseconds(us);
    const uint64_t parts[] = {t.hours, t.minutes, t.seconds, t.milliseconds, t.microseconds};
    const QString units[] = {QStringLiteral("h"), QStringLiteral("m"), QStringLiteral("s"), QStringLiteral("ms"),
                             stringForId(g_uiStrings, "ids_us")};
    for (int i = 0; i < 5; ++i)
        if (parts[i] != 0)
            out += QString::number(parts[i]) + units[i];
}

} // namespace

void ZvCtrlPanel::expTimeRangeText(QString& minimum, QString& maximum) const
{
    if (!camera)
        return;
    const CameraParamEntry& trigger = camera->currentParams[P_TriggerSwitch];
    appendDuration(minimum, uint64_t(std::max<int64_t>(trigger.minimum, 0)));
    appendDuration(maximum, uint64_t(std::max<int64_t>(trigger.maximum, 0)));
}

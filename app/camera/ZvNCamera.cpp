/*
 * Drives a camera through the nam_ functions of a library table that may be absent. Opening
 * obtains the handle, sizes the buffer and starts the stream; the library's notices then arrive as
 * eventOccurred and pass through onEventCome to onFrame or onParameterChanged. The handle is the
 * shared state: null means closed, and the event and click handlers then do nothing. A resolution
 * change closes the device and opens it again after a pause, which close can cancel.
 */
#include "app/camera/ZvNCamera.h"

#include "app/camera/ZvCameraHost.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Gives an empty table when no library is loaded, so callers check single functions and not the
// table.
const SdkApi& api()
{
    static const SdkApi empty;
    return g_sdkApi ? *g_sdkApi : empty;
}

// Bytes of a 24-bit frame with rows padded to 4 bytes; 0 for a size no buffer should be made for.
std::size_t frameBytes(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536)
        return 0;
    // Rounds each row up to whole 32-bit words: at width 5, 151 / 32 gives 4 words, so 16 bytes
    // for 15 bytes of pixels.
    return std::size_t((24 * int64_t(width) + 31) / 32 * 4) * std::size_t(height);
}

} // namespace

ZvNCamera::ZvNCamera(const ZnDevice& d, QObject* parent) : ZvCamera(parent), device(d) {}

ZvNCamera::~ZvNCamera() { close(); }

QString ZvNCamera::deviceName() const
{
    // The name may fill its array without a terminating zero, so the search for its end is bounded
    // by the array size.
    return QString::fromLocal8Bit(device.name, int(strnlen(device.name, sizeof device.name)));
}

QString ZvNCamera::displayName() const
{
    return stringForId(g_uiStrings, "ids_video") + QLatin1Char('[') + deviceName() + QLatin1Char(']');
}

// Looks at the valid flag, which loadParamsCfg derives from the descriptor, and not at the value:
// a colour camera switched to monochrome still counts as colour.
bool ZvNCamera::isColor() const { return handle && currentParams[P_MonochromeEnable].valid; }

// On failure the outputs may hold zeros or the rejected size, so callers that allocate must check
// the result.
bool ZvNCamera::readSize(int* width, int* height)
{
    *width = *height = 0;
    if (!handle || !api().nam_get_Size)
        return false;
    api().nam_get_Size(handle, width, height);
    return frameBytes(*width, *height) != 0;
}

int ZvNCamera::open()
{
    close();
    handle = sdkCall(api().nam_Open, static_cast<void*>(nullptr), &device);
    if (!handle)
        return 1;
    // Called for its side effect of filling initialParams and currentParams; the returned copy is
    // the caller's to delete. The handle must be open by now, or no live values would be read.
    delete loadParamsCfg();
    int w = 0, h = 0;
    if (!readSize(&w, &h)) {
        close();
        return 1;
    }
    bmi.width = w;
    bmi.height = h;
    bmi.imageSize = uint32_t(frameBytes(w, h));
    frameBuffer.allocate(w, h);
    const int32_t rc = sdkCall(api().nam_StartPullModeWithCallback, int32_t(-1), handle,
                               static_cast<void*>(g_mainWindow));
    if (rc != 0)
        return rc;
    // A second connection would handle each event twice; the unique flag prevents that, and close
    // removes the connection.
    connect(this, &ZvCamera::eventOccurred, this, &ZvNCamera::onEventCome, Qt::UniqueConnection);
    refreshResolutions();
    if (!deviceName().isEmpty())
        loadWbRect();
    elapsed.start();
    return 0;
}

void ZvNCamera::loadWbRect()
{
    int w = 0, h = 0;
    if (!readSize(&w, &h))
        return;
    const CameraSettingsGroup settings(deviceName().toLocal8Bit().constData());
    // A 320 x 240 rectangle centred in the frame unless stored; right and bottom are stored exclusive.
    const int left0 = (w - 320) / 2, top0 = (h - 240) / 2;
    const int left = int(settings.read("WBRectLeftP", left0, 0, w));
    const int top = int(settings.read("WBRectTopP", top0, 0, h));
    const int right = int(settings.read("WBRectRightP", left0 + 320, 0, w));
    const int bottom = int(settings.read("WBRectBottomP", top0 + 240, 0, h));
    // QRect corners are inclusive, hence the minus one. In a 1280 x 960 frame the default spans
    // 480 to 800 across, so the rectangle's right is 799.
    wbRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Works on exclusive edges so the size stays exact: in a 1280 wide frame, 100 to 200 becomes 1080
// to 1180. Applied twice under the same flips, it gives the first rectangle back.
QRect ZvNCamera::mirrored(const QRect& rect) const
{
    int w = 0, h = 0;
    if (handle && api().nam_get_Size)
        api().nam_get_Size(handle, &w, &h);
    int l = rect.left(), t = rect.top(), r = rect.right() + 1, b = rect.bottom() + 1;
    if (currentParams[P_HFlip].value) {
        const int ol = l;
        l = w - r;
        r = w - ol;
    }
    if (currentParams[P_VFlip].value) {
        const int ot = t;
        t = h - b;
        b = h - ot;
    }
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

void ZvNCamera::readBackWbRect()
{
    if (!handle || !api().nam_get_Para)
        return;
    // All four values are gathered before wbRect changes, so a failed read cannot leave it half
    // updated. QRect takes them as left, top, width and height.
    int32_t v[4] = {};
    for (int i = 0; i < 4; ++i)
        if (api().nam_get_Para(handle, uint32_t(ZN_PARA_WBRECT_LEFT + i), &v[i]) != 0)
            return; // no rectangle to read: the one kept stays
    wbRect = mirrored(QRect(v[0], v[1], v[2], v[3]));
    emit auxRectChanged();
}

void ZvNCamera::getAuxRects(QRect&, QRect&, QRect& wb) { wb = wbRect; }

// Preview and still share one resolution here. The device gets the index while the handle is still
// valid; during the pause that follows, further changes are ignored because there is no handle.
void ZvNCamera::onCurPreviewResIndexChanged(int index)
{
    if (!handle || index < 0)
        return;
    if (!resolutions.isEmpty())
        index = std::min(index, int(resolutions.size()) - 1); // nothing lies past the list
    if (index == currentParams[P_PreviewResolution].value)
        return;
    currentParams[P_PreviewResolution].value = index;
    currentParams[P_SnapResolution].value = index;
    sdkCall(api().nam_put_Para, int32_t(-1), handle, uint32_t(ZN_PARA_RESOLUTION), int32_t(index));
    // The library takes a new size only when the device opens.
    close();
    // Must follow close, which clears it. Another close during the pause, including the one inside
    // open, clears it again, and the waiting timer call then does nothing.
    m_reopenPending = true;
    QTimer::singleShot(reopenPauseMs, this, &ZvNCamera::reopen);
}

void ZvNCamera::reopen()
{
    if (!m_reopenPending) // closed for good meanwhile
        return;
    m_reopenPending = false;
    handle = sdkCall(api().nam_Open, static_cast<void*>(nullptr), &device);
    int w = 0, h = 0;
    const bool sized = handle && readSize(&w, &h);
    if (sized) {
        bmi.width = w;
        bmi.height = h;
        bmi.imageSize = uint32_t(frameBytes(w, h));
        frameBuffer.allocate(w, h);
    }
    // A missing handle, an unusable size and a refused stream share one way out, where close
    // releases whatever was opened.
    if (!sized ||
        sdkCall(api().nam_StartPullModeWithCallback, int32_t(-1), handle, static_cast<void*>(g_mainWindow)) != 0) {
        close();
        emit sendEvent(EVT_ERROR, ERROR_RESOLUTION); // the control panel closes the camera and says so
        return;
    }
    connect(this, &ZvCamera::eventOccurred, this, &ZvNCamera::onEventCome, Qt::UniqueConnection);
    frameCount = 0;
    readBackWbRect();
    sdkCall(api().nam_put_Para, int32_t(-1), handle, uint32_t(ZN_PARA_MONO),
            int32_t(currentParams[P_MonochromeEnable].value));
    emit sendEvent(EVT_RESOLUTION_CHANGED, 0);
    // The clock restarts along with frameCount because onFrame divides one by the other; an old
    // clock would make the rate too low.
    elapsed.start();
}

void ZvNCamera::close()
{
    // Comes before the handle check: during the reopen pause there is no handle, yet the pending
    // reopen must still be cancelled.
    m_reopenPending = false;
    if (!handle)
        return;
    // stopRecord passes the handle to the library, so it has to run before the device is closed.
    if (recording)
        stopRecord();
    disconnect(this, &ZvCamera::eventOccurred, this, &ZvNCamera::onEventCome);
    sdkRun(api().nam_Close, handle);
    frameBuffer.clear();
    handle = nullptr;
    frameCount = 0;
}

void ZvNCamera::refreshResolutions()
{
    resolutions.clear();
    // Holds 64 widths followed by 64 heights: entry 2 is table[2] by table[66]. A count of zero or
    // less leaves the list empty.
    int32_t table[128] = {};
    const int32_t n = sdkCall(api().nam_get_Resolution, int32_t(0), &device, table);
    for (int i = 0; i < n && i < 64; ++i)
        resolutions.append(QSize(table[i], table[i + 64]));
}

void ZvNCamera::quickSnap(bool on) { quickSaveRequested = on; }

void ZvNCamera::onCaptureImageClicked(bool)
{
    if (handle)
        captureRequested = true;
}

void ZvNCamera::onRecordVideoClicked(bool)
{
    if (!handle)
        return;
    int w = 0, h = 0;
    readSize(&w, &h);
    startRecord(w, h);
    emit sendEvent(EVT_PANEL_REFRESH, 0);
}

// Works as a switch: a call during a recording stops it. The size arguments are ignored, and an
// empty file name starts nothing.
void ZvNCamera::startRecord(int, int)
{
    if (recording) {
        stopRecord();
        return;
    }
    const QString name = cameraHost()->quickSaveFileName(1);
    if (name.isEmpty())
        return;
    // The UTF-8 bytes are a temporary that lives until the end of this statement, so the pointer
    // is good only for the call.
    sdkCall(api().nam_Record, int32_t(-1), handle, name.toUtf8().constData());
    recordStart.start();
    recording = true;
    emit startedRecVideo(0);
    recordPath = name;
}

void ZvNCamera::stopRecord()
{
    if (!recording)
        return;
    recording = false;
    sdkCall(api().nam_Record, int32_t(-1), handle, static_cast<const char*>(nullptr));
    emit stopedRecVideo(0, recordPath);
}

bool ZvNCamera::put(int param, int value)
{
    return handle && sdkCall(api().nam_put_Para, int32_t(-1), handle, uint32_t(param), int32_t(value)) == 0;
}

bool ZvNCamera::get(int param, int32_t* value) const
{
    return handle && sdkCall(api().nam_get_Para, int32_t(-1), handle, uint32_t(param), value) == 0;
}

// The parameter number depends on the device, separately for each direction, which is why the
// flips are read outside the kCurrent table.
int ZvNCamera::flipParameter(bool vertical) const
{
    if (vertical)
        return device.vflipAlt ? ZN_PARA_VFLIP2 : ZN_PARA_VFLIP;
    return device.hflipAlt ? ZN_PARA_HFLIP2 : ZN_PARA_HFLIP;
}

// Fills the record from the descriptor and fixed entries, then overwrites values with those the
// device reports. initialParams is copied before that last step and currentParams after it, so the
// former keeps the starting values. The caller owns the result.
pCameraParam ZvNCamera::loadParamsCfg()
{
    auto r = std::make_unique<CameraParamRecord>();
    auto fromDesc = [this, &r](int entry, int k) {
        const ZnParamDesc& d = device.desc[k];
        (*r)[entry] = {d.defValue, d.minimum, d.maximum, d.notSupported == 0};
    };
    auto fixed = [&r](int entry, int64_t maximum, bool valid) { (*r)[entry] = {0, 0, maximum, valid}; };
    fixed(P_PreviewResolution, 0, false);
    fixed(P_SnapResolution, 0, false);
    fromDesc(P_AutoExposureEnable, 10);
    (*r)[P_AutoExposureEnable].value = (*r)[P_AutoExposureEnable].valid ? 1 : 0; // on, or off without the descriptor
    fromDesc(P_AutoExposureTarget, 2);
    fromDesc(P_ExposureComp, 16);
    fromDesc(P_ExposureTime, 0);
    (*r)[P_ExposureTimeInput].valid = true;
    fromDesc(P_ExposureAGain, 1);
    fromDesc(P_WhiteBalanceTemp, 3);
    fromDesc(P_WhiteBalanceTint, 4);
    fromDesc(P_BlackBalance, 11);
    fromDesc(P_BlackLevel, 18);
    fromDesc(P_AutoWhiteBalance, 19);
    fromDesc(P_WhiteBalanceR, 20);
    fromDesc(P_WhiteBalanceG, 17);
    fromDesc(P_WhiteBalanceB, 21);
    fromDesc(P_Sharpness, 7);
    fromDesc(P_Denoise, 9);
    fromDesc(P_Saturation, 5);
    fromDesc(P_Gamma, 6);
    fromDesc(P_Contrast, 8);
    fromDesc(P_Hue, 13);
    fixed(P_Brightness, 0, false);
    fixed(P_PowerFrequency, 0, false);
    fixed(P_BitDepth, 1, true);
    fixed(P_FrameSpeed, 1, true);
    fixed(P_HFlip, 1, false);
    fromDesc(P_VFlip, 12);
    auto supported = [this](int k) { return device.desc[k].notSupported == 0; };
    // The first matching flag decides which descriptors are consulted, and one supported entry
    // among them is enough to make the camera a colour one.
    bool colour = false;
    if (device.flags & ZN_FLAG_RGB_GAIN)
        colour = supported(18) || supported(19) || supported(20);
    else if (device.flags & ZN_FLAG_AWB_LOWLIGHT)
        colour = supported(11);
    else
        colour = supported(3) || supported(4);
    fixed(P_MonochromeEnable, 1, colour);
    // Relies on the enumeration order: an entry added between P_BinSkip and P_Count becomes
    // invalid here unless it is set after this loop.
    for (int e = P_BinSkip; e < P_Count; ++e)
        fixed(e, (e == P_TargetTemperature || e == P_HeatValue) ? 1 : 0, false);
    initialParams = *r;

    readCurrentValues(*r);
    currentParams = *r;
    return r.release();
}

namespace {

// The library's parameters and the record entries that hold their values.
const struct {
    // A parameter may appear more than once: the single resolution index fills both the preview
    // and the still entry.
    int param;
    int entry;
} kCurrent[] = {{ZN_PARA_RESOLUTION, P_PreviewResolution}, {ZN_PARA_RESOLUTION, P_SnapResolution},
                {ZN_PARA_AUTOEXPO, P_AutoExposureEnable},   {ZN_PARA_AETARGET, P_AutoExposureTarget},
                {ZN_PARA_EXPOTIME, P_ExposureTime},         {ZN_PARA_GAIN, P_ExposureAGain},
                {ZN_PARA_TEMP, P_WhiteBalanceTemp},         {ZN_PARA_TINT, P_WhiteBalanceTint},
                {ZN_PARA_RGAIN, P_WhiteBalanceR},           {ZN_PARA_GGAIN, P_WhiteBalanceG},
                {ZN_PARA_BGAIN, P_WhiteBalanceB},           {ZN_PARA_HUE, P_Hue},
                {ZN_PARA_SATURATION, P_Saturation},         {ZN_PARA_BRIGHTNESS, P_Brightness},
                {ZN_PARA_CONTRAST, P_Contrast},             {ZN_PARA_GAMMA, P_Gamma},
                {ZN_PARA_LOWLIGHT, P_ExposureComp},         {ZN_PARA_SHARPNESS, P_Sharpness},
                {ZN_PARA_DENOISE, P_Denoise},               {ZN_PARA_AWB, P_AutoWhiteBalance},
                {ZN_PARA_HZ, P_PowerFrequency},             {ZN_PARA_MONO, P_MonochromeEnable},
                {ZN_PARA_BINSKIP, P_BinSkip}};

} // namespace

// Replaces values only; limits and valid flags stay, and a failed read keeps what the record held.
void ZvNCamera::readCurrentValues(CameraParamRecord& r) const
{
    auto read = [this, &r](int param, int entry) {
        int32_t v = 0;
        if (handle && api().nam_get_Para && api().nam_get_Para(handle, param, &v) == 0)
            r[entry].value = v;
    };
    for (const auto& c : kCurrent)
        read(c.param, c.entry);
    read(flipParameter(true), P_VFlip);
    read(flipParameter(false), P_HFlip);
}

void ZvNCamera::saveParamsCfg()
{
    if (!handle)
        return;
    // onParameterChanged stores only the exposure time, so other entries may be out of date until
    // this read.
    readCurrentValues(currentParams);
    const QByteArray group = deviceName().toLocal8Bit();
    if (!group.isEmpty())
        saveProfile(group.constData());
}

void ZvNCamera::onEventCome(uint event, uint param)
{
    if (!handle)
        return;
    switch (event) {
    case ZN_EVENT_IMAGE:
        onFrame();
        break;
    case ZN_EVENT_PARAMETER:
        onParameterChanged(param);
        break;
    case ZN_EVENT_ERROR:
        emit sendEvent(EVT_ERROR, ERROR_CAMERA);
        break;
    default:
        break;
    }
}

void ZvNCamera::onFrame()
{
    uint8_t* into = frameBuffer.next();
    if (!into || !api().nam_PullImage)
        return;
    int32_t w = 0, h = 0;
    if (api().nam_PullImage(handle, into, 24, &w, &h) != 0)
        return;
    // A frame that does not match the allocated size is dropped before the commit and is not
    // counted.
    if (QSize(w, h) != frameBuffer.frameSize())
        return;
    frameBuffer.commit();
    const std::size_t bytes = frameBytes(w, h);
    ++frameCount;
    const qint64 ms = elapsed.isValid() ? elapsed.elapsed() : 0;
    // The mean since the clock started: 50 frames in 2000 ms give 25. The check avoids a division
    // by zero in the first millisecond.
    if (ms > 0)
        frameRate = averageFrameRate = float(double(frameCount) * 1000.0 / double(ms));
    // The conversion is done in place before the steps below, so processing, snapshots and saving
    // all get the same bytes.
    uint8_t* data = frameBuffer.bits();
    flipRgbRows(data, w, h);
    swapRedBlue(data, int(bytes));
    deliverFrame();
    if (timeLapseRunning && !timeLapseHasTimer())
        onAutoCaptureTimeout();
    // During a processing run the snapshot and save steps below are skipped.
    if (isProcessing()) {
        feedProcessor(data, w, h, 8);
        return;
    }
    emitPendingSnapshot(data, w, h);
    savePendingFrame(data, w, h);
}

// The notice carries only the parameter's number, so the value is read from the device. Nothing is
// passed on while sliderHeld is set.
void ZvNCamera::onParameterChanged(uint param)
{
    if (sliderHeld)
        return;
    int32_t v = 0;
    if (!api().nam_get_Para || api().nam_get_Para(handle, int32_t(param), &v) != 0)
        return;
    static const struct {
        uint param;
        eEvent event;
    } kEvents[] = {{ZN_PARA_GAIN, EVT_GAIN_CHANGED},  {ZN_PARA_AETARGET, EVT_EXPOSURE_TARGET},
                   {ZN_PARA_TEMP, EVT_WB_TEMP},       {ZN_PARA_TINT, EVT_WB_TINT},
                   {ZN_PARA_CONTRAST, EVT_CONTRAST},  {ZN_PARA_HUE, EVT_HUE},
                   {ZN_PARA_SATURATION, EVT_SATURATION}, {ZN_PARA_BRIGHTNESS, EVT_BRIGHTNESS},
                   {ZN_PARA_GAMMA, EVT_GAMMA},        {ZN_PARA_AUTOEXPO, EVT_AUTO_EXPOSURE},
                   {ZN_PARA_AWB, EVT_AWB_STATE},      {ZN_PARA_BINSKIP, EVT_SAMPLE_MODE},
                   {ZN_PARA_HZ, EVT_POWER_FREQUENCY}, {ZN_PARA_LOWLIGHT, EVT_LOW_LIGHT_COMP},
                   {ZN_PARA_SHARPNESS, EVT_SHARPNESS}, {ZN_PARA_RGAIN, EVT_WB_RED},
                   {ZN_PARA_GGAIN, EVT_WB_GREEN},     {ZN_PARA_BGAIN, EVT_WB_BLUE},
                   {ZN_PARA_DENOISE, EVT_DENOISE}};
    // The exposure time is also stored in currentParams; parameters in the table are only
    // announced, and any other is dropped.
    if (param == ZN_PARA_EXPOTIME) {
        currentParams[P_ExposureTime].value = v;
        emit sendEvent(EVT_EXPOSURE_TIME_CHANGED, v);
        return;
    }
    for (const auto& e : kEvents)
        if (e.param == param) {
            emit sendEvent(e.event, v);
            return;
        }
}

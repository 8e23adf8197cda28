// The UVC camera: open and close, the parameter record from the device, its
// application, the rectangles, the frame road and the monitor.
#include "app/camera/directshow/ZvSCamera.h"

#include "app/camera/ZvCameraHost.h"
#include "app/camera/directshow/ZVSCMOSCAMERA.h"
#include "app/camera/directshow/ZvSCMOS.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/UiStrings.h"

#include <QTimer>

#include <climits>
#include <cstring>
#include <memory>

namespace {

// Bytes of a 24-bit frame with rows padded to 4 bytes; 0 for a size no buffer should be made for.
size_t frameBytes(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536)
        return 0;
    // The product is taken in 64 bits because the accepted sizes can exceed 32: 65536 by 65536 at
    // 3 bytes a pixel is 12,884,901,888, which the 2 GiB limit then turns into 0. An ordinary 640
    // by 480 frame gives 1920 * 480 = 921600.
    const uint64_t bytes = uint64_t(rgbRowStride(uint32_t(width))) * uint64_t(height);
    return bytes > (uint64_t(1) << 31) ? 0 : size_t(bytes);
}

ZVSCMOSCAMERA* deviceList()
{
    if (!g_scmosCameraManager)
        g_scmosCameraManager = new ZVSCMOSCAMERAWIN; // lives to the end of the process
    return g_scmosCameraManager;
}

} // namespace

ZvSCamera::ZvSCamera(const QPair<QString, QString>& pair, QObject* parent)
    : ZvCamera(parent), devicePath(pair.first), deviceName(pair.second)
{
}

// The control panel closes the camera first; this only makes sure no device outlives it.
ZvSCamera::~ZvSCamera() { close(); }

// Without a device the kind reads as 3, the same value a plain camera reports, so callers need no
// separate closed state.
int ZvSCamera::cameraKind() const { return device ? device->deviceKind() : 3; }

QString ZvSCamera::displayName() const
{
    return stringForId(g_uiStrings, "ids_video") + QLatin1Char('[') + deviceName + QLatin1Char(']');
}

bool ZvSCamera::isColor() const { return device && device->supportsWhiteBalance(); }

bool ZvSCamera::hasExpAuxRect() const { return device && device->hasXu(); }

void ZvSCamera::quickSnap(bool on)
{
    if (device)
        quickSaveRequested = on;
}

void ZvSCamera::getAuxRects(QRect&, QRect& exp, QRect& wb)
{
    exp = expRect;
    wb = wbRect;
}

void ZvSCamera::refreshResolutions()
{
    if (device)
        resolutions = device->resolutions();
}

int ZvSCamera::open()
{
    // Opening again first tears down the earlier session, including a device that an earlier open
    // left behind after a failed start.
    close();
    device = deviceList()->openDevice(devicePath);
    if (!device || !device->start())
        return 1; // a device that failed to start stays until close
    // Called for its side effects: it fills initialParams, currentParams and the two software-flip
    // flags. The returned record belongs to the caller and is not needed here.
    delete loadParamsCfg();
    // applyParams deletes the record it is given, so it gets a heap copy and currentParams stays
    // intact.
    applyParams(new CameraParamRecord(currentParams));
    // The size is read after applyParams has set the resolution, and before the frame signal is
    // connected, so the first frame is already checked against the right size.
    makeFrameBuffer();
    // The connection must be direct: the frame pointer is valid only until the signal call
    // returns, so a queued slot would read memory that is gone.
    connect(device, &ZvSCMOS::imageCome, this, &ZvSCamera::onImageCome, Qt::DirectConnection);
    refreshResolutions();
    loadRects();
    monitorTimer = new QTimer;
    monitorTimer->setInterval(500);
    connect(monitorTimer, &QTimer::timeout, this, &ZvSCamera::onMonitor);
    monitorTimer->start();
    elapsed.start();
    return 0;
}

void ZvSCamera::close()
{
    if (!device)
        return;
    if (recording)
        stopRecord();
    // Saving needs the device's current size to scale the rectangles, so it comes before the
    // device is given up.
    saveParamsCfg();
    {
        // Zeroing the gate makes onImageCome refuse frames that still arrive. The block releases
        // the mutex before closeAndDelete joins the streaming thread; holding it there could
        // deadlock with a frame waiting for the same lock.
        std::lock_guard lock(m_gateMutex);
        m_gateWidth = m_gateHeight = 0;
        m_gateBytes = 0;
    }
    device->closeAndDelete(); // joins the streaming thread
    // A frame already queued for the GUI thread finds this null in processFrame and is dropped.
    device = nullptr;
    frameBuffer.clear();
    // The timer is missing when open stopped at a failed start, as it is created near the end of
    // that method.
    if (monitorTimer) {
        monitorTimer->stop();
        delete monitorTimer;
        monitorTimer = nullptr;
    }
    frameCount = 0;
}

// Brings bmi, the frame buffer and the streaming thread's gate to one size, so it has to run after
// each resolution change. A missing or unusable size sets them to 0, and onImageCome then drops
// every frame until a later call finds a usable one.
void ZvSCamera::makeFrameBuffer()
{
    const QSize size = device ? device->currentSize() : QSize();
    const size_t bytes = frameBytes(size.width(), size.height());
    bmi.width = bytes ? size.width() : 0;
    bmi.height = bytes ? size.height() : 0;
    bmi.imageSize = uint32_t(bytes);
    frameBuffer.allocate(bmi.width, bmi.height);
    std::lock_guard lock(m_gateMutex);
    m_gateWidth = bmi.width;
    m_gateHeight = bmi.height;
    m_gateBytes = bytes;
}

// ---- parameter record --------------------------------------------------------------------------

pCameraParam ZvSCamera::loadParamsCfg()
{
    // Builds the record in three layers: fixed entries with their validity, then the ranges the
    // device reports, then the stored profile. The caller owns the result; without a device it is
    // null.
    if (!device)
        return nullptr;
    auto r = std::make_unique<CameraParamRecord>();
    CameraParamRecord& p = *r;
    const int kind = device->deviceKind();
    const bool xu = device->hasXu();
    const bool vendor = kind >= 4 && kind <= 6;
    const bool special = xu || vendor;
    auto set = [&p](int e, int64_t v, int64_t lo, int64_t hi, bool ok) { p[e] = {v, lo, hi, ok}; };
    // A range read leaves the entry as it was where the device has nothing to say.
    using RangeOp = ZvSCMOS::Status (ZvSCMOS::*)(int*, int*, int*);
    // The entry's present numbers go in and whatever the device call leaves comes back, with the
    // status ignored and validity untouched. A range read must follow the set of the same entry,
    // which would otherwise overwrite the device's answer.
    auto range = [&p, this](int e, RangeOp op) {
        int lo = int(p[e].minimum), hi = int(p[e].maximum), def = int(p[e].value);
        (device->*op)(&lo, &hi, &def);
        p[e].minimum = lo, p[e].maximum = hi, p[e].value = def;
    };

    // The device is asked in this order: on kinds 4 to 6 the two capability
    // checks switch automatic exposure and white balance on.
    const int res = int(device->resolutions().size());
    set(P_PreviewResolution, 0, 0, res, true);
    set(P_SnapResolution, 0, 0, res, false);
    set(P_AutoExposureEnable, 1, 0, 1, device->hasAutoExposure());
    set(P_ExposureComp, 0, 0, INT_MAX, device->hasExposureComp());
    set(P_ExposureTimeInput, 0, 0, 0, device->deviceKind() == 6);
    set(P_ExposureTime, 0, 0, 0, true);
    range(P_ExposureTime, &ZvSCMOS::exposureTimeRange);
    const bool gain = device->hasGain();
    set(P_ExposureAGain, 0, 0, 0, gain || special);
    if (gain)
        range(P_ExposureAGain, &ZvSCMOS::gainRange);
    const bool awb = device->hasAutoWhiteBalance();
    // Extension-unit devices and kinds 4 to 6 get a setting from 0 to 2 that starts at 1. Others
    // start at 0, and the entry is valid only if the device reports automatic white balance.
    if (special)
        set(P_AutoWhiteBalance, 1, 0, 2, true);
    else
        set(P_AutoWhiteBalance, 0, 0, INT_MAX, awb);
    const bool temp = device->hasWbTemp();
    set(P_WhiteBalanceTemp, 0, 0, 100, temp);
    if (temp)
        range(P_WhiteBalanceTemp, &ZvSCMOS::wbTempRange);
    set(P_PowerFrequency, device->powerFrequency(), 0, INT_MAX, false);
    // True means the device cannot flip in that direction: processFrame then does it on the
    // pixels, while applyParams and the flip slots leave the device alone.
    softVFlip = !device->hasHardwareFlip(true);
    softHFlip = !device->hasHardwareFlip(false);

    set(P_AutoExposureTarget, 0, 0, INT_MAX, true);
    set(P_WhiteBalanceR, 0, 0, INT_MAX, special);
    set(P_WhiteBalanceG, 0, 0, INT_MAX, xu || kind == 6);
    set(P_WhiteBalanceB, 0, 0, INT_MAX, special);
    set(P_Sharpness, 0, 0, INT_MAX, true);
    set(P_Denoise, 0, 0, INT_MAX, true);
    // A device of kind 4 to 6 that also has an extension unit takes this first branch, so its
    // sharpness and denoise entries keep the limits 0 to INT_MAX set above.
    if (xu) {
        range(P_WhiteBalanceR, &ZvSCMOS::wbRedRange);
        range(P_WhiteBalanceG, &ZvSCMOS::wbGreenRange);
        range(P_WhiteBalanceB, &ZvSCMOS::wbBlueRange);
    } else if (vendor) {
        range(P_Sharpness, &ZvSCMOS::sharpnessRange);
        range(P_Denoise, &ZvSCMOS::denoiseRange);
        range(P_WhiteBalanceR, &ZvSCMOS::wbRedRange);
        range(P_WhiteBalanceG, &ZvSCMOS::wbGreenRange);
        range(P_WhiteBalanceB, &ZvSCMOS::wbBlueRange);
    }
    // Exposure time is read a second time here, and so is gain where hasGain was true. For a
    // special device without hasGain this is the one gain read.
    if (special) {
        range(P_AutoExposureTarget, &ZvSCMOS::exposureTargetRange);
        range(P_ExposureTime, &ZvSCMOS::exposureTimeRange);
        range(P_ExposureAGain, &ZvSCMOS::gainRange);
    }

    set(P_WhiteBalanceTint, 0, 0, INT_MAX, false);
    set(P_BlackLevel, 0, 0, INT_MAX, false);
    set(P_BlackBalance, 0, 0, 1, false);
    set(P_Saturation, 0, 0, INT_MAX, true);
    set(P_Gamma, 0, 0, INT_MAX, true);
    set(P_Contrast, 0, 0, INT_MAX, true);
    set(P_Hue, 2, 0, 2, !(vendor && !xu));
    set(P_Brightness, 0, 0, 1, kind == 6 && !xu);
    set(P_BitDepth, 0, 0, 1, true);
    set(P_FrameSpeed, 0, 0, 1, true);
    set(P_HFlip, 0, 0, 1, true);
    for (int e : {P_VFlip, P_MonochromeEnable, P_TecSwitch, P_FanSpeedValue})
        set(e, 0, 0, 1, false);
    set(P_BinSkip, 0, 0, 0, false);
    set(P_TargetTemperature, 0, 0, 0, false);
    set(P_HeatValue, 1, 1, 65534, false);
    // Covers the rest of the enumeration, so an entry added between P_LowNoise and P_Count starts
    // as invalid without further work.
    for (int e = P_LowNoise; e < P_Count; ++e)
        set(e, 0, 0, 0, false);
    // Hue and brightness are asked only where the entries above were marked valid; saturation,
    // contrast and gamma are asked of every device.
    if (p[P_Hue].valid)
        range(P_Hue, &ZvSCMOS::hueRange);
    range(P_Saturation, &ZvSCMOS::saturationRange);
    if (p[P_Brightness].valid)
        range(P_Brightness, &ZvSCMOS::brightnessRange);
    range(P_Contrast, &ZvSCMOS::contrastRange);
    range(P_Gamma, &ZvSCMOS::gammaRange);

    // Taken before the stored profile is merged in, so the panel's default buttons return to the
    // device's own defaults rather than to the last saved values.
    initialParams = p;
    const QByteArray group = deviceName.toUtf8();
    // A device without a name has no profile group, and saveParamsCfg skips it in the same way.
    if (!group.isEmpty())
        loadProfile(group.constData(), p);
    currentParams = p;
    return r.release();
}

void ZvSCamera::applyParams(pCameraParam record)
{
    // Takes ownership at once, so the record is freed on every path, including the early return
    // without a device.
    std::unique_ptr<CameraParamRecord> owned(record);
    if (!device || !record)
        return;
    const CameraParamRecord& r = *record;
    auto v = [&r](int e) { return int(r[e].value); };
    auto ok = [&r](int e) { return r[e].valid; };
    device->setResolution(int(currentParams[P_PreviewResolution].value));
    if (ok(P_AutoExposureEnable))
        device->setAutoExposure(v(P_AutoExposureEnable) != 0);
    if (ok(P_AutoExposureTarget))
        device->setExposureTarget(v(P_AutoExposureTarget));
    // Under automatic exposure the camera chooses the time; writing one would
    // switch a plain camera's exposure to manual.
    const bool autoExposure = ok(P_AutoExposureEnable) && v(P_AutoExposureEnable) != 0;
    if (ok(P_ExposureTime) && !autoExposure)
        device->setExposureTime(v(P_ExposureTime));
    if (ok(P_ExposureAGain))
        device->setGain(v(P_ExposureAGain));
    if (ok(P_AutoWhiteBalance))
        device->setAutoWhiteBalance(v(P_AutoWhiteBalance));
    // The manual gains and temperature are written only while automatic white balance is 0. The
    // value is tested without its validity, so a camera that has no automatic mode, where the
    // entry starts at 0, still gets them.
    if (v(P_AutoWhiteBalance) == 0) {
        if (ok(P_WhiteBalanceR))
            device->setWbRed(v(P_WhiteBalanceR));
        if (ok(P_WhiteBalanceG))
            device->setWbGreen(v(P_WhiteBalanceG));
        if (ok(P_WhiteBalanceB))
            device->setWbBlue(v(P_WhiteBalanceB));
        if (ok(P_WhiteBalanceTemp))
            device->setWbTemp(v(P_WhiteBalanceTemp));
    }
    if (ok(P_Hue))
        device->setHue(v(P_Hue));
    if (ok(P_Saturation))
        device->setSaturation(v(P_Saturation));
    if (ok(P_Brightness))
        device->setBrightness(v(P_Brightness));
    if (ok(P_Contrast))
        device->setContrast(v(P_Contrast));
    if (ok(P_Gamma))
        device->setGamma(v(P_Gamma));
    if (ok(P_PowerFrequency))
        device->setPowerFrequency(v(P_PowerFrequency));
    if (ok(P_MonochromeEnable))
        device->setMonochrome(v(P_MonochromeEnable));
    // The first argument of setFlip picks the direction: false is horizontal, true is vertical. A
    // direction handled in software needs no call, as processFrame reads it from currentParams for
    // each frame.
    if (!softHFlip)
        device->setFlip(false, v(P_HFlip) != 0);
    if (!softVFlip)
        device->setFlip(true, v(P_VFlip) != 0);
    if (ok(P_Sharpness))
        device->setSharpness(v(P_Sharpness));
    if (ok(P_Denoise))
        device->setDenoise(v(P_Denoise));
}

void ZvSCamera::saveParamsCfg()
{
    if (!device || deviceName.isEmpty())
        return;
    const QByteArray group = deviceName.toUtf8();
    const QSize size = device->currentSize();
    const int w = size.width(), h = size.height();
    // A device whose size can no longer be read keeps the stored rectangles.
    if (w > 0 && h > 0) {
        CameraSettingsGroup settings(group.constData());
        auto write = [&](const char* prefix, const QRect& r) {
            const QByteArray p(prefix);
            // Edges are stored as thousandths of the frame, so they hold for any resolution: a
            // left edge of 480 in a 1920 pixel frame is written as 250. The product is taken in 64
            // bits before the division.
            settings.write((p + "LeftP").constData(), int64_t(r.left()) * 1000 / w);
            settings.write((p + "TopP").constData(), int64_t(r.top()) * 1000 / h);
            settings.write((p + "RightP").constData(), int64_t(r.right()) * 1000 / w);
            settings.write((p + "BottomP").constData(), int64_t(r.bottom()) * 1000 / h);
        };
        write("WBRect", wbRect);
        write("ExpRect", expRect);
    }
    // The profile is saved even when the size could not be read; only the rectangles depend on it.
    saveProfile(group.constData());
}

// ---- rectangles --------------------------------------------------------------------------------

void ZvSCamera::loadRects()
{
    if (!device)
        return;
    const QSize size = device->currentSize();
    const int w = size.width(), h = size.height();
    {
        const CameraSettingsGroup settings(deviceName.toUtf8().constData());
        auto read = [&](const char* prefix) {
            const QByteArray p(prefix);
            // With the defaults of 400 and 600 the rectangle covers the middle fifth of each
            // direction: in a 1920 by 1080 frame it runs from 768 to 1152 across and from 432 to
            // 648 down.
            const int64_t l = settings.read((p + "LeftP").constData(), 400, 0, 1000);
            const int64_t t = settings.read((p + "TopP").constData(), 400, 0, 1000);
            const int64_t r = settings.read((p + "RightP").constData(), 600, 0, 1000);
            const int64_t b = settings.read((p + "BottomP").constData(), 600, 0, 1000);
            return QRect(QPoint(int(w * l / 1000), int(h * t / 1000)), QPoint(int(w * r / 1000), int(h * b / 1000)));
        };
        wbRect = read("WBRect");
        expRect = read("ExpRect");
    }
    // Both rectangles take the same path as one moved by the user, so the device receives them
    // with the current flips applied.
    onAuxRectChanged(wbRect, AUX_WHITE_BALANCE);
    onAuxRectChanged(expRect, AUX_AUTO_EXPOSURE);
}

// Keeps the rectangle as the user sees it in wbRect or expRect, and sends the device the one
// mirrored back into its own unflipped picture. Other rectangle types are ignored.
void ZvSCamera::onAuxRectChanged(QRect rect, eAuxRectType type)
{
    if (!device || (type != AUX_WHITE_BALANCE && type != AUX_AUTO_EXPOSURE))
        return;
    const QSize size = device->currentSize();
    const int w = size.width(), h = size.height();
    int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    if (currentParams[P_HFlip].value) {
        // The old left edge is needed after l is overwritten. In a 640 pixel wide frame, edges 100
        // and 200 become 440 and 540.
        const int ol = l;
        l = w - r;
        r = w - ol;
    }
    if (currentParams[P_VFlip].value) {
        const int ot = t;
        t = h - b;
        b = h - ot;
    }
    if (type == AUX_WHITE_BALANCE) {
        wbRect = rect;
        // QRect's right and bottom are the last pixels inside, while QRectF takes a width and
        // height, hence the 1: edges 100 and 200 make a width of 101.
        device->setWbWindow(QRectF(l, t, r - l + 1, b - t + 1));
    } else {
        expRect = rect;
        device->setAeWindow(QRect(QPoint(l, t), QPoint(r, b)));
    }
}

void ZvSCamera::refreshRectsAfterFlip()
{
    if (!device)
        return;
    // The device reports the window in its own coordinates. The loop below mirrors it into the
    // view's with the same arithmetic as onAuxRectChanged: with a horizontal flip at width 640,
    // 440 and 540 come back as 100 and 200.
    expRect = device->aeWindow();
    const QSize size = device->currentSize();
    const int w = size.width(), h = size.height();
    for (QRect* rect : {&wbRect, &expRect}) {
        int l = rect->left(), t = rect->top(), r = rect->right(), b = rect->bottom();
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
        *rect = QRect(QPoint(l, t), QPoint(r, b));
    }
    emit auxRectChanged();
}

// ---- exposure slider ---------------------------------------------------------------------------

bool ZvSCamera::logExposure() const { return device && device->deviceKind() == 3 && !device->hasXu(); }

int ZvSCamera::toDeviceUnit(int us) const
{
    // The conversion works in place on the local copy of the argument. It applies to kind 3
    // without an extension unit; other devices keep the value unchanged.
    if (logExposure())
        expTimeToLog2(&us);
    return us;
}

int ZvSCamera::fromDeviceUnit(int value) const
{
    if (logExposure())
        log2ToExpTime(&value);
    return value;
}

void ZvSCamera::setExpTimeRange(int minimum, int maximum, int* sliderMinimum, int* sliderMaximum)
{
    // Devices with an extension unit use the base class's slider mapping here and in both
    // conversions below, so the three methods must branch alike.
    if (device && device->hasXu()) {
        ZvCamera::setExpTimeRange(minimum, maximum, sliderMinimum, sliderMaximum);
        return;
    }
    expTimeMin = minimum;
    expTimeMax = maximum;
    sliderMin = 1;
    // One position per device unit, counted from 1: if the ends convert to -13 and -1, the slider
    // runs from 1 to 13. The lower bound of 1 keeps an empty or reversed range from giving a
    // slider without positions.
    sliderMax = std::max(1, toDeviceUnit(maximum) - toDeviceUnit(minimum) + 1);
    if (sliderMinimum)
        *sliderMinimum = sliderMin;
    if (sliderMaximum)
        *sliderMaximum = sliderMax;
}

int ZvSCamera::expTimeToSliderPos(int us) const
{
    if (device && device->hasXu())
        return ZvCamera::expTimeToSliderPos(us);
    // Relies on expTimeMin from setExpTimeRange. With a minimum of -13, a time that converts to -9
    // sits at position 5.
    return 1 + toDeviceUnit(us) - toDeviceUnit(expTimeMin);
}

int ZvSCamera::sliderPosToExpTime(int position) const
{
    if (device && device->hasXu())
        return ZvCamera::sliderPosToExpTime(position);
    // Undoes the step above: position 5 with a minimum of -13 gives -13 + 5 - 1 = -9, which is
    // then converted back to a time.
    return fromDeviceUnit(toDeviceUnit(expTimeMin) + position - 1);
}

// ---- frames and the monitor --------------------------------------------------------------------

// On the streaming thread: the check, the copy and the hand-over, nothing more.
void ZvSCamera::onImageCome(void* data, int w, int h)
{
    size_t bytes = 0;
    {
        // The lock covers just the comparison and the byte count, so the GUI thread never waits
        // for the copy of a whole frame.
        std::lock_guard lock(m_gateMutex);
        if (m_gateBytes == 0 || w != m_gateWidth || h != m_gateHeight)
            return; // another size: a resolution change is under way
        bytes = m_gateBytes;
    }
    // The exchange sets the flag and tells whether it was already set, so at most one copied frame
    // waits in the event queue however slow the GUI thread is.
    if (m_framePending.exchange(true))
        return; // the GUI thread has not taken the last one yet
    // This constructor copies the pixels, which must happen before the signal returns. The lambda
    // below shares that copy.
    QByteArray copy(static_cast<const char*>(data), int(bytes));
    QMetaObject::invokeMethod(
        this,
        [this, copy, w, h] {
            // Cleared before the work starts, so the streaming thread can queue the next frame
            // while this one is being processed.
            m_framePending = false;
            processFrame(copy, w, h);
        },
        Qt::QueuedConnection);
}

void ZvSCamera::processFrame(const QByteArray& frame, int w, int h)
{
    // Checked again because a close or a resolution change may have run on the GUI thread while
    // this frame sat in the queue.
    if (!device || frameBuffer.empty() || w != bmi.width || h != bmi.height ||
        size_t(frame.size()) < size_t(bmi.imageSize))
        return;
    uint8_t* data = frameBuffer.next();
    std::memcpy(data, frame.constData(), bmi.imageSize);
    frameBuffer.commit();
    // Software flips come before recording, so the video, the view and the snapshots all show
    // them.
    if (softVFlip && currentParams[P_VFlip].value)
        flipRgbRows(data, w, h);
    if (softHFlip && currentParams[P_HFlip].value)
        mirrorRgbRows(data, w, h);
    if (!isProcessing() && recording)
        writeVideoFrame(data, w, h); // still bottom-up, blue-green-red
    // From here on the frame is top-down and red-green-blue, the form that display, processing and
    // saving receive. Recording has to stay above this line, as it takes the raw order.
    flipRgbRows(data, w, h);
    swapRedBlue(data, int(bmi.imageSize));
    deliverFrame();
    // A time lapse without its own timer is driven from here, once per delivered frame.
    if (timeLapseRunning && !timeLapseHasTimer())
        onAutoCaptureTimeout();
    // While a processor is active it takes the frame instead of the save and snapshot steps, just
    // as recording was skipped above.
    if (isProcessing()) {
        feedProcessor(data, w, h, 8);
    } else {
        savePendingFrame(data, w, h);
        emitPendingSnapshot(data, w, h);
    }
    ++frameCount;
    const qint64 ms = elapsed.isValid() ? elapsed.elapsed() : 0;
    // An average since elapsed was last started, not a momentary rate: 150 frames in 5000 ms give
    // 30.
    if (ms > 0)
        frameRate = averageFrameRate = float(double(frameCount) * 1000.0 / double(ms));
}

void ZvSCamera::onMonitor()
{
    if (!device)
        return;
    // A read that fails reports nothing, rather than a value of 0.
    auto follow = [this](int entry, int (ZvSCMOS::*getter)(bool*), eEvent event) {
        if (!valid(entry))
            return;
        bool ok = false;
        const int v = (device->*getter)(&ok);
        // Comparing with the stored value keeps the timer from sending an event every 500 ms.
        // Nothing is written back to the device, as the value came from it.
        if (ok && v != currentParams[entry].value) {
            currentParams[entry].value = v;
            emit sendEvent(event, v);
        }
    };
    // Time and gain are polled only while the camera controls them itself; in manual mode
    // currentParams already holds what the user set.
    if (currentParams[P_AutoExposureEnable].value) {
        follow(P_ExposureTime, &ZvSCMOS::exposureTime, EVT_EXPOSURE_TIME_CHANGED);
        follow(P_ExposureAGain, &ZvSCMOS::gain, EVT_GAIN_CHANGED);
    }
    if (currentParams[P_AutoWhiteBalance].value) {
        // The temperature depends on the automatic white balance entry being valid rather than on
        // its own entry, so it cannot go through follow.
        if (valid(P_AutoWhiteBalance)) {
            bool ok = false;
            const int v = device->wbTemp(&ok);
            if (ok && v != currentParams[P_WhiteBalanceTemp].value) {
                currentParams[P_WhiteBalanceTemp].value = v;
                emit sendEvent(EVT_WB_TEMP, v);
            }
        }
        follow(P_WhiteBalanceR, &ZvSCMOS::wbRed, EVT_WB_RED);
        follow(P_WhiteBalanceG, &ZvSCMOS::wbGreen, EVT_WB_GREEN);
        follow(P_WhiteBalanceB, &ZvSCMOS::wbBlue, EVT_WB_BLUE);
    }
}

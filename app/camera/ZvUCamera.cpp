/*
 * Drives one camera through the library's function table: opens it, starts its stream, and moves
 * parameters between the device, the stored settings and currentParams. open sizes the frame
 * buffer and sets the stream options before the stream starts, then builds the parameter record
 * from the model's flags and the device's answers, lays the stored profile over it and writes the
 * result to the device. Library events enter through a static callback and go on as the
 * eventOccurred signal. close saves the parameters while the handle still answers, then releases
 * it. Auxiliary rectangles are kept as the view shows them and converted by the flip flags on the
 * way to and from the device.
 */
#include "app/camera/ZvUCamera.h"

#include "app/camera/ZvCameraHost.h"
#include "app/camera/LibraryCalls.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvIoOptions.h"
#include "app/view/ZvVideoView.h"

#include <QMetaObject>

#include <algorithm>
#include <climits>
#include <memory>

using camera_detail::api;
using camera_detail::ok;

namespace {

// Stands in when a device record has no model, so model() can return a reference in every case.
// Its flags and counts are zero, which gives an empty resolution list.
const ModelInfoV2 kNoModel{};

} // namespace

ZvUCamera::ZvUCamera(const DeviceRecordV2& record, QObject* parent) : ZvCamera(parent), device(record) {}

ZvUCamera::~ZvUCamera() = default;

const ModelInfoV2& ZvUCamera::model() const { return device.model ? *device.model : kNoModel; }

// The name is a fixed array of UTF-16 units. Searching for the first zero within the array's
// bounds also copes with a name that fills it completely and has no terminator.
QString ZvUCamera::displayName() const
{
    const QString name = QString::fromUtf16(device.displayname, int(std::find(std::begin(device.displayname),
                                                                               std::end(device.displayname), 0) -
                                                                     std::begin(device.displayname)));
    return stringForId(g_uiStrings, "ids_video") + QLatin1Char('[') + name + QLatin1Char(']');
}

// The bare device name, without the translated prefix and brackets of displayName, so the settings
// group stays the same when the interface language changes.
QByteArray ZvUCamera::profileGroup() const
{
    const auto* end = std::find(std::begin(device.displayname), std::end(device.displayname), 0);
    return QString::fromUtf16(device.displayname, int(end - std::begin(device.displayname))).toUtf8();
}

// In a software-triggered sequence, puts the progress after the first colon of the base text. For
// example, "A: B" with 3 of 10 frames becomes "A: 3 / 10, B". A base text without ": " is returned
// unchanged.
QString ZvUCamera::statusText() const
{
    const QString base = ZvCamera::statusText();
    if (triggerType != TRIGGER_SEQUENCE || currentParams[P_TriggerSource].value != softwareSource())
        return base;
    const int at = base.indexOf(QStringLiteral(": "));
    if (at < 0)
        return base;
    return base.left(at + 2) +
           QStringLiteral("%1 / %2, ").arg(sequenceCount).arg(currentParams[P_TriggerNumber].value) +
           base.mid(at + 2);
}

// loadParamsCfg marks the monochrome entry valid just for colour models, so its validity doubles
// as the colour test. Without an open device the answer is false.
bool ZvUCamera::isColor() const { return handle && currentParams[P_MonochromeEnable].valid; }

// ---- sizes -----------------------------------------------------------------------------------

int ZvUCamera::frameRateLimit(int width, int height)
{
    // Larger frames get a lower limit. For example, 5440 x 3648 is 19,845,120 pixels and gives 15,
    // 2560 x 1922 is exactly 4,920,320 and gives 35, and 1920 x 1080 gives 50.
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (pixels >= 15200000)
        return 15;
    if (pixels >= 12000000)
        return 25;
    if (pixels >= 4920320)
        return 35;
    return 50;
}

// Size of a 24-bit frame whose rows are padded to a multiple of four bytes, or 0 if the size
// cannot be used. A width of 1366 needs 4098 bytes and is padded to 4100, so 1366 x 768 takes
// 3,148,800 bytes.
std::size_t ZvUCamera::frameBytes(int width, int height)
{
    // Larger than any sensor: a size past this is a bad answer, not a frame.
    constexpr int kMaxSide = 1 << 16;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return 0;
    const uint64_t bytes = uint64_t((24ull * uint64_t(width) + 31) / 32 * 4) * uint64_t(height);
    // The side limit alone is not enough: 65536 x 65536 would come to about 12.9 billion bytes.
    // The product is therefore formed in 64 bits, and anything above INT32_MAX is reported as 0.
    return bytes <= uint64_t(INT32_MAX) ? std::size_t(bytes) : 0;
}

bool ZvUCamera::frameSize(int* width, int* height) const
{
    *width = *height = 0;
    // True requires both a successful call and a size that frameBytes accepts, so callers may
    // allocate with the result without checking it again.
    return ok(sdkHr(api().cam_get_Size, handle, width, height)) && frameBytes(*width, *height) > 0;
}

// Expects a size that frameSize has accepted. The header and the buffer are set together, so
// imageSize always equals the buffer's length here, and the buffer starts out zeroed.
void ZvUCamera::allocateFrame(int width, int height)
{
    bmi.width = width;
    bmi.height = height;
    bmi.imageSize = uint32_t(frameBytes(width, height));
    frameBuffer.assign(bmi.imageSize, 0);
}

int ZvUCamera::getOption(unsigned id, int fallback) const
{
    int v = fallback;
    // On failure the fallback is returned rather than v, in case the call wrote something before
    // it failed.
    if (!ok(sdkHr(api().cam_get_Option, handle, id, &v)))
        return fallback;
    return v;
}

bool ZvUCamera::hasCorrectionData(bool fixedPattern) const
{
    // The status word's low byte: 0 without a reference, 1 applied, 2 held but off.
    return handle && (getOption(fixedPattern ? 103 : 27, 0) & 0xFF) != 0;
}

void ZvUCamera::putOption(unsigned id, int value) { sdkHr(api().cam_put_Option, handle, id, value); }

// ---- open and close --------------------------------------------------------------------------

int ZvUCamera::open()
{
    // Makes a second open on the same object start afresh: the earlier session saves its
    // parameters and gives up its handle first.
    close();
    handle = sdkCall(api().cam_Open, HZedracam(nullptr), static_cast<const zwchar*>(device.id));
    if (!handle)
        return 1;
    int w = 0, h = 0;
    if (!frameSize(&w, &h)) {
        // No usable frame size: nothing can be pulled, so the camera is not opened.
        sdkRun(api().cam_Close, handle);
        handle = nullptr;
        return 1;
    }
    allocateFrame(w, h);
    putOption(17, frameRateLimit(w, h));
    // Rows top first and red first, as the views take them: the pipeline
    // writes them so at no cost, where turning a 20-megapixel frame over and
    // swapping its colours took the GUI thread most of a frame's time. Both
    // are settings of the stream, so they are made before it starts.
    pullsTopDown = ok(sdkHr(api().cam_put_Option, handle, 35u, 0));
    pullsRgb = ok(sdkHr(api().cam_put_Option, handle, 42u, 0));
    framesRedFirst = pullsRgb;
    const HRESULT rc = sdkHr(api().cam_StartPullModeWithCallback, handle, &ZvUCamera::cameraEventCallback,
                             static_cast<void*>(this));
    pCameraParam p = loadParamsCfg();
    // Must be read before applyParams, which takes ownership of the record and frees it.
    const bool pixelFormatList = p && (*p)[P_PixelFormat].valid;
    applyParams(p);
    // Connected once the stream has started. The unique flag keeps a repeated open from delivering
    // each event twice. As the connection type is automatic, an event emitted on another thread is
    // queued to this object's thread.
    if (ok(rc))
        connect(this, &ZvCamera::eventOccurred, this, &ZvUCamera::onEventCome, Qt::UniqueConnection);
    refreshResolutions();
    // Comes after the parameters are loaded, because converting the rectangles for the device uses
    // the flip flags in currentParams.
    loadAuxRects();
    framesSinceStart = 0;
    elapsed.start();
    const int bitDepth = getOption(6, -1);
    const int maxBitDepth = sdkHr(api().cam_get_MaxBitDepth, handle);
    emit getBitdepth(maxBitDepth, bitDepth, pixelFormatList);
    return rc;
}

// Does nothing when already closed. The timer, recording and processing stop first; the parameters
// are saved next, since saving reads them from the device; the handle is released after that.
void ZvUCamera::close()
{
    if (!handle)
        return;
    stopTriggerTimer();
    if (recording)
        stopRecord();
    stopProcess();
    saveParamsCfg();
    disconnect(this, &ZvCamera::eventOccurred, this, &ZvUCamera::onEventCome);
    sdkRun(api().cam_Close, handle);
    frameBuffer.clear();
    // clear keeps the vector's capacity, so this asks for the memory of a full frame to be given
    // back while the camera is closed.
    frameBuffer.shrink_to_fit();
    handle = nullptr;
    frameCount = 0;
    framesSinceStart = 0;
}

// Plain function for the library's C interface. The context is the object pointer that open passed
// in. No camera work is done here; the event is just turned into the signal, with 0 as its
// parameter.
void ZvUCamera::cameraEventCallback(unsigned event, void* context)
{
    if (context)
        emit static_cast<ZvUCamera*>(context)->eventOccurred(event, 0);
}

// ---- parameter record ------------------------------------------------------------------------

pCameraParam ZvUCamera::loadParamsCfg()
{
    auto record = std::make_unique<CameraParamRecord>();
    CameraParamRecord& r = *record;
    // Replaces the whole entry, value, range and validity alike. A later call for the same entry
    // therefore drops what an earlier one set.
    auto set = [&r](int i, int64_t value, int64_t minimum, int64_t maximum, bool valid) {
        r[i] = ZvParamEntry{value, minimum, maximum, valid};
    };
    const ModelInfoV2& m = model();
    const uint64_t f = m.flag;
    const bool colour = !(f & 0x10);
    const bool io = m.ioctrol > 0;
    auto bit = [f](int n) { return (f >> n) & 1u; };
    // An option counts as missing when the library says it is not implemented. Other errors still
    // count as supported, so a momentary failure does not hide a control. The value read into v is
    // scratch.
    auto supported = [this](unsigned id, int* v) {
        return sdkHr(api().cam_get_Option, handle, id, v) != ZC_E_NOTIMPL;
    };
    int v = 0;

    set(P_PreviewResolution, 0, 0, m.preview, true);
    unsigned index = 0;
    if (ok(sdkHr(api().cam_get_eSize, handle, &index)))
        r[P_PreviewResolution].value = index;
    // Kept aside because the stored profile loaded further down may replace the entry's value.
    const int64_t deviceIndex = r[P_PreviewResolution].value;
    set(P_SnapResolution, 0, 0, m.still, false);
    set(P_AutoExposureEnable, 1, 0, 1, true);
    set(P_AutoExposureTarget, 120, 16, 220, true);
    set(P_ExposureComp, 0, 0, 2147483647, false);
    set(P_ExposureTime, 0, 0, 0, true);
    unsigned tMin = 0, tMax = 0, tDef = 0;
    // If the range query fails, the entry keeps the zero range set above but remains valid. The
    // gain below is handled the same way.
    if (ok(sdkHr(api().cam_get_ExpTimeRange, handle, &tMin, &tMax, &tDef)))
        set(P_ExposureTime, tDef, tMin, tMax, true);
    set(P_ExposureTimeInput, 0, 0, 0, true);
    set(P_ExposureAGain, 0, 0, 0, true);
    unsigned short gMin = 0, gMax = 0, gDef = 0;
    if (ok(sdkHr(api().cam_get_ExpoAGainRange, handle, &gMin, &gMax, &gDef)))
        set(P_ExposureAGain, gDef, gMin, gMax, true);
    set(P_WhiteBalanceTemp, 6503, 2000, 15000, colour);
    set(P_WhiteBalanceTint, 1000, 200, 2500, colour);
    set(P_BlackBalance, 0, 0, 0, colour);
    set(P_BlackLevel, 0, 0, 0, (f & 0x400000) != 0);
    set(P_AutoWhiteBalance, 0, 0, 1, false);
    for (int i : {P_WhiteBalanceR, P_WhiteBalanceG, P_WhiteBalanceB})
        set(i, 0, -127, 127, false);
    set(P_Sharpness, 0, 0, 500, supported(30, &v));
    set(P_Denoise, 0, 0, 100, supported(53, &v));
    set(P_Saturation, 128, 0, 255, colour);
    set(P_Gamma, 100, 20, 180, true);
    set(P_Contrast, 0, -255, 255, true);
    set(P_Hue, 0, -180, 180, colour);
    set(P_Brightness, 0, -255, 255, colour);
    set(P_PowerFrequency, 2, 0, 2, true);

    int formatCount = 0;
    // The answer decides between two controls. With exactly two formats the bit depth entry is
    // valid, provided the depth can be read; with another count the pixel format entry further
    // down is valid instead. The two are never valid together.
    const bool formatsAnswer = ok(sdkHr(api().cam_get_PixelFormatSupport, handle, int8_t(-1), &formatCount));
    set(P_BitDepth, 0, 0, 1, false);
    int bitDepth = 0;
    if (ok(sdkHr(api().cam_get_Option, handle, 6u, &bitDepth))) {
        r[P_BitDepth].value = bitDepth;
        r[P_BitDepth].maximum = sdkHr(api().cam_get_MaxBitDepth, handle);
        r[P_BitDepth].valid = formatsAnswer && formatCount == 2;
    }
    set(P_FrameSpeed, m.maxspeed, 0, m.maxspeed, true);
    set(P_HFlip, 0, 0, 1, true);
    set(P_VFlip, 0, 0, 1, true);
    set(P_MonochromeEnable, 0, 0, 1, colour);
    if (ok(sdkHr(api().cam_get_Chrome, handle, &v)))
        r[P_MonochromeEnable].value = v;
    set(P_BinSkip, 0, 0, 1, (f & 0x20) != 0);
    if ((f & 0x20) && ok(sdkHr(api().cam_get_Mode, handle, &v)))
        r[P_BinSkip].value = v;
    set(P_TecSwitch, 0, 0, 1, (f & 0x80) && (f & 0x20000));
    if (r[P_TecSwitch].valid)
        r[P_TecSwitch].value = getOption(8, 0);
    set(P_TargetTemperature, 0, 0, 0, (f & 0x80) != 0);
    if (f & 0x80) {
        r[P_TargetTemperature].value = getOption(15, 0);
        int range = 0;
        if (ok(sdkHr(api().cam_get_Option, handle, 109u, &range))) {
            // Both limits come packed in one word, the minimum in the low half and the maximum in
            // the high half, each signed. For example, 0x0190FE0C gives a minimum of -500 and a
            // maximum of 400. Without the 16-bit casts, negative limits would turn into large
            // positive ones.
            r[P_TargetTemperature].minimum = int16_t(uint32_t(range) & 0xFFFF);
            r[P_TargetTemperature].maximum = int16_t(uint32_t(range) >> 16);
        }
    }
    set(P_FanSpeedValue, 0, 0, 1, (f & 0x10000) != 0);
    if (f & 0x10000) {
        r[P_FanSpeedValue].value = getOption(7, 0);
        const HRESULT fans = sdkHr(api().cam_get_FanMaxSpeed, handle);
        // The call returns the speed in its result code, so a negative result is an error and
        // leaves the maximum at 1.
        if (fans >= 0)
            r[P_FanSpeedValue].maximum = fans;
    }
    set(P_HeatValue, 0, 0, 1, bit(39));
    if (bit(39)) {
        r[P_HeatValue].value = getOption(55, 0);
        r[P_HeatValue].maximum = getOption(54, 1);
    }
    set(P_LowNoise, 0, 0, 0, bit(40));
    set(P_Antishutter, 0, 0, 0, supported(75, &v));
    set(P_Debayer, 0, 0, 0, false);
    if (supported(18, &v))
        set(P_Debayer, getOption(18, 0), 0, 0, true);
    set(P_ToneMapping, 0, 0, 0, false);
    if (supported(10, &v))
        set(P_ToneMapping, getOption(10, 0), 0, 0, true);
    set(P_GlobalShutter, 0, 0, 0, bit(36));
    set(P_RollingShutter, 0, 0, 0, !bit(36));
    set(P_GlobalReset, 0, 0, 0, supported(58, &v));

    // Two flag bits taken as a number from 0 to 3: bit 19 alone gives 1, bit 20 alone gives 2,
    // both give 3, and 0 leaves triggering invalid.
    const int capability = int((f >> 19) & 3);
    set(P_TriggerSwitch, 0, 0, 0, capability != 0);
    // The trigger entry takes over the value and range of the exposure time, so the exposure range
    // has to be read before this point.
    if (capability != 0)
        set(P_TriggerSwitch, r[P_ExposureTime].value, r[P_ExposureTime].minimum, r[P_ExposureTime].maximum, true);
    set(P_TriggerSource, 0, 0, io ? 5 : 1, capability == 3);
    // With capability 1 or 2 the source is fixed and the entry stays invalid, though its value is
    // still set. With 3 the user may choose, and a camera with I/O lines is asked for its present
    // source; if that fails, or there are no lines, it stays 0.
    if (capability == 1)
        r[P_TriggerSource].value = io ? 5 : 0;
    else if (capability == 2)
        r[P_TriggerSource].value = io ? 0 : 1;
    else if (capability == 3 && io) {
        int source = 0;
        if (ok(sdkHr(api().cam_IoControl, handle, 0u, 13u, 0, &source)))
            r[P_TriggerSource].value = source;
    }
    set(P_TriggerNumber, 1, 1, 65534, !(f & 0x200000));
    set(P_TriggerIo, int64_t(f), 0, 0, io);

    const bool gain = (f & 0x4000000) != 0;
    // The three conversion gain entries share this one device option; the flags decide which of
    // them are valid. Without the basic gain flag the option is not read and the value is 0.
    const int gainValue = gain ? getOption(25, -1) : 0;
    set(P_ConversionGain, gainValue, 0, 0, gain);
    set(P_ConversionGainHdr, gainValue, 0, 0, bit(35));
    set(P_ConversionGainMcg, gainValue, 0, 0, bit(56));

    set(P_FocusPosition, 0, 0, 0, bit(37) || (f & 0x800000));
    if (r[P_FocusPosition].valid) {
        FocusMotor motor{};
        if (ok(sdkHr(api().cam_get_FocusMotor, handle, &motor)))
            set(P_FocusPosition, motor.defPosition, motor.minPosition, motor.maxPosition, true);
    }
    set(P_FocusMode, 0, 0, 3, (f & 0x800000) != 0);
    set(P_LightValue, 0, 0, 0, bit(43));
    if (bit(43)) {
        r[P_LightValue].value = getOption(67, 0);
        r[P_LightValue].maximum = getOption(66, 0);
    }
    set(P_PreciseFrameRate, 0, 0, 0, bit(38));
    if (bit(38)) {
        r[P_PreciseFrameRate].value = getOption(45, 0);
        r[P_Bandwidth].value = getOption(46, 0);
    }
    set(P_PixelFormat, 0, 0, 0, formatsAnswer && formatCount != 2);
    if (r[P_PixelFormat].valid) {
        r[P_PixelFormat].maximum = formatCount;
        r[P_PixelFormat].value = getOption(26, 0);
        pixelFormats.clear();
    }

    currentParams = r;
    // Runs after the record is complete, so stored values meet entries that already carry this
    // device's ranges and validity.
    loadProfile(profileGroup().constData(), currentParams);
    // The stream already runs at the device's size; a stored index reaches the
    // device only through a resolution change.
    currentParams[P_PreviewResolution].value = deviceIndex;
    // Read after the profile so that the position reported by the device wins over a stored one.
    if (currentParams[P_FocusPosition].valid) {
        int focus = 0;
        if (ok(sdkHr(api().cam_get_Option, handle, 36u, &focus)))
            currentParams[P_FocusPosition].value = focus;
    }
    // Compares the number of still and preview sizes, not the sizes themselves. When the numbers
    // differ, the still choice starts at the preview index.
    sameStillSet = m.still == m.preview;
    if (!sameStillSet)
        currentParams[P_SnapResolution].value = currentParams[P_PreviewResolution].value;
    // Taken after the profile was loaded, so the initial values include stored settings and are
    // not the bare defaults from above.
    initialParams = currentParams;
    r = currentParams;
    return record.release();
}

void ZvUCamera::applyParams(pCameraParam record)
{
    // Takes ownership before the checks, so the record is freed on the early return too.
    std::unique_ptr<CameraParamRecord> owned(record);
    if (!handle || !record)
        return;
    const CameraParamRecord& r = *record;
    SdkApi& a = api();
    // Writes an entry only when it is valid, so the device gets no call for a feature the record
    // marks as missing.
    auto put = [&r](int i, auto fn) {
        if (r[i].valid)
            fn(int(r[i].value));
    };
    // In a record from loadParamsCfg this is the index the device itself reported, so it does not
    // switch the running stream to a stored size.
    put(P_PreviewResolution, [&](int v) { sdkHr(a.cam_put_eSize, handle, unsigned(v)); });
    put(P_AutoExposureEnable, [&](int v) { sdkHr(a.cam_put_AutoExpoEnable, handle, v); });
    put(P_AutoExposureTarget, [&](int v) { sdkHr(a.cam_put_AutoExpoTarget, handle, (unsigned short)v); });
    put(P_ExposureTime, [&](int v) { sdkHr(a.cam_put_ExpoTime, handle, unsigned(v)); });
    put(P_ExposureAGain, [&](int v) { sdkHr(a.cam_put_ExpoAGain, handle, (unsigned short)v); });
    put(P_Hue, [&](int v) { sdkHr(a.cam_put_Hue, handle, v); });
    put(P_Saturation, [&](int v) { sdkHr(a.cam_put_Saturation, handle, v); });
    put(P_Brightness, [&](int v) { sdkHr(a.cam_put_Brightness, handle, v); });
    put(P_Contrast, [&](int v) { sdkHr(a.cam_put_Contrast, handle, v); });
    put(P_Gamma, [&](int v) { sdkHr(a.cam_put_Gamma, handle, v); });
    put(P_FrameSpeed, [&](int v) { sdkHr(a.cam_put_Speed, handle, (unsigned short)v); });
    put(P_HFlip, [&](int v) { sdkHr(a.cam_put_HFlip, handle, v); });
    put(P_VFlip, [&](int v) { sdkHr(a.cam_put_VFlip, handle, v); });
    put(P_PowerFrequency, [&](int v) { sdkHr(a.cam_put_HZ, handle, v); });
    put(P_BinSkip, [&](int v) { sdkHr(a.cam_put_Mode, handle, v); });
    put(P_MonochromeEnable, [&](int v) { sdkHr(a.cam_put_Chrome, handle, v); });
    put(P_BitDepth, [&](int v) { putOption(6, v); });
    put(P_PixelFormat, [&](int v) { putOption(26, v); });
    put(P_TecSwitch, [&](int v) { putOption(8, v); });
    put(P_TargetTemperature, [&](int v) { putOption(15, v); });
    put(P_FanSpeedValue, [&](int v) { putOption(7, v); });
    put(P_HeatValue, [&](int v) { putOption(55, v); });
    // All conversion gain variants go to option 25, so one value has to be chosen: the HDR entry
    // first, then the MCG entry, then the plain one. Nothing is written unless the plain entry is
    // valid.
    put(P_ConversionGain, [&](int v) {
        if (r[P_ConversionGainHdr].valid)
            v = int(r[P_ConversionGainHdr].value);
        else if (r[P_ConversionGainMcg].valid)
            v = int(r[P_ConversionGainMcg].value);
        putOption(25, v);
    });
    // The library takes temperature and tint in one call, so both entries must be valid.
    if (r[P_WhiteBalanceTemp].valid && r[P_WhiteBalanceTint].valid)
        sdkHr(a.cam_put_TempTint, handle, int(r[P_WhiteBalanceTemp].value), int(r[P_WhiteBalanceTint].value));
    put(P_Sharpness, [&](int v) { putSharpness(v); });
    put(P_Denoise, [&](int v) { putOption(53, v); });
    put(P_Antishutter, [&](int v) { putOption(75, v); });
    put(P_Debayer, [&](int v) { putOption(18, v); });
    put(P_ToneMapping, [&](int v) { putOption(10, v); });
}

// Sharpness shares its option word with other data in the upper half, so the word is read first
// and just the low 16 bits are replaced. For example, 0x00020064 with a new value of 300 becomes
// 0x0002012C.
void ZvUCamera::putSharpness(int v)
{
    const int old = getOption(30, 0);
    putOption(30, int((uint32_t(old) & 0xFFFF0000u) | (uint32_t(v) & 0xFFFFu)));
}

// Reads the device's present values into currentParams and stores them as the profile, followed by
// the rectangles. A value that cannot be read keeps what currentParams held. close must call this
// before it releases the handle.
void ZvUCamera::saveParamsCfg()
{
    if (!handle)
        return;
    SdkApi& a = api();
    CameraParamRecord& c = currentParams;
    int v = 0;
    // Serves the getters that share the signature of the hue getter, an int result through a
    // pointer; the unsigned short ones are read separately.
    auto readInt = [&](int entry, sdkt::get_Hue fn) {
        if (ok(sdkHr(fn, handle, &v)))
            c[entry].value = v;
    };
    readInt(P_AutoExposureEnable, a.cam_get_AutoExpoEnable);
    unsigned short u16 = 0;
    if (ok(sdkHr(a.cam_get_AutoExpoTarget, handle, &u16)))
        c[P_AutoExposureTarget].value = u16;
    if (ok(sdkHr(a.cam_get_ExpoAGain, handle, &u16)))
        c[P_ExposureAGain].value = u16;
    int temp = 0, tint = 0;
    if (ok(sdkHr(a.cam_get_TempTint, handle, &temp, &tint))) {
        c[P_WhiteBalanceTemp].value = temp;
        c[P_WhiteBalanceTint].value = tint;
    }
    readInt(P_Hue, a.cam_get_Hue);
    readInt(P_Saturation, a.cam_get_Saturation);
    readInt(P_Brightness, a.cam_get_Brightness);
    readInt(P_Contrast, a.cam_get_Contrast);
    readInt(P_Gamma, a.cam_get_Gamma);
    if (ok(sdkHr(a.cam_get_Speed, handle, &u16)))
        c[P_FrameSpeed].value = u16;
    readInt(P_PowerFrequency, a.cam_get_HZ);
    // The flips must be up to date before refreshAuxRects below, which uses them to turn the
    // device's rectangles back.
    readInt(P_VFlip, a.cam_get_VFlip);
    readInt(P_HFlip, a.cam_get_HFlip);
    readInt(P_MonochromeEnable, a.cam_get_Chrome);
    readInt(P_BinSkip, a.cam_get_Mode);
    const QByteArray group = profileGroup();
    saveProfile(group.constData());
    refreshAuxRects();
    int w = 0, h = 0;
    if (!ok(sdkHr(a.cam_get_Size, handle, &w, &h)) || w <= 0 || h <= 0)
        return;
    CameraSettingsGroup settings(group.constData());
    auto store = [&](const char* prefix, const QRect& rect) {
        // An empty rectangle is not written, so the one stored earlier remains.
        if (rect.isEmpty())
            return;
        const QByteArray p(prefix);
        settings.write((p + "LeftP").constData(), rect.left());
        settings.write((p + "TopP").constData(), rect.top());
        settings.write((p + "RightP").constData(), rect.right() + 1); // stored exclusive
        settings.write((p + "BottomP").constData(), rect.bottom() + 1);
    };
    store("WBRect", wbRect);
    store("BBRect", bbRect);
    store("ExpRect", expRect);
}

// ---- auxiliary rectangles --------------------------------------------------------------------

void ZvUCamera::loadAuxRects()
{
    int w = 0, h = 0;
    if (!ok(sdkHr(api().cam_get_Size, handle, &w, &h)))
        return;
    const CameraSettingsGroup settings(profileGroup().constData());
    auto read = [&](const char* prefix) {
        const QByteArray p(prefix);
        const int left0 = (w - 320) / 2, top0 = (h - 240) / 2;
        const int left = int(settings.read((p + "LeftP").constData(), left0, 0, w));
        const int top = int(settings.read((p + "TopP").constData(), top0, 0, h));
        const int right = int(settings.read((p + "RightP").constData(), left0 + 320, 0, w));
        const int bottom = int(settings.read((p + "BottomP").constData(), top0 + 240, 0, h));
        // QRect's corner points are inclusive, hence the minus one: stored edges 800 and 1120
        // become columns 800 to 1119, a width of 320.
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); // stored edges are exclusive
    };
    bbRect = read("BBRect");
    wbRect = read("WBRect");
    expRect = read("ExpRect");
    onAuxRectChanged(bbRect, AUX_BLACK_BALANCE);
    onAuxRectChanged(wbRect, AUX_WHITE_BALANCE);
    onAuxRectChanged(expRect, AUX_AUTO_EXPOSURE);
}

// Converts a rectangle from the view to the device's coordinates, with exclusive right and bottom
// edges. Under a horizontal flip at width 1920, columns 100 to 299 give edges 100 and 300, which
// mirror to 1620 and 1820. Exclusive edges need no correction by one when mirrored.
RECT ZvUCamera::toDeviceRect(const QRect& rect) const
{
    RECT r{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    int w = 0, h = 0;
    sdkHr(api().cam_get_Size, handle, &w, &h);
    if (currentParams[P_HFlip].value)
        r = {w - r.right, r.top, w - r.left, r.bottom};
    if (currentParams[P_VFlip].value)
        r = {r.left, h - r.bottom, r.right, h - r.top};
    return r;
}

// The reverse of toDeviceRect. Mirroring twice gives back the original, so the same flip steps
// serve both directions; at the end the exclusive edges become inclusive again.
QRect ZvUCamera::fromDeviceRect(const RECT& device) const
{
    RECT r = device;
    int w = 0, h = 0;
    sdkHr(api().cam_get_Size, handle, &w, &h);
    if (currentParams[P_HFlip].value)
        r = {w - r.right, r.top, w - r.left, r.bottom};
    if (currentParams[P_VFlip].value)
        r = {r.left, h - r.bottom, r.right, h - r.top};
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// Each rectangle is replaced only if its own read succeeds. The signal is sent in any case, after
// all three reads.
void ZvUCamera::refreshAuxRects()
{
    if (!handle)
        return;
    RECT r{};
    if (ok(sdkHr(api().cam_get_AEAuxRect, handle, &r)))
        expRect = fromDeviceRect(r);
    if (ok(sdkHr(api().cam_get_AWBAuxRect, handle, &r)))
        wbRect = fromDeviceRect(r);
    if (ok(sdkHr(api().cam_get_ABBAuxRect, handle, &r)))
        bbRect = fromDeviceRect(r);
    emit auxRectChanged();
}

// Keeps the rectangle as the view gave it and sends the device the converted one. No signal is
// emitted, so a view that reports a change is not called back from here.
void ZvUCamera::onAuxRectChanged(QRect rect, eAuxRectType type)
{
    if (!handle)
        return;
    const RECT r = toDeviceRect(rect);
    switch (type) {
    case AUX_AUTO_EXPOSURE:
        expRect = rect;
        sdkHr(api().cam_put_AEAuxRect, handle, &r);
        break;
    case AUX_BLACK_BALANCE:
        bbRect = rect;
        sdkHr(api().cam_put_ABBAuxRect, handle, &r);
        break;
    case AUX_WHITE_BALANCE:
        wbRect = rect;
        sdkHr(api().cam_put_AWBAuxRect, handle, &r);
        break;
    }
}

void ZvUCamera::getAuxRects(QRect& bb, QRect& exp, QRect& wb)
{
    bb = bbRect;
    exp = expRect;
    wb = wbRect;
}

// ---- small operations ------------------------------------------------------------------------

double ZvUCamera::resolutionRatio(int index)
{
    int num = 0, den = 0;
    // A zero numerator would be a division by zero below, so it gives the neutral ratio 1.0, as do
    // a closed device and a failed call. An answer of 1 and 2 gives 2.0.
    if (!handle || !ok(sdkHr(api().cam_get_ResolutionRatio, handle, unsigned(index), &num, &den)) || num == 0)
        return 1.0;
    return double(den) / double(num);
}

// The device reports tenths of a degree, so 253 becomes 25.3. The value -999 means that there is
// no reading; callers have to test for it before showing a temperature.
float ZvUCamera::temperature()
{
    short t = 0;
    if (!handle || !ok(sdkHr(api().cam_get_Temperature, handle, &t)))
        return -999.0f;
    return float(t) / 10.0f;
}

void ZvUCamera::refreshResolutions()
{
    resolutions.clear();
    const ModelInfoV2& m = model();
    // Bounded by the table's length as well as by the model's count, so a larger count does not
    // read past the table. The list index is the library's resolution index.
    for (uint32_t i = 0; i < m.preview && i < ZEDRACAM_MAX_RES; ++i)
        resolutions.append(QSize(int(m.res[i].width), int(m.res[i].height)));
}

void ZvUCamera::setHistogramCallback(HistogramCallback callback, void* context)
{
    if (!handle)
        return;
    // The option is switched on before the histogram is requested. A null callback switches it off
    // and is still passed on.
    putOption(5, callback ? 1 : 0);
    sdkHr(api().cam_GetHistogram, handle, callback, context);
}

void ZvUCamera::resetTriggerCounter()
{
    if (handle)
        sdkHr(api().cam_IoControl, handle, 0u, 24u, 0, static_cast<int*>(nullptr));
}

// Switching off writes 0 but leaves the stored brightness alone, so switching on again brings back
// the same level.
void ZvUCamera::setLightOn(bool on)
{
    if (handle)
        putOption(67, on ? int(currentParams[P_LightValue].value) : 0);
}

void ZvUCamera::applyIoOptions(const ZvIoOptions& o)
{
    if (!handle || !hasIoLines())
        return;
    const unsigned line = unsigned(o.line);
    auto io = [this](unsigned l, unsigned code, int value) {
        sdkHr(api().cam_IoControl, handle, l, code, value, static_cast<int*>(nullptr));
    };
    io(line, 4, o.gpioDirection != 0 ? 1 : 0);
    io(line, 8, o.outputInverter);
    io(line, 10, o.inputActivation);
    io(0, 38, o.strobeDuration);
    io(line, 12, line == 2 ? o.debounceGpio0 : o.debounceIso);
    io(line, 20, o.counterSource);
    io(0, 22, o.counterValue);
    io(line, 32, o.outputMode);
    io(0, 40, o.userValue);
    io(0, 34, o.strobeDelayMode);
    io(0, 36, o.strobeDelayTime);
    io(0, 16, o.triggerDelay);
    io(line, 30, o.pwmSource);
}

/*
 * Implements the camera object behind the export layer by combining a fixed model record with the
 * parts handed over in bindParts. The model's flags and tables decide what is offered, the
 * settings object holds the live values, the device and its USB side reach the hardware, and the
 * store keeps chosen values for export. A call typically checks the model flag, then the pointers,
 * then acts on one of these parts. Construction is followed by bindParts, and close ends the
 * object's life by deleting it, so nothing may be called on it afterwards.
 */
#include "sdk/core/BaseImpl.h"
#include "platform/text/TextCodec.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/CIo.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/ExportCfg.h"
#include "sdk/core/IFilterWheel.h"
#include "sdk/core/ILFC.h"
#include "sdk/usb/LensControl.h"
#include "sdk/core/IEeprom.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace zedra {

namespace {

// Any one of these three bits (44, 49 and 50) makes isAccessory true, which changes how close
// works and turns the pixel format and bit depth calls into ZC_E_NOTIMPL.
constexpr uint64_t kAccessoryFlags = 0x6100000000000ull;
// Divisor that undoes put_VignetAmountInt, which multiplies by pi / 180 * 0.6; both places must
// change together.
constexpr double kVignetAmountScale = 1.8849555921538759; // 0.6 * pi

uint32_t evenFor(uint32_t v, uint32_t factor)
{
    // Factors 0 and 1 mean no binning: the value passes unchanged, even if odd, and a division by
    // zero is avoided.
    if (factor <= 1) return v;
    v /= factor;
    // Rounds the quotient down to an even number: 1924 with factor 4 gives 481 and then 480. A
    // quotient of 0 is even, so the subtraction cannot wrap.
    return (v & 1) ? v - 1 : v;
}

// The device's EEPROM as the configuration records see it.
class DeviceEeprom final : public IEeprom {
public:
    // Keeps only a reference, so the adapter must not outlive the device; export_Cfg creates it
    // for a single call.
    explicit DeviceEeprom(Cam& c) : c_(c) {}
    int32_t ReadEEPROM(uint32_t a, uint8_t* b, uint32_t n) override { return c_.ReadEEPROM(a, b, n); }
    int32_t WriteEEPROM(uint32_t a, const uint8_t* d, uint32_t n) override { return c_.WriteEEPROM(a, d, n); }

private:
    Cam& c_;
};

} // namespace

// The model must not be null, as its flags are read at once, and it has to stay valid for the
// object's whole life. The store passes into this object's ownership and is deleted by the
// destructor.
BaseImpl::BaseImpl(const ModelInfoV2* model, Implcfg* store)
    : st_(std::make_unique<StreamState>()), model_(model), store_(store)
{
    const ProcessConfig& pc = processConfig();
    // These three settings are copied once, so a later change of the process configuration does
    // not reach a camera that already exists.
    frontLength_ = uint32_t(pc.frontEnd);
    backLength_ = uint32_t(pc.backEnd);
    zeroPadding_ = pc.zeroPadding;
    callbackThread_ = model->flag & mflag::kNetwork;
    ZTRACE_DEBUG("%s", "BaseImpl");
}

BaseImpl::~BaseImpl()
{
    ZTRACE_DEBUG("%s", "~BaseImpl");
    delete store_;
}

// Connects the parts after construction. A part may be null, and the methods test for that before
// use. The callback installed on the device captures the settings pointer, so the settings must
// live for as long as the device may ask for the ISP condition.
void BaseImpl::bindParts(Cam* device, CUsb* usb, PlBase* settings, CIo* io)
{
    dev_ = device;
    usb_ = usb;
    pl_ = settings;
    io_ = io;
    // Raw output and the ISP setting change while the camera lives: the
    // device asks for them at each use.
    if (device && settings) device->ispCondition = [settings] { return settings->IspCondition(); };
    // The flag alone is not enough: the cast yields null if the device's class does not implement
    // the interface.
    if (model_->flag & mflag::kFilterWheel) wheel_ = dynamic_cast<IFILTERWHEEL*>(device);
}

// Null unless the model has the flag and the device's class really implements the interface, so
// callers must test the result.
ILFC* BaseImpl::lensFocus() const { return model_->flag & mflag::kAutoFocuser ? dynamic_cast<ILFC*>(dev_) : nullptr; }

bool BaseImpl::isAccessory() const { return model_->flag & kAccessoryFlags; }
bool BaseImpl::isRemote() const { return model_->flag & (mflag::kNetwork | mflag::kGrabber); }

HRESULT BaseImpl::QueryInterface(const Guid& iid, void** out)
{
    // After this check the output is cleared first, so a caller that ignores the error finds null,
    // not an old pointer.
    if (!out) return ZC_E_POINTER;
    *out = nullptr;
    // Each interface needs its own static_cast, because with several base classes each one can sit
    // at a different address, and the caller casts the void pointer straight back to the interface
    // it asked for. No reference is counted: the result is valid only until close.
    if (iid == IID_IUnknown || iid == IID_ICam) *out = static_cast<ICam*>(this);
    else if (iid == IID_IStillImage) *out = static_cast<IStillImage*>(this);
    else if (iid == IID_ISerialNumber) *out = static_cast<ISerialNumber*>(this);
    else if (iid == IID_IInternal) *out = static_cast<IInternal*>(this);
    else if (iid == IID_IPreset) *out = static_cast<IPreset*>(this);
    else if (iid == IID_IVersion) *out = static_cast<IVersion*>(this);
    else if (iid == IID_IST4) *out = static_cast<IST4*>(this);
    else if (iid == IID_IUpdate) *out = static_cast<IUpdate*>(this);
    else return ZC_E_NOINTERFACE;
    return ZC_S_OK;
}

// ---- life -------------------------------------------------------------------

void BaseImpl::close()
{
    // Closing joins the camera's threads: never from one of them.
    if (CheckWrongThread()) {
        // Nothing has been released at this point and the object stays alive, so closing has to be
        // repeated from another thread.
        ZTRACE_ERROR("%s: wrong thread", "close");
        return;
    }
    ZTRACE_DEBUG("%s: <--", "close");
    // An accessory closes its USB link right here, while other cameras stop streaming first and
    // have their link closed further down.
    if (isAccessory()) {
        if (usb_) usb_->CloseUSB();
    } else {
        stop();
    }
    // Comes before DelHandle and release, so the device is still there while lens control is being
    // ended.
    EndLensControl();
    if (usb_) {
        // Firmware below the current revision is not closed through CloseUSB unless the
        // maintenance trace bit is set; DelHandle follows in both cases.
        if (usb_->revision() >= usbproto::kCurrentFirmwareRevision || (traceFlags() & kTraceMaintenance)) usb_->CloseUSB();
        usb_->DelHandle();
    } else if (dev_) {
        // Without a USB side the device is let go by its own release instead of DelHandle.
        dev_->release();
    }
    ZTRACE_DEBUG("%s: -->", "close");
    // Must remain the last statement: no member may be touched after it, and the object must have
    // been created with new.
    delete this;
}

// ---- sizes ------------------------------------------------------------------

int32_t BaseImpl::resolutionOf(int32_t width, int32_t height, uint32_t count) const
{
    // The model's count is capped at the size of the res array, so the loop cannot run past its
    // end.
    count = std::min<uint32_t>(count, ZEDRACAM_MAX_RES);
    for (uint32_t i = 0; i < count; ++i) {
        const auto& r = model_->res[i];
        // A zero side acts as a wildcard.
        const bool w = width == 0 || int32_t(r.width) == width;
        const bool h = height == 0 || int32_t(r.height) == height;
        // The first match wins, so (0, 1080) finds the first entry 1080 high. With both sides zero
        // the wildcards would accept entry 0, so that case is excluded and ends in -1.
        if ((width != 0 || height != 0) && w && h) return int32_t(i);
    }
    return -1;
}

HRESULT BaseImpl::put_Size(int32_t width, int32_t height)
{
    const int32_t i = resolutionOf(width, height, model_->preview);
    if (i < 0) {
        ZTRACE_ERROR("%s: bad, %d x %d", "put_Size", width, height);
        return ZC_E_INVALIDARG;
    }
    // Only the lookup differs from choosing by index; the change itself is left to put_eSize.
    return put_eSize(uint32_t(i));
}

HRESULT BaseImpl::get_Size(int32_t* width, int32_t* height)
{
    const uint32_t i = pl_ ? pl_->resolution : 0;
    // Checked against both the preview count and the array size before the table is read.
    if (i >= model_->preview || i >= ZEDRACAM_MAX_RES) return ZC_E_INVALIDARG;
    if (width) *width = int32_t(model_->res[i].width);
    if (height) *height = int32_t(model_->res[i].height);
    return ZC_S_OK;
}

HRESULT BaseImpl::get_eSize(uint32_t* index)
{
    if (!index) return ZC_E_POINTER;
    *index = pl_ ? pl_->resolution : 0;
    return ZC_S_OK;
}

int32_t BaseImpl::get_ResolutionNumber() { return int32_t(model_->preview); }

HRESULT BaseImpl::get_Resolution(uint32_t index, int32_t* width, int32_t* height)
{
    if (index >= model_->preview || index >= ZEDRACAM_MAX_RES) return ZC_E_INVALIDARG;
    if (width) *width = int32_t(model_->res[index].width);
    if (height) *height = int32_t(model_->res[index].height);
    return ZC_S_OK;
}

HRESULT BaseImpl::get_ResolutionRatio(uint32_t index, int32_t* numerator, int32_t* denominator)
{
    if (index >= model_->preview || index >= ZEDRACAM_MAX_RES) return ZC_E_INVALIDARG;
    // The ratio lives in the library's own model entry, not in the public model record; without an
    // entry or a table the answer is 1/1.
    const ModelEntry* e = modelEntryOf(model_);
    const int32_t num = e && e->restable ? int32_t(e->restable[index].binNum) : 1;
    const int32_t den = e && e->restable ? int32_t(e->restable[index].binDen) : 1;
    // A zero in the table is turned into 1, so the caller can divide by either number.
    if (numerator) *numerator = num ? num : 1;
    if (denominator) *denominator = den ? den : 1;
    return ZC_S_OK;
}

uint32_t BaseImpl::FrameWidth() const
{
    const uint32_t i = pl_ ? pl_->resolution : 0;
    // Only the device's binning is applied, as the table size already belongs to the chosen
    // resolution: 1924 with binH 4 gives a width of 480. The settings' resolution must be a valid
    // table index here.
    return evenFor(model_->res[i].width, dev_ ? dev_->binH : 1);
}

uint32_t BaseImpl::FrameHeight() const
{
    const uint32_t i = pl_ ? pl_->resolution : 0;
    // Same rule as the width but with the vertical factor, which may differ from the horizontal
    // one.
    return evenFor(model_->res[i].height, dev_ ? dev_->binV : 1);
}

// ---- exposure -----------------------------------------------------------------

#define ZEDRA_NEED_PL \
    if (!pl_) return ZC_E_UNEXPECTED

// ZEDRA_NEED_PL returns ZC_E_UNEXPECTED from the method it stands in, so the statements after it
// can use pl_ without a test of their own.
HRESULT BaseImpl::get_ExpoTime(uint32_t* t) { ZEDRA_NEED_PL; return pl_->get_ExpoTime(t); }
HRESULT BaseImpl::put_ExpoTime(uint32_t t) { ZEDRA_NEED_PL; return pl_->SetExpoTime(t); }
HRESULT BaseImpl::get_ExpoAGain(uint16_t* g) { ZEDRA_NEED_PL; return pl_->get_ExpoGain(g); }
HRESULT BaseImpl::put_ExpoAGain(uint16_t g) { ZEDRA_NEED_PL; return pl_->SetExpoGain(g); }
HRESULT BaseImpl::get_AutoExpoEnable(int32_t* m) { ZEDRA_NEED_PL; return pl_->get_AutoExpoEnable(m); }
HRESULT BaseImpl::put_AutoExpoEnable(int32_t m) { ZEDRA_NEED_PL; return pl_->SetAutoExpoEnable(m); }
HRESULT BaseImpl::get_AutoExpoTarget(uint16_t* t) { ZEDRA_NEED_PL; return pl_->get_AutoExpoTarget(t); }
HRESULT BaseImpl::put_AutoExpoTarget(uint16_t t)
{
    ZEDRA_NEED_PL;
    // The range is tested before the cast; otherwise 256 would turn into a target of 0.
    return t > 255 ? ZC_E_INVALIDARG : pl_->SetAutoExpoTarget(uint8_t(t));
}
HRESULT BaseImpl::get_RealExpoTime(uint32_t* t) { ZEDRA_NEED_PL; return pl_->get_RealExpoTime(t); }
HRESULT BaseImpl::put_HZ(int32_t f) { ZEDRA_NEED_PL; return pl_->put_LightFrequency(f); }
HRESULT BaseImpl::get_HZ(int32_t* f) { ZEDRA_NEED_PL; return pl_->get_LightFrequency(f); }

HRESULT BaseImpl::put_Speed(uint16_t speed)
{
    // A maximum of 0 marks a model without speed levels, which is reported before the settings are
    // looked at.
    if (model_->maxspeed == 0) return ZC_E_NOTIMPL;
    ZEDRA_NEED_PL;
    if (speed > model_->maxspeed) {
        ZTRACE_DEBUG("%s: %hu, too large, force to %hu", "put_Speed", speed, uint16_t(model_->maxspeed));
        // Too high a level is lowered, not refused: with a maximum of 3, a request for 7 is
        // carried out and stored as 3, and the call can still succeed.
        speed = uint16_t(model_->maxspeed);
    }
    const HRESULT hr = pl_->SetSpeed(speed, false);
    if (hr < 0) return hr;
    // Stored only after the settings have accepted the level, so a rejected value does not enter
    // the configuration.
    if (store_->hasTree()) store_->putUShort("FrameRate", speed);
    // Bandwidth and precise frame rate follow the level from the next start.
    pl_->preciseMode = false;
    return hr;
}

HRESULT BaseImpl::get_Speed(uint16_t* speed)
{
    if (!speed) return ZC_E_POINTER;
    ZEDRA_NEED_PL;
    *speed = pl_->speed;
    return ZC_S_OK;
}

// Skip (non-zero) or bin the reduced resolutions, on models that can.
HRESULT BaseImpl::put_Mode(int32_t skip)
{
    if (!(model_->flag & mflag::kBinSkip)) return ZC_E_NOTIMPL;
    ZEDRA_NEED_PL;
    const HRESULT hr = pl_->SetBinSkipMode(skip);
    // Writes back what the settings now hold rather than the argument, so the stored value and the
    // one in use agree.
    if (hr >= 0 && store_->hasTree()) store_->putByte("Skip", pl_->skip);
    return hr;
}

HRESULT BaseImpl::get_Mode(int32_t* skip)
{
    if (!(model_->flag & mflag::kBinSkip)) return ZC_E_NOTIMPL;
    if (!skip) return ZC_E_POINTER;
    ZEDRA_NEED_PL;
    *skip = pl_->skip;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_ExpTimeRange(uint32_t* mn, uint32_t* mx, uint32_t* def)
{
    ZEDRA_NEED_PL;
    // Each output is optional, so a caller may ask for just one of the three.
    if (mn) *mn = pl_->devMinTime;
    if (mx) *mx = pl_->devMaxTime;
    if (def) *def = pl_->devDefTime;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_ExpoAGainRange(uint16_t* mn, uint16_t* mx, uint16_t* def)
{
    ZEDRA_NEED_PL;
    // The gain limits come from the settings' model information, while the exposure times above
    // are the settings' own device values.
    const PlModelInfo& m = pl_->plModel();
    if (mn) *mn = m.gainMin;
    if (mx) *mx = m.gainMax;
    if (def) *def = m.gainDefault;
    return ZC_S_OK;
}

HRESULT BaseImpl::put_MaxAutoExpoTimeAGain(uint32_t t, uint16_t g) { ZEDRA_NEED_PL; return pl_->SetMaxAutoExpoTimeGain(t, g); }
HRESULT BaseImpl::put_MinAutoExpoTimeAGain(uint32_t t, uint16_t g) { ZEDRA_NEED_PL; return pl_->SetMinAutoExpoTimeGain(t, g); }
HRESULT BaseImpl::put_AutoExpoRange(uint32_t maxT, uint32_t minT, uint16_t maxG, uint16_t minG)
{
    ZEDRA_NEED_PL;
    return pl_->SetAutoExpoRange(maxT, minT, maxG, minG);
}

HRESULT BaseImpl::get_MaxAutoExpoTimeAGain(uint32_t* t, uint16_t* g)
{
    ZEDRA_NEED_PL;
    // Reads the same limits as get_AutoExpoRange, so both calls report a change made through
    // either setter.
    if (t) *t = pl_->aeMaxTime;
    if (g) *g = pl_->aeMaxGain;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_MinAutoExpoTimeAGain(uint32_t* t, uint16_t* g)
{
    ZEDRA_NEED_PL;
    if (t) *t = pl_->aeMinTime;
    if (g) *g = pl_->aeMinGain;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_AutoExpoRange(uint32_t* maxT, uint32_t* minT, uint16_t* maxG, uint16_t* minG)
{
    ZEDRA_NEED_PL;
    if (maxT) *maxT = pl_->aeMaxTime;
    if (minT) *minT = pl_->aeMinTime;
    if (maxG) *maxG = pl_->aeMaxGain;
    if (minG) *minG = pl_->aeMinGain;
    return ZC_S_OK;
}

// ---- colour and levels ----------------------------------------------------------

HRESULT BaseImpl::put_TempTint(int32_t t, int32_t n) { ZEDRA_NEED_PL; return pl_->SetTempTint(t, n); }
HRESULT BaseImpl::get_TempTint(int32_t* t, int32_t* n) { ZEDRA_NEED_PL; return pl_->GetTempTint(t, n); }
HRESULT BaseImpl::put_VignetEnable(int32_t on) { ZEDRA_NEED_PL; return pl_->SetVignetEnable(on != 0); }
HRESULT BaseImpl::get_VignetEnable(int32_t* on) { ZEDRA_NEED_PL; return pl_->GetVignetEnable(on); }
HRESULT BaseImpl::put_AuxRect(const RECT* r) { ZEDRA_NEED_PL; return pl_->SetAuxRect(r); }
HRESULT BaseImpl::get_AuxRect(RECT* r) { ZEDRA_NEED_PL; return pl_->GetAwbRect(r); }
HRESULT BaseImpl::put_LevelRange(uint16_t low[4], uint16_t high[4])
{
    // The null test has to come first because the trace reads all eight numbers from the arrays. A
    // null array is therefore reported before missing settings.
    if (!low || !high) return ZC_E_POINTER;
    ZTRACE_DEBUG("%s: low = %hu, %hu, %hu, %hu; high = %hu, %hu, %hu, %hu", "put_LevelRange", low[0], low[1], low[2], low[3],
                 high[0], high[1], high[2], high[3]);
    ZEDRA_NEED_PL;
    // The older call is the V2 call with mode 0 and no region, so both forms share one path.
    return pl_->SetLevelRangeV2(0, nullptr, low, high);
}
HRESULT BaseImpl::get_LevelRange(uint16_t low[4], uint16_t high[4])
{
    if (!low || !high) return ZC_E_POINTER;
    ZEDRA_NEED_PL;
    return pl_->get_LevelRangeV2(nullptr, nullptr, low, high);
}
HRESULT BaseImpl::put_LevelRangeV2(uint16_t mode, const RECT* roi, uint16_t low[4], uint16_t high[4])
{
    ZEDRA_NEED_PL;
    // The pointers go on untested, unlike in put_LevelRange, since a null region is a legal
    // argument here and the settings judge the rest.
    return pl_->SetLevelRangeV2(mode, roi, low, high);
}
HRESULT BaseImpl::get_LevelRangeV2(uint16_t* mode, RECT* roi, uint16_t low[4], uint16_t high[4])
{
    ZEDRA_NEED_PL;
    return pl_->get_LevelRangeV2(mode, roi, low, high);
}
HRESULT BaseImpl::LevelRangeAuto() { ZEDRA_NEED_PL; return pl_->LevelRangeAuto(); }

// ---- properties of the object -------------------------------------------------

int32_t BaseImpl::get_MaxSpeed() { return int32_t(model_->maxspeed); }

HRESULT BaseImpl::put_VignetAmountInt(int32_t v)
{
    ZEDRA_NEED_PL;
    double mid = 0;
    // Amount and midpoint are set together in the settings, so the current midpoint is read first
    // and written back unchanged.
    if (pl_->GetVignet(nullptr, &mid) < 0) return ZC_E_UNEXPECTED;
    // The integer is scaled as degrees into radians and then by 0.6: 50 becomes about 0.524.
    return pl_->SetVignet(v * M_PI / 180.0 * 0.6, mid);
}

HRESULT BaseImpl::get_VignetAmountInt(int32_t* out)
{
    ZEDRA_NEED_PL;
    double amount = 0;
    if (pl_->GetVignet(&amount, nullptr) < 0) return ZC_E_UNEXPECTED;
    // Reverses the scaling of the setter, and the cast drops any fraction.
    if (out) *out = int32_t(amount * 180.0 / kVignetAmountScale);
    return ZC_S_OK;
}

HRESULT BaseImpl::put_VignetMidPointInt(int32_t v)
{
    ZEDRA_NEED_PL;
    double amount = 0;
    if (pl_->GetVignet(&amount, nullptr) < 0) return ZC_E_UNEXPECTED;
    // One step is 1/400, so 100 is stored as 0.25; the getter multiplies by 400 to return to 100.
    // The amount is carried over unchanged.
    return pl_->SetVignet(amount, v * 0.0025);
}

HRESULT BaseImpl::get_VignetMidPointInt(int32_t* out)
{
    ZEDRA_NEED_PL;
    double mid = 0;
    if (pl_->GetVignet(nullptr, &mid) < 0) return ZC_E_UNEXPECTED;
    if (out) *out = int32_t(mid * 400.0);
    return ZC_S_OK;
}

HRESULT BaseImpl::get_MonoMode() { return (model_->flag & mflag::kMono) ? ZC_S_OK : ZC_S_FALSE; }

// Without settings the depth is taken as 8, which also makes put_BitDepthHigh refuse the high
// mode.
int32_t BaseImpl::get_MaxBitDepth() { return pl_ ? pl_->plModel().maxBitDepth : 8; }

HRESULT BaseImpl::get_BitDepthHigh(int32_t* high)
{
    if (!high) return ZC_E_POINTER;
    // The answer is derived from the pixel format in use: more than 8 bits counts as high.
    ZEDRA_NEED_PL;
    *high = pixelFormatInfo(pl_->pixelFormat()).bits > 8 ? 1 : 0;
    return ZC_S_OK;
}

HRESULT BaseImpl::put_BitDepthHigh(int32_t high)
{
    if (isAccessory()) return ZC_E_NOTIMPL;
    const bool v = high != 0;
    // Only switching on needs a deeper sensor; switching off is accepted on 8-bit models too.
    if (v && get_MaxBitDepth() <= 8) return ZC_E_NOTIMPL;
    // Repeating the present state is harmless and answers ZC_S_FALSE even during streaming, so
    // this test precedes the one for a started camera. A real change is possible only while
    // stopped.
    if (v == bitDepthHigh_) return ZC_S_FALSE;
    if (started_) return ZC_E_UNEXPECTED;
    bitDepthHigh_ = v;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_Temperature(int16_t* t)
{
    if (!(model_->flag & 0x400)) return ZC_E_NOTIMPL;
    if (!t) return ZC_E_POINTER;
    if (deviceFailed_) return ZC_E_UNEXPECTED;
    // A reading may come before the camera is started, so the device is opened on demand and a
    // failure to open is returned as it is.
    const int32_t open = EnsureOpen();
    if (open < 0) return open;
    if (!dev_ || !dev_->IsOpened()) return ZC_E_UNEXPECTED;
    int16_t v = 0;
    const int32_t hr = dev_->get_Temperature(&v);
    const uint64_t now = plat::nowMs();
    // A value outside -1000 to 1000 is treated like a failed read even when the device reports
    // success.
    if (hr < 0 || v < -1000 || v > 1000) {
        // A short disturbance is bridged with the last good value: one cached at 5000 ms still
        // answers a failed read at 5900 ms, but at 6100 ms the error is returned. The range test
        // keeps an unusable cache content from being handed out.
        if (tempCache_ >= -1000 && tempCache_ <= 1000 && now - tempTime_ <= 1000) {
            *t = tempCache_;
            return ZC_S_OK;
        }
        // An implausible value can come with a success code, which has to become an error here or
        // the caller would trust an output that was never written.
        return hr < 0 ? hr : ZC_E_FAIL;
    }
    // Only values that passed the check reach the cache, together with the time that the 1000 ms
    // limit is measured from.
    tempCache_ = v;
    tempTime_ = now;
    *t = v;
    return hr;
}

HRESULT BaseImpl::put_Temperature(int16_t target) { return put_TECTarget(target); }

HRESULT BaseImpl::get_Fan(int16_t* level)
{
    if (!(model_->flag & mflag::kFan)) return ZC_E_NOTIMPL;
    // What follows is the level held by the settings, not a speed measured on the device; without
    // settings it is 0.
    if (!level) return ZC_E_POINTER;
    *level = int16_t(pl_ ? pl_->fan : 0);
    return ZC_S_OK;
}

HRESULT BaseImpl::get_Tec(int32_t* on)
{
    if (!(model_->flag & mflag::kTec)) return ZC_E_NOTIMPL;
    if (!on) return ZC_E_POINTER;
    *on = (model_->flag & 0x80) && pl_ ? pl_->tec : 0;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_TECTarget(int32_t* target)
{
    if (!(model_->flag & mflag::kTec)) return ZC_E_NOTIMPL;
    if (!target) return ZC_E_POINTER;
    if (usb_) {
        // A USB device is asked first. Only ZC_E_NOTIMPL leads on to the stored target; any other
        // result, failure included, is final.
        const HRESULT hr = usb_->get_TecTarget(target);
        if (hr != ZC_E_NOTIMPL) return hr;
    }
    *target = pl_ ? pl_->tecTarget : 0;
    return ZC_S_OK;
}


// The count comes from the model entry and is 0 when either the settings or the entry is absent.
int32_t BaseImpl::get_Field() { return pl_ && pl_->modelEntry() ? pl_->modelEntry()->fieldcount : 0; }

HRESULT BaseImpl::get_PixelSize(uint32_t index, float* x, float* y)
{
    if (index >= model_->preview || index >= ZEDRACAM_MAX_RES) return ZC_E_INVALIDARG;
    if (!x && !y) return ZC_E_POINTER;
    // The model table keeps a binned resolution's ratio as 1/b (output over
    // sensor pixels), so one output pixel covers den / num sensor pixels,
    // times the device's own binning.
    const ResolutionEntry* r = pl_ && pl_->modelEntry() ? pl_->modelEntry()->restable : nullptr;
    // A missing table or a zero entry counts as 1, which also keeps the division below valid.
    const double num = r && r[index].binNum ? r[index].binNum : 1.0;
    const double den = r && r[index].binDen ? r[index].binDen : 1.0;
    const double bh = dev_ ? dev_->binH : 1, bv = dev_ ? dev_->binV : 1;
    // With a 2.4 micron pixel, a ratio of 1/2 and device binning 2 the result is 2 * 2.4 * 2 / 1 =
    // 9.6 microns.
    if (x) *x = float(den * model_->xpixsz * bh / num);
    if (y) *y = float(den * model_->ypixsz * bv / num);
    return ZC_S_OK;
}

int32_t BaseImpl::get_FanMaxSpeed() { return (model_->flag & mflag::kFan) ? int32_t(model_->maxfanspeed) : ZC_E_NOTIMPL; }

HRESULT BaseImpl::get_PixelFormat(int32_t* format)
{
    if (isAccessory()) return ZC_E_NOTIMPL;
    return get_Option(26, format);
}

HRESULT BaseImpl::put_PixelFormat(uint32_t format)
{
    if (isAccessory()) return ZC_E_NOTIMPL;
    ZEDRA_NEED_PL;
    // The range test runs first, so formatSupported is asked only about existing formats, and the
    // later narrowing to uint8_t is applied to a checked number.
    if (format >= kPixelFormatCount || !pl_->formatSupported(format)) return ZC_E_INVALIDARG;
    // Choosing the present format again is no error while streaming; only a real change needs a
    // stopped camera.
    if (pl_->pixelFormat() == format) return ZC_S_FALSE;
    if (started_) return ZC_E_UNEXPECTED;
    pl_->setPixelFormat(uint8_t(format));
    store_->putByte("PixelFormat", uint8_t(format));
    // An engine that already exists is renewed, after the settings carry the new format. Without
    // one there is nothing to renew.
    if (pl_->hasEngine()) pl_->PlbNew();
    return ZC_S_OK;
}

HRESULT BaseImpl::get_PixelFormatSupport(int8_t index, int32_t* format)
{
    ZEDRA_NEED_PL;
    // The special index -1 returns the number of supported formats, which a caller needs as the
    // limit for the indices from 0.
    if (index == -1) {
        if (!format) return ZC_E_POINTER;
        *format = int32_t(pl_->supportedCount());
        return ZC_S_OK;
    }
    int32_t n = 0;
    for (uint32_t f = 0; f < kPixelFormatCount; ++f) {
        if (!pl_->formatSupported(f)) continue;
        // The index counts supported formats only: if 0, 2 and 4 are supported, index 1 gives
        // format 2. Other negative indices never match and end as ZC_E_INVALIDARG.
        if (n++ == index) {
            if (!format) return ZC_E_POINTER;
            *format = int32_t(f);
            return ZC_S_OK;
        }
    }
    return ZC_E_INVALIDARG;
}

HRESULT BaseImpl::get_RealTime(int32_t* mode)
{
    if (!mode) return ZC_E_POINTER;
    ZEDRA_NEED_PL;
    *mode = pl_->realTime;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_ModelFlags(uint64_t* flags)
{
    if (!flags) return ZC_E_POINTER;
    *flags = model_->flag;
    return ZC_S_OK;
}

HRESULT BaseImpl::GetHistogramV2(histogramCallback fn, void* ctx)
{
    // The function pointer is carried as void*, so whoever calls it must cast it back to exactly
    // histogramCallback. The same holds for the demosaic callback with its own type.
    if (pl_) pl_->setHistogramV2(reinterpret_cast<void*>(fn), ctx);
    return ZC_S_OK;
}

HRESULT BaseImpl::put_Demosaic(demosaicCallback fn, void* ctx)
{
    if (pl_) pl_->setDemosaic(reinterpret_cast<void*>(fn), ctx);
    return ZC_S_OK;
}

HRESULT BaseImpl::put_Process(processCallback fn, void* ctx)
{
    if (pl_) pl_->setProcess(fn, ctx);
    return ZC_S_OK;
}


HRESULT BaseImpl::export_Cfg(const char* name)
{
    // Brings the stored values in line with the live settings just before the export, so the file
    // reflects the present state. Without a tree there is nothing to update.
    if (pl_ && store_->hasTree()) {
        store_->putByte("PreviewSize", pl_->resolution);
        store_->putUShort("FrameRate", pl_->speed);
        store_->putByte("PixelFormat", pl_->pixelFormat());
    }
    // The store's EEPROM writer refuses to overlap the camera's name record at address 0.
    if (!dev_) return exportCfg(*store_, nullptr, name);
    // The adapter sits on the stack and is gone once this method returns; it gives the export
    // access to this device's EEPROM.
    DeviceEeprom eeprom(*dev_);
    return exportCfg(*store_, &eeprom, name);
}

// ---- still sizes ----------------------------------------------------------------

HRESULT BaseImpl::put_StillSize(int32_t width, int32_t height)
{
    // Still sizes are the leading entries of the same table as the preview sizes, so the search
    // stops at the smaller of the two counts.
    const int32_t i = resolutionOf(width, height, std::min(model_->still, model_->preview));
    if (i < 0) {
        ZTRACE_ERROR("%s: bad, %d x %d", "put_StillSize", width, height);
        return ZC_E_INVALIDARG;
    }
    return put_eStillSize(uint32_t(i));
}

HRESULT BaseImpl::get_StillSize(int32_t* width, int32_t* height)
{
    // A model without stills has count 0 and no valid index, hence the separate test even though
    // still_ may be 0.
    if (model_->still == 0 || still_ >= model_->still || still_ >= model_->preview) return ZC_E_INVALIDARG;
    if (width) *width = int32_t(model_->res[still_].width);
    if (height) *height = int32_t(model_->res[still_].height);
    return ZC_S_OK;
}

HRESULT BaseImpl::put_eStillSize(uint32_t index)
{
    if (index >= model_->still || index >= ZEDRACAM_MAX_RES) return ZC_E_INVALIDARG;
    still_ = uint8_t(index);
    // The choice always takes effect in still_; it is recorded for export only when the store has
    // a tree.
    if (store_->hasTree()) store_->putByte("StillSize", still_);
    return ZC_S_OK;
}

HRESULT BaseImpl::get_eStillSize(uint32_t* index)
{
    if (model_->still == 0) return ZC_E_INVALIDARG;
    if (!index) return ZC_E_POINTER;
    *index = still_;
    return ZC_S_OK;
}

int32_t BaseImpl::get_StillResolutionNumber() { return int32_t(model_->still); }

HRESULT BaseImpl::get_StillResolution(uint32_t index, int32_t* width, int32_t* height)
{
    // The table is shared with the preview sizes, so the index must lie within both counts as well
    // as within the array.
    if (index >= model_->still || index >= model_->preview || index >= ZEDRACAM_MAX_RES) return ZC_E_INVALIDARG;
    if (width) *width = int32_t(model_->res[index].width);
    if (height) *height = int32_t(model_->res[index].height);
    return ZC_S_OK;
}

// ---- identity -------------------------------------------------------------------

HRESULT BaseImpl::get_SerialNumber(char* out)
{
    if (!out) return ZC_E_POINTER;
    // Clears the full length, so the caller's buffer must hold ZEDRACAM_MAX_SERIAL bytes. The
    // zeros also supply the terminator for the copy at the end.
    std::memset(out, 0, ZEDRACAM_MAX_SERIAL);
    // A serial number in the settings' extra data is preferred, and the device is then not opened.
    // Only an exact ZC_S_OK counts; anything else falls through to the USB read.
    if (pl_ && pl_->copy_ExtraData(out, ZEDRACAM_MAX_SERIAL) == ZC_S_OK) return ZC_S_OK;
    if (!usb_) return ZC_E_NOTIMPL;
    const int32_t open = EnsureOpen();
    if (open < 0) return open;
    char text[64] = {};
    const int32_t hr = usb_->ReadSN(text, sizeof text);
    if (hr < 0) return hr;
    // Copies at most one byte less than the buffer and adds no terminator itself, because the last
    // byte is still zero from the clearing above.
    std::memcpy(out, text, std::min<size_t>(strnlen(text, sizeof text), ZEDRACAM_MAX_SERIAL - 1));
    return ZC_S_OK;
}

HRESULT BaseImpl::get_DisplayName(char* out)
{
    if (!out) return ZC_E_POINTER;
    // The model's name: the firmware update matches packages against it.
    const std::string name = model_ && model_->name ? plat::utf16ToUtf8(model_->name) : std::string();
    // The limit counts UTF-8 bytes, not characters, and leaves one for the terminator.
    const size_t n = std::min<size_t>(name.size(), ZEDRACAM_MAX_NAME - 1);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
    return ZC_S_OK;
}

// The device answers its version texts as named properties: USB devices
// through their version requests, network devices from their description.
namespace {
HRESULT remoteText(Cam* dev, bool, const char* key, char* out)
{
    if (!dev) return ZC_E_NOTIMPL;
    if (!out) return ZC_E_POINTER;
    // The device may write up to ZEDRACAM_MAX_VERSION bytes, so the output must be at least that
    // large; the export layer passes a larger local buffer.
    const int32_t hr = dev->GetProperty(key, out, ZEDRACAM_MAX_VERSION);
    // A positive success code is flattened to ZC_S_OK, while an error keeps its own value.
    return hr < 0 ? hr : ZC_S_OK;
}
} // namespace

// The four version queries differ only in the property name, which the device has to recognise
// exactly as spelled.
HRESULT BaseImpl::get_FwVersion(char* out) { return remoteText(dev_, isRemote(), "fwversion", out); }
HRESULT BaseImpl::get_HwVersion(char* out) { return remoteText(dev_, isRemote(), "hwversion", out); }
HRESULT BaseImpl::get_ProductionDate(char* out) { return remoteText(dev_, isRemote(), "productiondate", out); }
HRESULT BaseImpl::get_FpgaVersion(char* out) { return remoteText(dev_, isRemote(), "fpgaversion", out); }

HRESULT BaseImpl::get_Revision(uint16_t* out)
{
    if (!out) return ZC_E_POINTER;
    // The revision is known only to the USB side, so a camera reached another way answers
    // ZC_E_NOTIMPL.
    if (!usb_) return ZC_E_NOTIMPL;
    *out = usb_->revision();
    return ZC_S_OK;
}

} // namespace zedra

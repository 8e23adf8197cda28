// Image property slots of the camera object: colour and tone values of the
// pipeline engine, flips, balances, measurement rectangles, the caller's
// tables and matrix, the one-shot balances, the cooling mirrors of the
// options, and the thin slots that reach the device's memory, pipes and
// serial port. Engine values are single words written without a lock; the
// pipeline reads them at its next frame.
#include "sdk/core/BaseImpl.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/CIo.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <atomic>
#include <cstring>

namespace zedra {

namespace {

// Used by put_Tec alone, to decide whether pl_->tec counts as the present cooler state or 0 does.
constexpr uint64_t kFlagCooler = 0x80;
// USB EEPROM: the name record up to 72, the RdEEPROM area up to 192, the user area after it.
constexpr uint32_t kEepromNameEnd = 72;
constexpr uint32_t kEepromUserStart = 192;
// Top address bit of the user EEPROM calls. It marks an address counted from the start of the
// memory and is stripped before the device sees it, so 0x80000000 means byte 0 while a plain 0
// means byte 192 on a USB camera.
constexpr uint32_t kAbsoluteAddress = 0x80000000u;

// One step on whichever engine exists (8-bit first); E_UNEXPECTED without one.
template <typename F> HRESULT onEngine(PlBase* pl, F&& f)
{
    // The callable is generic because the two engines are different types: its body has to compile
    // for both, and for both it must yield a value that fits HRESULT. The slots below rely on this
    // check for a null pl_ as well as for a missing engine, so a callable always gets a live
    // engine.
    if (!pl || !pl->hasEngine()) return ZC_E_UNEXPECTED;
    return pl->engine8() ? f(*pl->engine8()) : f(*pl->engine16());
}

// Black-balance offsets are at most the format's sample range.
uint32_t blackBalanceLimit(const PlBase& pl, uint64_t flags)
{
    // The result is an inclusive limit, so 256 itself passes for 8-bit output. The current pixel
    // format counts as well as the model: a deep camera switched to an 8-bit format drops to 256
    // here, before its flags are looked at.
    if (pl.plModel().maxBitDepth <= 8 || pixelFormatInfo(pl.pixelFormat()).bits <= 8) return 256;
    // The masks are tried from the smallest range to the largest and the first match wins. A model
    // that matched both this mask and the 4096 one would get 1024, so the order of these tests is
    // part of the result.
    if (flags & 0x200000000001000ull) return 1024;
    if (flags & mflag::bit(55)) return 2048;
    if (flags & 0x20000200002000ull) return 4096;
    if (flags & 0x4000) return 16384;
    // No flag matched. A uint16_t offset can't exceed 65536, so put_BlackBalance accepts every
    // value in this case.
    return 65536;
}

} // namespace

// A fixed property of the model, by which the colour slots refuse. It is separate from
// setting.monochrome, which put_Chrome switches on a colour camera, and from the engine's own
// mono().
bool BaseImpl::monochrome() const { return model_->flag & mflag::kMono; }

// ---- hue, saturation, brightness, contrast, gamma -------------------------------------------

HRESULT BaseImpl::putHsb(int which, int32_t v, const char* name, int32_t lo, int32_t hi)
{
    // The model is tested before the range, so a monochrome camera answers E_NOTIMPL even for a
    // value that is out of range.
    if (monochrome()) return ZC_E_NOTIMPL;
    ZTRACE_DEBUG("%s: %d", name, v);
    if (v < lo || v > hi) return ZC_E_INVALIDARG;
    return onEngine(pl_, [&](auto& e) {
        const PlSetting& s = e.setting;
        // PL_SetHSB takes all three values at once. The one picked by which (0 hue, 1 saturation,
        // 2 brightness) is replaced and the other two are passed back from the engine's present
        // setting; put_Saturation(100) with hue 10 and brightness 5 sends 10, 100, 5.
        PL_SetHSB(&e, which == 0 ? v : s.hue, which == 1 ? v : s.saturation, which == 2 ? v : s.brightness);
        return ZC_S_OK;
    });
}

// One getter serves five slots through a pointer to a PlSetting member. The colour flag makes hue,
// saturation and brightness refuse on a monochrome model, while contrast and gamma stay readable
// there.
HRESULT BaseImpl::getSetting(int32_t* out, int32_t PlSetting::*field, bool colour)
{
    if (colour && monochrome()) return ZC_E_NOTIMPL;
    if (!out) return ZC_E_POINTER;
    return onEngine(pl_, [&](auto& e) {
        *out = e.setting.*field;
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::put_Hue(int32_t v) { return putHsb(0, v, "SetHue", -180, 180); }
HRESULT BaseImpl::put_Saturation(int32_t v) { return putHsb(1, v, "SetSaturation", 0, 255); }
HRESULT BaseImpl::put_Brightness(int32_t v) { return putHsb(2, v, "SetBrightness", -255, 255); }
HRESULT BaseImpl::get_Hue(int32_t* v) { return getSetting(v, &PlSetting::hue, true); }
HRESULT BaseImpl::get_Saturation(int32_t* v) { return getSetting(v, &PlSetting::saturation, true); }
HRESULT BaseImpl::get_Brightness(int32_t* v) { return getSetting(v, &PlSetting::brightness, true); }
HRESULT BaseImpl::get_Contrast(int32_t* v) { return getSetting(v, &PlSetting::contrast, false); }
HRESULT BaseImpl::get_Gamma(int32_t* v) { return getSetting(v, &PlSetting::gamma, false); }

HRESULT BaseImpl::put_Contrast(int32_t v)
{
    ZTRACE_DEBUG("%s: %d", "SetContrast", v);
    if (v < -255 || v > 255) return ZC_E_INVALIDARG;
    // Contrast and gamma go in through one call, so each setter passes the other's present value
    // along. Sending a constant in its place would reset the other one on every change.
    return onEngine(pl_, [&](auto& e) { return PL_SetContrastGamma(&e, v, e.setting.gamma); });
}

HRESULT BaseImpl::put_Gamma(int32_t v)
{
    ZTRACE_DEBUG("%s: %d", "SetGamma", v);
    // Gamma has its own range, 20 to 180 inclusive, unlike the signed range of contrast; 0 is
    // refused.
    if (v < 20 || v > 180) return ZC_E_INVALIDARG;
    return onEngine(pl_, [&](auto& e) { return PL_SetContrastGamma(&e, e.setting.contrast, v); });
}

// ---- monochrome output, negative, flips ------------------------------------------------------

HRESULT BaseImpl::get_Chrome(int32_t* v)
{
    if (!v) return ZC_E_POINTER;
    // A monochrome model reports 1 with S_FALSE, which is still a success code, and does so
    // without needing an engine. A colour camera without an engine fails instead.
    if (monochrome()) {
        *v = 1;
        return ZC_S_FALSE;
    }
    return onEngine(pl_, [&](auto& e) {
        *v = e.setting.monochrome ? 1 : 0;
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::put_Chrome(int32_t v)
{
    if (monochrome()) return ZC_E_NOTIMPL;
    ZTRACE_DEBUG("%s: %d", "SetMonochrome", v);
    const HRESULT hr = onEngine(pl_, [&](auto& e) {
        ZTRACE_DEBUG("%s: %d", "PL_SetMono", v);
        // An engine that is itself mono keeps its setting, yet the call still succeeds and goes on
        // to the chromeChanged hook. Any nonzero v is stored as 1.
        if (!e.mono()) e.setting.monochrome = v != 0 ? 1 : 0;
        return ZC_S_OK;
    });
    // A successful hr proves that pl_ is not null, since onEngine fails without it; that is why
    // pl_ is used here unchecked. The hook runs after each successful call, even when the value
    // did not change.
    if (hr >= 0 && pl_->chromeChanged) pl_->chromeChanged();
    return hr;
}

HRESULT BaseImpl::put_Negative(int32_t v)
{
    ZTRACE_DEBUG("%s: %d", "SetNegative", v);
    return onEngine(pl_, [&](auto& e) {
        ZTRACE_DEBUG("%s: %d", "PL_SetNegative", v);
        // One bit of a word the running pipeline reads: changed in place.
        std::atomic_ref<uint32_t> flags(e.setting.flags);
        // Atomic or and and touch this bit alone. The same word holds the rotation flags, and a
        // plain read, change and write could lose a change made to them from another thread in
        // between. Relaxed order is enough because no other data is published with the bit.
        if (v) flags.fetch_or(kFlagNegative, std::memory_order_relaxed);
        else flags.fetch_and(~uint32_t(kFlagNegative), std::memory_order_relaxed);
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::get_Negative(int32_t* v)
{
    if (!v) return ZC_E_POINTER;
    return onEngine(pl_, [&](auto& e) {
        *v = (e.setting.flags & kFlagNegative) ? 1 : 0;
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::putMirror(uint8_t bit, int32_t v)
{
    return onEngine(pl_, [&](auto& e) {
        // Sets or clears one bit and keeps the other flip. With mirror at 1 (horizontal), turning
        // the vertical flip on gives 1 | 2 = 3, and turning it off again gives 3 & ~2 = 1.
        const uint8_t m = v ? uint8_t(e.setting.mirror | bit) : uint8_t(e.setting.mirror & ~bit);
        // An unchanged flip returns S_FALSE and writes nothing, so callers should test for failure
        // and not for equality with S_OK.
        if (m == e.setting.mirror) return ZC_S_FALSE;
        std::atomic_ref<uint8_t>(e.setting.mirror).store(m, std::memory_order_relaxed); // read by the running pipeline
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::getMirror(uint8_t bit, int32_t* v)
{
    if (!v) return ZC_E_POINTER;
    return onEngine(pl_, [&](auto& e) {
        *v = (e.setting.mirror & bit) ? 1 : 0;
        return ZC_S_OK;
    });
}

// Bit 2 of the mirror byte is the vertical flip and bit 1 the horizontal one; each getter must use
// the same bit as its setter.
HRESULT BaseImpl::put_VFlip(int32_t v) { return putMirror(2, v); }
HRESULT BaseImpl::get_VFlip(int32_t* v) { return getMirror(2, v); }
HRESULT BaseImpl::put_HFlip(int32_t v) { return putMirror(1, v); }
HRESULT BaseImpl::get_HFlip(int32_t* v) { return getMirror(1, v); }

// ---- white and black balance -------------------------------------------------------------------

HRESULT BaseImpl::put_WhiteBalanceGain(int32_t g[3])
{
    if (monochrome()) return ZC_E_NOTIMPL;
    if (!g) return ZC_E_POINTER;
    // RGB gains apply only while the store is not in temp/tint mode. In that mode both the setter
    // and the getter refuse, so the two ways of balancing white don't mix.
    if (store_->tempTint()) return ZC_E_NOTIMPL;
    ZTRACE_DEBUG("%s: %d, %d, %d", "PL_SetWhiteBalanceGain", g[0], g[1], g[2]);
    return onEngine(pl_, [&](auto& e) {
        // A mono engine reports success but neither stores nor applies the gains.
        if (e.mono()) return ZC_S_OK;
        int32_t c[3];
        // Out-of-range gains are clamped, not refused, and the clamped values are what the store
        // receives. The trace above shows the caller's original numbers.
        for (int i = 0; i < 3; ++i) c[i] = std::clamp(g[i], -127, 127);
        store_->putInt("WBGainR", c[0]);
        store_->putInt("WBGainG", c[1]);
        store_->putInt("WBGainB", c[2]);
        // The engine holds gains offset by 128, so the range -127 to 127 becomes 1 to 255 and a
        // neutral 0 becomes 128. A caller's 200 is clamped to 127 and kept as 255. The fields must
        // be set before PL_UpdateWbGain is called on the engine.
        e.wbGain = {c[0] + 128, c[1] + 128, c[2] + 128};
        PL_UpdateWbGain(&e);
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::get_WhiteBalanceGain(int32_t g[3])
{
    if (monochrome()) return ZC_E_NOTIMPL;
    if (!g) return ZC_E_POINTER;
    if (store_->tempTint()) return ZC_E_NOTIMPL;
    return onEngine(pl_, [&](auto& e) {
        // Removes the offset of 128 that the setter adds. A caller who set 200 reads back 127, the
        // clamped value.
        g[0] = e.wbGain.r - 128;
        g[1] = e.wbGain.g - 128;
        g[2] = e.wbGain.b - 128;
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::put_BlackBalance(uint16_t o[3])
{
    if (!o) return ZC_E_POINTER;
    if (!pl_) return ZC_E_UNEXPECTED;
    // A monochrome model has one level for the whole image, so three different offsets are refused
    // and not silently reduced to one.
    if (monochrome() && (o[0] != o[1] || o[1] != o[2])) return ZC_E_INVALIDARG;
    // The limit follows the pixel format in use at this moment. It is checked only here, when
    // offsets are set, so a later change of format does not pass through this test.
    const uint32_t limit = blackBalanceLimit(*pl_, model_->flag);
    if (o[0] > limit || o[1] > limit || o[2] > limit) return ZC_E_INVALIDARG;
    ZTRACE_DEBUG("%s: %d, %d, %d", "PL_SetBlackBalance", o[0], o[1], o[2]);
    return onEngine(pl_, [&](auto& e) {
        std::memcpy(e.setting.bbOffset, o, sizeof e.setting.bbOffset);
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::get_BlackBalance(uint16_t o[3])
{
    if (!o) return ZC_E_POINTER;
    return onEngine(pl_, [&](auto& e) {
        std::memcpy(o, e.setting.bbOffset, sizeof e.setting.bbOffset);
        return ZC_S_OK;
    });
}

// ---- vignetting (double forms) -----------------------------------------------------------------

HRESULT BaseImpl::put_VignetAmount(double v)
{
    if (!pl_) return ZC_E_UNEXPECTED;
    double mid = 0;
    // Amount and midpoint are set together, so the midpoint is read first and handed back
    // unchanged. GetVignet takes null for the value that isn't wanted.
    if (pl_->GetVignet(nullptr, &mid) < 0) return ZC_E_UNEXPECTED;
    return pl_->SetVignet(std::clamp(v, -100.0, 100.0), mid);
}

HRESULT BaseImpl::get_VignetAmount(double* v)
{
    if (!v) return ZC_E_POINTER;
    return pl_ ? pl_->GetVignet(v, nullptr) : ZC_E_UNEXPECTED;
}

HRESULT BaseImpl::put_VignetMidPoint(double v)
{
    if (!pl_) return ZC_E_UNEXPECTED;
    double amount = 0;
    if (pl_->GetVignet(&amount, nullptr) < 0) return ZC_E_UNEXPECTED;
    // The mirror image of put_VignetAmount: the amount is kept and the midpoint is clamped to 0 to
    // 0.25, so a request for 1.0 is set as 0.25.
    return pl_->SetVignet(amount, std::clamp(v, 0.0, 0.25));
}

HRESULT BaseImpl::get_VignetMidPoint(double* v)
{
    if (!v) return ZC_E_POINTER;
    return pl_ ? pl_->GetVignet(nullptr, v) : ZC_E_UNEXPECTED;
}

// ---- rectangles ---------------------------------------------------------------------------------

HRESULT BaseImpl::put_AuxRectShow(int32_t v)
{
    return onEngine(pl_, [&](auto& e) {
        e.showAeRect = v != 0;
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::get_AuxRectShow(int32_t* v)
{
    if (!v) return ZC_E_POINTER;
    return onEngine(pl_, [&](auto& e) {
        *v = e.showAeRect ? 1 : 0;
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::put_AWBAuxRect(const RECT* r)
{
    if (monochrome()) return ZC_E_NOTIMPL;
    return pl_ ? pl_->SetAwbRect(r) : ZC_E_UNEXPECTED;
}

HRESULT BaseImpl::get_AWBAuxRect(RECT* r)
{
    if (monochrome()) return ZC_E_NOTIMPL;
    return pl_ ? pl_->GetAwbRect(r) : ZC_E_UNEXPECTED;
}

// The exposure and black-balance rectangles have no monochrome test, unlike the white-balance pair
// above, as they make sense without colour.
HRESULT BaseImpl::put_AEAuxRect(const RECT* r) { return pl_ ? pl_->SetAeRect(r) : ZC_E_UNEXPECTED; }
HRESULT BaseImpl::get_AEAuxRect(RECT* r) { return pl_ ? pl_->GetAeRect(r) : ZC_E_UNEXPECTED; }
HRESULT BaseImpl::put_ABBAuxRect(const RECT* r) { return pl_ ? pl_->SetAbbRect(r) : ZC_E_UNEXPECTED; }
HRESULT BaseImpl::get_ABBAuxRect(RECT* r) { return pl_ ? pl_->GetAbbRect(r) : ZC_E_UNEXPECTED; }

// ---- the caller's tables and matrix ----------------------------------------------------------

HRESULT BaseImpl::put_Linear(const uint8_t* lut8, const uint16_t* lut16)
{
    if (!pl_) return ZC_E_UNEXPECTED;
    // A deep camera runs either engine: both tables or neither.
    if (pl_->plModel().maxBitDepth > 8 && (!lut8) != (!lut16)) return ZC_E_POINTER;
    // Reached with both tables, with neither, or, on a model of at most 8 bits, with just one of
    // them.
    pl_->setLinear(lut8, lut16);
    return ZC_S_OK;
}

HRESULT BaseImpl::put_Curve(const uint8_t* lut8, const uint16_t* lut16)
{
    if (!pl_) return ZC_E_UNEXPECTED;
    if (!pl_->plModel().curveCapable) return ZC_E_NOTIMPL;
    // Same pairing rule as put_Linear: on a deep camera one table without the other is refused,
    // while two nulls pass.
    if (pl_->plModel().maxBitDepth > 8 && (!lut8) != (!lut16)) return ZC_E_POINTER;
    pl_->setUserCurve(lut8, lut16);
    return ZC_S_OK;
}

HRESULT BaseImpl::put_ColorMatrix(const double m[9])
{
    if (monochrome()) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const ModelEntry* e = pl_->modelEntry();
    // Three sources in order: the caller's matrix; for null, the model's own matrix if the process
    // configuration enables it and its first element is not 0; otherwise the identity. A first
    // element of 0 is taken to mean that the model has no matrix.
    const double* src = m ? m : (processConfig().thisMatrix && e && e->colormatrix[0] != 0.0) ? e->colormatrix : kIdentity;
    // The nine values are copied, so the caller's array need not outlive the call.
    // ApplyColorMatrix has to come after the copy, as it takes no matrix of its own.
    std::memcpy(pl_->colorMatrix, src, sizeof pl_->colorMatrix);
    pl_->ApplyColorMatrix();
    return ZC_S_OK;
}

HRESULT BaseImpl::put_InitWBGain(const uint16_t g[3])
{
    if (monochrome()) return ZC_E_NOTIMPL;
    if (!g) return ZC_E_POINTER;
    if (!pl_) return ZC_E_UNEXPECTED;
    for (int i = 0; i < 3; ++i) pl_->initWbGain[i] = g[i];
    pl_->PushInitWbGain();
    return ZC_S_OK;
}

// ---- one-shot balances and the histogram ------------------------------------------------------

HRESULT BaseImpl::AwbOnce(tempTintCallback fn, void* ctx)
{
    if (monochrome()) return ZC_E_NOTIMPL;
    if (!started_) return ZC_E_UNEXPECTED;
    st_->tempTintFn = fn;
    st_->tempTintCtx = ctx;
    ZTRACE_DEBUG("%s", "AwbOnce");
    // AwbOnce works only in temp/tint mode and AwbInit only outside it, so at most one of the two
    // can arm the engine for a given store mode.
    if (!store_->tempTint()) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    // The result handler is installed before the engine is armed below, because a running pipeline
    // may finish a balance soon after. It captures this, so the object must outlive any result
    // still to come. The caller's function is handled first and event 2 is sent after it.
    pl_->tempTintResult = [this](int32_t t, int32_t n) {
        onTempTint(t, n);
        EvtCallback(2);
    };
    ZTRACE_DEBUG("%s", "PL_AwbOnce");
    return onEngine(pl_, [&](auto& e) {
        if (e.mono()) return ZC_E_NOTIMPL;
        e.awbArmed = true; // set last: the pipeline acts on it at its next frame
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::AwbInit(whiteBalanceCallback fn, void* ctx)
{
    if (monochrome()) return ZC_E_NOTIMPL;
    if (!started_) return ZC_E_UNEXPECTED;
    st_->wbFn = fn;
    st_->wbCtx = ctx;
    ZTRACE_DEBUG("%s", "AwbInit");
    if (store_->tempTint()) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    // Unlike the temp/tint handler, this one sends no event here; it only passes the gains to
    // onWhiteBalance.
    pl_->whiteBalanceResult = [this](const int32_t* g) { onWhiteBalance(g); };
    ZTRACE_DEBUG("%s", "PL_AwbInit");
    return onEngine(pl_, [&](auto& e) {
        if (e.mono()) return ZC_E_NOTIMPL;
        e.awbArmed = true;
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::AbbOnce(blackBalanceCallback fn, void* ctx)
{
    if (!started_) return ZC_E_UNEXPECTED;
    st_->bbFn = fn;
    st_->bbCtx = ctx;
    ZTRACE_DEBUG("%s", "AbbOnce");
    if (!pl_) return ZC_E_UNEXPECTED;
    ZTRACE_DEBUG("%s", "PL_AbbOnce");
    // Same order as the white balances: handler first, abbArmed last. There is no colour test and
    // no store mode to match, so this one-shot also runs on a monochrome camera.
    pl_->blackBalanceResult = [this](const uint16_t* o) { onBlackBalance(o); };
    return onEngine(pl_, [&](auto& e) {
        e.abbArmed = true;
        return ZC_S_OK;
    });
}

// The plain form only chooses the mode, 3 when histogramMode_ is set and 1 otherwise, and leaves
// all checks to GetHistogramMode.
HRESULT BaseImpl::GetHistogram(histogramCallback fn, void* ctx) { return GetHistogramMode(fn, ctx, histogramMode_ ? 3 : 1); }

HRESULT BaseImpl::GetHistogramMode(histogramCallback fn, void* ctx, int32_t mode)
{
    if (!started_) return ZC_E_UNEXPECTED;
    if (!pl_) return ZC_E_UNEXPECTED;
    // The request is recorded in pl_ first and then pushed; reversing the two calls would push the
    // previous callback and mode.
    pl_->setHistogramRequest(reinterpret_cast<void*>(fn), ctx, uint32_t(mode));
    pl_->PushHistogramRequest();
    return ZC_S_OK;
}

// ---- cooling and fan (the options' mirrors) ---------------------------------------------------

HRESULT BaseImpl::put_Fan(int32_t level)
{
    if (!(model_->flag & mflag::kFan)) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    // Bit 15 asks for the model's default speed. Small negative numbers have that bit set too, so
    // -1 also means the default; without a model entry the default is 0.
    if (level & 0x8000) {
        level = pl_->modelEntry() ? pl_->modelEntry()->deffanspeed : 0;
        ZTRACE_DEBUG("%s: default, %hu", "put_Fan", uint16_t(level));
    }
    // Catches what the default test lets through, such as 0x10000, whose bit 15 is clear. The cast
    // to uint16_t below would turn that value into 0.
    if (level < 0 || level > 0xFFFF) return ZC_E_INVALIDARG;
    // The shortcut holds only while the camera is started. Before that, even an equal level goes
    // through EnsureOpen and SetFan.
    if (started_ && pl_->fan == level) return ZC_S_FALSE;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return pl_->SetFan(uint16_t(level));
}

HRESULT BaseImpl::put_Tec(int32_t on)
{
    if (!(model_->flag & mflag::kTec)) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    // The value itself is compared, not reduced to 0 or 1.
    const int32_t current = (model_->flag & kFlagCooler) ? pl_->tec : 0;
    // With tec at 1, a second call with 1 returns S_FALSE, but a call with 2 differs from it and
    // sends SetTec(true) again.
    if (started_ && on == current) return ZC_S_FALSE;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return pl_->SetTec(on != 0);
}

HRESULT BaseImpl::put_TECTarget(int32_t target)
{
    if (!(model_->flag & mflag::kTec)) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    // Any target at or below -2730 asks for the model's default. The replacement is made before
    // the comparison, so asking for the default while it is already in force on a started camera
    // returns S_FALSE.
    if (target <= -2730) {
        target = pl_->modelEntry() ? pl_->modelEntry()->deftectarget : 0;
        ZTRACE_DEBUG("%s: default, %d", "put_TECTarget", target);
    }
    if (started_ && pl_->tecTarget == target) return ZC_S_FALSE;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return pl_->SetTECTarget(target);
}

// ---- device memory, LEDs, pipes, serial port ----------------------------------------------------

HRESULT BaseImpl::put_LEDState(uint16_t led, uint16_t state, uint16_t period)
{
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return dev_ ? dev_->put_LEDState(led, state, period) : ZC_E_NOTIMPL;
}

HRESULT BaseImpl::userEeprom(bool write, uint32_t address, uint8_t* buffer, uint32_t length)
{
    if (!buffer) return ZC_E_POINTER;
    if (length == 0) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    if (!dev_) return ZC_E_NOTIMPL;
    // Works out the device address. On a USB camera a plain address 0 becomes 192 and 0x80000010
    // becomes 16; a remote camera gets no offset of 192, only the top bit removed.
    uint64_t at = address;
    if (address & kAbsoluteAddress) at = address & ~kAbsoluteAddress;
    else if (!isRemote()) at += kEepromUserStart;
    // The sum is taken wide: an address near the top never wraps to the start.
    if (at + length > 0xFFFFFFFFull) return ZC_E_INVALIDARG;
    // The name record and the area below the user area are not the user's to overwrite.
    if (write && !isRemote() && at < kEepromUserStart) {
        ZTRACE_ERROR("%s: addr = 0x%04x, protected", "write_EEPROM", uint32_t(at));
        return ZC_E_ACCESSDENIED;
    }
    // Checking the start address alone is enough for a write, because the bytes run upwards from
    // it: a write that starts at 192 or later can't reach the protected part. Reads may start
    // below 192 by using the absolute bit.
    const int32_t hr = write ? dev_->WriteEEPROM(uint32_t(at), buffer, length) : dev_->ReadEEPROM(uint32_t(at), buffer, length);
    ZTRACE_DEBUG("%s: addr = 0x%04x, bufferlen = %u, hr = %d", write ? "write_EEPROM" : "read_EEPROM", uint32_t(at), length, hr);
    return hr;
}

HRESULT BaseImpl::read_EEPROM(uint32_t address, uint8_t* buffer, uint32_t length)
{
    return userEeprom(false, address, buffer, length);
}

HRESULT BaseImpl::write_EEPROM(uint32_t address, const uint8_t* buffer, uint32_t length)
{
    // The const is dropped only to share one helper with the read; with write set, the buffer is
    // handed to WriteEEPROM and to nothing else.
    return userEeprom(true, address, const_cast<uint8_t*>(buffer), length);
}

HRESULT BaseImpl::configEeprom(bool write, uint32_t address, uint8_t* buffer, uint32_t length)
{
    if (!buffer) return ZC_E_POINTER;
    const bool usb = !isRemote();
    // On USB the area spans bytes 72 to 191, so address plus length may be at most 120. Address
    // 100 with length 20 gives 192 and passes, ending at byte 191; length 21 gives 193 and is
    // refused. The 64-bit sum keeps a huge address from wrapping past the test. A remote camera
    // has no such bound here.
    if (length == 0 || (usb && uint64_t(address) + length + kEepromNameEnd > kEepromUserStart)) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    if (!dev_) return ZC_E_NOTIMPL;
    const uint32_t at = usb ? address + kEepromNameEnd : address;
    return write ? dev_->WriteEEPROM(at, buffer, length) : dev_->ReadEEPROM(at, buffer, length);
}

HRESULT BaseImpl::RdEEPROM(uint32_t address, void* buffer, uint32_t length)
{
    return configEeprom(false, address, static_cast<uint8_t*>(buffer), length);
}

HRESULT BaseImpl::WrEEPROM(uint32_t address, const void* buffer, uint32_t length)
{
    return configEeprom(true, address, static_cast<uint8_t*>(const_cast<void*>(buffer)), length);
}

int32_t BaseImpl::get_DeviceSize()
{
    if (!dev_) return ZC_E_NOTIMPL;
    const int32_t size = dev_->get_EEPROMSize();
    // Errors pass through unchanged, and a remote camera reports its whole size because its
    // addresses are not shifted.
    if (size < 0 || isRemote()) return size;
    // Gives the size of the user area only, in step with the offset in userEeprom: a 256-byte
    // memory reports 64, and one of 192 bytes or less reports 0 rather than a negative number that
    // would look like an error.
    return size <= int32_t(kEepromUserStart) ? 0 : size - int32_t(kEepromUserStart);
}

HRESULT BaseImpl::rwc_Flash(uint32_t action, uint32_t address, uint32_t length, void* buffer)
{
    // Only the low 24 bits select the operation and are checked here. The top byte is kept, as
    // RwcFlash receives the whole action word.
    const uint32_t op = action & 0xFFFFFF;
    if (op > 6) return ZC_E_INVALIDARG;
    // Operations 4 and 5 need both a buffer and a length, operation 6 only a length, and 0 to 3
    // are passed on without either test.
    if ((op == 4 || op == 5) && (!buffer || length == 0)) return ZC_E_INVALIDARG;
    if (op == 6 && length == 0) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return dev_ ? dev_->RwcFlash(action, address, length, buffer) : ZC_E_NOTIMPL;
}

HRESULT BaseImpl::read_Pipe(uint32_t pipe, void* buffer, uint32_t length)
{
    if (!buffer) return ZC_E_POINTER;
    if (length == 0) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    // A stop ends a read that waits on the pipe.
    return dev_ ? dev_->ReadPipe(uint8_t(pipe), static_cast<uint8_t*>(buffer), length, &st_->stopEvent) : ZC_E_NOTIMPL;
}

HRESULT BaseImpl::write_Pipe(uint32_t pipe, const void* buffer, uint32_t length)
{
    if (!buffer) return ZC_E_POINTER;
    if (length == 0) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return dev_ ? dev_->WritePipe(uint8_t(pipe), static_cast<const uint8_t*>(buffer), length) : ZC_E_NOTIMPL;
}

HRESULT BaseImpl::feed_Pipe(uint32_t pipe)
{
    // Refused for a remote camera before EnsureOpen, so the call can't open a connection just to
    // fail.
    if (isRemote()) return ZC_E_NOTIMPL;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return dev_ ? dev_->FeedPipe(uint16_t(pipe)) : ZC_E_NOTIMPL;
}

HRESULT BaseImpl::read_UART(uint8_t* buffer, uint32_t length)
{
    if (!buffer) return ZC_E_POINTER;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    if (!dev_) return ZC_E_NOTIMPL;
    const uint16_t n = uint16_t(length);
    // The model decides the route: with ioctrol at 0 the device object handles the serial port
    // itself, otherwise the io_ object does, and then only if the device reports the capability
    // bit and io_ exists.
    if (model_->ioctrol == 0) return dev_->read_UART(buffer, n);
    if (!(dev_->GetCaps() & 0x20000000) || !io_) return ZC_E_NOTIMPL;
    return io_->read_UART(buffer, n);
}

HRESULT BaseImpl::write_UART(const uint8_t* buffer, uint32_t length)
{
    if (!buffer) return ZC_E_POINTER;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    if (!dev_) return ZC_E_NOTIMPL;
    const uint16_t n = uint16_t(length);
    // Has to choose the same route as read_UART, or the two directions would end up on different
    // ports.
    if (model_->ioctrol == 0) return dev_->write_UART(buffer, n);
    if (!(dev_->GetCaps() & 0x20000000) || !io_) return ZC_E_NOTIMPL;
    return io_->write_UART(buffer, n);
}

} // namespace zedra

// White balance, colour matrix, measurement rectangle, vignetting, level
// range and sensor modes of the processing settings.
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBaseEngine.h"
#include "sdk/pipeline/PipelineServices.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace zedra {

namespace {

// Tested against info_->flag. With this bit the camera applies and measures the level range itself
// and SetLevelRangeV2 sends it there; without it the engine does the work from its own histograms.
constexpr uint64_t kHwLevelRange = 1ull << 41;
// Smallest first matrix entry that ApplyColorMatrix accepts as a sign that a colour matrix has
// been filled in.
constexpr double kEpsilon = 1.0 / 8388608.0; // 2^-23

// Scales a row so that its three entries sum to 1, which keeps a neutral grey neutral after the
// matrix. The row 1.5, -0.3, 0 sums to 1.2 and becomes 1.25, -0.25, 0. A row within 0.01 of 1
// stays as it is, and a row that sums to zero is skipped because it cannot be divided.
void normalizeMatrixRows(double (&m)[9])
{
    for (int r = 0; r < 3; ++r) {
        const double sum = m[3 * r] + m[3 * r + 1] + m[3 * r + 2];
        if (std::fabs(sum - 1.0) > 0.01 && sum != 0.0)
            for (int c = 0; c < 3; ++c) m[3 * r + c] /= sum;
    }
}

// Works on either engine type. A channel needs low < high after narrowing to 8 bits; otherwise it
// falls back to the full range, so a pair such as 128, 128 is stored as 0 and 255 and a zero-width
// range cannot reach CalcLevelRange.
template <typename E> void setLevels(E& e, const uint16_t* low, const uint16_t* high)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t lo = uint8_t(low[i]), hi = uint8_t(high[i]);
        const bool ok = lo < hi;
        e.setting.levelLow[i] = ok ? lo : 0;
        e.setting.levelHigh[i] = ok ? hi : 255;
    }
}

} // namespace

// ---- exposure, both at once --------------------------------------------------

int32_t PlBase::ExpoProcBoth(uint16_t gain)
{
    ZTRACE_DEBUG("%s: %hu, force = %s", "ExpoProcBoth", gain, "false");
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    // The auto-exposure step calls here from the grab thread while API
    // threads may set the time under the engine lock.
    uint32_t t = AntiFlickerExpoTime(withEngine([](auto& e) {
        std::lock_guard lock(e.engineLock);
        return e.setting.expoTime;
    }));
    // std::clamp needs its lower bound not above its upper one, so the upper bound is raised to
    // devMinTime when devMaxTime lies below it.
    t = std::clamp(t, devMinTime, std::max(devMinTime, devMaxTime));
    if (hasGainControl()) gain = std::clamp(gain, plModel_.gainMin, plModel_.gainMax);
    // The comparison uses the values after anti-flicker and clamping. A request that ends up at
    // the same time and gain therefore causes no device write and no hook call.
    if (t == lastTime && gain == lastGain) return ZC_S_FALSE;
    const bool timeChanged = t != lastTime, gainChanged = gain != lastGain;
    lastTime = t;
    lastGain = gain;
    const uint32_t caps = device_ ? device_->GetCaps() : 0;
    // With this capability the camera takes time and gain in one call, so no frame is exposed with
    // the new time and the old gain by way of two separate writes.
    if (caps & 0x80) {
        ZTRACE_DEBUG("%s: both = %u, %hu", "ExpoProcBoth", t, gain);
        ZTRACE_DEBUG("%s: %u, %hu", "PlbSetExpoBoth", t, gain);
        if (started && device_) {
            int32_t hr = device_->put_ExpoBoth(t, gain);
            // Sequencer step 0 mirrors the plain exposure; SetPrecise writes the caller's own
            // steps from index 1 on.
            if (hr >= 0 && (caps & 0x10000000)) hr = device_->put_SequencerExpoTime(0, t);
            if (hr >= 0 && (caps & 0x10000000)) hr = device_->put_SequencerGain(0, gain);
            if (hr < 0) return hr;
        }
    } else {
        // Without the joint call just the changed half is written, time before gain, and a failed
        // time write leaves the gain unsent.
        if (timeChanged) {
            ZTRACE_DEBUG("%s: time, real = %u", "ExpoProcBoth", t);
            if (int32_t hr = writeExpoTime(t); hr < 0) return hr;
        }
        if (gainChanged) {
            ZTRACE_DEBUG("%s: gain = %hu", "ExpoProcBoth", gain);
            if (int32_t hr = writeExpoGain(gain); hr < 0) return hr;
        }
    }
    // Reached after a real change with no failed write; it also runs while the camera is stopped,
    // when nothing was sent.
    runExposureHook();
    return ZC_S_OK;
}

// Sends the stored gain through ExpoProcGain again. Without an engine there is no setting to read,
// so the last applied gain stands in.
int32_t PlBase::CallExpoProcGain()
{
    ZTRACE_DEBUG("%s", "CallExpoProcGain");
    const uint16_t g = hasEngine() ? withEngine([](auto& e) { return e.setting.gain; }) : lastGain.load();
    return ExpoProcGain(g, true);
}

// Time goes first, and a failure there returns before the gain is touched.
int32_t PlBase::CallExpoProcBoth()
{
    ZTRACE_DEBUG("%s", "CallExpoProcBoth");
    const int32_t hr = CallExpoProcTime();
    if (hr < 0) return hr;
    return CallExpoProcGain();
}

// ---- colour ------------------------------------------------------------------

int32_t PlBase::SetTempTint(int32_t temperature, int32_t tint)
{
    ZTRACE_DEBUG("%s: %d, %d", "SetTempTint", temperature, tint);
    if (!store_->tempTint()) return ZC_E_NOTIMPL;
    if (temperature < 2000 || temperature > 15000 || tint < 200 || tint > 2500) return ZC_E_INVALIDARG;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    ZTRACE_DEBUG("%s: %d, %d", "PL_SetWhiteBalanceTempTint", temperature, tint);
    if (plModel_.mono()) return ZC_E_NOTIMPL;
    const bool same = withEngine([&](auto& e) {
        // An unchanged pair leaves the lambda early: no gains are recalculated, nothing is saved,
        // and the caller gets ZC_S_FALSE.
        if (e.setting.temperature == uint32_t(temperature) && e.setting.tint == uint32_t(tint)) return true;
        e.setting.temperature = uint32_t(temperature);
        e.setting.tint = uint32_t(tint);
        // 256 stands for a gain of 1.0, so the array starts out neutral before TempTint2Gain fills
        // it.
        int g[3] = {256, 256, 256};
        TempTint2Gain(temperature, tint, g);
        e.wbGain = {g[0], g[1], g[2]};
        PL_UpdateWbGain(&e);
        return false;
    });
    if (same) return ZC_S_FALSE;
    store_->putInt("WhiteBalanceTemp", temperature);
    store_->putInt("WhiteBalanceTint", tint);
    return ZC_S_OK;
}

// Either pointer may be null when the caller wants just the other value.
int32_t PlBase::GetTempTint(int32_t* temperature, int32_t* tint) const
{
    if (!store_->tempTint() || plModel_.mono()) return ZC_E_NOTIMPL;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([&](auto& e) {
        if (temperature) *temperature = int32_t(e.setting.temperature);
        if (tint) *tint = int32_t(e.setting.tint);
        return 0;
    });
    return ZC_S_OK;
}

void PlBase::PushInitWbGain()
{
    // A first gain of zero or less means that no initial white balance is present, and the engine
    // keeps what it has.
    if (initWbGain[0] <= 0 || !hasEngine()) return;
    withEngine([&](auto& e) {
        // With useInitWbGain off, unity gains are written rather than nothing, so gains pushed
        // earlier do not linger in the engine.
        e.initWbGain = useInitWbGain ? WbGain{initWbGain[0], initWbGain[1], initWbGain[2]} : WbGain{256, 256, 256};
        PL_UpdateWbGain(&e);
        return 0;
    });
}

void PlBase::ApplyColorMatrix()
{
    // Written as a negated "greater than" so that a NaN in the first entry is turned away too,
    // since a comparison with NaN is false.
    if (!(colorMatrix[0] > kEpsilon) || !hasEngine()) return;
    // The identity is what goes to the engine when useMatrix is off; that replaces a matrix
    // applied before.
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (useMatrix) {
        std::memcpy(m, colorMatrix, sizeof m);
        // Normalises the local copy, so colorMatrix keeps the values as they were stored.
        normalizeMatrixRows(m);
    }
    withEngine([&](auto& e) {
        std::memcpy(e.colorMatrix, m, sizeof m);
        // Has to follow the copy, because the test reads the engine's new matrix.
        e.matrixActive = !IsIdentityMatrix(e.colorMatrix);
        CalcHsbMatrix(&e);
        return 0;
    });
}

// Sets one rectangle for exposure, white balance and black balance together. It changes the engine
// alone; the camera's processor gets rectangles through SetAeRect, SetAwbRect, SetAbbRect or
// PushIspRects.
int32_t PlBase::SetAuxRect(const RECT* r)
{
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    if (!r) return ZC_E_POINTER;
    return withEngine([&](auto& e) {
        // Right and bottom are exclusive: on a 1920 wide frame, right may be 1920 but left at most
        // 1919. Empty and inverted rectangles are refused.
        if (r->left < 0 || r->left >= r->right || r->right > e.width || r->top < 0 || r->top >= r->bottom ||
            r->bottom > e.height)
            return ZC_E_INVALIDARG;
        const PlRect px{r->left, r->top, r->right, r->bottom};
        // Held over all three rectangles and their set marks, so a thread that takes engineLock
        // sees them change as one.
        std::lock_guard<std::mutex> lock(e.engineLock);
        e.aeRectPx = e.awbRectPx = e.abbRectPx = px;
        e.aeRectSet = e.awbRectSet = e.abbRectSet = true;
        return ZC_S_OK;
    });
}

// Reports the exposure rectangle for all three. They agree after SetAuxRect, but may differ once a
// single one has been set on its own.
int32_t PlBase::GetAuxRect(RECT* r) const
{
    if (!r) return ZC_E_POINTER;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([&](auto& e) {
        *r = RECT{e.aeRectPx.left, e.aeRectPx.top, e.aeRectPx.right, e.aeRectPx.bottom};
        return 0;
    });
    return ZC_S_OK;
}

int32_t PlBase::SetVignetEnable(bool on)
{
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    withEngine([&](auto& e) {
        // Tables for the current frame size, built aside and published.
        if (on) {
            const auto t = e.vignet.load();
            // Tables that already fit the frame size are kept, so switching off and on again costs
            // no rebuild.
            if (t->gain.empty() || t->width != e.width || t->height != e.height) PL_UpdateVignet(&e);
        }
        // Set after the tables, so the correction is not switched on ahead of them.
        e.setting.vignetOn = on ? 1 : 0;
        return 0;
    });
    return ZC_S_OK;
}

int32_t PlBase::GetVignetEnable(int32_t* on) const
{
    if (!on) return ZC_E_POINTER;
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    *on = withEngine([](auto& e) { return int32_t(e.setting.vignetOn); });
    return ZC_S_OK;
}

// True for the quarter turns, 90 and 270, where the picture's width and height change places. A
// half turn gives false.
bool PlBase::IsRotated() const
{
    if (!hasEngine()) return false;
    // Read on the pipeline thread while the caller's thread may change other bits.
    const uint32_t f = withEngine([](auto& e) {
        // Relaxed order is enough because a single word is read and no other data depends on it;
        // the atomic access keeps the read from racing with atomic writers of the flags.
        return std::atomic_ref<uint32_t>(e.setting.flags).load(std::memory_order_relaxed);
    }) & kFlagRotateMask;
    return f == kFlagRotate90 || f == kFlagRotate270;
}

bool PlBase::HasHdrFormat() const
{
    for (uint32_t i = 14; i <= 18; ++i)
        if (supported_[i]) return true;
    return false;
}

// ---- levels --------------------------------------------------------------------

int32_t PlBase::SetLevelRangeV2(uint16_t mode, const RECT* rect, const uint16_t* low, const uint16_t* high)
{
    // Without camera support, mode 1 derives the levels once from the histogram, mode 0 stores the
    // caller's, and rect is ignored.
    if (!(info_->flag & kHwLevelRange)) {
        if (mode == 1) {
            LevelRangeAuto();
            return ZC_S_OK;
        }
        if (mode != 0) return ZC_E_INVALIDARG;
        if (!low || !high) return ZC_E_POINTER;
        if (!hasEngine()) return ZC_E_UNEXPECTED;
        withEngine([&](auto& e) {
            setLevels(e, low, high);
            CalcLevelRange(&e);
            return 0;
        });
        return ZC_S_OK;
    }
    if (rect) {
        // Without an engine the size counts as 0 by 0, so a rectangle with a positive right or
        // bottom is refused. A null rect keeps the rectangle set before.
        const int32_t w = hasEngine() ? withEngine([](auto& e) { return e.width; }) : 0;
        const int32_t h = hasEngine() ? withEngine([](auto& e) { return e.height; }) : 0;
        if (rect->left < 0 || rect->top < 0 || rect->right > w || rect->bottom > h) return ZC_E_INVALIDARG;
        levelRangeRect = *rect;
        // The camera measures over this rectangle from its next level-range write.
        if (device_) device_->levelRangeWindow = {rect->left, rect->top, rect->right, rect->bottom};
    }
    switch (mode) {
    case 0:
    case 0xFFFE: {
        if (!low || !high) return ZC_E_POINTER;
        // Both modes store and save the caller's levels and differ in what the camera gets: mode 0
        // sends those levels, 0xFFFE sends the full 0 to 255.
        levelRangeMode = mode;
        if (hasEngine())
            withEngine([&](auto& e) {
                setLevels(e, low, high);
                return 0;
            });
        store_->putLevelRange(mode, low, high);
        ZTRACE_DEBUG("%s: %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "SetLevelRangeV2", mode, low[0], low[1],
                     low[2], low[3], high[0], high[1], high[2], high[3]);
        // The levels are kept but were not sent, which ZC_S_FALSE tells the caller.
        if (!started || !device_) return ZC_S_FALSE;
        static const uint16_t kLow[4] = {0, 0, 0, 0}, kHigh[4] = {255, 255, 255, 255};
        return mode == 0 ? device_->bWriteLevelRange(0, nullptr, low, high)
                         : device_->bWriteLevelRange(0, nullptr, kLow, kHigh);
    }
    case 1:
    case 2:
        levelRangeMode = mode;
        ZTRACE_DEBUG("%s: %hu", "SetLevelRangeV2", mode);
        if (started && device_) {
            if (int32_t hr = device_->bWriteLevelRange(mode, nullptr, nullptr, nullptr); hr < 0) return hr;
        }
        // Mode 2 is saved to the store and mode 1 is not.
        if (mode == 1) levelRangeOnce = 0;
        else store_->putUShort("LevelRange", 2);
        return ZC_S_OK;
    case 0xFFFF:
        // A command for a running camera: levelRangeMode and the stored levels stay as they are.
        if (!started || !device_) return ZC_S_FALSE;
        return device_->bWriteLevelRange(0xFFFF, nullptr, nullptr, nullptr);
    default:
        return ZC_E_INVALIDARG;
    }
}

int32_t PlBase::get_LevelRangeV2(uint16_t* mode, RECT* rect, uint16_t* low, uint16_t* high) const
{
    // Without camera support mode and rect are left unwritten, so the caller should preset them.
    // The levels come from the engine and read as 0 when there is none.
    if (info_->flag & kHwLevelRange) {
        if (mode) *mode = levelRangeMode;
        if (rect) *rect = levelRangeRect;
    }
    for (int i = 0; i < 4; ++i) {
        const uint8_t lo = hasEngine() ? withEngine([i](auto& e) { return e.setting.levelLow[i]; }) : 0;
        const uint8_t hi = hasEngine() ? withEngine([i](auto& e) { return e.setting.levelHigh[i]; }) : 0;
        if (low) low[i] = lo;
        if (high) high[i] = hi;
    }
    return ZC_S_OK;
}

// Cuts a small share off both ends of each channel's histogram, then returns the widest range over
// the four channels, so a channel loses no more than its own cut.
void PlBase::CalcLevelRangeAuto(const float (&hist)[4][256], uint8_t& low, uint8_t& high)
{
    constexpr double kTarget = 0.006;
    int lowest = 255, highest = 0;
    for (const auto& h : hist) {
        // These stand when a walk finds no stopping point, as with a histogram of zeros.
        int lo = 0, hi = 255;
        double sum = 0;
        for (int i = 0; i < 255; ++i) {
            sum += h[i];
            // Stops when adding the next bin would move the sum further from the target. With bins
            // 0.004, 0.001, 0.010 the sum goes 0.004, 0.005; the next would give 0.015, which is
            // further from 0.006, so lo becomes 2. An empty next bin leaves the distance equal,
            // and the walk goes on past it.
            if (std::fabs(sum + h[i + 1] - kTarget) > std::fabs(sum - kTarget)) {
                lo = i + 1;
                break;
            }
        }
        sum = 0;
        for (int i = 255; i >= 1; --i) {
            sum += h[i];
            // The same walk from the top down, with hi placed just below the bins that were cut.
            if (std::fabs(sum + h[i - 1] - kTarget) > std::fabs(sum - kTarget)) {
                hi = i - 1;
                break;
            }
        }
        lowest = std::min(lowest, lo);
        highest = std::max(highest, hi);
    }
    low = uint8_t(lowest);
    high = uint8_t(highest);
    ZTRACE_DEBUG("%s: %hhu, %hhu", "CalcLevelRangeAuto", low, high);
}

int32_t PlBase::LevelRangeAuto()
{
    if ((info_->flag & kHwLevelRange) || !hasEngine()) return ZC_S_OK;
    withEngine([](auto& e) {
        float hist[4][256];
        {
            // Copies under the lock and calculates after it, so the lock is not held during the
            // bin walks.
            std::lock_guard<std::mutex> lock(e.histogramLock);
            std::memcpy(hist, e.histograms, sizeof hist);
        }
        uint8_t lo = 0, hi = 255;
        CalcLevelRangeAuto(hist, lo, hi);
        for (int i = 0; i < 4; ++i) {
            e.setting.levelLow[i] = lo;
            e.setting.levelHigh[i] = hi;
        }
        // Follows the new levels, since it works from the engine's setting.
        CalcLevelRange(&e);
        return 0;
    });
    return ZC_S_OK;
}

// ---- sensor modes --------------------------------------------------------------

int32_t PlBase::SetLowNoise(bool on)
{
    if (!(info_->flag & (1ull << 40))) return ZC_E_NOTIMPL;
    ZTRACE_DEBUG("%s: %d", "PL_SetLowNoise", int(on));
    if (hasEngine())
        withEngine([&](auto& e) {
            // GetLowNoise reads this same bit back, so the state is known even while the camera is
            // stopped.
            e.setting.flags = on ? (e.setting.flags | 0x4000u) : (e.setting.flags & ~0x4000u);
            return 0;
        });
    if (!started || !device_) return ZC_S_FALSE;
    return device_->put_LowNoise(on);
}

bool PlBase::GetLowNoise() const
{
    if (!hasEngine()) return plModel_.lowNoiseDefault;
    return withEngine([](auto& e) { return (e.setting.flags & 0x4000u) != 0; });
}

int32_t PlBase::SetLowPower(uint8_t value)
{
    ZTRACE_DEBUG("%s: %d", "SetLowPower", int(value));
    if (!device_ || !(device_->GetCaps() & 0x1000)) return ZC_E_NOTIMPL;
    lowPower = value;
    // A model with a lowpowertime gets no write here; the value is kept in lowPower, which
    // FlushCfg saves.
    if (!started || model_->lowpowertime) return ZC_S_FALSE;
    return device_->put_LowPower(value);
}

int32_t PlBase::SetReadoutMode(uint8_t value)
{
    ZTRACE_DEBUG("%s: %hhu", "SetReadoutMode", value);
    if (!device_ || !(device_->GetCaps() & 0x2000)) return ZC_E_NOTIMPL;
    // Kept even when the camera is stopped, because ApplyDeviceSettings sends readoutMode at the
    // next start.
    readoutMode = value;
    if (!started) return ZC_S_FALSE;
    return device_->put_ReadoutMode(value);
}

int32_t PlBase::SetTriggerCancelMode(uint8_t value)
{
    ZTRACE_DEBUG("%s: %hhu", "SetTriggerCancelMode", value);
    if (!device_ || !(device_->GetCaps() & 0x1000000)) return ZC_E_NOTIMPL;
    triggerCancelMode = value;
    if (!started) return ZC_S_FALSE;
    return device_->put_TriggerCancelMode(value);
}

} // namespace zedra

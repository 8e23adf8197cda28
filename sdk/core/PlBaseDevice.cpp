// Device settings of the processing settings: cooling, fan, heater, light
// source, conversion gain, curve, sharpening, denoise, HDR, overclock, lane,
// voltage bias, self trigger, bandwidth and precise frame rate. A setting is
// stored and, while the camera runs (the cooling ones: while the device is
// open), sent; a value the device refused is put back and not saved, so the
// settings never claim what the camera does not do.
#include "platform/time/Clock.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBaseEngine.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlSettingIo.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace zedra {

namespace {
// The cooling setters ask for this bit and mflag::kTec together; one of them alone gives
// ZC_E_NOTIMPL.
constexpr uint64_t kFlagCooler = 0x80;
constexpr uint64_t kFlagHeater = mflag::bit(39);
constexpr uint64_t kFlagLightSource = mflag::bit(43);
constexpr uint64_t kFlagPrecise = mflag::bit(38);
constexpr uint64_t kFlagCg = 0x4000000;
constexpr uint64_t kFlagHwIsp = 0x40000;
// Holds two bits. The code tests the mask for nonzero, so either bit is enough.
constexpr uint64_t kFlagIspSums = 0x220000000000000ull; // the camera measures exposure itself
} // namespace

// Stores first, then calls the device if it can be reached, and restores the old value when the
// call fails. ZC_S_FALSE means stored but not sent; it is not negative, so callers that save on hr
// >= 0 save in that case too. T is deduced from both field and value, so the two must have exactly
// the same type, which is why callers cast.
template <typename T, typename Call> int32_t PlBase::deviceSetting(T& field, T value, bool reach, Call&& call)
{
    const T old = field;
    field = value;
    if (!reach || !device_) return ZC_S_FALSE;
    const int32_t hr = call();
    if (hr < 0) field = old;
    return hr;
}

// ---- cooling, fan, heater, light source -----------------------------------------

int32_t PlBase::SetFan(uint16_t level)
{
    ZTRACE_DEBUG("%s: %hu", "SetFan", level);
    if (!(info_->flag & mflag::kFan)) return ZC_E_NOTIMPL;
    if (level > info_->maxfanspeed) return ZC_E_INVALIDARG;
    // Stopping the fan changes two fields while deviceSetting restores just one, so the cooler's
    // state is remembered here and put back below if the device refuses.
    const uint8_t tecBefore = tec;
    // The cooler needs the fan: stopping the fan stops the cooler too.
    if (level == 0) tec = 0;
    const bool open = device_ && device_->IsOpened();
    const int32_t hr = deviceSetting(fan, level, open, [&] { return device_->put_Fan(level); });
    if (hr < 0) tec = tecBefore;
    return hr;
}

int32_t PlBase::SetTec(bool on)
{
    ZTRACE_DEBUG("%s: %d", "SetTec", int(on));
    if ((info_->flag & (kFlagCooler | mflag::kTec)) != (kFlagCooler | mflag::kTec)) return ZC_E_NOTIMPL;
    // Switching the cooler on with a stopped fan first runs the fan at full speed. If the fan is
    // refused, the cooler stays as it was. Switching the cooler off leaves the fan alone.
    if (on && fan == 0 && (info_->flag & mflag::kFan)) {
        if (const int32_t hr = SetFan(uint16_t(info_->maxfanspeed)); hr < 0) return hr;
    }
    // The switch and a temperature read take turns on the device; the flag
    // is tested and set as one step.
    bool expected = false;
    while (!coolerBusy_.compare_exchange_weak(expected, true)) {
        // A failed exchange writes the value it found into expected. Without this reset the next
        // try would match true and enter while another thread still holds the flag.
        expected = false;
        plat::sleepMs(10);
    }
    const bool open = device_ && device_->IsOpened();
    const int32_t hr = deviceSetting(tec, uint8_t(on ? 1 : 0), open, [&] { return device_->put_TECEnable(on); });
    // Released whether the device accepted or refused; otherwise the next temperature read would
    // wait forever.
    coolerBusy_ = false;
    return hr;
}

int32_t PlBase::SetTECTarget(int32_t target)
{
    ZTRACE_DEBUG("%s: %d", "SetTECTarget", target);
    if ((info_->flag & (kFlagCooler | mflag::kTec)) != (kFlagCooler | mflag::kTec)) return ZC_E_NOTIMPL;
    // Checked against the model's limits before the value is narrowed to 16 bits for the device.
    if (target < model_->tectargetmin || target > model_->tectargetmax) {
        ZTRACE_ERROR("%s: target = %d, out of range [%hd, %hd]", "SetTECTarget", target, int16_t(model_->tectargetmin),
                     int16_t(model_->tectargetmax));
        return ZC_E_INVALIDARG;
    }
    const bool open = device_ && device_->IsOpened();
    return deviceSetting(tecTarget, target, open, [&] { return device_->put_TECTarget(int16_t(target)); });
}

int32_t PlBase::SetHeat(uint16_t level)
{
    ZTRACE_DEBUG("%s: %hu", "SetHeat", level);
    if (!(info_->flag & kFlagHeater)) return ZC_E_NOTIMPL;
    if (level > model_->heatmax) {
        ZTRACE_ERROR("%s: val = %hd, max = %hu", "SetHeat", int16_t(level), model_->heatmax);
        return ZC_E_INVALIDARG;
    }
    // Needs an open device rather than a running camera, so the heater can be changed between
    // captures.
    const bool open = device_ && device_->IsOpened();
    return deviceSetting(heat, level, open, [&] { return device_->put_Heat(level); });
}

int32_t PlBase::SetLightSource(uint16_t level)
{
    ZTRACE_DEBUG("%s: %hu", "SetLightSource", level);
    if (!(info_->flag & kFlagLightSource)) return ZC_E_NOTIMPL;
    if (level > model_->lightsourcemax) {
        ZTRACE_ERROR("%s: val = %hu, max = %hu", "SetLightSource", level, model_->lightsourcemax);
        return ZC_E_INVALIDARG;
    }
    const bool open = device_ && device_->IsOpened();
    return deviceSetting(lightSource, level, open, [&] { return device_->put_LightSource(level); });
}

int32_t PlBase::ReadTemperature(int16_t* out)
{
    // Returns before out is written, so a caller has to look at the result and not just test for
    // failure.
    if (!device_ || !device_->IsOpened()) return ZC_S_FALSE;
    bool expected = false;
    // Same flag as in SetTec: the call waits in 10 ms steps while the cooler is being switched, so
    // it may block for a while.
    while (!coolerBusy_.compare_exchange_weak(expected, true)) {
        expected = false;
        plat::sleepMs(10);
    }
    const int32_t hr = device_->get_Temperature(out);
    coolerBusy_ = false;
    return hr;
}

// ---- conversion gain and curve -------------------------------------------------------

int32_t PlBase::SetCG(int32_t value)
{
    ZTRACE_DEBUG("%s: %d", "PL_SetCG", value);
    if (!(info_->flag & kFlagCg)) return ZC_E_NOTIMPL;
    uint32_t before = 0;
    // On models without this control the engine's flags stay untouched and the value goes to the
    // device alone.
    const bool engineCg = hasEngine() && (plModel_.flags & kModelCgControl);
    if (engineCg)
        withEngine([&](auto& e) {
            before = e.setting.flags;
            // The two low bits of value map to one flag each: 1 sets kFlagCgBit0, 2 sets
            // kFlagCgBit1, 3 sets both and 0 clears both. GetCG reverses this.
            uint32_t f = e.setting.flags & ~uint32_t(kFlagCgBit0 | kFlagCgBit1);
            if (value & 1) f |= kFlagCgBit0;
            if (value & 2) f |= kFlagCgBit1;
            e.setting.flags = f;
            return 0;
        });
    if (!started || !device_) return ZC_S_FALSE;
    const int32_t hr = device_->put_ConversionGain(value);
    // Same rule as deviceSetting, written out by hand because the value lives as bits inside the
    // engine's flags.
    if (hr < 0 && engineCg)
        withEngine([&](auto& e) {
            e.setting.flags = before;
            return 0;
        });
    return hr;
}

// Without an engine the model's default answers; with an engine but no control on this model the
// answer is 0. ApplyDeviceSettings sends this result at a start.
int32_t PlBase::GetCG() const
{
    if (!hasEngine()) return model_->defcg;
    if (!(plModel_.flags & kModelCgControl)) return 0;
    const uint32_t f = withEngine([](auto& e) { return e.setting.flags; });
    return ((f & kFlagCgBit0) ? 1 : 0) | ((f & kFlagCgBit1) ? 2 : 0);
}

int32_t PlBase::SetCurve(int32_t mode)
{
    ZTRACE_DEBUG("%s: %d", "PL_SetCurve", mode);
    if (!hasEngine()) return ZC_E_UNEXPECTED;
    // The two curve bits exclude each other. A mode other than 1 or 2 gives no bits and so
    // switches the curve off.
    const uint32_t bits = mode == 1 ? uint32_t(kFlagToneMap1) : mode == 2 ? uint32_t(kFlagToneMap2) : 0u;
    return withEngine([&](auto& e) {
        // The requested curve is already set, so the tables are not rebuilt.
        if ((e.setting.flags & (kFlagToneMap1 | kFlagToneMap2)) == bits) return ZC_S_FALSE;
        e.setting.flags = (e.setting.flags & ~uint32_t(kFlagToneMap1 | kFlagToneMap2)) | bits;
        // A camera that tones its own frames takes the curve with its table.
        if (e.hwIsp() && !e.ispSoftware) PL_UpdateLut(&e);
        else if (plModel_.curveCapable) PL_UpdateCurve(&e);
        return ZC_S_OK;
    });
}

int32_t PlBase::GetCurve() const
{
    // A model that is not curve capable reports 0 whatever the flags hold.
    if (!hasEngine() || !plModel_.curveCapable) return 0;
    const uint32_t f = withEngine([](auto& e) { return e.setting.flags; });
    return (f & kFlagToneMap1) ? 1 : (f & kFlagToneMap2) ? 2 : 0;
}

// ---- detail, denoise, anti-shutter -----------------------------------------------------

int32_t PlBase::SetUSM(uint32_t packed, bool force)
{
    // Strength sits in the low 16 bits, radius in the next 8 and threshold in the top 8. The value
    // 0x05030064 means strength 100, radius 3, threshold 5.
    const uint32_t strength = packed & 0xFFFF;
    uint32_t radius = (packed >> 16) & 0xFF;
    const uint8_t threshold = uint8_t(packed >> 24);
    if (strength > 500) return ZC_E_INVALIDARG;
    // Zero stands for the default radius. It is replaced before the comparison below, so a stored
    // 2 and a requested 0 count as equal.
    if (radius == 0) radius = 2;
    if (radius > 10) return ZC_E_INVALIDARG;
    ZTRACE_DEBUG("%s: strength = %d, radius = %d, threshold = %d", "SetUSM", int(strength), int(radius), int(threshold));
    // force skips this test. ApplyDeviceSettings needs that, because it passes the stored values
    // themselves, which would otherwise look unchanged and not be sent.
    if (!force && strength == usmStrength && radius == usmRadius && threshold == usmThreshold) {
        ZTRACE_DEBUG("%s: sfalse", "SetUSM");
        return ZC_S_FALSE;
    }
    const uint32_t caps = device_ ? device_->GetCaps() : 0;
    if (caps & 0x8) {
        // The camera sharpens its own frames.
        if (started && device_) {
            // The camera takes the strength alone; radius and threshold are just stored on this
            // path.
            const int32_t hr = device_->put_Sharpen(uint16_t(strength));
            if (hr < 0) return hr;
        }
    } else {
        if (!hasEngine()) return ZC_E_UNEXPECTED;
        withEngine([&](auto& e) { return PL_SetUSM(&e, strength | radius << 16 | uint32_t(threshold) << 24); });
    }
    // Stored after the camera has accepted the strength, so a refusal leaves the former three
    // values in place.
    usmStrength = uint16_t(strength);
    usmRadius = uint8_t(radius);
    usmThreshold = threshold;
    store_->putUShort("UsmStrength", usmStrength);
    store_->putByte("UsmRadius", usmRadius);
    store_->putByte("UsmThreshold", usmThreshold);
    return ZC_S_OK;
}

int32_t PlBase::SetDenoise(uint8_t level)
{
    ZTRACE_DEBUG("%s: %hhu", "SetDenoise", level);
    if (level == denoise) return ZC_S_FALSE;
    ZTRACE_DEBUG("%s: %hhu", "PlbSetDenoise", level);
    const int32_t hr = deviceSetting(denoise, level, started, [&] { return device_->put_Denoise(level); });
    // Also reached when the camera is stopped: the level is then saved, and a later start sends
    // it.
    if (hr >= 0) store_->putByte("Denoise", denoise);
    return hr;
}

int32_t PlBase::SetAntiShutter(int32_t value)
{
    ZTRACE_DEBUG("%s: %d", "PlbSetAntiShutter", value);
    // Values other than 0 and 1 bypass the engine but still go to a running camera.
    if ((value == 0 || value == 1) && hasEngine())
        withEngine([&](auto& e) {
            e.setting.antiShutter = uint8_t(value);
            return 0;
        });
    if (!started || !device_) return ZC_S_FALSE;
    return device_->put_AntiShutter(value);
}

int32_t PlBase::SetAePercent(uint32_t percent)
{
    ZTRACE_DEBUG("%s: %u", "SetAePercent", percent);
    // A percentage above 100 leaves the engine's value as it was.
    if (percent <= 100 && hasEngine())
        withEngine([&](auto& e) {
            e.setting.aePercent = uint8_t(percent);
            return 0;
        });
    // Without this capability the engine's copy is all there is to set, so the call counts as done
    // and not as merely stored.
    if (!device_ || !(device_->GetCaps() & 0x80)) return ZC_S_OK;
    return started ? device_->put_HwPercent(percent) : ZC_S_FALSE;
}

// ---- sensor switches ----------------------------------------------------------------------

int32_t PlBase::SetGlobalReset(bool on)
{
    ZTRACE_DEBUG("%s: %d", "SetGlobalReset", int(on));
    // Compares as on or off, so any nonzero stored value equals true.
    if ((globalReset != 0) == on) {
        ZTRACE_DEBUG("%s: sfalse, %u", "SetGlobalReset", uint32_t(on));
        return ZC_S_FALSE;
    }
    const int32_t hr = deviceSetting(globalReset, uint8_t(on ? 1 : 0), started, [&] { return device_->put_GlobalReset(on); });
    if (hr >= 0) store_->putUInt("GlobalResetMode", globalReset);
    return hr;
}

// Unlike SetDenoise, this has no test for an unchanged value: while the camera runs, the same
// value is sent again. SetBitRange and SetCDS work alike.
int32_t PlBase::SetOverclock(uint8_t value)
{
    ZTRACE_DEBUG("%s: %hhu", "SetOverclock", value);
    const int32_t hr = deviceSetting(overclock, value, started, [&] { return device_->put_OverClock(value); });
    if (hr >= 0) store_->putByte("Overclock", overclock);
    return hr;
}

int32_t PlBase::SetBitRange(uint8_t value)
{
    ZTRACE_DEBUG("%s: %hhu", "SetBitRange", value);
    const int32_t hr = deviceSetting(bitRange, value, started, [&] { return device_->put_BitRange(value); });
    if (hr >= 0) store_->putByte("BitRange", bitRange);
    return hr;
}

int32_t PlBase::SetCDS(uint8_t value)
{
    ZTRACE_DEBUG("%s: %hhu", "SetCDS", value);
    const int32_t hr = deviceSetting(cds, value, started, [&] { return device_->put_CDS(value); });
    if (hr >= 0) store_->putByte("CDS", cds);
    return hr;
}

// HDR parameters go to the device whether or not it streams.
int32_t PlBase::PlbSetHdrKb(uint16_t k, uint16_t b)
{
    ZTRACE_DEBUG("%s: %hu, %hu", "PlbSetHdrKb", k, b);
    int32_t hr = ZC_S_FALSE;
    // The pair is sent before it is stored, so a refusal needs nothing put back. Without a device
    // it is stored and saved, and ZC_S_FALSE is returned.
    if (device_)
        if (hr = device_->put_HdrKB(k, b); hr < 0) return hr;
    hdrK = k;
    hdrB = b;
    store_->putUShort("HdrK", hdrK);
    store_->putUShort("HdrB", hdrB);
    return hr;
}

int32_t PlBase::PlbSetHdrThreshold(uint16_t threshold)
{
    ZTRACE_DEBUG("%s: %hu", "PlbSetHdrThreshold", threshold);
    // Passing true for reach means that a stopped camera gets the value as well; deviceSetting
    // still checks that there is a device.
    const int32_t hr = deviceSetting(hdrThreshold, threshold, true, [&] { return device_->put_HdrThreshold(threshold); });
    if (hr >= 0) store_->putUShort("HdrThreshold", hdrThreshold);
    return hr;
}

int32_t PlBase::SetLane(int32_t index)
{
    ZTRACE_DEBUG("%s: %d", "SetLane", index);
    std::vector<uint32_t> lanes;
    if (device_) device_->get_LaneTable(lanes);
    // The table comes from the device, so without one the setting counts as not implemented.
    if (lanes.empty()) return ZC_E_NOTIMPL;
    if (index < 0 || size_t(index) >= lanes.size()) return ZC_E_INVALIDARG;
    // The index is stored and saved, while the device gets the table entry. With a table of 4 and
    // 8, index 1 sends 8 and stores 1.
    const int32_t hr = deviceSetting(lane, uint8_t(index), true, [&] { return device_->put_Lane(lanes[size_t(index)]); });
    if (hr >= 0) store_->putByte("Lane", lane);
    return hr;
}

// The value passed in selects the answer. A top byte of 0xFF asks for the number of lanes, 0xFE
// asks for the table entry named by the low byte, and anything else returns the current index. So
// -1 yields the count and 0xFE000001 yields entry 1.
int32_t PlBase::GetLane(int32_t* inOut) const
{
    std::vector<uint32_t> lanes;
    if (device_) device_->get_LaneTable(lanes);
    if (lanes.empty()) return ZC_E_NOTIMPL;
    if (!inOut) return ZC_E_POINTER;
    const uint32_t v = uint32_t(*inOut);
    if ((v >> 24) == 0xFF) {
        *inOut = int32_t(lanes.size());
    } else if ((v >> 24) == 0xFE) {
        const uint32_t i = v & 0xFF;
        if (i >= lanes.size()) return ZC_E_NOTIMPL;
        *inOut = int32_t(lanes[i]);
    } else {
        *inOut = lane;
    }
    return ZC_S_OK;
}

int32_t PlBase::SetVoltageBias(uint16_t value)
{
    ZTRACE_DEBUG("%s: %hu", "SetVoltageBias", value);
    const int32_t hr = deviceSetting(voltageBias, value, true, [&] { return device_->put_VoltageBias(value); });
    if (hr >= 0) store_->putUShort("VoltageBias", voltageBias);
    return hr;
}

int32_t PlBase::SetSelfTrigger(const SelfTrigger& r)
{
    ZTRACE_DEBUG("%s: sensing = [%u, %u, %u, %u]", "SetSelfTrigger", r.x, r.y, r.width, r.height);
    ZTRACE_DEBUG("%s: threshold = [%u, %u], count = [%u, %u]", "SetSelfTrigger", r.thresholdLow, r.thresholdHigh,
                 uint32_t(r.count1), uint32_t(r.count2));
    ZTRACE_DEBUG("%s: expoTime = %u, expoGain = %hu", "SetSelfTrigger", r.expoTime, r.expoGain);
    int32_t w = 0, h = 0;
    // The region is checked against the full size from fullSize, not against the engine's current
    // frame.
    fullSize(w, h);
    // Sums in 64 bits: a region near the top of the range must not wrap into the frame.
    const bool valid = uint64_t(r.x) + r.width <= uint64_t(w) && uint64_t(r.y) + r.height <= uint64_t(h) &&
                       r.expoTime >= devMinTime && r.expoTime <= devMaxTime && r.expoGain >= model_->gainmin &&
                       r.expoGain <= std::max(model_->gainmin, model_->gainmax) && r.count1 >= 1 && r.count1 <= 1000 &&
                       r.count2 >= 1 && r.count2 <= 1000;
    // Count 1 and count 2 must each lie in 1 to 1000, and time and gain within the device and
    // model limits. If a model's gainmax is below its gainmin, just gainmin passes.
    if (!valid) {
        if (traceFlags() & 0x8300) trace_printf("%s: invalidarg", "SetSelfTrigger");
        return ZC_E_INVALIDARG;
    }
    if (std::memcmp(&r, &selfTrigger, sizeof r) == 0) {
        ZTRACE_DEBUG("%s: sfalse", "SetSelfTrigger");
        return ZC_S_FALSE;
    }
    // Stored in memory and sent, but not written to the store as the neighbouring settings are.
    return deviceSetting(selfTrigger, r, true, [&] { return device_->put_SelfTrigger(&r); });
}

// ---- bandwidth, precise frame rate, speed ----------------------------------------------

int32_t PlBase::PlbSetBandwidth(uint32_t percent)
{
    // Sends without storing, so ApplyDeviceSettings can pass a percentage worked out from the
    // speed and leave the bandwidth field unchanged.
    percent = std::clamp<uint32_t>(percent, 1, 100);
    ZTRACE_DEBUG("%s: %u, precise = %s", "PlbSetBandwidth", percent, "true");
    return device_ ? device_->put_Bandwidth(percent, true) : ZC_S_FALSE;
}

int32_t PlBase::SetBandwidthLoose(uint8_t percent)
{
    ZTRACE_DEBUG("%s: %u", "SetBandwidthLoose", uint32_t(percent));
    if (percent == bandwidth) {
        ZTRACE_DEBUG("%s: sfalse, %u", "SetBandwidthLoose", uint32_t(percent));
        return ZC_S_FALSE;
    }
    // Clamped here as well so that the stored and saved value equals the one sent: 0 becomes 1 and
    // 150 becomes 100.
    const uint8_t v = uint8_t(std::clamp<uint32_t>(percent, 1, 100));
    const int32_t hr = deviceSetting(bandwidth, v, true, [&] { return PlbSetBandwidth(v); });
    if (hr >= 0) store_->putByte("Bandwidth", bandwidth);
    return hr;
}

// At least 1, also without a device, because SetPrecise treats a rate of 0 as nothing to set.
uint32_t PlBase::PreciseMin() const { return std::max<uint32_t>(device_ ? device_->get_MinFrameRate() : 1, 1); }

// Always above PreciseMin, so SetPrecise has ordered bounds for its clamp. Without a device the
// range is 1 to 2.
uint32_t PlBase::PreciseMax() const
{
    const uint32_t lo = PreciseMin(), hi = device_ ? device_->get_MaxFrameRate() : 0;
    return hi > lo ? hi : lo + 1;
}

uint32_t PlBase::FixPrecise(uint32_t value) const
{
    const uint32_t lo = PreciseMin(), hi = device_ ? device_->get_MaxFrameRate() : 0;
    ZTRACE_DEBUG("%s: %u, min = %u, max = %u", "FixPrecise", value, lo, hi);
    uint32_t v;
    // A maximum of 0 means that the device gives no rate; the result 0 then makes SetPrecise do
    // nothing. A request of 0 picks 90 percent of the maximum, so 1000 gives 900. The product is
    // formed in 64 bits because a maximum of 50,000,000 times 90 no longer fits in 32.
    if (hi == 0) v = 0;
    else if (value == 0) v = uint32_t(uint64_t(hi) * 90 / 100);
    else v = std::clamp(value, lo, std::max(lo, hi));
    ZTRACE_DEBUG("%s: %u", "FixPrecise", v);
    return v;
}

int32_t PlBase::SetPrecise(uint32_t value)
{
    ZTRACE_DEBUG("%s: %u", "SetPrecise", value);
    if (value == 0) return ZC_S_OK;
    const uint32_t lo = PreciseMin(), hi = PreciseMax();
    ZTRACE_DEBUG("%s: %u, min = %u, max = %u", "SetPrecise", value, lo, hi);
    precise = std::clamp(value, lo, hi);
    // Network and grabber models take the rate directly and need no new exposure.
    if (info_->flag & (mflag::kNetwork | mflag::kGrabber)) return device_ ? device_->put_FrameRate(precise) : ZC_S_FALSE;
    // On USB models the line length follows the rate: the exposure and the
    // sequencer steps go out again.
    int32_t hr = ExpoProcTime(true);
    // The index is shifted by one because step 0 belongs to the plain exposure that ExpoProcBoth
    // writes. A failed exposure or step ends the loop.
    for (size_t i = 0; hr >= 0 && started && device_ && i < seqExpoTimes.size(); ++i)
        hr = device_->put_SequencerExpoTime(uint32_t(i + 1), seqExpoTimes[i]);
    // Folds ZC_S_FALSE into ZC_S_OK, so a stopped camera counts as success here.
    return hr < 0 ? hr : ZC_S_OK;
}

// ---- rectangles and the camera's processor ----------------------------------------------

namespace {
// Selects which of the three measurement rectangles the helpers below work on, so the set, get and
// push code exists once.
enum { kAe, kAwb, kAbb };
// Returns a reference into the engine, so setRect can compare and overwrite through it.
template <typename E> PlRect& rectOf(E& e, int which)
{
    return which == kAe ? e.aeRectPx : which == kAwb ? e.awbRectPx : e.abbRectPx;
}
template <typename E> bool& rectSet(E& e, int which)
{
    return which == kAe ? e.aeRectSet : which == kAwb ? e.awbRectSet : e.abbRectSet;
}
} // namespace

// Translates an engine rectangle into the camera's window and sends it if the camera does that
// measurement. ZC_S_FALSE covers the cases where nothing was sent.
int32_t PlBase::pushRect(int which)
{
    if (!hasEngine() || !device_) return ZC_S_FALSE;
    const PlRect r = withEngine([&](auto& e) { return rectOf(e, which); });
    int32_t w = 0, h = 0;
    fullSize(w, h);
    CamRect roi = device_->frameRoi;
    // An empty window means that the camera delivers the full frame.
    if (roi.empty()) roi = {0, 0, w, h};
    // A vertically flipped image counts its rows from the other edge.
    if (withEngine([](auto& e) { return e.setting.mirror & 2; })) {
        // With a height of 1000, a window from row 100 to 400 becomes 600 to 900. The old bottom
        // is needed for the new top and is overwritten next, so the top is worked out first and
        // held aside.
        const int32_t top = h - roi.bottom;
        roi.bottom = h - roi.top;
        roi.top = top;
    }
    // A rectangle that reaches outside the window is not cut to fit; the camera keeps the one it
    // had.
    if (r.left < roi.left || r.right > roi.right || r.top < roi.top || r.bottom > roi.bottom) return ZC_S_FALSE;
    // The four values are not edges here but left offset, width, distance from the window's bottom
    // and height. In a 1920 by 1080 window, left 100, right 300, top 200 and bottom 500 give 100,
    // 200, 580, 300.
    const CamRect out{r.left - roi.left, r.right - r.left, roi.bottom - r.bottom, r.bottom - r.top};
    const uint64_t f = info_->flag;
    if (which == kAe) {
        // Exposure has a second way in: a camera that measures exposure itself takes the rectangle
        // while running, even with its processor inactive.
        if (hwIspActive || (started && (f & kFlagIspSums))) return device_->IspSetAERect(out);
    } else if (which == kAwb) {
        // White balance needs the active processor, and black balance below needs a capability bit
        // besides.
        if (hwIspActive) return device_->IspSetAWBRect(out);
    } else if (hwIspActive && (device_->GetCaps() & 0x20000)) {
        return device_->IspSetABBRect(out);
    }
    return ZC_S_FALSE;
}

void PlBase::PushAeRect() { pushRect(kAe); }
void PlBase::PushAwbRect() { pushRect(kAwb); }
void PlBase::PushAbbRect() { pushRect(kAbb); }

void PlBase::PushIspRects()
{
    const uint64_t f = info_->flag;
    if (f & kFlagHwIsp) {
        PushAeRect();
        // A mono camera has no colour to balance, so the exposure rectangle is enough.
        if (f & mflag::kMono) return;
        PushAwbRect();
        PushAbbRect();
    } else if (f & kFlagIspSums) {
        PushAeRect();
    }
}

namespace {
// Checks and stores a rectangle in whichever engine exists. ZC_S_OK means changed and ZC_S_FALSE
// means the same as before; the callers push to the camera on the first alone.
int32_t setRect(PlBase& pl, const RECT* r, int which)
{
    if (!pl.hasEngine()) return ZC_E_UNEXPECTED;
    if (!r) return ZC_E_POINTER;
    auto body = [&](auto& e) {
        if (r->left < 0 || r->left >= r->right || r->right > e.width || r->top < 0 || r->top >= r->bottom ||
            r->bottom > e.height)
            return ZC_E_INVALIDARG;
        const PlRect px{r->left, r->top, r->right, r->bottom};
        PlRect& cur = rectOf(e, which);
        // Released when the lambda returns, so engineLock is not held while the caller talks to
        // the device.
        std::lock_guard<std::mutex> lock(e.engineLock);
        // The set mark counts too: a first request that happens to equal the rectangle already in
        // place is still recorded as chosen.
        if (rectSet(e, which) && std::memcmp(&cur, &px, sizeof px) == 0) return ZC_S_FALSE;
        cur = px;
        rectSet(e, which) = true;
        return ZC_S_OK;
    };
    // Relies on the hasEngine test above: with no 8-bit engine, the 16-bit one is dereferenced
    // without a further check.
    return pl.engine8() ? body(*pl.engine8()) : body(*pl.engine16());
}
int32_t getRect(const PlBase& pl, RECT* r, int which)
{
    if (!r) return ZC_E_POINTER;
    if (!pl.hasEngine()) return ZC_E_UNEXPECTED;
    auto body = [&](auto& e) {
        const PlRect& p = rectOf(e, which);
        *r = RECT{p.left, p.top, p.right, p.bottom};
        return ZC_S_OK;
    };
    return pl.engine8() ? body(*pl.engine8()) : body(*pl.engine16());
}
} // namespace

int32_t PlBase::SetAeRect(const RECT* r)
{
    const int32_t hr = setRect(*this, r, kAe);
    // The result of the push is dropped, so the caller learns whether the engine took the
    // rectangle and not whether the camera did.
    if (hr == ZC_S_OK && (info_->flag & (kFlagHwIsp | kFlagIspSums))) PushAeRect();
    return hr;
}

int32_t PlBase::SetAwbRect(const RECT* r)
{
    const int32_t hr = setRect(*this, r, kAwb);
    if (hr == ZC_S_OK && (info_->flag & kFlagHwIsp)) PushAwbRect();
    return hr;
}

int32_t PlBase::SetAbbRect(const RECT* r)
{
    const int32_t hr = setRect(*this, r, kAbb);
    if (hr == ZC_S_OK && (info_->flag & kFlagHwIsp)) PushAbbRect();
    return hr;
}

int32_t PlBase::GetAeRect(RECT* r) const { return getRect(*this, r, kAe); }
int32_t PlBase::GetAwbRect(RECT* r) const { return getRect(*this, r, kAwb); }
int32_t PlBase::GetAbbRect(RECT* r) const { return getRect(*this, r, kAbb); }

void PlBase::PushGammaTable(const void* table)
{
    if (!table || !device_ || !device_->IsOpened()) return;
    // The table carries no size of its own, so the caller must pass one made for the model's
    // maxBitDepth.
    const uint32_t depth = plModel_.maxBitDepth;
    if (depth > 8) {
        device_->IspSetGamma(static_cast<const uint8_t*>(table), depth);
        return;
    }
    // An 8-bit table has byte entries; the processor takes 16-bit ones.
    uint16_t wide[256];
    const auto* bytes = static_cast<const uint8_t*>(table);
    // Widens without scaling: an entry of 200 stays 200, in keeping with the depth of 8 passed
    // below.
    for (uint32_t i = 0; i < 256; ++i) wide[i] = bytes[i];
    device_->IspSetGamma(reinterpret_cast<const uint8_t*>(wide), 8);
}

// Gives the camera's processor neutral values for the stages it is not to perform, so that it
// passes the picture through unchanged there, then refreshes the others from the engine.
void PlBase::PushIspDefaults()
{
    if (!(info_->flag & kFlagHwIsp) || !device_) return;
    const bool isp = IspCondition();
    const ProcessConfig& pc = processConfig();
    // A stage is neutral when the processor is not in use as a whole or when its own configuration
    // switch is off. Black balance has no switch of its own.
    if (hwIspActive && (!isp || !pc.ispWB)) {
        const int32_t unity[3] = {256, 256, 256};
        device_->IspSetWB(unity);
    }
    if (hwIspActive && !isp) {
        const uint16_t zero[3] = {0, 0, 0};
        device_->IspSetBB(zero);
    }
    if (hwIspActive && (!isp || !pc.ispMatrix)) {
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        device_->IspSetMatrix(identity);
    }
    if (hwIspActive && (!isp || !pc.ispGamma) && !(device_->GetCaps() & 0x4)) {
        const uint32_t bits = plModel_.maxBitDepth;
        // One entry for each possible sample value: 12 bits give 4096 entries, and at 16 bits the
        // last value, 65535, still fits the type.
        std::vector<uint16_t> identity(size_t(1) << bits);
        for (size_t i = 0; i < identity.size(); ++i) identity[i] = uint16_t(i);
        device_->IspSetGamma(reinterpret_cast<const uint8_t*>(identity.data()), bits);
    }
    // The stages the processor performs get the engine's current values.
    if (hasEngine() && plModel_.hwIsp())
        withEngine([](auto& e) {
            // Comes after the neutral writes above; in the opposite order those could overwrite
            // current values.
            CalcHsbMatrix(&e);
            PL_UpdateLut(&e);
            PL_UpdateWbGain(&e);
            return 0;
        });
}

// ---- what a start applies, what a save writes -----------------------------------------

void PlBase::ApplyDeviceSettings(int32_t testPattern)
{
    // Brings a started camera in line with the stored settings. Results of the single calls are
    // ignored, so one refused setting does not keep the rest from being sent.
    if (!device_) return;
    const uint64_t f = info_->flag;
    const uint32_t caps = device_->GetCaps();
    // Set before PushIspDefaults and PushIspRects further down, which send little or nothing while
    // it is false.
    if (f & kFlagHwIsp) hwIspActive = true;
    if (caps & 0x2000) device_->put_ReadoutMode(readoutMode);
    if ((f & kFlagPrecise) && !(f & mflag::kGrabber)) {
        if (preciseMode) {
            PlbSetBandwidth(bandwidth);
            // FixPrecise first turns a stored 0 into a usable rate, since SetPrecise would skip
            // it.
            SetPrecise(FixPrecise(precise));
        } else {
            // Maps the speed step to a share of the bandwidth. With maxspeed 3, speed 0 gives 25,
            // speed 1 gives 50 and speed 3 gives 100; the added ones keep the result above zero
            // and the divisor nonzero.
            PlbSetBandwidth((uint32_t(speed) + 1) * 100 / (info_->maxspeed + 1));
            SetPrecise(PreciseMax());
        }
    } else if (f & mflag::kNetwork) {
        device_->put_Speed(speed);
    }
    if ((caps & 0x20) && denoise) device_->put_Denoise(denoise);
    // Packs the stored values into the layout SetUSM takes apart, with force set because they
    // equal what is stored.
    SetUSM(uint32_t(usmStrength) | uint32_t(usmRadius) << 16 | uint32_t(usmThreshold) << 24, true);
    if (caps & 0x80) {
        const uint8_t p = hasEngine() ? withEngine([](auto& e) { return e.setting.aePercent; }) : uint8_t(0);
        if (p <= 100) device_->put_HwPercent(p);
    }
    if (testPattern) device_->put_TestPattern(testPattern);
    if (caps & 0x4000) {
        device_->put_HdrKB(hdrK, hdrB);
        device_->put_HdrThreshold(hdrThreshold);
    }
    if (caps & 0x400) device_->put_GlobalReset(globalReset != 0);
    PushIspDefaults();
    // Target first, then fan, then the cooler's switch, so the cooler does not come on before its
    // target and its fan are set.
    if ((f & (kFlagCooler | mflag::kTec)) == (kFlagCooler | mflag::kTec)) device_->put_TECTarget(int16_t(tecTarget));
    if (f & mflag::kFan) device_->put_Fan(fan);
    if ((f & (kFlagCooler | mflag::kTec)) == (kFlagCooler | mflag::kTec)) device_->put_TECEnable(tec != 0);
    if (f & kFlagHeater) device_->put_Heat(heat);
    if (f & kFlagLightSource) device_->put_LightSource(lightSource);
    if (f & kFlagCg) device_->put_ConversionGain(GetCG());
    // Runs after hwIspActive is set and the engine values are refreshed; pushRect reads both the
    // flag and the engine.
    PushIspRects();
    RestoreStartLimits();
}

void PlBase::FlushCfg()
{
    // Without a tree there is nowhere to write, and the whole save is skipped.
    if (!store_->hasTree()) return;
    ZTRACE_DEBUG("%s", "FlushCfg");
    Implcfg& s = *store_;
    const uint64_t f = info_->flag;
    // Values for features the model lacks are not written, so the store holds no entries for them
    // from here.
    s.putByte("Binning", binning);
    if (f & mflag::kBinSkip) s.putByte("Skip", skip);
    s.putUShort("FrameRate", speed);
    if (f & kFlagPrecise) {
        s.putPrecise(precise, resolution, pixelFormat_);
        if (!(f & mflag::kGrabber)) s.putByte("Bandwidth", bandwidth);
    }
    if (f & mflag::kFan) s.putUShort("Fan", fan);
    if (f & mflag::kTec) {
        s.putByte("TEC", tec);
        s.putInt("TECTarget", tecTarget);
    }
    if (f & kFlagHeater) s.putUShort("Heat", heat);
    if (f & kFlagLightSource) s.putUShort("LightSource", lightSource);
    if (f & 0x400000) s.putInt("BlackLevel", blackLevel);
    if (f & 0x800) s.putByte("HighFullwell", highFullwell ? 1 : 0);
    // Asks the device and not the model table, so with no device the entries saved earlier stay
    // untouched.
    if (device_ && (device_->GetCaps() & 0x1000)) {
        s.putByte("LowPower", lowPower ? 1 : 0);
        if (model_->lowpowertime) s.putUInt("LowPowerTime", lowPowerTime);
    }
    // What follows is read from the engine; the settings above are already written by then.
    if (!hasEngine()) return;
    uint16_t bb[3];
    withEngine([&bb](auto& e) {
        PL_SaveSetting(&e);
        // Copied out so that SaveBlackBalance can run after the engine access has ended.
        std::copy(e.setting.bbOffset, e.setting.bbOffset + 3, bb);
        return 0;
    });
    SaveBlackBalance(bb, pixelFormat_);
}

// ---- histogram request and the caller's tables -------------------------------------

void PlBase::setHistogramRequest(void* fn, void* ctx, uint32_t mode)
{
    // Just remembers the request. PushHistogramRequest hands it to an engine, so it can be made
    // before one exists.
    histFn_ = fn;
    histCtx_ = ctx;
    histMode_ = mode;
}

void PlBase::PushHistogramRequest()
{
    if (!hasEngine()) return;
    withEngine([&](auto& e) {
        // Function, context and mode change under one lock, so a reader holding it does not pair a
        // new function with an old context.
        std::lock_guard<std::mutex> lock(e.histogramLock);
        // The pointer was stored without its type, so the caller must have passed a function with
        // the PlHistogramCallback signature.
        e.histogramFn = reinterpret_cast<PlHistogramCallback>(histFn_);
        e.histogramCtx = histCtx_;
        e.histogramRequest = histMode_;
        return 0;
    });
}

void PlBase::setLinear(const uint8_t* lut8, const uint16_t* lut16)
{
    // The pipeline reads the caller's tables while installed; they are not copied.
    linear8_ = lut8;
    linear16_ = lut16;
    // An engine takes the table of its own sample width. The generation counter goes up even if
    // the pointer is the same, so a buffer refilled in place still counts as a new table.
    if (e8_ && lut8) {
        e8_->userLinear = lut8;
        ++e8_->linearGeneration;
    } else if (e16_ && lut16) {
        e16_->userLinear = lut16;
        ++e16_->linearGeneration;
    }
}

// Unlike setLinear, this passes null tables on to PL_SetCurve as well. The pointers themselves are
// kept in curve8_ and curve16_, with no copy made here.
void PlBase::setUserCurve(const uint8_t* lut8, const uint16_t* lut16)
{
    curve8_ = lut8;
    curve16_ = lut16;
    if (e8_) PL_SetCurve(e8_, lut8, lut16);
    if (e16_) PL_SetCurve(e16_, lut8, lut16);
}

} // namespace zedra

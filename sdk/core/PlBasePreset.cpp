// Presets as the processing settings see them: the default record, a record
// of the current settings, a record brought into this camera's ranges, and
// applying one to the engine and the device.
#include "sdk/core/PlBaseEngine.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/pipeline/PlSettingIo.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <cstring>
#include <string>

namespace zedra {

namespace {

// Where things lie in a preset record: the engine's settings block at 256,
// the device part from 448 on.
namespace at {
// PlSetting is copied here as one block. The format byte and its mark lie inside that block, so
// their offsets must agree with the pixelFormat and pixelFormatMarker fields.
constexpr size_t kSettings = 256;
constexpr size_t kFormat = 433, kFormatMark = 434;
constexpr size_t kSpeed = 448, kSkip = 449, kHzCopy = 450, kFan = 451, kTec = 452, kBinning = 453;
constexpr size_t kBlackLevel = 454, kTecTarget = 456, kTriggerTime = 460, kVideoTime = 464;
constexpr size_t kAeMaxTime = 468, kAeMaxGain = 472, kPrecise = 476, kBandwidth = 480, kDenoise = 481;
constexpr size_t kHeat = 482, kGlobalReset = 483, kUsmStrength = 484, kUsmRadius = 486, kUsmThreshold = 487;
constexpr size_t kLevelRangeMode = 488, kLightSource = 489, kHighFullwell = 490;
constexpr size_t kHdrK = 492, kHdrB = 494, kHdrThreshold = 496, kOverclock = 498, kLowPower = 499;
constexpr size_t kReadoutMode = 500, kCds = 501, kTriggerCancel = 502, kBitRange = 503, kLowPowerTime = 504;
constexpr size_t kTailLightOff = 508, kLane = 509, kVoltageBias = 510;
} // namespace at

// These two also replace a stored zero in SanitizePreset, so zero in a record means that no limit
// was given.
constexpr uint32_t kAeMaxTimeDefault = 350000;
constexpr uint32_t kAeMaxGainDefault = 500;
constexpr uint32_t kTriggerTimeCeiling = 5000000;

// Copies the bytes, so the offset need not suit the alignment of V. V must have the width that was
// written, and nothing checks the offset against the record's end.
template <typename V> V get(const PresetRecord& r, size_t offset)
{
    V v;
    std::memcpy(&v, r.data() + offset, sizeof v);
    return v;
}
// Name V explicitly when passing a literal. An int put at the binning byte, 453, would write four
// bytes and spoil the black level at 454.
template <typename V> void put(PresetRecord& r, size_t offset, V v) { std::memcpy(r.data() + offset, &v, sizeof v); }

PlSetting settingsOf(const PresetRecord& r)
{
    PlSetting s;
    std::memcpy(&s, r.data() + at::kSettings, sizeof s);
    return s;
}
void putSettings(PresetRecord& r, const PlSetting& s) { std::memcpy(r.data() + at::kSettings, &s, sizeof s); }

// The black level's ceiling for the model (flag 0x400000; 0 without it).
int32_t blackLevelCeiling(uint64_t f)
{
    // The first matching flag decides. The results are 31 times 4, 8, 16, 64 or 256, or plain 31,
    // and the factors are the ones DefaultPreset uses to scale the model's black level.
    if (!(f & 0x400000)) return 0;
    if (f & 0x200000000001000ull) return 124;
    if (f & mflag::bit(55)) return 248;
    if (f & 0x20000200002000ull) return 496;
    if (f & 0x4000) return 1984;
    if (f & 0x8000) return 7936;
    return 31;
}

void putName(PresetRecord& r, const std::u16string& name)
{
    // Clears the whole name area first and then fills at most all but its last character, so a
    // long name is cut and still ends in a zero.
    std::memset(r.data(), 0, 2 * kPresetNameChars);
    for (size_t i = 0; i < name.size() && i < kPresetNameChars - 1; ++i) put<uint16_t>(r, 2 * i, uint16_t(name[i]));
}

} // namespace

// A default index beyond the resolutions the model has falls back to 0.
uint8_t PlBase::defaultResolution() const { return model_->defres < info_->preview ? model_->defres : 0; }

// Prefers the model's own default, then the lowest supported code, then 0 if nothing is supported.
uint8_t PlBase::defaultPixelFormat() const
{
    const uint8_t d = model_->defpixelformat;
    if (formatSupported(d)) return d;
    for (uint8_t f = 0; f < kPixelFormatCount; ++f)
        if (formatSupported(f)) return f;
    return 0;
}

// Adds the device's current exclusions to what the model supports. Without an open device only the
// model's support counts.
bool PlBase::formatAllowedHere(uint8_t format) const
{
    if (!formatSupported(format)) return false;
    if (!device_) return true;
    CamByteList excluded;
    device_->get_ExcludedFormats(excluded);
    // Looks at no more than eight entries, whatever count the device reports. Reaching the end of
    // the search means the format is not excluded.
    return std::find(excluded.values, excluded.values + std::min<uint16_t>(excluded.count, 8), format) ==
           excluded.values + std::min<uint16_t>(excluded.count, 8);
}

// Builds the record from the engine's defaults and the model table, without looking at the current
// settings. Fields not written here stay zero from the fill, among them the precise value, which
// ApplyPresetRecord then takes as "keep the present one".
void PlBase::DefaultPreset(PresetRecord& r) const
{
    r.fill(0);
    putName(r, u"default");
    const ModelEntry& m = *model_;
    const uint64_t f = info_->flag;
    PlSetting s{};
    // Without an engine the settings block is still written, zeroed except for the fields set
    // below.
    if (hasEngine()) withEngine([&s](auto& e) {
        PL_DefaultSetting(&e, &s);
        return 0;
    });
    // Replaces the engine's own defaults. Both thresholds are 5, which is also what SanitizePreset
    // falls back to.
    s.aeThreshold = 5;
    s.aeThldTrigger = 5;
    s.expoTimeDamp = 0;
    s.gainDamp = 0;
    s.pixelFormat = defaultPixelFormat();
    // The mark tells PresetRecordFor that the format byte is valid; without it the format would be
    // taken from the flag word instead.
    s.pixelFormatMarker = kPixelFormatMarker;
    putSettings(r, s);

    put<uint8_t>(r, at::kSpeed, m.defspeed);
    put<uint8_t>(r, at::kSkip, (f & 0x20) ? m.defskip : 0);
    put<uint8_t>(r, at::kHzCopy, s.hz50);
    put<uint8_t>(r, at::kFan, uint8_t(m.deffanspeed));
    put<uint8_t>(r, at::kTec, (f & mflag::kTec) ? m.deftec : 0);
    put<uint8_t>(r, at::kBinning, 1);
    int32_t bl = 0;
    // The table holds the level in its smallest scale. A model with only flag 0x4000 of those
    // tested here and a table value of 10 gets 640, under its ceiling of 1984.
    if (f & 0x400000) {
        bl = m.blacklevel;
        if (f & 0x200000000001000ull) bl *= 4;
        if (f & mflag::bit(55)) bl *= 8;
        else if (f & 0x20000200002000ull) bl *= 16;
        else if (f & 0x4000) bl *= 64;
        else if (f & 0x8000) bl *= 256;
    }
    put<uint16_t>(r, at::kBlackLevel, uint16_t(bl));
    put<int32_t>(r, at::kTecTarget, m.deftectarget);
    // A device limit of 15000000 is cut to 5000000, while a lower limit is taken as it is.
    put<int32_t>(r, at::kTriggerTime, int32_t(std::min(devMaxTime, kTriggerTimeCeiling)));
    put<int32_t>(r, at::kVideoTime, int32_t(devDefTime));
    put<int32_t>(r, at::kAeMaxTime, int32_t(kAeMaxTimeDefault));
    put<int32_t>(r, at::kAeMaxGain, int32_t(kAeMaxGainDefault));
    put<uint8_t>(r, at::kBandwidth, 100);
    put<uint8_t>(r, at::kDenoise, m.defdenoise);
    put<uint8_t>(r, at::kHeat, uint8_t(m.defheat));
    put<uint16_t>(r, at::kUsmStrength, m.defusm);
    put<uint8_t>(r, at::kUsmRadius, 2);
    put<uint8_t>(r, at::kLightSource, uint8_t(m.lightsourcemax / 2));
    put<uint8_t>(r, at::kHighFullwell, m.defhighfullwell);
    put<uint16_t>(r, at::kHdrK, m.defHdrK);
    put<uint16_t>(r, at::kHdrB, m.defHdrB);
    put<uint16_t>(r, at::kHdrThreshold, m.defHdrThreshold);
    put<uint8_t>(r, at::kLowPower, m.deflowpower);
    put<uint8_t>(r, at::kReadoutMode, m.defReadoutMode);
    put<uint8_t>(r, at::kCds, m.defCDS);
    put<uint8_t>(r, at::kTriggerCancel, m.deftriggercancelmode);
    put<uint32_t>(r, at::kLowPowerTime, m.lowpowertime);
    put<uint8_t>(r, at::kLane, m.deflane);
    if (m.voltagebiasmax) put<uint16_t>(r, at::kVoltageBias, m.voltagebiasdef);
}

// Needs an engine, because withEngine uses one without checking. The name is left empty and
// PresetRecordFor refuses such a record, so the caller has to put a name in before the record can
// be applied.
void PlBase::CapturePreset(PresetRecord& r) const
{
    r.fill(0);
    const ModelEntry& m = *model_;
    const uint64_t f = info_->flag;
    const uint32_t caps = device_ ? device_->GetCaps() : 0;
    PlSetting s = withEngine([](auto& e) { return PL_CopySetting(&e); });
    // The format comes from this object, not from the engine's copy of the settings.
    s.pixelFormat = pixelFormat_;
    s.pixelFormatMarker = kPixelFormatMarker;
    putSettings(r, s);

    put<uint8_t>(r, at::kHzCopy, s.hz50);
    put<uint8_t>(r, at::kSpeed, uint8_t(speed));
    put<uint8_t>(r, at::kSkip, skip);
    put<uint8_t>(r, at::kFan, uint8_t(std::min<uint32_t>(fan, info_->maxfanspeed)));
    put<uint8_t>(r, at::kTec, tec);
    // The upper bound is raised to the lower one if need be, because std::clamp is undefined for a
    // reversed range.
    put<int32_t>(r, at::kTecTarget, std::clamp(tecTarget, m.tectargetmin, std::max(m.tectargetmin, m.tectargetmax)));
    put<int32_t>(r, at::kTriggerTime, int32_t(triggerTime));
    put<int32_t>(r, at::kVideoTime, int32_t(videoTime));
    if (f & 0x400000) put<uint16_t>(r, at::kBlackLevel, uint16_t(blackLevel));
    put<uint8_t>(r, at::kBinning, binning);
    put<int32_t>(r, at::kAeMaxTime, int32_t(aeMaxTime));
    put<int32_t>(r, at::kAeMaxGain, int32_t(aeMaxGain));
    put<uint32_t>(r, at::kPrecise, precise);
    put<uint8_t>(r, at::kBandwidth, bandwidth);
    put<uint8_t>(r, at::kDenoise, denoise);
    put<uint16_t>(r, at::kUsmStrength, usmStrength);
    put<uint8_t>(r, at::kUsmRadius, usmRadius);
    put<uint8_t>(r, at::kUsmThreshold, usmThreshold);
    put<uint16_t>(r, at::kHdrK, hdrK);
    put<uint16_t>(r, at::kHdrB, hdrB);
    put<uint16_t>(r, at::kHdrThreshold, hdrThreshold);
    put<uint8_t>(r, at::kOverclock, overclock);
    put<uint8_t>(r, at::kBitRange, bitRange);
    put<uint8_t>(r, at::kCds, cds);
    put<uint8_t>(r, at::kLane, lane);
    put<uint16_t>(r, at::kVoltageBias, voltageBias);
    // Fields behind a model flag or a capability bit are written only where the camera has them;
    // elsewhere they keep the zero from the fill.
    if (f & mflag::bit(39)) put<uint8_t>(r, at::kHeat, uint8_t(heat));
    if (f & mflag::bit(43)) put<uint8_t>(r, at::kLightSource, uint8_t(lightSource));
    if (f & mflag::bit(41)) put<uint8_t>(r, at::kLevelRangeMode, uint8_t(levelRangeMode));
    if (caps & 0x400) put<uint8_t>(r, at::kGlobalReset, globalReset & 1);
    put<uint8_t>(r, at::kHighFullwell, highFullwell);
    put<uint8_t>(r, at::kLowPower, lowPower);
    put<uint32_t>(r, at::kLowPowerTime, lowPowerTime);
    put<uint8_t>(r, at::kReadoutMode, readoutMode);
    put<uint8_t>(r, at::kTriggerCancel, triggerCancelMode);
    // Stored inverted, so a record that never set this byte means light on. ApplyPresetRecord
    // turns it back.
    if (caps & 0x10) put<uint8_t>(r, at::kTailLightOff, tailLight ? 0 : 1);
}

// Brings a record from any source into this camera's ranges, in place. Some values move to the
// nearest limit and others go back to a default; fields for features the camera lacks are mostly
// zeroed. The record may come from another model, so ApplyPresetRecord counts on this having run.
void PlBase::SanitizePreset(PresetRecord& r, uint32_t /*resolutionIndex*/) const
{
    const ModelEntry& m = *model_;
    const uint64_t f = info_->flag;
    const uint32_t caps = device_ ? device_->GetCaps() : 0;
    PlSetting s = settingsOf(r);
    s.defectT1 = std::min<uint8_t>(s.defectT1, 100);
    s.defectT2 = std::min<uint8_t>(s.defectT2, 100);
    // A damping beyond 1000 is dropped to 0, not cut to 1000.
    if (s.expoTimeDamp > 1000) s.expoTimeDamp = 0;
    if (s.gainDamp > 1000) s.gainDamp = 0;
    s.hz50 = std::min<uint8_t>(s.hz50, 2);
    // Without gain control only policy 0 remains. Otherwise 0 to 3 are kept and a higher value
    // becomes 1.
    if (!hasGainControl()) s.aePolicy = 0;
    else if (s.aePolicy > 3) s.aePolicy = 1;
    // Out of range goes back to the default, not to the nearest limit: 16 becomes 5, not 15.
    if (s.aeThreshold < 2 || s.aeThreshold > 15) s.aeThreshold = 5;
    if (s.aeThldTrigger < 2 || s.aeThldTrigger > 64) s.aeThldTrigger = 5;
    // Bits 24 to 30 must be clear, otherwise the colour is reset to 0. The top bit is not tested.
    if (s.pseudoStart & 0x7F000000) s.pseudoStart = 0;
    if (s.pseudoEnd & 0x7F000000) s.pseudoEnd = 0;
    if (plModel_.mono()) s.awbContinuous = 0;
    // Checks the device's exclusions too, so a format that suits the model can still be replaced
    // here.
    if (!formatAllowedHere(s.pixelFormat)) s.pixelFormat = defaultPixelFormat();
    putSettings(r, s);

    uint8_t fan = get<uint8_t>(r, at::kFan);
    // The model's limit is capped at 255 because the record keeps the fan speed in one byte.
    const uint8_t fanMax = uint8_t(std::min<uint32_t>(info_->maxfanspeed, 255));
    if (fan > fanMax) fan = fanMax;
    // A record with this switch on and the fan at 0 gets the highest fan speed, so the two are not
    // applied in that combination on a camera with a fan.
    if (get<uint8_t>(r, at::kTec) && fan == 0) fan = fanMax;
    put<uint8_t>(r, at::kFan, fan);

    uint8_t bin = get<uint8_t>(r, at::kBinning);
    const uint8_t factor = bin & 0x7F;
    // Bit 7 is kept apart from the factor, which is held to 1 to 8: 0x80 becomes 0x81, and 0x8C, a
    // factor of 12, becomes 0x88.
    bin = uint8_t((bin & 0x80) | std::clamp<uint8_t>(factor, 1, 8));
    put<uint8_t>(r, at::kBinning, bin);

    // The ceiling is 0 for a model without black level support, which clears the field.
    put<uint16_t>(r, at::kBlackLevel,
                  uint16_t(std::min<int32_t>(get<uint16_t>(r, at::kBlackLevel), blackLevelCeiling(f))));
    put<int32_t>(r, at::kTecTarget,
                 std::clamp(get<int32_t>(r, at::kTecTarget), m.tectargetmin, std::max(m.tectargetmin, m.tectargetmax)));
    if (get<int32_t>(r, at::kAeMaxTime) == 0) put<int32_t>(r, at::kAeMaxTime, int32_t(kAeMaxTimeDefault));
    if (get<int32_t>(r, at::kAeMaxGain) == 0) put<int32_t>(r, at::kAeMaxGain, int32_t(kAeMaxGainDefault));
    const uint8_t bw = get<uint8_t>(r, at::kBandwidth);
    // Zero counts as not set and becomes 100, like a value above 100.
    if (bw == 0 || bw > 100) put<uint8_t>(r, at::kBandwidth, 100);
    put<uint8_t>(r, at::kDenoise, std::min<uint8_t>(get<uint8_t>(r, at::kDenoise), 100));
    put<uint8_t>(r, at::kHeat,
                 (f & mflag::bit(39)) ? uint8_t(std::min<uint32_t>(get<uint8_t>(r, at::kHeat), m.heatmax)) : 0);
    put<uint16_t>(r, at::kUsmStrength, std::min<uint16_t>(get<uint16_t>(r, at::kUsmStrength), 500));
    put<uint8_t>(r, at::kUsmRadius, std::clamp<uint8_t>(get<uint8_t>(r, at::kUsmRadius), 1, 10));
    put<uint8_t>(r, at::kLevelRangeMode,
                 (f & mflag::bit(41)) ? std::min<uint8_t>(get<uint8_t>(r, at::kLevelRangeMode), 2) : 0);
    put<uint16_t>(r, at::kHdrK, std::clamp<uint16_t>(get<uint16_t>(r, at::kHdrK), 1, 25500));
    put<uint16_t>(r, at::kHdrThreshold, std::min<uint16_t>(get<uint16_t>(r, at::kHdrThreshold), 4094));
    uint32_t ocMax = 0;
    // A missing device or a refused query counts as a maximum of 0, so the record's overclock
    // falls to 0.
    if (!(device_ && device_->get_OverClockMax(&ocMax))) ocMax = 0;
    put<uint8_t>(r, at::kOverclock, uint8_t(std::min<uint32_t>(get<uint8_t>(r, at::kOverclock), ocMax)));
    if (!(caps & 0x1000)) put<uint8_t>(r, at::kLowPower, 0);
    put<uint8_t>(r, at::kCds, (caps & 0x100000) ? std::min<uint8_t>(get<uint8_t>(r, at::kCds), 100) : 0);
    if (!(caps & 0x1000) || !m.lowpowertime) put<uint32_t>(r, at::kLowPowerTime, 0);
    put<uint8_t>(r, at::kTailLightOff, (caps & 0x10) ? std::min<uint8_t>(get<uint8_t>(r, at::kTailLightOff), 1) : 0);
    std::vector<uint32_t> lanes;
    if (device_) device_->get_LaneTable(lanes);
    // The empty table is tested first, because size() - 1 would wrap around. With three lanes a
    // stored index of 7 becomes 2.
    put<uint8_t>(r, at::kLane,
                 lanes.empty() ? 0 : uint8_t(std::min<size_t>(get<uint8_t>(r, at::kLane), lanes.size() - 1)));
    // A model without a bias range keeps the stored value, which ApplyPresetRecord does not send
    // either.
    if (m.voltagebiasmax)
        put<uint16_t>(r, at::kVoltageBias,
                      std::clamp(get<uint16_t>(r, at::kVoltageBias), m.voltagebiasmin, m.voltagebiasmax));
}

// Index -1 builds the default record, and other indexes copy a stored one. The corrections are
// made in the caller's copy, so the stored presets stay as they were. Returns false for an index
// out of range or a record without a name.
bool PlBase::PresetRecordFor(int32_t index, PresetRecord& r) const
{
    if (index == -1) DefaultPreset(r);
    else if (index >= 0 && size_t(index) < presets().size()) r = presets()[size_t(index)];
    else return false;
    if (RecordName(r).empty()) return false;
    // Records written before the format had a byte of its own keep it in the flag word.
    if (r[at::kFormatMark] != kPixelFormatMarker) {
        // The format sits in bits 16 to 19: flags of 0x00050000 give format 5. This must come
        // before SanitizePreset, which checks the format byte.
        r[at::kFormat] = uint8_t((get<uint32_t>(r, at::kSettings + offsetof(PlSetting, flags)) >> 16) & 0x0F);
        r[at::kFormatMark] = kPixelFormatMarker;
    }
    SanitizePreset(r, index == -1 ? defaultResolution() : resolution);
    return true;
}

// Loads the corrected record, hands its settings to the engine, then passes the device part
// through the setters. Returns -1 before changing anything if there is no engine or no usable
// record. The pixel format is not switched here but handed back through format for the caller to
// act on.
int32_t PlBase::ApplyPresetRecord(int32_t index, uint8_t* format)
{
    PresetRecord r;
    if (!hasEngine() || !PresetRecordFor(index, r)) return -1;
    const std::u16string name = RecordName(r);
    ZTRACE_DEBUG("%s: %d, format = %hhu", "ApplyPreset", index, r[at::kFormat]);

    const ModelEntry& m = *model_;
    const uint64_t f = info_->flag;
    const uint32_t caps = device_ ? device_->GetCaps() : 0;
    const PlSetting s = settingsOf(r);
    withEngine([&s](auto& e) {
        PL_ApplyPreset(&e, s);
        return 0;
    });

    // The device part, through the setters the camera's own slots use. A
    // value the device refuses is not reported: the record is applied as far
    // as the camera goes.
    const bool live = started && device_;
    SetMaxAutoExpoTimeGain(uint32_t(get<int32_t>(r, at::kAeMaxTime)), uint16_t(get<int32_t>(r, at::kAeMaxGain)));
    if ((caps & 0x10000) && live)
        device_->put_HwDefect(int32_t((s.flags >> 20) * 256 + ((s.flags & kFlagDefect) ? 1 : 0)));
    uint32_t ocMax = 0;
    // Skipped when the device reports no overclock range, so the setter is not called on such a
    // camera.
    if (device_ && device_->get_OverClockMax(&ocMax) && ocMax) SetOverclock(get<uint8_t>(r, at::kOverclock));
    OnLightFrequency();
    CallExpoProcBoth();
    SetSpeed(get<uint8_t>(r, at::kSpeed), false);
    SetBinSkipMode(get<uint8_t>(r, at::kSkip));
    if (f & mflag::kFan) SetFan(get<uint8_t>(r, at::kFan));
    if (f & mflag::kTec) {
        SetTec(get<uint8_t>(r, at::kTec) != 0);
        SetTECTarget(get<int32_t>(r, at::kTecTarget));
    }
    if (f & mflag::bit(39)) SetHeat(get<uint8_t>(r, at::kHeat));
    if (f & mflag::bit(43)) SetLightSource(get<uint8_t>(r, at::kLightSource));
    if (caps & 0x20) SetDenoise(get<uint8_t>(r, at::kDenoise));
    SetAePercent(s.aePercent);
    if (caps & 0x100) SetAntiShutter(s.antiShutter);
    // Strength takes the low 16 bits, radius the next 8 and threshold the top 8: 80, 2 and 5 give
    // 0x05020050.
    SetUSM(uint32_t(get<uint16_t>(r, at::kUsmStrength)) | uint32_t(get<uint8_t>(r, at::kUsmRadius)) << 16 |
               uint32_t(get<uint8_t>(r, at::kUsmThreshold)) << 24,
           true);
    if (caps & 0x4000) {
        PlbSetHdrKb(get<uint16_t>(r, at::kHdrK), get<uint16_t>(r, at::kHdrB));
        PlbSetHdrThreshold(get<uint16_t>(r, at::kHdrThreshold));
    }
    triggerTime = uint32_t(get<int32_t>(r, at::kTriggerTime));
    videoTime = uint32_t(get<int32_t>(r, at::kVideoTime));
    if (f & 0x400000) put_BlackLevel(get<uint16_t>(r, at::kBlackLevel));
    // Moves flag bit 9 to bit 1 and flag bit 6 to bit 0, so the setter gets 0 to 3: bit 9 alone
    // gives 2, both give 3.
    if (f & 0x4000000) SetCG(int32_t(((s.flags >> 8) & 2) | ((s.flags >> 6) & 1)));
    if (f & mflag::bit(40)) SetLowNoise(s.flags & kFlagLowNoise);
    if (caps & 0x1000) {
        if (m.lowpowertime) lowPowerTime = get<uint32_t>(r, at::kLowPowerTime);
        SetLowPower(get<uint8_t>(r, at::kLowPower));
    }
    if (caps & 0x2000) SetReadoutMode(get<uint8_t>(r, at::kReadoutMode));
    if (caps & 0x1000000) SetTriggerCancelMode(get<uint8_t>(r, at::kTriggerCancel));
    if (caps & 0x8000000) SetBitRange(get<uint8_t>(r, at::kBitRange));
    binning = get<uint8_t>(r, at::kBinning);
    if (f & mflag::bit(38)) {
        if (!(f & mflag::kGrabber)) SetBandwidthLoose(get<uint8_t>(r, at::kBandwidth));
        // Zero means the record holds no value, and the present one stays. This is the case for
        // the default preset.
        if (const uint32_t p = get<uint32_t>(r, at::kPrecise)) {
            SetPrecise(p);
            // Stores the member as it stands after SetPrecise, not the record's number, under the
            // current resolution and the record's format.
            if (store_->hasTree()) store_->putPrecise(precise, resolution, s.pixelFormat);
        }
    }
    if (f & mflag::bit(41)) {
        // The setter takes arrays of 16-bit levels, so the four channels are copied out of the
        // settings block one by one.
        const uint16_t low[4] = {s.levelLow[0], s.levelLow[1], s.levelLow[2], s.levelLow[3]};
        const uint16_t high[4] = {s.levelHigh[0], s.levelHigh[1], s.levelHigh[2], s.levelHigh[3]};
        SetLevelRangeV2(get<uint8_t>(r, at::kLevelRangeMode), nullptr, low, high);
    }
    if (caps & 0x400) SetGlobalReset(get<uint8_t>(r, at::kGlobalReset) & 1);
    if (caps & 0x100000) SetCDS(get<uint8_t>(r, at::kCds));
    if (caps & 0x10) {
        const uint8_t on = get<uint8_t>(r, at::kTailLightOff) ? 0 : 1;
        // The device is written only when the state changes, and the member is updated even when
        // no device is open.
        if (on != tailLight) {
            tailLight = on;
            if (device_) device_->put_TailLight(on);
        }
    }
    std::vector<uint32_t> lanes;
    if (device_) device_->get_LaneTable(lanes);
    // The lane table is read again because the stored index has a meaning only where the device
    // offers lanes.
    if (!lanes.empty()) SetLane(get<uint8_t>(r, at::kLane));
    if (m.voltagebiasmax) SetVoltageBias(get<uint16_t>(r, at::kVoltageBias));
    // Set last, so the name changes only once the record has been applied.
    presetName_ = name;
    // This is the format after correction, which can differ from the stored one if this camera
    // does not allow that.
    if (format) *format = s.pixelFormat;
    return 0;
}

} // namespace zedra

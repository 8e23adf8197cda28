// Options of the device, the processing settings and the pipeline engine.
// Each follows the same pattern: trace, capability (E_NOTIMPL), range
// (E_INVALIDARG), S_FALSE when nothing changes, then the change. Options whose
// target is not built yet answer E_NOTIMPL (docs/options.md lists them).
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/OptionIds.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {

constexpr const char* kFn = "putOption";

// Null is checked only when a value is about to be handed out, so getters that test a capability
// first answer E_NOTIMPL, not E_POINTER, for a null pointer on a camera without the feature.
HRESULT answer(int32_t* out, int32_t value)
{
    if (!out) return ZC_E_POINTER;
    *out = value;
    return ZC_S_OK;
}

// Runs f on the camera's current engine: the 8-bit one when it exists, else
// the 16-bit one; E_UNEXPECTED with neither.
template <typename F> HRESULT onEngine(PlBase* pl, F&& f)
{
    // A null pl is handled here, so callers may pass pl_ untested. f is instantiated for both
    // engine types: its body has to compile for PlEngine8 and PlEngine16 alike, and its result
    // becomes the option's result unchanged.
    if (!pl) return ZC_E_UNEXPECTED;
    if (PlEngine8* e = pl->engine8()) return f(*e);
    if (PlEngine16* e = pl->engine16()) return f(*e);
    return ZC_E_UNEXPECTED;
}

// Reads one engine value into out (E_UNEXPECTED without an engine).
template <typename F> HRESULT engineValue(PlBase* pl, int32_t* out, F&& read)
{
    // The pointer is tested before the engine, so a null out gives E_POINTER even when there is no
    // engine either.
    if (!out) return ZC_E_POINTER;
    // The value and the HRESULT travel separately: a field with bit 31 set lands in out as a
    // negative number without being taken for an error. On E_UNEXPECTED out is left as it was.
    return onEngine(pl, [&](auto& e) {
        *out = int32_t(read(e));
        return ZC_S_OK;
    });
}

constexpr uint64_t kFlagBlackLevel = mflag::bit(22);
constexpr uint8_t kPseudoChoices = 26; // built-in maps 1..26; 255 is the gradient

} // namespace

// Sets one option by its number. The model's flag bits, the device's capability bits and the model
// table entry are fetched once up front, and each case then picks the gates it needs. A change
// goes to the engine, to pl_, to the device, or to a member that is kept for later.
HRESULT BaseImpl::putSettingOption(uint32_t id, int32_t v)
{
    // model_ is used without a test in both functions, so it has to be set before any option is
    // put or read.
    const uint64_t f = model_->flag;
    const bool mono = f & mflag::kMono;
    // No device means no capability bits. A case that has passed a caps test can therefore use
    // dev_ without testing it; a case gated only by f or by pl_ has to test dev_ itself.
    const uint32_t caps = dev_ ? dev_->GetCaps() : 0;
    // The entry can be null, so each use tests me first. A limit of 0 in the entry is treated as
    // "this model does not have it".
    const ModelEntry* me = modelEntryOf(model_);

    switch (id) {
    case 9:
        ZTRACE_DEBUG("%s: linear = %d", kFn, v);
        return onEngine(pl_, [&](auto& e) {
            // Any nonzero v sets the bit and 0 clears it. There is no S_FALSE test: the generation
            // is raised and the table rebuilt on every call, even when the bit already had that
            // state.
            e.setting.option = v ? (e.setting.option | kOptionLinear) : (e.setting.option & ~kOptionLinear);
            ++e.linearGeneration;
            PL_UpdateLut(&e);
            // The white balance gain is refreshed after the table, and only for colour models.
            if (!mono) PL_UpdateWbGain(&e);
            return ZC_S_OK;
        });
    case 13:
        ZTRACE_DEBUG("%s: colormatix = %d", kFn, v);
        if (mono) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        // The stored bool is compared with v != 0, not with v, so putting 5 while the matrix is
        // already on counts as no change.
        if (pl_->useMatrix == (v != 0)) return ZC_S_FALSE;
        pl_->useMatrix = v != 0;
        // The call takes no argument, so the new state has to be in pl_ before it runs.
        pl_->ApplyColorMatrix();
        return ZC_S_OK;
    case 14:
        ZTRACE_DEBUG("%s: wbgain = %d", kFn, v);
        if (mono) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->useInitWbGain == (v != 0)) return ZC_S_FALSE;
        pl_->useInitWbGain = v != 0;
        pl_->PushInitWbGain();
        return ZC_S_OK;
    case 15:
        ZTRACE_DEBUG("%s: tectarget = %d", kFn, v);
        // Nothing is checked here; the range, the capability and the S_FALSE answer are all left
        // to put_TECTarget.
        return put_TECTarget(v);
    case 16: {
        ZTRACE_DEBUG("%s: autoexp policy = %d", kFn, v);
        // Without gain control policy 0 is the only one accepted, and it counts as already set. A
        // null pl_ takes the same path, so this option never answers E_UNEXPECTED for missing
        // processing settings.
        if (!pl_ || !pl_->hasGainControl()) return v == 0 ? ZC_S_FALSE : ZC_E_INVALIDARG;
        if (v < 0 || v > 3) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %hhd", "SetAePolicy", int8_t(v));
        return onEngine(pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %hhu", "PL_SetAePolicy", uint8_t(v));
            if (e.setting.aePolicy == v) return ZC_S_FALSE;
            e.setting.aePolicy = uint8_t(v);
            return ZC_S_OK;
        });
    }
    case 18: {
        ZTRACE_DEBUG("%s: demosaic = %d", kFn, v);
        if (mono) return ZC_E_NOTIMPL;
        const uint8_t m = uint8_t(v);
        return onEngine(pl_, [&](auto& e) {
            // One option drives both methods, so nothing changes only if both already hold m. With
            // video 2 and still 3, putting 2 is a real change: still becomes 2 and the answer is
            // S_OK.
            if (e.setting.videoDemosaic == m && e.setting.stillDemosaic == m) return ZC_S_FALSE;
            if (m > 4) return ZC_E_INVALIDARG;
            e.setting.videoDemosaic = e.setting.stillDemosaic = m;
            return ZC_S_OK;
        });
    }
    case 19:
    case 20: {
        if (id == 19) ZTRACE_DEBUG("%s: demosaic video = %d", kFn, v);
        else ZTRACE_DEBUG("%s: demosaic still = %d", kFn, v);
        if (mono) return ZC_E_NOTIMPL;
        if (v < 0 || v > 4) return ZC_E_INVALIDARG;
        return onEngine(pl_, [&](auto& e) {
            // The reference selects the field once, so that the compare and the store below cannot
            // end up on different methods. The range test above keeps v within what the uint8_t
            // can hold.
            uint8_t& m = id == 19 ? e.setting.videoDemosaic : e.setting.stillDemosaic;
            if (m == v) return ZC_S_FALSE;
            m = uint8_t(v);
            return ZC_S_OK;
        });
    }
    case 21: {
        ZTRACE_DEBUG("%s: blacklevel = %d", kFn, v);
        if (!(f & kFlagBlackLevel)) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        // Kept in units of the deepest format; given in the current format's.
        int32_t current = 0;
        // The comparison is done in the units of the current format, the ones v is given in, so it
        // has to come before the scaling.
        pl_->get_BlackLevel(&current);
        if (current == v) return ZC_S_FALSE;
        const uint8_t maxBits = pl_->plModel().maxBitDepth, bits = pixelFormatInfo(pl_->pixelFormat()).bits;
        // The shift is the difference in depth: on a 12-bit model showing an 8-bit format, a level
        // of 10 becomes 10 << 4 = 160. In the deepest format, or on a model with no more than 8
        // bits, v passes unscaled.
        const int32_t scaled = maxBits > 8 && bits < maxBits ? int32_t(uint32_t(v) << (maxBits - bits)) : v;
        return pl_->put_BlackLevel(scaled);
    }
    case 31:
        ZTRACE_DEBUG("%s: factory = %d", kFn, v);
        // Only 0 is accepted. The thread check applies just while the camera is started; a stopped
        // one can be reset from any thread as far as this case is concerned.
        if (v != 0) return ZC_E_INVALIDARG;
        if (started_ && CheckWrongThread()) {
            ZTRACE_ERROR("%s: wrong thread", "CheckWrongThread");
            return ZC_E_WRONG_THREAD;
        }
        return ApplyPreset(-1);
    case 36:
        ZTRACE_DEBUG("%s: focuspos = %d", kFn, v);
        if (!(f & mflag::bit(37)) || !dev_) return ZC_E_NOTIMPL;
        return dev_->put_FocusPosition(v);
    case 40:
        ZTRACE_DEBUG("%s: testpattern = %d", kFn, v);
        ZTRACE_DEBUG("%s: %d", "SetTestPattern", v);
        if (testPattern_ == v) return ZC_S_FALSE;
        testPattern_ = v;
        // The value is kept in either state but sent only while started. A stopped camera answers
        // S_FALSE although testPattern_ did change, and option 40 reads the new value back.
        return started_ && dev_ ? dev_->put_TestPattern(v) : ZC_S_FALSE;
    case 41:
        ZTRACE_DEBUG("%s: autoexp threshold = %d", kFn, v);
        if (v < 2 || v > 15) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %d", "SetAeThreshold", v);
        return onEngine(pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %d", "PL_SetAeThreshold", v);
            // This option sets two thresholds, so both must match for S_FALSE. After option 125
            // has moved the trigger threshold to 20, putting 5 here again while aeThreshold is 5
            // still counts as a change and brings the trigger threshold back to 5.
            if (e.setting.aeThreshold == uint32_t(v) && e.setting.aeThldTrigger == uint32_t(v)) return ZC_S_FALSE;
            e.setting.aeThreshold = e.setting.aeThldTrigger = uint32_t(v);
            // The engine holds its own copy beside the one in its settings; both have to be
            // written together.
            e.aeThreshold = uint32_t(v);
            return ZC_S_OK;
        });
    case 43:
        ZTRACE_DEBUG("%s: nopacket timeout = %d", kFn, v);
        // The comparison is signed, so negative values fail here and the casts to uint32_t below
        // are exact. There is no upper limit.
        if (v < 500) return ZC_E_INVALIDARG;
        if (!dev_) return ZC_E_UNEXPECTED;
        if (dev_->noPacketTimeoutMs == uint32_t(v)) return ZC_S_FALSE;
        dev_->noPacketTimeoutMs = uint32_t(v);
        return ZC_S_OK;
    case 47:
        ZTRACE_DEBUG("%s: reload", kFn);
        if (!(caps & 0x1)) return ZC_E_NOTIMPL;
        // This is an action, so v is ignored. It works only in trigger mode; in any other mode the
        // answer is E_UNEXPECTED.
        return dev_->triggerMode ? dev_->Reload() : ZC_E_UNEXPECTED;
    case 56:
        ZTRACE_DEBUG("%s: low noise = %d", kFn, v);
        if (!(f & mflag::bit(40))) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->GetLowNoise() == (v != 0)) return ZC_S_FALSE;
        return pl_->SetLowNoise(v != 0);
    case 64: {
        ZTRACE_DEBUG("%s: defect pixel = %d", kFn, v);
        ZTRACE_DEBUG("%s: %d", "SetDefectEanble", v);
        // The engine is checked before the device is touched, so the device is not switched when
        // the engine's flag could not follow.
        if (!pl_ || !pl_->hasEngine()) return ZC_E_UNEXPECTED;
        // The device does the correction as well when it has capability 0x10000, but it is told
        // only while started. Options 0x1005 and 0x1006 drive the two sides separately.
        if (started_ && (caps & 0x10000)) dev_->put_HwDefect(v != 0);
        return onEngine(pl_, [&](auto& e) {
            e.setting.flags = v ? (e.setting.flags | kFlagDefect) : (e.setting.flags & ~kFlagDefect);
            return ZC_S_OK;
        });
    }
    case 68:
        ZTRACE_DEBUG("%s: heartbeat = %d", kFn, v);
        if (!(f & mflag::kHwEvent) || !dev_) return ZC_E_NOTIMPL;
        // 0 is let through although it lies outside 100..10000. Values up to 10000 fit the
        // uint16_t the device takes.
        if (v != 0 && (v < 100 || v > 10000)) return ZC_E_INVALIDARG;
        return dev_->put_Heartbeat(uint16_t(v));
    case 78:
    case 79:
    case 82:
    case 83: {
        const char* fmt = id == 78   ? "%s: exposure pre delay = %u"
                          : id == 79 ? "%s: exposure post delay = %u"
                          : id == 82 ? "%s: line pre delay = %u"
                                     : "%s: line post delay = %u";
        if (traceDebugOn()) trace_printf(fmt, kFn, uint32_t(v));
        if (!(caps & 0x200)) return ZC_E_NOTIMPL;
        const uint32_t us = uint32_t(v);
        // The id is matched three times, for the trace, the setter and the field that keeps the
        // value. The chains must stay in step, or a delay would be sent as one kind and remembered
        // as another. There is no range check here; the device's answer decides.
        const int32_t hr = id == 78   ? dev_->put_ExposurePreDelay(us)
                           : id == 79 ? dev_->put_ExposurePostDelay(us)
                           : id == 82 ? dev_->put_LinePreDelay(us)
                                      : dev_->put_LinePostDelay(us);
        if (hr < 0) return hr; // kept only once the device took it
        (id == 78 ? expoPreDelay_ : id == 79 ? expoPostDelay_ : id == 82 ? linePreDelay_ : linePostDelay_) = us;
        return ZC_S_OK;
    }
    case 81:
        ZTRACE_DEBUG("%s: autoexpo trigger = %d", kFn, v);
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->aeInTrigger == (v != 0)) return ZC_S_FALSE;
        pl_->aeInTrigger = v != 0;
        return ZC_S_OK;
    case 85:
        ZTRACE_DEBUG("%s: high fullwell = %d", kFn, v);
        if (!(f & mflag::bit(11))) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->highFullwell == (v != 0)) return ZC_S_FALSE;
        ZTRACE_DEBUG("%s: %d", "SetHighFullwell", v);
        // Reading needs bit 11 only, while changing needs bit 40 too. The test comes after the
        // S_FALSE one, so a model without bit 40 can be given the state it already has but cannot
        // leave it.
        if (!(f & mflag::bit(40))) return ZC_E_NOTIMPL;
        pl_->highFullwell = v != 0;
        // As with the test pattern, a stopped camera answers S_FALSE even though the new state has
        // been kept.
        return started_ && dev_ ? dev_->put_HighFullwell(v != 0) : ZC_S_FALSE;
    case 86: {
        // Two thresholds share one number, the first in the high half: 0x000A0014 (655380) means
        // 10 and 20. getSettingOption packs them the same way.
        const uint16_t t1 = uint16_t(uint32_t(v) >> 16), t2 = uint16_t(v);
        ZTRACE_DEBUG("%s: dynamic defect = %hu, %hu", kFn, t1, t2);
        ZTRACE_DEBUG("%s: %hu, %hu", "SetDynamicDefect", t1, t2);
        // Both halves are unsigned, so one upper limit is enough, and it also makes the casts to
        // uint8_t below exact.
        if (t1 > 100 || t2 > 100) return ZC_E_INVALIDARG;
        return onEngine(pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %hu, %hu", "PL_SetDynamicDefect", t1, t2);
            if (e.setting.defectT1 == t1 && e.setting.defectT2 == t2) return ZC_S_FALSE;
            e.setting.defectT1 = uint8_t(t1);
            e.setting.defectT2 = uint8_t(t2);
            return ZC_S_OK;
        });
    }
    case 113:
    case 114:
    case 115:
    case 0x1007:
    case 0x1008: {
        // Network settings the device keeps: its command time-out and tries,
        // the stream's ordering tolerance and the simulated losses.
        struct Net {
            const char* trace;
            const char* key;
            int32_t lo, hi;
        };
        // One row per id gives the trace text, the device's property name and the inclusive
        // limits. The names have to match those getSettingOption uses for the same ids, or a value
        // would be written to one property and read from another.
        const Net n = id == 113 ? Net{"%s: gvcp timeout = %d", "gvcptimeout", 3, 75}
                      : id == 114 ? Net{"%s: gvcp retry = %d", "gvcpretry", 2, 8}
                      : id == 115 ? Net{"%s: gvsp wait percent = %d", "gvspwaitpercent", 0, 100}
                      : id == 0x1007 ? Net{nullptr, "gvsplost", 0, 10000}
                                     : Net{nullptr, "gvcplost", 0, 10000};
        // The last two rows have no trace text, so those options are set without a trace line.
        if (n.trace) ZTRACE_DEBUG(n.trace, kFn, v);
        if (!(f & mflag::kNetwork) || !dev_) return ZC_E_NOTIMPL;
        if (v < n.lo || v > n.hi) return ZC_E_INVALIDARG;
        // No current value is compared, so an unchanged value is sent again instead of giving
        // S_FALSE.
        return dev_->PutProperty(n.key, nullptr, v);
    }
    case 90:
        ZTRACE_DEBUG("%s: gige timeout = %u", kFn, uint32_t(v));
        if (!(f & mflag::kNetwork)) return ZC_E_NOTIMPL;
        if (v < 0 || v > 2) return ZC_E_INVALIDARG;
        // The mode is stored first because ApplyHeartbeatTimeout takes no argument. It is kept
        // whatever that call answers, and option 90 reads it back.
        heartbeatMode_ = v;
        return ApplyHeartbeatTimeout();
    case 94:
        ZTRACE_DEBUG("%s: reset sensor", kFn);
        return dev_ ? dev_->ResetSensor() : ZC_E_NOTIMPL;
    case 96:
    case 97: {
        if (id == 96) ZTRACE_DEBUG("%s: autoexp expotime damp = %d", kFn, v);
        else ZTRACE_DEBUG("%s: autoexp gain damp = %d", kFn, v);
        if (v < 0 || v > 1000) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %hhu", id == 96 ? "SetExpoTimeDamp" : "SetExpoGainDamp", uint8_t(v));
        return onEngine(pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %hhu", id == 96 ? "PL_SetExpoTimeDamp" : "PL_SetExpoGainDamp", uint8_t(v));
            // These two fields are 16 bits wide and hold the whole range 0..1000, so the
            // comparison with v and the cast are exact.
            uint16_t& damp = id == 96 ? e.setting.expoTimeDamp : e.setting.gainDamp;
            if (damp == v) return ZC_S_FALSE;
            damp = uint16_t(v);
            return ZC_S_OK;
        });
    }
    case 102:
        ZTRACE_DEBUG("%s: low powerconsumption = %d", kFn, v);
        if (!(caps & 0x1000)) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->lowPower == (v != 0 ? 1 : 0)) return ZC_S_FALSE;
        return pl_->SetLowPower(v != 0 ? 1 : 0);
    case 74:
        ZTRACE_DEBUG("%s: autoexposure percent = %hhu", kFn, uint8_t(v));
        // The cast folds both limits into one test: a negative v becomes a huge number, -1 for
        // example 4294967295, and is refused along with anything above 100.
        if (uint32_t(v) > 100) return ZC_E_INVALIDARG;
        // The engine has to be known to exist at this point because the result of onEngine below
        // is dropped.
        if (!pl_ || !pl_->hasEngine()) return ZC_E_UNEXPECTED;
        onEngine(pl_, [&](auto& e) {
            e.setting.aePercent = uint8_t(v);
            return ZC_S_OK;
        });
        // A camera that measures brightness itself needs the share too.
        return (caps & 0x80) && dev_ ? dev_->put_HwPercent(uint32_t(v)) : ZC_S_OK;
    case 104:
        ZTRACE_DEBUG("%s: autoexp overexp policy = %u", kFn, uint32_t(v));
        ZTRACE_DEBUG("%s: %u", "SetOverPolicy", uint32_t(v));
        return onEngine(pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %u", "PL_SetOverPolicy", uint32_t(v));
            // This field belongs to the engine itself, not to its settings, and takes any number
            // without a range check.
            if (e.overExposurePolicy == uint32_t(v)) return ZC_S_FALSE;
            e.overExposurePolicy = uint32_t(v);
            return ZC_S_OK;
        });
    case 105:
        ZTRACE_DEBUG("%s: readout = %d", kFn, v);
        if (!(caps & 0x2000)) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->readoutMode == uint8_t(v)) return ZC_S_FALSE;
        return pl_->SetReadoutMode(uint8_t(v));
    case 106: {
        ZTRACE_DEBUG("%s: taillight = %d", kFn, v);
        if (!(caps & 0x10)) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        const uint8_t on = v != 0 ? 1 : 0;
        if (pl_->tailLight == on) return ZC_S_FALSE;
        ZTRACE_DEBUG("%s: %hhu", "SetTaillight", on);
        pl_->tailLight = on;
        // The state is also written to the store, when the store has a tree. This happens whether
        // or not the camera is started.
        if (store_->hasTree()) store_->putByte("Taillight", on);
        return started_ ? dev_->put_TailLight(on) : ZC_S_FALSE;
    }
    case 108:
        ZTRACE_DEBUG("%s: awb continuous = %d", kFn, v);
        if (mono) return ZC_E_NOTIMPL;
        return onEngine(pl_, [&](auto& e) {
            // The number is kept as given and not reduced to 0 or 1, so going from 1 to 2 counts
            // as a change.
            if (e.setting.awbContinuous == uint32_t(v)) return ZC_S_FALSE;
            e.setting.awbContinuous = uint32_t(v);
            return ZC_S_OK;
        });
    case 111:
        ZTRACE_DEBUG("%s: low power expotime = %d", kFn, v);
        if (!me || me->lowpowertime == 0) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->lowPowerTime == uint32_t(v)) return ZC_S_FALSE;
        pl_->lowPowerTime = uint32_t(v);
        return ZC_S_OK;
    case 112:
        ZTRACE_DEBUG("%s: zero offset = %d", kFn, v);
        // Either source is enough: a nonzero zerooffset in the model table, or device capability
        // 0x400000.
        if ((!me || me->zerooffset == 0) && !(caps & 0x400000)) return ZC_E_NOTIMPL;
        ZTRACE_DEBUG("%s: %d", "SetZeroOffset", v);
        // The wish is recorded before anything else, and it is what option 112 reads back, even if
        // the device then refuses.
        zeroOffsetWanted_ = v != 0;
        // With the capability the device takes over and zeroOffsetApplied_ is left alone. Only
        // without it does the applied state follow the wish here.
        if (caps & 0x400000) return dev_->put_ZeroOffset(v != 0);
        zeroOffsetApplied_ = zeroOffsetWanted_;
        return ZC_S_OK;
    case 116:
        ZTRACE_DEBUG("%s: reset seq timestamp, %d", kFn, v);
        // Resetting is an action: v is traced but has no effect on what is done.
        if (!(caps & 0x800000)) return ZC_E_NOTIMPL;
        return dev_->ResetSeqTimestamp();
    case 117:
        ZTRACE_DEBUG("%s: trigger cancel mode = %d", kFn, v);
        if (!(caps & 0x1000000)) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->triggerCancelMode == uint8_t(v)) return ZC_S_FALSE;
        return pl_->SetTriggerCancelMode(uint8_t(v));
    case 118:
        ZTRACE_DEBUG("%s: mechanical shutter = %d", kFn, v);
        if (!(caps & 0x2000000)) return ZC_E_NOTIMPL;
        if (mechanicalShutter_ == uint8_t(v)) return ZC_S_FALSE;
        ZTRACE_DEBUG("%s: %hhu", "SetMechanicalShutter", uint8_t(v));
        mechanicalShutter_ = uint8_t(v);
        // The capability test above already proves that dev_ exists. A stopped camera only
        // remembers the value and answers S_FALSE.
        return started_ ? dev_->put_MechanicalShutter(mechanicalShutter_) : ZC_S_FALSE;
    case 123:
        ZTRACE_DEBUG("%s: mode seq timestamp = %u", kFn, uint32_t(v));
        // Either of the two capabilities is enough, while option 116 insists on 0x800000.
        if (!(caps & (0x800000 | 0x40000000))) return ZC_E_NOTIMPL;
        if (seqTimestampMode_ == uint8_t(v)) {
            ZTRACE_DEBUG("%s: mode seq timestamp, sfalse, %d", kFn, v);
            return ZC_S_FALSE;
        }
        ZTRACE_DEBUG("%s: %hhu", "SetModeSeqTimestamp", uint8_t(v));
        seqTimestampMode_ = uint8_t(v);
        return started_ ? dev_->put_SeqTimestampMode(seqTimestampMode_) : ZC_S_FALSE;
    case 125:
        ZTRACE_DEBUG("%s: autoexp thld trigger = %d", kFn, v);
        // The limit is wider than that of option 41, and only the trigger threshold changes. A
        // later put of option 41 overwrites it, so set 41 first if the two should differ.
        if (v < 2 || v > 64) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %d", "SetAeThldTrigger", v);
        return onEngine(pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %d", "PL_SetAeThldTrigger", v);
            if (e.setting.aeThldTrigger == uint32_t(v)) return ZC_S_FALSE;
            e.setting.aeThldTrigger = uint32_t(v);
            return ZC_S_OK;
        });
    case 0x1001:
        ZTRACE_DEBUG("%s: digital gain = %d", kFn, v);
        return dev_ ? dev_->put_DigitalGain(uint32_t(v)) : ZC_E_NOTIMPL;
    case 0x1003:
        ZTRACE_DEBUG("%s: fpnc hw = %d", kFn, v);
        if (!(caps & 0x8000)) return ZC_E_NOTIMPL;
        return dev_->put_HwFpnc(v != 0);
    case 0x1005:
        ZTRACE_DEBUG("%s: defect hw = %d", kFn, v);
        if (!(caps & 0x10000)) return ZC_E_NOTIMPL;
        ZTRACE_DEBUG("%s: %d", "SetDefectHW", v);
        // Unlike option 64 this leaves the engine's flag alone and needs a started camera. Nothing
        // is remembered for a later start, hence E_UNEXPECTED rather than S_FALSE while stopped.
        return started_ ? dev_->put_HwDefect(v != 0) : ZC_E_UNEXPECTED;
    case 0x1006:
        ZTRACE_DEBUG("%s: defect sw = %d", kFn, v);
        ZTRACE_DEBUG("%s: %d", "SetDefectSW", v);
        // The engine's half of option 64: the same kFlagDefect bit, without telling the device.
        // There is no comparison, so the answer is S_OK even when the bit does not change.
        return onEngine(pl_, [&](auto& e) {
            e.setting.flags = v ? (e.setting.flags | kFlagDefect) : (e.setting.flags & ~kFlagDefect);
            return ZC_S_OK;
        });
    case opt::kBlackLevelRaw:
        ZTRACE_DEBUG("%s: blacklevel = %d", kFn, v);
        if (!pl_) return ZC_E_UNEXPECTED;
        // Raw means that the value is passed on without the bit depth shift of option 21. The
        // model flag matters only for the S_FALSE shortcut; without it the value still goes to
        // put_BlackLevel.
        if ((f & kFlagBlackLevel) && pl_->blackLevel == v) return ZC_S_FALSE;
        return pl_->put_BlackLevel(v);

    case 99:
    case 100:
        // Colours carry bit 31 as the mark "set by the user".
        if (uint32_t(v) & 0xFF000000u) return ZC_E_INVALIDARG;
        return onEngine(pl_, [&](auto& e) {
            // Options 99 to 101 are refused when the engine has at most one byte per pixel.
            if (e.bytesPerPixel <= 1) return ZC_E_NOTIMPL;
            ZTRACE_DEBUG("%s: 0x%08x", id == 99 ? "SetPseudoStart" : "SetPseudoEnd", uint32_t(v));
            uint32_t& stored = id == 99 ? e.setting.pseudoStart : e.setting.pseudoEnd;
            // The mark tells black, stored as 0x80000000, from a colour that was never set, stored
            // without bit 31. The test above keeps the top byte of v empty, so the input cannot
            // carry the mark itself. Comparing the marked value makes a first put of black count
            // as a change.
            const uint32_t colour = uint32_t(v) | 0x80000000u;
            if (stored == colour) return ZC_S_FALSE;
            stored = colour;
            // The colours have to be stored before this call, which gets nothing but the engine.
            PL_UpdatePseudoColor(&e);
            return ZC_S_OK;
        });
    case 101: {
        const uint8_t choice = uint8_t(v);
        // 0 passes as well, so the accepted choices are 0..26 and 255; 27..254 are refused.
        if (choice > kPseudoChoices && choice != 255) return ZC_E_INVALIDARG;
        return onEngine(pl_, [&](auto& e) {
            if (e.bytesPerPixel <= 1) return ZC_E_NOTIMPL;
            ZTRACE_DEBUG("%s: %hhu", "SetPseudoEnable", choice);
            if (e.setting.pseudoEnable == choice) return ZC_S_FALSE;
            e.setting.pseudoEnable = choice;
            PL_UpdatePseudoColor(&e);
            return ZC_S_OK;
        });
    }

    // Targets not built yet: fan, cooler and heater setters, curve, conversion
    // gain, corrections, sharpening, lens controller, precise frame rate and
    // bandwidth, sequencer, denoise, light source, global reset,
    // anti-shutter, HDR, overclock, ISP switch, motors,
    // CDS, network properties, bit range, timed trigger, lane,
    // voltage bias, HDR gain.
    case 7: case 8: case 10: case 25: case opt::kFfc: case opt::kDfc: case 30: case 33: case 37: case 45:
    case 46: case 51: case 52: case 53: case 55: case 58: case 67: case 75: case 87: case 88: case 93:
    case opt::kIsp: case 98: case opt::kFpnc: case 107: case 110:
    case 122: case 124: case 126: case 127: case 0x1004:
        // Some of these ids, 7, 30 and 87 among them, can still be read through getSettingOption,
        // so a refusal here does not mean a refusal there.
        return ZC_E_NOTIMPL;
    default:
        // Ids that can only be read, such as 54, 57 and 76, end up here together with unknown
        // ones.
        return ZC_E_INVALIDARG;
    }
}

// Reads one option in two passes: the first switch makes sure pl_ exists for the ids that use it
// directly, the second checks capabilities and produces the value. Most values come from what was
// kept, some are asked from the device on the spot.
HRESULT BaseImpl::getSettingOption(uint32_t id, int32_t* value)
{
    const uint64_t f = model_->flag;
    const bool mono = f & mflag::kMono;
    const uint32_t caps = dev_ ? dev_->GetCaps() : 0;
    const ModelEntry* me = modelEntryOf(model_);
    // Values of the processing settings need them.
    switch (id) {
    case 7: case 8: case 13: case 14: case 21: case 30: case 53: case 55: case 56: case 58: case 67: case 81:
    case 85: case 87: case 88: case 93: case 102: case 105: case 106: case 110: case 111: case 117: case 122:
    case 127: case opt::kBlackLevelRaw:
        // This comes before the capability tests, so without pl_ these ids answer E_UNEXPECTED
        // even on a camera that lacks the feature. A new case that uses pl_ directly has to be
        // listed here or test it itself; engineValue and onEngine cope with null.
        if (!pl_) return ZC_E_UNEXPECTED;
        break;
    default:
        break;
    }

    switch (id) {
    case 7:
        if (!(f & mflag::kFan)) return ZC_E_NOTIMPL;
        return answer(value, pl_->fan);
    case 8:
        if (!(f & mflag::kTec)) return ZC_E_NOTIMPL;
        // The cooler is reported as on only if the model also has flag 0x80; otherwise the answer
        // is 0 whatever pl_ holds.
        return answer(value, (f & 0x80) && pl_->tec ? 1 : 0);
    case 9:
        return engineValue(pl_, value, [](auto& e) { return (e.setting.option & kOptionLinear) ? 1 : 0; });
    case 13:
        if (mono) return ZC_E_NOTIMPL;
        return answer(value, pl_->useMatrix ? 1 : 0);
    case 14:
        if (mono) return ZC_E_NOTIMPL;
        return answer(value, pl_->useInitWbGain ? 1 : 0);
    case 15:
        return get_TECTarget(value);
    case 16:
        return engineValue(pl_, value, [](auto& e) { return e.setting.aePolicy; });
    case 18: {
        if (mono) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        // One answer for both methods only while they agree.
        return onEngine(pl_, [&](auto& e) {
            // The still method matters only to a model with still above 0. With video 2 and still
            // 3 such a model gets E_INVALIDARG, any other gets 2.
            if (model_->still > 0 && e.setting.videoDemosaic != e.setting.stillDemosaic) return ZC_E_INVALIDARG;
            *value = e.setting.videoDemosaic;
            return ZC_S_OK;
        });
    }
    case 19:
        if (mono) return ZC_E_NOTIMPL;
        return engineValue(pl_, value, [](auto& e) { return e.setting.videoDemosaic; });
    case 20:
        if (mono) return ZC_E_NOTIMPL;
        return engineValue(pl_, value, [](auto& e) { return e.setting.stillDemosaic; });
    case 21:
        return pl_->get_BlackLevel(value);
    case 30:
        // Strength starts at bit 0, radius at bit 16, threshold at bit 24: 100, 2 and 3 give
        // 50462820. Nothing is masked, so each part has to fit its slot.
        return answer(value, int32_t(uint32_t(pl_->usmStrength) | uint32_t(pl_->usmRadius) << 16 |
                                     uint32_t(pl_->usmThreshold) << 24));
    case 32: {
        if (!(f & mflag::kTec)) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        if (deviceFailed_) return ZC_E_UNEXPECTED;
        // The voltage is asked from the device, which may have to be opened first; the dev_ call
        // below relies on that. A camera already marked as failed is turned away before the
        // attempt.
        const int32_t open = EnsureOpen();
        if (open < 0) return open;
        uint16_t volts = 0;
        const int32_t hr = dev_->get_TecVoltage(&volts);
        if (hr < 0) return hr;
        if (volts == 0xFFFF) return ZC_E_FAIL; // the device could not read it
        *value = volts;
        return hr;
    }
    case 36: {
        if (!(f & mflag::bit(37)) || !dev_) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        return dev_->get_FocusPosition(value);
    }
    case 40:
        return answer(value, testPattern_);
    case 41:
        return engineValue(pl_, value, [](auto& e) { return e.setting.aeThreshold; });
    case 43:
        if (!dev_) return ZC_E_UNEXPECTED;
        return answer(value, int32_t(dev_->noPacketTimeoutMs));
    case 47:
        // Option 47 is an action, so reading it only tells whether it is available; value is not
        // written.
        return (caps & 0x1) ? ZC_S_OK : ZC_E_NOTIMPL;
    case 53:
        if (!(caps & 0x20)) return ZC_E_NOTIMPL;
        return answer(value, pl_->denoise);
    case 54:
        if (!(f & mflag::bit(39))) return ZC_E_NOTIMPL;
        return answer(value, me ? me->heatmax : 0);
    case 55:
        if (!(f & mflag::bit(39))) return ZC_E_NOTIMPL;
        return answer(value, pl_->heat);
    case 56:
        if (!(f & mflag::bit(40))) return ZC_E_NOTIMPL;
        return answer(value, pl_->GetLowNoise() ? 1 : 0);
    case 57: {
        if (!dev_) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        uint32_t power = 0;
        const int32_t hr = dev_->get_Power(&power);
        if (hr >= 0) *value = int32_t(power);
        return hr;
    }
    case 58:
        if (!(caps & 0x400)) return ZC_E_NOTIMPL;
        return answer(value, pl_->globalReset);
    case 64:
        // Without an engine the answer is 1 with S_OK, whereas putting option 64 in that state
        // gives E_UNEXPECTED.
        if (!pl_ || !pl_->hasEngine()) return answer(value, 1);
        return engineValue(pl_, value, [](auto& e) { return (e.setting.flags & kFlagDefect) ? 1 : 0; });
    case 66:
        if (!(f & mflag::bit(43))) return ZC_E_NOTIMPL;
        return answer(value, me ? me->lightsourcemax : 0);
    case 67:
        if (!(f & mflag::bit(43))) return ZC_E_NOTIMPL;
        return answer(value, pl_->lightSource);
    case 68: {
        if (!(f & mflag::kHwEvent) || !dev_) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        uint16_t ms = 0;
        const int32_t hr = dev_->get_Heartbeat(&ms);
        if (hr >= 0) *value = ms;
        return hr;
    }
    case 71:
        if (!usb_) return ZC_E_NOTIMPL;
        return answer(value, int32_t(usb_->goodPackets()));
    case 74:
        return engineValue(pl_, value, [](auto& e) { return e.setting.aePercent; });
    case 75:
        if (!(caps & 0x100)) return ZC_E_NOTIMPL;
        return engineValue(pl_, value, [](auto& e) { return e.setting.antiShutter; });
    case 76:
    case 77: {
        if (!dev_) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        // Temperature in the high half, humidity in the low half.
        int16_t t = 0, h = 0;
        const int32_t hr = id == 76 ? dev_->get_ChamberHT(&t, &h) : dev_->get_EnvHT(&t, &h);
        // Both readings are signed, so each goes through uint16_t first; otherwise a negative
        // humidity would fill the high half with ones. 250 and 480 pack to 16384480.
        if (hr >= 0) *value = int32_t(uint32_t(uint16_t(t)) << 16 | uint16_t(h));
        return hr;
    }
    case 78:
    case 79:
    case 82:
    case 83:
        if (!(caps & 0x200)) return ZC_E_NOTIMPL;
        // These are the kept copies, not a fresh reading. They follow the device because
        // putSettingOption updates them only after the device has accepted the value.
        return answer(value, int32_t(id == 78   ? expoPreDelay_
                                     : id == 79 ? expoPostDelay_
                                     : id == 82 ? linePreDelay_
                                                : linePostDelay_));
    case 81:
        return answer(value, pl_->aeInTrigger ? 1 : 0);
    case 84:
        if (!(f & mflag::kTec)) return ZC_E_NOTIMPL;
        return answer(value, me ? int32_t(uint32_t(me->tecvoltagerange[0]) | uint32_t(me->tecvoltagerange[1]) << 16) : 0);
    case 85:
        if (!(f & mflag::bit(11))) return ZC_E_NOTIMPL;
        return answer(value, pl_->highFullwell);
    case 86:
        // No engine reads as both thresholds 0, not as an error.
        if (!pl_ || !pl_->hasEngine()) return answer(value, 0);
        return engineValue(pl_, value, [](auto& e) { return uint32_t(e.setting.defectT1) << 16 | e.setting.defectT2; });
    case 87:
    case 88:
        // Two conditions have to hold: the model has bit 35 or pl_ has an HDR format, and the
        // device has capability 0x4000.
        if (!((f & mflag::bit(35)) || pl_->HasHdrFormat()) || !(caps & 0x4000)) return ZC_E_NOTIMPL;
        return answer(value, id == 87 ? int32_t(uint32_t(pl_->hdrK) << 16 | pl_->hdrB) : int32_t(pl_->hdrThreshold));
    case 90:
        if (!(f & mflag::kNetwork)) return ZC_E_NOTIMPL;
        return answer(value, heartbeatMode_);
    case 92:
    case 93: {
        uint32_t maximum = 0;
        if (!dev_ || !dev_->get_OverClockMax(&maximum) || uint8_t(maximum) == 0) return ZC_E_NOTIMPL;
        if (id == 92) return answer(value, uint8_t(maximum));
        if (!pl_) return ZC_E_UNEXPECTED;
        return answer(value, pl_->overclock);
    }
    case opt::kIsp:
        if (!(f & mflag::bit(18))) return ZC_E_NOTIMPL;
        return answer(value, store_->ispEnable());
    case 96:
        return engineValue(pl_, value, [](auto& e) { return e.setting.expoTimeDamp; });
    case 97:
        return engineValue(pl_, value, [](auto& e) { return e.setting.gainDamp; });
    case 102:
        if (!(caps & 0x1000)) return ZC_E_NOTIMPL;
        return answer(value, pl_->lowPower ? 1 : 0);
    case 104:
        return engineValue(pl_, value, [](auto& e) { return e.overExposurePolicy; });
    case 105:
        if (!(caps & 0x2000)) return ZC_E_NOTIMPL;
        return answer(value, pl_->readoutMode);
    case 106:
        if (!(caps & 0x10)) return ZC_E_NOTIMPL;
        return answer(value, pl_->tailLight);
    case 108:
        if (mono) return ZC_E_NOTIMPL;
        return engineValue(pl_, value, [](auto& e) { return e.setting.awbContinuous; });
    case 109:
        if (!(f & mflag::kTec)) return ZC_E_NOTIMPL;
        // The maximum goes in the high half, the minimum in the low half. The mask keeps a
        // negative minimum from spilling over: 300 and -300 give 19660800 + 65236 = 19726036.
        return answer(value, me ? int32_t(uint32_t(me->tectargetmax) * 65536u + (uint32_t(me->tectargetmin) & 0xFFFF)) : 0);
    case 110:
        if (!(caps & 0x100000)) return ZC_E_NOTIMPL;
        return answer(value, pl_->cds);
    case 111:
        if (!me || me->lowpowertime == 0) return ZC_E_NOTIMPL;
        return answer(value, int32_t(pl_->lowPowerTime));
    case 112:
        if ((!me || me->zerooffset == 0) && !(caps & 0x400000)) return ZC_E_NOTIMPL;
        return answer(value, zeroOffsetWanted_ ? 1 : 0);
    case 116:
        return (caps & 0x800000) ? ZC_E_NOTIMPL : ZC_E_INVALIDARG;
    case 117:
        if (!(caps & 0x1000000)) return ZC_E_NOTIMPL;
        return answer(value, pl_->triggerCancelMode);
    case 118:
        if (!(caps & 0x2000000)) return ZC_E_NOTIMPL;
        return answer(value, mechanicalShutter_);
    case 119: {
        const int32_t reading = dev_ ? dev_->reservedGetter0() : 0;
        // 0 stands for "no reading" here and also covers a missing device.
        return reading == 0 ? ZC_E_NOTIMPL : answer(value, reading);
    }
    case 122:
        if (!(caps & 0x8000000)) return ZC_E_NOTIMPL;
        return answer(value, pl_->bitRange);
    case 123:
        if (!(caps & (0x800000 | 0x40000000))) return ZC_E_NOTIMPL;
        return answer(value, seqTimestampMode_);
    case 125:
        return engineValue(pl_, value, [](auto& e) { return e.setting.aeThldTrigger; });
    case 80:
        if (!value) return ZC_E_POINTER;
        // As long as there is no engine, exposure is reported as not stable, with S_OK.
        if (!pl_ || !pl_->hasEngine()) return answer(value, 0);
        return engineValue(pl_, value, [](auto& e) { return e.aeStable; });
    case 127:
        if (!me || me->voltagebiasmax == 0) return ZC_E_NOTIMPL;
        return answer(value, pl_->voltageBias);
    case 128:
        if (!me || me->voltagebiasmax == 0) return ZC_E_NOTIMPL;
        return answer(value, int32_t(uint32_t(me->voltagebiasmax) * 65536u + me->voltagebiasmin));
    case 129:
    case 130:
    case 131: {
        if (!dev_) return ZC_E_NOTIMPL;
        const int32_t reading = id == 129 ? dev_->reservedGetter1() : id == 130 ? dev_->reservedGetter2() : dev_->reservedGetter3();
        // Here -1 stands for "no reading", so 0 is passed on as a value, unlike in options 119 and
        // 134.
        return reading == -1 ? ZC_E_NOTIMPL : answer(value, reading);
    }
    case 134: {
        const int32_t reading = dev_ ? dev_->GigeSlot145() : 0;
        return reading == 0 ? ZC_E_NOTIMPL : answer(value, reading);
    }
    case 0x1001: {
        if (!dev_) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        uint32_t gain = 0;
        const int32_t hr = dev_->get_DigitalGain(&gain);
        if (hr >= 0) *value = int32_t(gain);
        return hr;
    }
    case 0x1003:
        return (caps & 0x8000) ? ZC_E_INVALIDARG : ZC_E_NOTIMPL;
    case 0x1004:
    case 0x1005:
    case 0x1006:
        // There is nothing to read under these ids. The engine's defect flag, which 0x1006 sets,
        // is read through option 64.
        return ZC_E_INVALIDARG;
    case opt::kBlackLevelRaw:
        if (!(f & kFlagBlackLevel)) return ZC_E_NOTIMPL;
        return answer(value, pl_->blackLevel);

    case 99:
    case 100: {
        if (!value) return ZC_E_POINTER;
        int32_t colour = 0;
        // The colour goes into a local first, so that the mark can be tested and removed before
        // the caller's value is touched. A stored 0x80FF0000 is handed out as 0xFF0000.
        const HRESULT hr = engineValue(pl_, &colour, [id](auto& e) {
            return id == 99 ? e.setting.pseudoStart : e.setting.pseudoEnd;
        });
        if (hr < 0) return hr;
        if (!(uint32_t(colour) & 0x80000000u)) return ZC_E_NOTIMPL; // never set
        return answer(value, int32_t(uint32_t(colour) & 0x00FFFFFFu));
    }
    case 101:
        return engineValue(pl_, value, [](auto& e) { return e.setting.pseudoEnable; });

    // Not wired yet (see putSettingOption).
    case 10: case 25: case opt::kFfc: case opt::kDfc: case 33: case 37: case 39: case 44: case 45: case 46:
    case 50: case 51: case 52: case 98: case opt::kFpnc:
    case 124: case 126:
        // 39, 44 and 50 appear only in this list; putSettingOption answers E_INVALIDARG for them.
        return ZC_E_NOTIMPL;
    case 113:
    case 114:
    case 115:
    case 0x1007:
    case 0x1008: {
        if (!(model_->flag & mflag::kNetwork) || !dev_) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        const char* key = id == 113 ? "gvcptimeout" : id == 114 ? "gvcpretry" : id == 115 ? "gvspwaitpercent"
                          : id == 0x1007 ? "gvsplost" : "gvcplost";
        int32_t v = 0;
        // The property is read into a local, so a failed call leaves the caller's value alone. Any
        // success code is returned as S_OK.
        const int32_t hr = dev_->GetProperty(key, &v, sizeof v);
        if (hr < 0) return hr;
        *value = v;
        return ZC_S_OK;
    }
    default:
        return ZC_E_INVALIDARG;
    }
}

} // namespace zedra

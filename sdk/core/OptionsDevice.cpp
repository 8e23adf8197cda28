// Options of the device and of the processing settings. Each follows the same
// pattern: trace, capability (E_NOTIMPL), range (E_INVALIDARG), S_FALSE when
// nothing changes, then the change.
#include "sdk/core/OptionTable.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/LensOptions.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>

namespace zedra {

namespace {
constexpr const char* kFn = "putOption";
// Gates putBlackLevel and getBlackLevelRaw. putBlackLevelRaw uses it only to decide whether an
// unchanged value may be skipped.
constexpr uint64_t kFlagBlackLevel = mflag::bit(22);
} // namespace

// Support is decided from three sources: the flags of the model, the capability bits of the device
// and, for limits and defaults, the model's table entry. Values mostly live in the processing
// settings (pl_). Several puts store a value on a stopped camera and answer S_FALSE, so here
// S_FALSE may mean either unchanged or kept without being sent.
struct DeviceOptions {
    // Gives 0 without a device, so a test for a capability bit then fails. The other way round, a
    // bit that is set proves dev_ is not null, and the handlers below rely on that when they use
    // dev_ right after such a test.
    static uint32_t caps(const BaseImpl& c) { return c.dev_ ? c.dev_->GetCaps() : 0; }
    static uint64_t flags(const BaseImpl& c) { return c.model_->flag; }
    static bool mono(const BaseImpl& c) { return c.model_->flag & mflag::kMono; }
    // The entry may be null. Callers test it and then fall back to 0 or answer with an error.
    static const ModelEntry* entry(const BaseImpl& c) { return modelEntryOf(c.model_); }

    static HRESULT getFan(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(flags(c) & mflag::kFan)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->fan);
    }
    static HRESULT getTec(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(flags(c) & mflag::kTec)) return ZC_E_NOTIMPL;
        // Reports on only if the model has flag 0x80 as well and the stored switch is set. A model
        // with kTec but without 0x80 reads as 0 whatever is stored.
        return answerOption(out, (flags(c) & 0x80) && c.pl_->tec ? 1 : 0);
    }

    static HRESULT putColourMatrix(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: colormatix = %d", kFn, v);
        if (mono(c)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->useMatrix == (v != 0)) return ZC_S_FALSE;
        // The switch is set before ApplyColorMatrix, which takes no argument and so cannot be told
        // the new state.
        c.pl_->useMatrix = v != 0;
        c.pl_->ApplyColorMatrix();
        return ZC_S_OK;
    }
    static HRESULT getColourMatrix(BaseImpl& c, OptionId, int32_t* out)
    {
        // The get looks for the processing settings first and the put for a monochrome model
        // first. A monochrome camera without settings therefore answers E_UNEXPECTED here but
        // E_NOTIMPL to the put.
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (mono(c)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->useMatrix ? 1 : 0);
    }

    static HRESULT putInitWbGain(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: wbgain = %d", kFn, v);
        if (mono(c)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->useInitWbGain == (v != 0)) return ZC_S_FALSE;
        // Same order as for the colour matrix: the switch first, then the push that takes no
        // argument.
        c.pl_->useInitWbGain = v != 0;
        c.pl_->PushInitWbGain();
        return ZC_S_OK;
    }
    static HRESULT getInitWbGain(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (mono(c)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->useInitWbGain ? 1 : 0);
    }

    static HRESULT putTecTarget(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: tectarget = %d", kFn, v);
        return c.put_TECTarget(v);
    }
    static HRESULT getTecTarget(BaseImpl& c, OptionId, int32_t* out) { return c.get_TECTarget(out); }

    static HRESULT putBlackLevel(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: blacklevel = %d", kFn, v);
        if (!(flags(c) & kFlagBlackLevel)) return ZC_E_NOTIMPL;
        PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        // Kept in units of the deepest format; given in the current format's.
        int32_t current = 0;
        pl->get_BlackLevel(&current);
        // Compared before scaling, because get_BlackLevel answers in the units of the current
        // format, the same units v is given in.
        if (current == v) return ZC_S_FALSE;
        const uint8_t maxBits = pl->plModel().maxBitDepth, bits = pixelFormatInfo(pl->pixelFormat()).bits;
        // Scales up by the bits the current format lacks. With a 12-bit maximum and an 8-bit
        // format, 10 becomes 10 << 4 = 160. When the format already has the full depth, or the
        // maximum is 8 bits, v passes unchanged. The shift is done on an unsigned value so that a
        // negative v is not shifted as a signed number.
        const int32_t scaled = maxBits > 8 && bits < maxBits ? int32_t(uint32_t(v) << (maxBits - bits)) : v;
        return pl->put_BlackLevel(scaled);
    }
    static HRESULT getBlackLevel(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return c.pl_->get_BlackLevel(out);
    }

    static HRESULT getSharpening(BaseImpl& c, OptionId, int32_t* out)
    {
        const PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        // Packs three settings into one number: strength from bit 0, radius from bit 16, threshold
        // from bit 24. Strength 80, radius 2 and threshold 5 give 0x05020050.
        return answerOption(out, int32_t(uint32_t(pl->usmStrength) | uint32_t(pl->usmRadius) << 16 |
                                         uint32_t(pl->usmThreshold) << 24));
    }

    // 0 is the one value accepted, and it applies preset -1. While streaming, a call from one of
    // the camera's own threads is refused, with the same test and error as in changePaused.
    static HRESULT putFactory(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: factory = %d", kFn, v);
        if (v != 0) return ZC_E_INVALIDARG;
        if (c.started_ && c.CheckWrongThread()) {
            ZTRACE_ERROR("%s: wrong thread", "CheckWrongThread");
            return ZC_E_WRONG_THREAD;
        }
        return c.ApplyPreset(-1);
    }

    static HRESULT getTecVoltage(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::kTec)) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        // A bad pointer and a device already marked as failed are both answered before EnsureOpen,
        // so neither case leads to an attempt to open the device.
        if (c.deviceFailed_) return ZC_E_UNEXPECTED;
        const int32_t open = c.EnsureOpen();
        if (open < 0) return open;
        uint16_t volts = 0;
        const int32_t hr = c.dev_->get_TecVoltage(&volts);
        if (hr < 0) return hr;
        if (volts == 0xFFFF) return ZC_E_FAIL; // the device could not read it
        *out = volts;
        // Passes on the device's own success code instead of a fixed S_OK. On the failure paths
        // above, out is left as it was.
        return hr;
    }

    // No range is tested here: the position goes to the device as given, and the device's answer
    // is the result.
    static HRESULT putFocusPos(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: focuspos = %d", kFn, v);
        if (!(flags(c) & mflag::bit(37)) || !c.dev_) return ZC_E_NOTIMPL;
        return c.dev_->put_FocusPosition(v);
    }
    static HRESULT getFocusPos(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::bit(37)) || !c.dev_) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        return c.dev_->get_FocusPosition(out);
    }

    static HRESULT putTestPattern(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: testpattern = %d", kFn, v);
        ZTRACE_DEBUG("%s: %d", "SetTestPattern", v);
        if (c.testPattern_ == v) return ZC_S_FALSE;
        // Kept even when nothing can be sent. A stopped camera then answers S_FALSE, and a second
        // put of the same pattern stops at the test above.
        c.testPattern_ = v;
        return c.started_ && c.dev_ ? c.dev_->put_TestPattern(v) : ZC_S_FALSE;
    }
    static HRESULT getTestPattern(BaseImpl& c, OptionId, int32_t* out) { return answerOption(out, c.testPattern_); }

    static HRESULT putNoPacketTimeout(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: nopacket timeout = %d", kFn, v);
        // At least 500, with no upper limit. Unlike the no-frame time-out, this one has no 0 for
        // off and no 1 for automatic.
        if (v < 500) return ZC_E_INVALIDARG;
        if (!c.dev_) return ZC_E_UNEXPECTED;
        if (c.dev_->noPacketTimeoutMs == uint32_t(v)) return ZC_S_FALSE;
        // The value is kept in the device object and not in the camera object, which is why a
        // camera without one answers E_UNEXPECTED.
        c.dev_->noPacketTimeoutMs = uint32_t(v);
        return ZC_S_OK;
    }
    static HRESULT getNoPacketTimeout(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.dev_) return ZC_E_UNEXPECTED;
        return answerOption(out, int32_t(c.dev_->noPacketTimeoutMs));
    }

    static HRESULT putReload(BaseImpl& c, OptionId, int32_t)
    {
        ZTRACE_DEBUG("%s: reload", kFn);
        if (!(caps(c) & 0x1)) return ZC_E_NOTIMPL;
        // A reload needs one of the trigger modes: in mode 0 the answer is E_UNEXPECTED. The
        // capability test above has already shown that dev_ exists.
        return c.dev_->triggerMode ? c.dev_->Reload() : ZC_E_UNEXPECTED;
    }
    // There is no value to read, so the pointer is neither used nor tested. The result alone tells
    // whether a reload is supported.
    static HRESULT getReload(BaseImpl& c, OptionId, int32_t*) { return (caps(c) & 0x1) ? ZC_S_OK : ZC_E_NOTIMPL; }

    static HRESULT getDenoise(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(caps(c) & 0x20)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->denoise);
    }

    static HRESULT getHeatMax(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::bit(39))) return ZC_E_NOTIMPL;
        const ModelEntry* e = entry(c);
        // A model without a table entry reports a maximum of 0, which matches putHeat, where 0 is
        // then the only value in range.
        return answerOption(out, e ? e->heatmax : 0);
    }
    static HRESULT getHeat(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(flags(c) & mflag::bit(39))) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->heat);
    }

    static HRESULT putLowNoise(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: low noise = %d", kFn, v);
        if (!(flags(c) & mflag::bit(40))) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // Compared as booleans, so putting 5 while low noise is on counts as unchanged.
        if (c.pl_->GetLowNoise() == (v != 0)) return ZC_S_FALSE;
        return c.pl_->SetLowNoise(v != 0);
    }
    static HRESULT getLowNoise(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(flags(c) & mflag::bit(40))) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->GetLowNoise() ? 1 : 0);
    }

    static HRESULT getPower(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.dev_) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        uint32_t power = 0;
        const int32_t hr = c.dev_->get_Power(&power);
        // Written only on success. A failure keeps the caller's value and returns the device's
        // code.
        if (hr >= 0) *out = int32_t(power);
        return hr;
    }

    static HRESULT getGlobalReset(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(caps(c) & 0x400)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->globalReset);
    }

    static HRESULT getLightSourceMax(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::bit(43))) return ZC_E_NOTIMPL;
        const ModelEntry* e = entry(c);
        return answerOption(out, e ? e->lightsourcemax : 0);
    }
    static HRESULT getLightSource(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(flags(c) & mflag::bit(43))) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->lightSource);
    }

    static HRESULT putHeartbeat(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: heartbeat = %d", kFn, v);
        if (!(flags(c) & mflag::kHwEvent) || !c.dev_) return ZC_E_NOTIMPL;
        // Zero is allowed as a value of its own beside the range 100 to 10000, so 50 is refused
        // but 0 is not. The upper limit also keeps the uint16_t cast below exact.
        if (v != 0 && (v < 100 || v > 10000)) return ZC_E_INVALIDARG;
        return c.dev_->put_Heartbeat(uint16_t(v));
    }
    static HRESULT getHeartbeat(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::kHwEvent) || !c.dev_) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        uint16_t ms = 0;
        const int32_t hr = c.dev_->get_Heartbeat(&ms);
        if (hr >= 0) *out = ms;
        return hr;
    }

    static HRESULT getPacketCount(BaseImpl& c, OptionId, int32_t* out)
    {
        // The count comes from the USB object, so a camera without one answers E_NOTIMPL.
        if (!c.usb_) return ZC_E_NOTIMPL;
        return answerOption(out, int32_t(c.usb_->goodPackets()));
    }

    // 76 the chamber, 77 the environment: temperature in the high half, humidity in the low half.
    static HRESULT getHumidity(BaseImpl& c, OptionId id, int32_t* out)
    {
        if (!c.dev_) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        int16_t t = 0, h = 0;
        const int32_t hr = id == 76 ? c.dev_->get_ChamberHT(&t, &h) : c.dev_->get_EnvHT(&t, &h);
        // Both readings go through uint16_t first. Without that, the sign bits of a negative
        // humidity would spread over the temperature half. A temperature of -5 and a humidity of
        // 400 give 0xFFFB0190, and the caller gets the sign back by reading the high half as a
        // signed 16-bit number.
        if (hr >= 0) *out = int32_t(uint32_t(uint16_t(t)) << 16 | uint16_t(h));
        return hr;
    }

    // 78, 79 exposure pre and post delay, 82, 83 line pre and post delay.
    static uint32_t& delay(BaseImpl& c, OptionId id)
    {
        // Any id other than 78, 79 and 82 ends up at the line post delay, so only the four delay
        // ids may be routed here. It returns a reference so that the put and the get share one
        // choice of field.
        return id == 78 ? c.expoPreDelay_ : id == 79 ? c.expoPostDelay_ : id == 82 ? c.linePreDelay_ : c.linePostDelay_;
    }
    static HRESULT putDelay(BaseImpl& c, OptionId id, int32_t v)
    {
        // The four texts take the same arguments, one string and one unsigned number, to match the
        // single trace call below.
        const char* fmt = id == 78   ? "%s: exposure pre delay = %u"
                          : id == 79 ? "%s: exposure post delay = %u"
                          : id == 82 ? "%s: line pre delay = %u"
                                     : "%s: line post delay = %u";
        if (traceDebugOn()) trace_printf(fmt, kFn, uint32_t(v));
        if (!(caps(c) & 0x200)) return ZC_E_NOTIMPL;
        const uint32_t us = uint32_t(v);
        Cam& d = *c.dev_;
        // The order of ids must match the one in delay(). If the two differed, the device would
        // take one delay while another was remembered.
        const int32_t hr = id == 78   ? d.put_ExposurePreDelay(us)
                           : id == 79 ? d.put_ExposurePostDelay(us)
                           : id == 82 ? d.put_LinePreDelay(us)
                                      : d.put_LinePostDelay(us);
        if (hr < 0) return hr; // kept only once the device took it
        delay(c, id) = us;
        return ZC_S_OK;
    }
    static HRESULT getDelay(BaseImpl& c, OptionId id, int32_t* out)
    {
        if (!(caps(c) & 0x200)) return ZC_E_NOTIMPL;
        // Answers from the remembered value, which is the last one the device accepted through
        // putDelay, and does not ask the device.
        return answerOption(out, int32_t(delay(c, id)));
    }

    static HRESULT putAeInTrigger(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: autoexpo trigger = %d", kFn, v);
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->aeInTrigger == (v != 0)) return ZC_S_FALSE;
        // There is no started test, so this can be switched while streaming; nothing is sent to
        // the device from here.
        c.pl_->aeInTrigger = v != 0;
        return ZC_S_OK;
    }
    static HRESULT getAeInTrigger(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->aeInTrigger ? 1 : 0);
    }

    static HRESULT getTecVoltageRange(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::kTec)) return ZC_E_NOTIMPL;
        const ModelEntry* e = entry(c);
        // The lower limit goes in the low half and the upper limit in the high half. A range of
        // 100 to 300 reads as 0x012C0064. Without a table entry the answer is 0.
        return answerOption(out, e ? int32_t(uint32_t(e->tecvoltagerange[0]) | uint32_t(e->tecvoltagerange[1]) << 16) : 0);
    }

    static HRESULT putHighFullwell(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: high fullwell = %d", kFn, v);
        if (!(flags(c) & mflag::bit(11))) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->highFullwell == (v != 0)) return ZC_S_FALSE;
        ZTRACE_DEBUG("%s: %d", "SetHighFullwell", v);
        if (!(flags(c) & mflag::bit(40))) return ZC_E_NOTIMPL;
        c.pl_->highFullwell = v != 0;
        // The new state is stored first and sent only to a streaming camera. Otherwise it is just
        // kept, and the answer is S_FALSE.
        return c.started_ && c.dev_ ? c.dev_->put_HighFullwell(v != 0) : ZC_S_FALSE;
    }
    static HRESULT getHighFullwell(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(flags(c) & mflag::bit(11))) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->highFullwell);
    }

    // 87 K and B, 88 the threshold.
    static HRESULT getHdr(BaseImpl& c, OptionId id, int32_t* out)
    {
        const PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        // Two conditions must hold together: the model has flag bit 35 or the settings offer an
        // HDR format, and the device reports capability 0x4000.
        if (!((flags(c) & mflag::bit(35)) || pl->HasHdrFormat()) || !(caps(c) & 0x4000)) return ZC_E_NOTIMPL;
        // K sits in the high half and B in the low half, the layout putHdrKb takes. K = 200 and B
        // = 16 read as 200 * 65536 + 16 = 13107216.
        return answerOption(out, id == 87 ? int32_t(uint32_t(pl->hdrK) << 16 | pl->hdrB) : int32_t(pl->hdrThreshold));
    }

    static HRESULT putGigeTimeout(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: gige timeout = %u", kFn, uint32_t(v));
        if (!(flags(c) & mflag::kNetwork)) return ZC_E_NOTIMPL;
        if (v < 0 || v > 2) return ZC_E_INVALIDARG;
        // Stored first because ApplyHeartbeatTimeout takes no argument. There is no test for an
        // unchanged value, so putting the same mode again applies it again.
        c.heartbeatMode_ = v;
        return c.ApplyHeartbeatTimeout();
    }
    // Network settings the device keeps: its command time-out and tries, the
    // stream's ordering tolerance and the simulated losses.
    struct NetSetting {
        // Null for the settings that are changed without a trace; putNetSetting tests it before
        // use.
        const char* trace;
        // Name of the device property that holds the value. The put and the get both go through
        // it, so the two cannot drift apart.
        const char* key;
        // Both limits are inclusive and are applied by the put alone; the get returns what the
        // device holds.
        int32_t lo, hi;
    };
    // 0x1008 is answered by the default case. A new network id therefore needs a case of its own,
    // or it would read and write gvcplost.
    static NetSetting netSetting(OptionId id)
    {
        switch (id) {
        case 113: return {"%s: gvcp timeout = %d", "gvcptimeout", 3, 75};
        case 114: return {"%s: gvcp retry = %d", "gvcpretry", 2, 8};
        case 115: return {"%s: gvsp wait percent = %d", "gvspwaitpercent", 0, 100};
        case 0x1007: return {nullptr, "gvsplost", 0, 10000};
        default: return {nullptr, "gvcplost", 0, 10000};
        }
    }
    static HRESULT putNetSetting(BaseImpl& c, OptionId id, int32_t v)
    {
        const NetSetting n = netSetting(id);
        if (n.trace) ZTRACE_DEBUG(n.trace, kFn, v);
        if (!(flags(c) & mflag::kNetwork) || !c.dev_) return ZC_E_NOTIMPL;
        if (v < n.lo || v > n.hi) return ZC_E_INVALIDARG;
        return c.dev_->PutProperty(n.key, nullptr, v);
    }
    static HRESULT getNetSetting(BaseImpl& c, OptionId id, int32_t* out)
    {
        if (!(flags(c) & mflag::kNetwork) || !c.dev_) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        int32_t v = 0;
        // Read into a local first, so a failed read leaves the caller's value alone. Nothing is
        // cached in the camera object.
        const int32_t hr = c.dev_->GetProperty(netSetting(id).key, &v, sizeof v);
        if (hr < 0) return hr;
        return answerOption(out, v);
    }
    static HRESULT getGigeTimeout(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::kNetwork)) return ZC_E_NOTIMPL;
        return answerOption(out, c.heartbeatMode_);
    }

    // 92 the device's overclock maximum, 93 the stored overclock.
    static HRESULT getOverclock(BaseImpl& c, OptionId id, int32_t* out)
    {
        uint32_t maximum = 0;
        // get_OverClockMax answers zero on failure, unlike the calls here whose result is negative
        // on failure. Only the low byte of the maximum counts, and a zero there means the device
        // has no overclocking, for both ids.
        if (!c.dev_ || !c.dev_->get_OverClockMax(&maximum) || uint8_t(maximum) == 0) return ZC_E_NOTIMPL;
        // The maximum comes from the device alone, so it can be read without the processing
        // settings, which the stored value needs.
        if (id == 92) return answerOption(out, uint8_t(maximum));
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->overclock);
    }

    static HRESULT putResetSensor(BaseImpl& c, OptionId, int32_t)
    {
        ZTRACE_DEBUG("%s: reset sensor", kFn);
        // The value of this option is ignored; a put of any number resets the sensor.
        return c.dev_ ? c.dev_->ResetSensor() : ZC_E_NOTIMPL;
    }

    static HRESULT getIsp(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::bit(18))) return ZC_E_NOTIMPL;
        return answerOption(out, c.store_->ispEnable());
    }

    static HRESULT putLowPower(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: low powerconsumption = %d", kFn, v);
        if (!(caps(c) & 0x1000)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // Any non-zero value counts as 1 here and in the call below, so putting 2 while the mode
        // is on changes nothing.
        if (c.pl_->lowPower == (v != 0 ? 1 : 0)) return ZC_S_FALSE;
        return c.pl_->SetLowPower(v != 0 ? 1 : 0);
    }
    static HRESULT getLowPower(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(caps(c) & 0x1000)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->lowPower ? 1 : 0);
    }

    static HRESULT putReadout(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: readout = %d", kFn, v);
        if (!(caps(c) & 0x2000)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // The low byte is what is compared and set: 0x102 counts as 2. No range is tested here.
        if (c.pl_->readoutMode == uint8_t(v)) return ZC_S_FALSE;
        return c.pl_->SetReadoutMode(uint8_t(v));
    }
    static HRESULT getReadout(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(caps(c) & 0x2000)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->readoutMode);
    }

    static HRESULT putTailLight(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: taillight = %d", kFn, v);
        if (!(caps(c) & 0x10)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        const uint8_t on = v != 0 ? 1 : 0;
        if (c.pl_->tailLight == on) return ZC_S_FALSE;
        ZTRACE_DEBUG("%s: %hhu", "SetTaillight", on);
        c.pl_->tailLight = on;
        // The choice goes into the configuration store whether or not the camera is streaming, but
        // only if the store has a tree to hold it.
        if (c.store_->hasTree()) c.store_->putByte("Taillight", on);
        // The device is told only while streaming. dev_ needs no test of its own, because the
        // capability bit was found set above.
        return c.started_ ? c.dev_->put_TailLight(on) : ZC_S_FALSE;
    }
    static HRESULT getTailLight(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(caps(c) & 0x10)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->tailLight);
    }

    static HRESULT getTecTargetRange(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::kTec)) return ZC_E_NOTIMPL;
        const ModelEntry* e = entry(c);
        // The maximum goes in the high half by an unsigned multiplication and the minimum is
        // masked to 16 bits, so a negative limit cannot disturb the other one. A range of -500 to
        // 400 reads as 0x0190FE0C, whose low half is -500 when read as a signed 16-bit number.
        return answerOption(out, e ? int32_t(uint32_t(e->tectargetmax) * 65536u + (uint32_t(e->tectargetmin) & 0xFFFF)) : 0);
    }

    static HRESULT getCds(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(caps(c) & 0x100000)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->cds);
    }

    static HRESULT putLowPowerTime(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: low power expotime = %d", kFn, v);
        const ModelEntry* e = entry(c);
        // The non-zero time in the model entry serves only as the sign of support; it does not
        // limit the value. What is put is stored as it is, and nothing is sent from here.
        if (!e || e->lowpowertime == 0) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->lowPowerTime == uint32_t(v)) return ZC_S_FALSE;
        c.pl_->lowPowerTime = uint32_t(v);
        return ZC_S_OK;
    }
    static HRESULT getLowPowerTime(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        const ModelEntry* e = entry(c);
        if (!e || e->lowpowertime == 0) return ZC_E_NOTIMPL;
        return answerOption(out, int32_t(c.pl_->lowPowerTime));
    }

    // Support can come from the model entry or from the device. putZeroOffset goes on to treat the
    // two cases differently.
    static bool hasZeroOffset(const BaseImpl& c)
    {
        const ModelEntry* e = entry(c);
        return (e && e->zerooffset != 0) || (caps(c) & 0x400000);
    }
    static HRESULT putZeroOffset(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: zero offset = %d", kFn, v);
        if (!hasZeroOffset(c)) return ZC_E_NOTIMPL;
        ZTRACE_DEBUG("%s: %d", "SetZeroOffset", v);
        c.zeroOffsetWanted_ = v != 0;
        // With the capability bit the device does the work and its answer is the result. Without
        // it, the request is marked as applied on the camera object and no device call is made.
        if (caps(c) & 0x400000) return c.dev_->put_ZeroOffset(v != 0);
        c.zeroOffsetApplied_ = c.zeroOffsetWanted_;
        return ZC_S_OK;
    }
    static HRESULT getZeroOffset(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!hasZeroOffset(c)) return ZC_E_NOTIMPL;
        // Reports what was asked for, not the applied state, so it reads the same on both kinds of
        // camera.
        return answerOption(out, c.zeroOffsetWanted_ ? 1 : 0);
    }

    static HRESULT putResetSeqTimestamp(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: reset seq timestamp, %d", kFn, v);
        if (!(caps(c) & 0x800000)) return ZC_E_NOTIMPL;
        // The value is only traced; the reset happens whatever number is put.
        return c.dev_->ResetSeqTimestamp();
    }
    static HRESULT getResetSeqTimestamp(BaseImpl& c, OptionId, int32_t*)
    {
        return (caps(c) & 0x800000) ? ZC_E_NOTIMPL : ZC_E_INVALIDARG;
    }

    static HRESULT putTriggerCancel(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: trigger cancel mode = %d", kFn, v);
        if (!(caps(c) & 0x1000000)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // As with the readout mode, the low byte is compared and set, with no range test at this
        // level.
        if (c.pl_->triggerCancelMode == uint8_t(v)) return ZC_S_FALSE;
        return c.pl_->SetTriggerCancelMode(uint8_t(v));
    }
    static HRESULT getTriggerCancel(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(caps(c) & 0x1000000)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->triggerCancelMode);
    }

    static HRESULT putShutter(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: mechanical shutter = %d", kFn, v);
        if (!(caps(c) & 0x2000000)) return ZC_E_NOTIMPL;
        if (c.mechanicalShutter_ == uint8_t(v)) return ZC_S_FALSE;
        ZTRACE_DEBUG("%s: %hhu", "SetMechanicalShutter", uint8_t(v));
        c.mechanicalShutter_ = uint8_t(v);
        // A stopped camera keeps the value and answers S_FALSE. Putting that value again stops at
        // the unchanged test, so it is not sent from here a second time.
        return c.started_ ? c.dev_->put_MechanicalShutter(c.mechanicalShutter_) : ZC_S_FALSE;
    }
    static HRESULT getShutter(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(caps(c) & 0x2000000)) return ZC_E_NOTIMPL;
        return answerOption(out, c.mechanicalShutter_);
    }

    static HRESULT getReading0(BaseImpl& c, OptionId, int32_t* out)
    {
        const int32_t reading = c.dev_ ? c.dev_->reservedGetter0() : 0;
        // Zero stands for no reading, and a missing device counts as zero too, so a caller never
        // receives 0 from this option.
        return reading == 0 ? ZC_E_NOTIMPL : answerOption(out, reading);
    }

    static HRESULT getBitRange(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(caps(c) & 0x8000000)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->bitRange);
    }

    static HRESULT putSeqTimestampMode(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: mode seq timestamp = %u", kFn, uint32_t(v));
        // Either bit is enough for choosing the mode, while putResetSeqTimestamp needs 0x800000
        // itself. A device with only 0x40000000 can choose a mode but not reset the timestamp.
        if (!(caps(c) & (0x800000 | 0x40000000))) return ZC_E_NOTIMPL;
        if (c.seqTimestampMode_ == uint8_t(v)) {
            ZTRACE_DEBUG("%s: mode seq timestamp, sfalse, %d", kFn, v);
            return ZC_S_FALSE;
        }
        ZTRACE_DEBUG("%s: %hhu", "SetModeSeqTimestamp", uint8_t(v));
        c.seqTimestampMode_ = uint8_t(v);
        return c.started_ ? c.dev_->put_SeqTimestampMode(c.seqTimestampMode_) : ZC_S_FALSE;
    }
    static HRESULT getSeqTimestampMode(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(caps(c) & (0x800000 | 0x40000000))) return ZC_E_NOTIMPL;
        return answerOption(out, c.seqTimestampMode_);
    }

    static HRESULT getVoltageBias(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        const ModelEntry* e = entry(c);
        if (!e || e->voltagebiasmax == 0) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->voltageBias);
    }
    static HRESULT getVoltageBiasRange(BaseImpl& c, OptionId, int32_t* out)
    {
        const ModelEntry* e = entry(c);
        if (!e || e->voltagebiasmax == 0) return ZC_E_NOTIMPL;
        // The maximum goes in the high half and the minimum is added below it: 100 to 300 reads as
        // 300 * 65536 + 100 = 19660900.
        return answerOption(out, int32_t(uint32_t(e->voltagebiasmax) * 65536u + e->voltagebiasmin));
    }

    // 129..131: the three reserved readings that answer -1 by default.
    static HRESULT getReading123(BaseImpl& c, OptionId id, int32_t* out)
    {
        if (!c.dev_) return ZC_E_NOTIMPL;
        Cam& d = *c.dev_;
        const int32_t reading = id == 129 ? d.reservedGetter1() : id == 130 ? d.reservedGetter2() : d.reservedGetter3();
        // Here -1 stands for no reading, so 0 is a valid answer, unlike in getReading0 and
        // getReading4.
        return reading == -1 ? ZC_E_NOTIMPL : answerOption(out, reading);
    }
    static HRESULT getReading4(BaseImpl& c, OptionId, int32_t* out)
    {
        const int32_t reading = c.dev_ ? c.dev_->GigeSlot145() : 0;
        return reading == 0 ? ZC_E_NOTIMPL : answerOption(out, reading);
    }

    static HRESULT putDigitalGain(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: digital gain = %d", kFn, v);
        // Neither the range nor an unchanged value is tested here, so each put reaches the device
        // and its answer is the result.
        return c.dev_ ? c.dev_->put_DigitalGain(uint32_t(v)) : ZC_E_NOTIMPL;
    }
    static HRESULT getDigitalGain(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.dev_) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        uint32_t gain = 0;
        const int32_t hr = c.dev_->get_DigitalGain(&gain);
        if (hr >= 0) *out = int32_t(gain);
        return hr;
    }

    static HRESULT putFpncHw(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: fpnc hw = %d", kFn, v);
        if (!(caps(c) & 0x8000)) return ZC_E_NOTIMPL;
        return c.dev_->put_HwFpnc(v != 0);
    }
    // The switch cannot be read back and the pointer is not used. The error still tells the cases
    // apart: E_INVALIDARG where the device has the feature, E_NOTIMPL where it does not.
    static HRESULT getFpncHw(BaseImpl& c, OptionId, int32_t*) { return (caps(c) & 0x8000) ? ZC_E_INVALIDARG : ZC_E_NOTIMPL; }

    static HRESULT putDefectHw(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: defect hw = %d", kFn, v);
        if (!(caps(c) & 0x10000)) return ZC_E_NOTIMPL;
        ZTRACE_DEBUG("%s: %d", "SetDefectHW", v);
        // The request is not remembered, so a stopped camera has to refuse it with E_UNEXPECTED.
        // The mechanical shutter, by contrast, keeps the value and answers S_FALSE.
        return c.started_ ? c.dev_->put_HwDefect(v != 0) : ZC_E_UNEXPECTED;
    }

    // Passes the value on unscaled, in the units it is stored in, while putBlackLevel first
    // converts it from the current format. For a 12-bit camera in an 8-bit format, 160 here equals
    // 10 there.
    static HRESULT putBlackLevelRaw(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: blacklevel = %d", kFn, v);
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if ((flags(c) & kFlagBlackLevel) && c.pl_->blackLevel == v) return ZC_S_FALSE;
        return c.pl_->put_BlackLevel(v);
    }
    static HRESULT getBlackLevelRaw(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!(flags(c) & kFlagBlackLevel)) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->blackLevel);
    }

    // ---- device settings of the processing settings (PlBase) ----------------------

    static bool coolerModel(const BaseImpl& c) { return (flags(c) & (0x80 | mflag::kTec)) == (0x80 | mflag::kTec); }

    static HRESULT putFan(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: fan = %d", kFn, v);
        return c.put_Fan(v);
    }

    static HRESULT putTec(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: tec = %d", kFn, v);
        if (!(flags(c) & mflag::kTec)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        const int32_t current = (flags(c) & 0x80) && c.pl_->tec ? 1 : 0;
        // An unchanged value is skipped only while streaming. On a stopped camera the same value
        // goes on to open the device and is set again.
        if (c.started_ && (v != 0 ? 1 : 0) == current) return ZC_S_FALSE;
        if (const int32_t hr = c.EnsureOpen(); hr < 0) return hr;
        return c.pl_->SetTec(v != 0);
    }

    static HRESULT putCurve(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: curve = %d", kFn, v);
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // A model without curves answers E_INVALIDARG here, the same as for a value outside 0 to
        // 2, while the get answers E_NOTIMPL for it.
        if (!c.pl_->plModel().curveCapable || v < 0 || v > 2) return ZC_E_INVALIDARG;
        if (c.pl_->GetCurve() == v) return ZC_S_FALSE;
        return c.pl_->SetCurve(v);
    }
    static HRESULT getCurve(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (!c.pl_->plModel().curveCapable) return ZC_E_NOTIMPL;
        return answerOption(out, c.pl_->GetCurve());
    }

    static HRESULT putCg(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: cg = %d", kFn, v);
        if (!(flags(c) & mflag::bit(26))) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // Value 2 needs flag bit 35 or bit 56. Other models that pass the bit 26 test stop at 1.
        const int32_t top = (flags(c) & (mflag::bit(35) | mflag::bit(56))) ? 2 : 1;
        if (v < 0 || v > top) return ZC_E_INVALIDARG;
        if (c.pl_->GetCG() == v) return ZC_S_FALSE;
        return c.pl_->SetCG(v);
    }
    static HRESULT getCg(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::bit(26))) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->GetCG());
    }

    static HRESULT putSharpening(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: sharpening = 0x%08x", kFn, uint32_t(v));
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // The packed word is handed over whole; getSharpening shows the layout in which the three
        // parts are read back.
        return c.pl_->SetUSM(uint32_t(v), false);
    }

    static HRESULT putTecVoltageMax(BaseImpl& c, OptionId, int32_t v)
    {
        if (!(flags(c) & mflag::kTec)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->tecVoltageMax == v) return ZC_S_FALSE;
        ZTRACE_DEBUG("%s: tec voltage max = %u", kFn, uint32_t(v));
        const ModelEntry* e = entry(c);
        // Both limits are inclusive. A model without a table entry has no range, so any value
        // other than the current one is refused.
        if (!e || v < e->tecvoltagerange[0] || v > e->tecvoltagerange[1]) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %u", "bSetTecVoltageMax", uint32_t(v));
        if (!c.dev_) return ZC_E_NOTIMPL;
        // Kept only once the device took it.
        if (const int32_t hr = c.dev_->put_TecVoltageMax(uint16_t(v)); hr < 0) return hr;
        c.pl_->tecVoltageMax = uint16_t(v);
        return ZC_S_OK;
    }
    static HRESULT getTecVoltageMax(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(flags(c) & mflag::kTec)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->tecVoltageMax);
    }

    // Gates the precise frame rate, its limits and the bandwidth, which are offered together.
    static bool preciseModel(const BaseImpl& c) { return flags(c) & mflag::bit(38); }
    static HRESULT getPreciseMax(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!preciseModel(c)) return ZC_E_NOTIMPL;
        // The limits can be read only while streaming, although putPrecise uses the same two
        // functions on a stopped camera as well.
        if (!c.started_ || !c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, int32_t(c.pl_->PreciseMax()));
    }
    static HRESULT getPreciseMin(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!preciseModel(c)) return ZC_E_NOTIMPL;
        if (!c.started_ || !c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, int32_t(c.pl_->PreciseMin()));
    }
    static HRESULT putPrecise(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: precise framerate = %d", kFn, v);
        if (!preciseModel(c)) return ZC_E_NOTIMPL;
        PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        const int32_t lo = int32_t(pl->PreciseMin()), hi = int32_t(pl->PreciseMax());
        if (v < lo || v > hi) {
            ZTRACE_ERROR("%s: %d, out of range [%d, %d]", kFn, v, lo, hi);
            return ZC_E_INVALIDARG;
        }
        if (uint32_t(v) == pl->precise) return ZC_S_FALSE;
        // Set before the second unchanged test, so the mode is switched on even when the clamped
        // value turns out to be the current one.
        pl->preciseMode = true;
        ZTRACE_DEBUG("%s: %u", "SetPreciseLoose", uint32_t(v));
        // The range test let v through, so the clamp matters only when the lower limit is 0: a put
        // of 0 then becomes 1. If the current value is already 1, the first comparison misses the
        // match, and the one after the clamp catches it.
        const uint32_t fixed = std::clamp<uint32_t>(uint32_t(v), std::max(lo, 1), uint32_t(hi));
        if (fixed == pl->precise) {
            ZTRACE_DEBUG("%s: sfalse, %u, min = %u, max = %u", "SetPreciseLoose", fixed, uint32_t(lo), uint32_t(hi));
            return ZC_S_FALSE;
        }
        if (const int32_t hr = pl->SetPrecise(fixed); hr < 0) return hr;
        // Filed together with the resolution and pixel format it was chosen for. The value is read
        // from the settings after SetPrecise has succeeded, so a failed change never reaches the
        // store.
        c.store_->putPrecise(pl->precise, pl->resolution, pl->pixelFormat());
        return ZC_S_OK;
    }
    static HRESULT getPrecise(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!preciseModel(c)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, int32_t(c.pl_->precise));
    }
    static HRESULT putBandwidth(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: bandwidth = %d", kFn, v);
        // Grabber models are left out even when they have the precise frame rate, in the put and
        // in the get alike.
        if (!preciseModel(c) || (flags(c) & mflag::kGrabber)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (v < 1 || v > 100) return ZC_E_INVALIDARG;
        if (c.pl_->bandwidth == v) return ZC_S_FALSE;
        // Setting the bandwidth turns the precise mode on, just as setting the precise frame rate
        // does.
        c.pl_->preciseMode = true;
        return c.pl_->SetBandwidthLoose(uint8_t(v));
    }
    static HRESULT getBandwidth(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!preciseModel(c) || (flags(c) & mflag::kGrabber)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->bandwidth);
    }

    static HRESULT putDenoise(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: denoise = %d", kFn, v);
        // The range is tested before support here, so 101 answers E_INVALIDARG even on a camera
        // without this feature.
        if (v < 0 || v > 100) return ZC_E_INVALIDARG;
        if (!(caps(c) & 0x20)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->denoise == v) return ZC_S_FALSE;
        return c.pl_->SetDenoise(uint8_t(v));
    }

    static HRESULT putHeat(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: heat = %d", kFn, v);
        if (!(flags(c) & mflag::bit(39))) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        const ModelEntry* e = entry(c);
        if (v < 0 || v > (e ? e->heatmax : 0)) return ZC_E_INVALIDARG;
        // Skipped only while streaming, as with the TEC switch. On a stopped camera even an
        // unchanged value opens the device and is set again.
        if (c.started_ && c.pl_->heat == v) return ZC_S_FALSE;
        if (const int32_t hr = c.EnsureOpen(); hr < 0) return hr;
        return c.pl_->SetHeat(uint16_t(v));
    }

    static HRESULT putGlobalReset(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: global reset = %d", kFn, v);
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // There is no capability test at this level, unlike in getGlobalReset: the answer of
        // SetGlobalReset is the result.
        return c.pl_->SetGlobalReset(v != 0);
    }

    static HRESULT putLightSource(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: lightsource = %d", kFn, v);
        if (!(flags(c) & mflag::bit(43))) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        const ModelEntry* e = entry(c);
        // Without a table entry the limit is 0, so only switching off stays in range. The order of
        // the steps is the same as in putHeat.
        if (v < 0 || v > (e ? e->lightsourcemax : 0)) return ZC_E_INVALIDARG;
        if (c.started_ && c.pl_->lightSource == v) return ZC_S_FALSE;
        if (const int32_t hr = c.EnsureOpen(); hr < 0) return hr;
        return c.pl_->SetLightSource(uint16_t(v));
    }

    static bool hdrCapable(const BaseImpl& c)
    {
        // Missing processing settings count as not capable, so the two puts below answer E_NOTIMPL
        // then, while getHdr answers E_UNEXPECTED.
        return c.pl_ && ((flags(c) & mflag::bit(35)) || c.pl_->HasHdrFormat()) && (caps(c) & 0x4000);
    }
    static HRESULT putHdrKb(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: hdr kb = %hu, %hu", kFn, uint16_t(uint32_t(v) >> 16), uint16_t(v));
        if (!hdrCapable(c)) return ZC_E_NOTIMPL;
        const ModelEntry* e = entry(c);
        uint16_t k = uint16_t(uint32_t(v) >> 16), b = uint16_t(v);
        // -1 asks for the model's defaults. Read as a pair it would mean 65535 for both, and that
        // K is out of range anyway, so no usable pair is lost.
        if (v == -1) {
            k = e ? e->defHdrK : 0;
            b = e ? e->defHdrB : 0;
        }
        ZTRACE_DEBUG("%s: %d", "SetHdrKb", v);
        // Only K is limited; B may be any 16-bit number. Without a table entry the default K is 0,
        // so -1 is refused here.
        if (k < 1 || k > 25500) return ZC_E_INVALIDARG;
        return c.pl_->PlbSetHdrKb(k, b);
    }
    static HRESULT putHdrThreshold(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: hdr threshold = %u", kFn, uint32_t(v));
        if (!hdrCapable(c)) return ZC_E_NOTIMPL;
        const ModelEntry* e = entry(c);
        // -1 becomes the model's default. Another negative number turns into a large unsigned one
        // and fails the test below: -2 becomes 4294967294, far above 4094.
        const uint32_t t = v == -1 ? (e ? e->defHdrThreshold : 0) : uint32_t(v);
        ZTRACE_DEBUG("%s: %d", "SetHdrThreshold", int32_t(t));
        if (t > 4094) return ZC_E_INVALIDARG;
        return c.pl_->PlbSetHdrThreshold(uint16_t(t));
    }

    static HRESULT putOverclock(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: overclock = %u", kFn, uint32_t(v));
        uint32_t maximum = 0;
        if (!c.dev_ || !c.dev_->get_OverClockMax(&maximum) || uint8_t(maximum) == 0) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // The limit is the low byte of the device's maximum, so an accepted value fits the uint8_t
        // passed on below.
        if (v < 0 || v > int32_t(uint8_t(maximum))) return ZC_E_INVALIDARG;
        if (c.pl_->overclock == v) {
            ZTRACE_DEBUG("%s: overclock, sfalse, %d", kFn, v);
            return ZC_S_FALSE;
        }
        return c.pl_->SetOverclock(uint8_t(v));
    }

    static HRESULT putIsp(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: isp = %d", kFn, v);
        if (!(flags(c) & mflag::bit(18))) return ZC_E_NOTIMPL;
        // Read by the next start's processor set-up.
        if (c.started_) return ZC_E_UNEXPECTED;
        // Out-of-range numbers are pulled in and not refused: 5 counts as 1 and -9 as -1. This
        // option therefore never answers E_INVALIDARG on a supported model.
        const int32_t want = std::clamp(v, -1, 1);
        if (c.store_->ispEnable() == want) return ZC_S_FALSE;
        c.store_->setIspEnable(want);
        return ZC_S_OK;
    }

    static HRESULT putCds(BaseImpl& c, OptionId, int32_t v)
    {
        if (!(caps(c) & 0x100000)) return ZC_E_NOTIMPL;
        ZTRACE_DEBUG("%s: cds = %d", kFn, v);
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // The default is put in place before the range and unchanged tests, so -1 answers S_FALSE
        // when the default is already set. Without a table entry the default is 0.
        if (v == -1) v = entry(c) ? entry(c)->defCDS : 0;
        if (v < 0 || v > 100) return ZC_E_INVALIDARG;
        if (c.pl_->cds == v) {
            ZTRACE_DEBUG("%s: cds, sfalse, %d", kFn, v);
            return ZC_S_FALSE;
        }
        return c.pl_->SetCDS(uint8_t(v));
    }

    static HRESULT putBitRange(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: bitrange = %u", kFn, uint32_t(v));
        if (!(caps(c) & 0x8000000)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // The limit of 8 keeps the later uint8_t cast exact.
        if (v < 0 || v > 8) return ZC_E_INVALIDARG;
        if (c.pl_->bitRange == v) {
            ZTRACE_DEBUG("%s: bitrange, sfalse, %d", kFn, v);
            return ZC_S_FALSE;
        }
        return c.pl_->SetBitRange(uint8_t(v));
    }

    static HRESULT putLane(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: lane = %d", kFn, v);
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->lane == v) return ZC_S_FALSE;
        // Neither the range nor the support is tested here; what SetLane answers for a given
        // number is the result.
        return c.pl_->SetLane(v);
    }
    static HRESULT getLane(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return c.pl_->GetLane(out);
    }

    static HRESULT putVoltageBias(BaseImpl& c, OptionId, int32_t v)
    {
        const ModelEntry* e = entry(c);
        if (!e || e->voltagebiasmax == 0) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        // Both limits come from the model entry and are inclusive, the same pair
        // getVoltageBiasRange reports.
        if (v < e->voltagebiasmin || v > e->voltagebiasmax) return ZC_E_INVALIDARG;
        if (c.pl_->voltageBias == v) return ZC_S_FALSE;
        return c.pl_->SetVoltageBias(uint16_t(v));
    }

    static HRESULT putHdrGain(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: hdr gain = %hu, %hu", kFn, uint16_t(uint32_t(v) >> 16), uint16_t(v));
        if (!c.dev_) return ZC_E_NOTIMPL;
        // The high half is the first gain and the low half the second: 0x00640032 sends 100 and
        // 50. Nothing is kept here, and the row below has no get.
        return c.dev_->put_HdrGain(uint16_t(uint32_t(v) >> 16), uint16_t(v));
    }

    // Handlers that serve several ids tell them apart by the id they receive, so a new row for
    // such a handler also needs its case there. The two filter wheel ids answer only for cameras
    // here, since an accessory is served before the table is searched. The last row works despite
    // its top byte because rowKey leaves that id whole instead of reducing it to a family.
    static constexpr OptionRow rows[] = {
        {7, putFan, getFan},
        {8, putTec, getTec},
        {10, putCurve, getCurve},
        {13, putColourMatrix, getColourMatrix},
        {14, putInitWbGain, getInitWbGain},
        {15, putTecTarget, getTecTarget},
        {21, putBlackLevel, getBlackLevel},
        {25, putCg, getCg},
        {30, putSharpening, getSharpening},
        {31, putFactory, nullptr},
        {32, putNotImpl, getTecVoltage},
        {33, putTecVoltageMax, getTecVoltageMax},
        {36, putFocusPos, getFocusPos},
        {37, putAfModeOption, getAfModeOption},
        {39, putNotImpl, getAfResultOption},
        {40, putTestPattern, getTestPattern},
        {43, putNoPacketTimeout, getNoPacketTimeout},
        {44, putNotImpl, getPreciseMax},
        {45, putPrecise, getPrecise},
        {46, putBandwidth, getBandwidth},
        {47, putReload, getReload},
        {50, putNotImpl, getPreciseMin},
        {53, putDenoise, getDenoise},
        {54, nullptr, getHeatMax},
        {55, putHeat, getHeat},
        {56, putLowNoise, getLowNoise},
        {57, putNotImpl, getPower},
        {58, putGlobalReset, getGlobalReset},
        {66, putNotImpl, getLightSourceMax},
        {67, putLightSource, getLightSource},
        {68, putHeartbeat, getHeartbeat},
        {71, putNotImpl, getPacketCount},
        {opt::kWheelSlot, putNotImpl, nullptr},
        {opt::kWheelPosition, putNotImpl, nullptr},
        {76, putNotImpl, getHumidity},
        {77, putNotImpl, getHumidity},
        {78, putDelay, getDelay},
        {79, putDelay, getDelay},
        {81, putAeInTrigger, getAeInTrigger},
        {82, putDelay, getDelay},
        {83, putDelay, getDelay},
        {84, nullptr, getTecVoltageRange},
        {85, putHighFullwell, getHighFullwell},
        {87, putHdrKb, getHdr},
        {88, putHdrThreshold, getHdr},
        {90, putGigeTimeout, getGigeTimeout},
        {92, putNotImpl, getOverclock},
        {93, putOverclock, getOverclock},
        {94, putResetSensor, nullptr},
        {opt::kIsp, putIsp, getIsp},
        {102, putLowPower, getLowPower},
        {105, putReadout, getReadout},
        {106, putTailLight, getTailLight},
        {107, putLensStateOption, nullptr},
        {109, nullptr, getTecTargetRange},
        {110, putCds, getCds},
        {111, putLowPowerTime, getLowPowerTime},
        {112, putZeroOffset, getZeroOffset},
        {113, putNetSetting, getNetSetting},
        {114, putNetSetting, getNetSetting},
        {115, putNetSetting, getNetSetting},
        {116, putResetSeqTimestamp, getResetSeqTimestamp},
        {117, putTriggerCancel, getTriggerCancel},
        {118, putShutter, getShutter},
        {119, putNotImpl, getReading0},
        {122, putBitRange, getBitRange},
        {123, putSeqTimestampMode, getSeqTimestampMode},
        {126, putLane, getLane},
        {127, putVoltageBias, getVoltageBias},
        {128, putNotImpl, getVoltageBiasRange},
        {129, putNotImpl, getReading123},
        {130, putNotImpl, getReading123},
        {131, putNotImpl, getReading123},
        {134, nullptr, getReading4},
        {0x1001, putDigitalGain, getDigitalGain},
        {0x1003, putFpncHw, getFpncHw},
        {0x1004, putHdrGain, nullptr},
        {0x1005, putDefectHw, nullptr},
        {0x1007, putNetSetting, getNetSetting},
        {0x1008, putNetSetting, getNetSetting},
        {opt::kBlackLevelRaw, putBlackLevelRaw, getBlackLevelRaw},
    };
};

std::span<const OptionRow> deviceOptionRows() { return DeviceOptions::rows; }

} // namespace zedra

// Options whose values the camera object keeps itself: streaming, buffers,
// trigger, raw output, hardware events, saving, and the run-time counters.
#include "sdk/core/OptionTable.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/IEeprom.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include <mutex>

namespace zedra {

namespace {

// Fills the leading %s of the put traces below, so the handlers share one label and the text after
// it tells them apart.
constexpr const char* kFn = "putOption";
constexpr uint64_t kSoftwareTriggerFlag = mflag::bit(19);
constexpr uint64_t kExternalTriggerFlag = mflag::bit(20);
constexpr uint64_t kSelfTriggerFlag = mflag::bit(54);
// Bit of GetCaps() which, together with a non-zero ioctrol in the model, lets putTrigger accept
// value 3.
constexpr uint32_t kCapMixedTrigger = 0x2;

// The accepted codes, 0x4000 to 0x4004 and 0xF001, fit in 16 bits, so the uint16_t casts made
// after this test lose nothing.
bool isHwEventCode(uint32_t index)
{
    return (index >= 0x4000 && index <= 0x4004) || index == 0xF001;
}

// The device's EEPROM for the store's write-back.
class StoreEeprom final : public IEeprom {
public:
    // Keeps a reference, not a copy, so the adapter must not outlive the Cam. putDump builds it on
    // the stack for the length of one dump call.
    explicit StoreEeprom(Cam& c) : c_(c) {}
    int32_t ReadEEPROM(uint32_t a, uint8_t* b, uint32_t n) override { return c_.ReadEEPROM(a, b, n); }
    int32_t WriteEEPROM(uint32_t a, const uint8_t* d, uint32_t n) override { return c_.WriteEEPROM(a, d, n); }

private:
    Cam& c_;
};

} // namespace

// Static handlers with no state of their own: what they read and write lives in the BaseImpl they
// are given or in objects it points to. Where a put tests both for an unchanged value and for a
// started stream, the unchanged test comes first, so repeating the current value while streaming
// answers S_FALSE and not an error.
struct CameraOptions {
    static HRESULT putNoFrameTimeout(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: noframe timeout = %d", kFn, v);
        // 0 off, 1 automatic, else at least half a second.
        if (v < 0 || (v > 1 && v < 500)) return ZC_E_INVALIDARG;
        // The range test has already refused negative values, so the cast is exact. S_FALSE is a
        // success code: a caller that tests for a negative result sees no error here.
        if (c.noFrameTimeout_ == uint32_t(v)) return ZC_S_FALSE;
        c.noFrameTimeout_ = uint32_t(v);
        return ZC_S_OK;
    }
    static HRESULT getNoFrameTimeout(BaseImpl& c, OptionId, int32_t* out)
    {
        return answerOption(out, int32_t(c.noFrameTimeout_));
    }

    static HRESULT putThreadPriority(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: thread priority = %d", kFn, v);
        if (v < 0 || v > 3) return ZC_E_INVALIDARG;
        if (c.threadPriority_ == v) return ZC_S_FALSE;
        // Stored before the call because ApplyThreadPriority takes no argument and so cannot be
        // handed the new value.
        c.threadPriority_ = v;
        c.ApplyThreadPriority();
        return ZC_S_OK;
    }
    static HRESULT getThreadPriority(BaseImpl& c, OptionId, int32_t* out) { return answerOption(out, c.threadPriority_); }

    // The number is clamped to -1, 0 or 1 and then split over two store flags: rawOutput says
    // whether raw is on, negativeRaw which variant. A put of 7 counts as 1, or as -1 when the
    // process configuration has raw2 set; a put of -9 counts as -1.
    static HRESULT putRaw(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: raw = %d", kFn, v);
        int32_t want = v < -1 ? -1 : v > 1 ? 1 : v;
        if (processConfig().raw2 && want > 0) {
            want = -1; // the capture programs always want the pipeline run too
            ZTRACE_DEBUG("%s: raw = %d", kFn, want);
        }
        Implcfg& s = *c.store_;
        // Folds the two flags back into the put's own numbering. negativeRaw counts only while
        // rawOutput is set, so a leftover true does not make the off state look like -1.
        const int32_t current = s.rawOutput ? (s.negativeRaw ? -1 : 1) : 0;
        if (want == current) return ZC_S_FALSE;
        // Moving between 1 and -1 is allowed while streaming. Turning raw on or off falls through
        // to the started test below and is refused there.
        if (s.rawOutput && want != 0) {
            // Only the variant changes: the buffers stay as they are.
            s.negativeRaw = want < 0;
            return ZC_S_OK;
        }
        if (c.started_) {
            ZTRACE_DEBUG("%s: raw, started", kFn);
            return ZC_E_UNEXPECTED;
        }
        s.rawOutput = want != 0;
        s.negativeRaw = want < 0;
        return ZC_S_OK;
    }
    static HRESULT getRaw(BaseImpl& c, OptionId, int32_t* out)
    {
        return answerOption(out, c.store_->rawOutput ? (c.store_->negativeRaw ? -1 : 1) : 0);
    }

    static HRESULT putHistogram(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: histogram = %d", kFn, v);
        c.histogramMode_ = v != 0;
        return ZC_S_OK;
    }
    static HRESULT getHistogram(BaseImpl& c, OptionId, int32_t* out) { return answerOption(out, c.histogramMode_ ? 1 : 0); }

    // Value 3 has no device mode of its own: it is stored as mode 2 with sub mode 1, and
    // getTrigger joins the two again. The checks run in the order value, model support, device
    // present, unchanged; after that the change is made under changePaused, which refuses a call
    // from one of the camera's own threads while streaming.
    static HRESULT putTrigger(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: trigger = %d", kFn, v);
        const uint64_t f = c.model_->flag;
        int32_t mode = v;
        bool mix = false;
        if (v == 3) {
            if (c.model_->ioctrol == 0 || !c.dev_ || !(c.dev_->GetCaps() & kCapMixedTrigger)) {
                ZTRACE_DEBUG("%s: trigger, mix not support", kFn);
                return ZC_E_NOTIMPL;
            }
            mode = 2;
            mix = true;
        } else if (v < 0 || v > 4 || (v == 4 && !(f & kSelfTriggerFlag))) {
            ZTRACE_DEBUG("%s: trigger, invalidarg, %d", kFn, v);
            return ZC_E_INVALIDARG;
        }
        const bool sw = f & kSoftwareTriggerFlag, ext = f & kExternalTriggerFlag;
        // The condition comes down to external support without software support. A model with
        // neither flag passes mode 1 and gets the simulated trigger, while mode 2 below needs the
        // external flag in any case.
        if (mode == 1 && (sw || ext) && !sw) {
            ZTRACE_DEBUG("%s: trigger, software not support", kFn);
            return ZC_E_NOTIMPL;
        }
        if (mode == 2 && !ext) {
            ZTRACE_DEBUG("%s: trigger, external not support", kFn);
            return ZC_E_NOTIMPL;
        }
        // Without device support the grab thread releases frames on demand.
        if (!sw && !ext) ZTRACE_DEBUG("%s: simulated trigger", kFn);
        Cam* dev = c.dev_;
        if (!dev) return ZC_E_UNEXPECTED;
        // The sub mode matters only in mode 2. Going from value 2 to value 3 keeps the mode at 2
        // but changes the sub mode, so it must not be taken for an unchanged value.
        if (dev->triggerMode == mode && (mode != 2 || (dev->triggerSubMode != 0) == mix)) {
            ZTRACE_DEBUG("%s: trigger, sfalse", kFn);
            return ZC_S_FALSE;
        }
        // Saved before the change overwrites the record, because put_TriggerMode is handed the old
        // mode while the new one is read from the record.
        const uint8_t previous = dev->triggerMode;
        const HRESULT hr = c.changePaused([&] {
            StreamState& st = *c.st_;
            {
                // The counters are cleared together under rateM, the lock getPipelineLag holds
                // while it subtracts one from the other. Clearing them apart could show a lag made
                // of one old and one new count.
                std::lock_guard lock(st.rateM);
                st.firstFrameMs = 0;
                st.grabbed = st.delivered = 0;
                st.samples.clear();
            }
            // Both fields are set before the device call further down, which depends on finding
            // the new mode here.
            dev->triggerMode = uint8_t(mode);
            dev->triggerSubMode = mix ? 1 : 0;
            // Models that trigger themselves keep one exposure per mode.
            if (c.store_->god() && (f & (kSoftwareTriggerFlag | kExternalTriggerFlag)) && c.pl_)
                c.pl_->SetExpoTime(mode ? c.pl_->triggerTime : c.pl_->videoTime);
            c.SetDdrRealtime();
            // The device reads the new mode from its record.
            if (c.started_) dev->put_TriggerMode(previous);
            return ZC_S_OK;
        });
        if (hr < 0) return hr;
        ZTRACE_DEBUG("%s: trigger, ok", kFn);
        return ZC_S_OK;
    }
    static HRESULT getTrigger(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.dev_) return ZC_E_UNEXPECTED;
        // Mode 2 with a non-zero sub mode reads back as 3, the value that was put; other modes
        // read back as they are stored.
        return answerOption(out, c.dev_->triggerMode == 2 && c.dev_->triggerSubMode ? 3 : int32_t(c.dev_->triggerMode));
    }

    // Values 1, 4 and 5 need a camera deeper than 8 bits, and 3 and 4 need a monochrome model, so
    // 4 needs both. A 12-bit colour camera can therefore take 0, 1, 2 and 5.
    static HRESULT putRgbLayout(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: rgb = %d", kFn, v);
        if (v < 0 || v > 5) return ZC_E_INVALIDARG;
        if ((v == 1 || v == 4 || v == 5) && c.get_MaxBitDepth() <= 8) return ZC_E_NOTIMPL;
        if ((v == 3 || v == 4) && !(c.model_->flag & mflag::kMono)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->rgbMode == uint32_t(v)) return ZC_S_FALSE;
        if (c.started_) return ZC_E_UNEXPECTED;
        c.pl_->rgbMode = uint32_t(v);
        return ZC_S_OK;
    }
    static HRESULT getRgbLayout(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, int32_t(c.pl_->rgbMode));
    }

    static HRESULT putFrameRateLimit(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: framerate = %d", kFn, v);
        if (v < 0 || v > 63) return ZC_E_INVALIDARG;
        c.setFrameRateLimit(uint32_t(v));
        return ZC_S_OK;
    }
    static HRESULT getFrameRateLimit(BaseImpl& c, OptionId, int32_t* out)
    {
        // Null is refused before the lock is taken, and the limit is then read under rateM, the
        // lock that guards the rate counters too.
        if (!out) return ZC_E_POINTER;
        std::lock_guard lock(c.st_->rateM);
        *out = int32_t(c.st_->rateLimit);
        return ZC_S_OK;
    }

    static HRESULT putMultithread(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: multithread = %d", kFn, v);
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->multithread == (v != 0)) return ZC_S_FALSE;
        if (c.started_) return ZC_E_UNEXPECTED;
        c.pl_->multithread = v != 0;
        return ZC_S_OK;
    }
    static HRESULT getMultithread(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->multithread ? 1 : 0);
    }

    static HRESULT putDdrDepth(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: ddr depth = %d", kFn, v);
        // One of the three bits in 0x1C is enough. The model test comes before the range test, so
        // an unsupported model answers E_NOTIMPL even for a bad value.
        if (!(c.model_->flag & 0x1C)) return ZC_E_NOTIMPL;
        if (v < -1 || v > 1) return ZC_E_INVALIDARG;
        if (c.ddrDepth_ == v) return ZC_S_FALSE;
        c.ddrDepth_ = v;
        // On a stopped camera S_FALSE follows a value that has been stored, so here it means that
        // nothing was sent, not that the value was dropped.
        return c.started_ ? c.SetDdrRealtime() : ZC_S_FALSE;
    }
    static HRESULT getDdrDepth(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(c.model_->flag & 0x1C)) return ZC_E_NOTIMPL;
        return answerOption(out, c.ddrDepth_);
    }

    static HRESULT putDeviceReset(BaseImpl& c, OptionId, int32_t)
    {
        ZTRACE_DEBUG("%s: device reset", kFn);
        // The value of this option is ignored. The open has to succeed first, since the next step
        // uses dev_ without a test of its own.
        const int32_t open = c.EnsureOpen();
        if (open < 0) return open;
        return c.dev_->DeviceReset();
    }

    static HRESULT putUpsideDown(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: upside down = %d", kFn, v);
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (c.pl_->upsideDown == (v != 0)) return ZC_S_FALSE;
        if (c.started_) return ZC_E_UNEXPECTED;
        c.pl_->upsideDown = v != 0;
        // The engines made at open write the next frames too: they take the
        // new row order now (they used to keep the old one until a resolution
        // or format change rebuilt them).
        if (PlEngine8* e = c.pl_->engine8()) e->upsideDown = v != 0;
        // The two engine pointers are tested separately, since either engine may be absent.
        if (PlEngine16* e = c.pl_->engine16()) e->upsideDown = v != 0;
        return ZC_S_OK;
    }
    static HRESULT getUpsideDown(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, c.pl_->upsideDown ? 1 : 0);
    }

    static HRESULT putCallbackThread(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: callback thread = %d", kFn, v);
        if (c.callbackThread_ == (v != 0)) return ZC_S_FALSE;
        return c.setCallbackThread(v != 0);
    }
    static HRESULT getCallbackThread(BaseImpl& c, OptionId, int32_t* out)
    {
        return answerOption(out, c.callbackThread_ ? 1 : 0);
    }

    // Serves both queue length ids. The reference picked by id lets one body check and change
    // either length, from 2 to 1024 buffers, and only while the camera is stopped.
    static HRESULT putQueueLength(BaseImpl& c, OptionId id, int32_t v)
    {
        const bool front = id == opt::kFrontLength;
        if (front) ZTRACE_DEBUG("%s: frontend deque length = %d", kFn, v);
        else ZTRACE_DEBUG("%s: backend deque length = %d", kFn, v);
        if (v < 2 || v > 1024) return ZC_E_INVALIDARG;
        uint32_t& length = front ? c.frontLength_ : c.backLength_;
        if (length == uint32_t(v)) return ZC_S_FALSE;
        if (c.started_) return ZC_E_UNEXPECTED;
        length = uint32_t(v);
        return ZC_S_OK;
    }
    static HRESULT getQueueLength(BaseImpl& c, OptionId id, int32_t* out)
    {
        return answerOption(out, int32_t(id == opt::kFrontLength ? c.frontLength_ : c.backLength_));
    }

    static HRESULT putFlush(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: flush = %d", kFn, v);
        return c.flush(v, true);
    }

    // Frames grabbed but not yet delivered, taken under one lock so that the two counts belong
    // together. With 120 grabbed and 117 delivered the answer is 3; when delivered is level or
    // ahead it is 0.
    static HRESULT getPipelineLag(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!out) return ZC_E_POINTER;
        StreamState& s = *c.st_;
        std::lock_guard lock(s.rateM);
        *out = s.grabbed > s.delivered ? int32_t(s.grabbed - s.delivered) : 0;
        return ZC_S_OK;
    }

    // -1 saves at once, while 0 and 1 only switch saving at stop off and on. A store without a
    // tree has nothing to write and answers E_NOTIMPL for any value.
    static HRESULT putDump(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: dump cfg = %d", kFn, v);
        Implcfg& s = *c.store_;
        if (!s.hasTree()) return ZC_E_NOTIMPL;
        if (v == -1) {
            // The current settings go into the store before the dump; in the other order the dump
            // would write the earlier values.
            c.SaveSettings();
            // Without a device there is no EEPROM to write back to, so the store is dumped with a
            // null one.
            if (!c.dev_) return s.dump(nullptr);
            StoreEeprom eeprom(*c.dev_);
            return s.dump(&eeprom);
        }
        if (v != 0 && v != 1) return ZC_E_INVALIDARG;
        if (c.saveOnStop_ == (v != 0)) return ZC_S_FALSE;
        c.saveOnStop_ = v != 0;
        return ZC_S_OK;
    }
    static HRESULT getDump(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.store_->hasTree()) return ZC_E_NOTIMPL;
        return answerOption(out, c.saveOnStop_ ? 1 : 0);
    }

    static HRESULT getFramesForPipeline(BaseImpl& c, OptionId, int32_t* out)
    {
        // Counted under the front lock.
        return answerOption(out, int32_t(c.st_->front.readyCount()));
    }
    static HRESULT getFramesForPull(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!out) return ZC_E_POINTER;
        StreamState& s = *c.st_;
        std::lock_guard lock(s.backM);
        *out = int32_t(s.readyBack.size());
        return ZC_S_OK;
    }

    static HRESULT putZeroPadding(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: zero padding = %d", kFn, v);
        c.zeroPadding_ = v != 0;
        return ZC_S_OK;
    }
    static HRESULT getZeroPadding(BaseImpl& c, OptionId, int32_t* out) { return answerOption(out, c.zeroPadding_ ? 1 : 0); }

    static HRESULT getOverflow(BaseImpl& c, OptionId id, int32_t* out)
    {
        const StreamState& s = *c.st_;
        // The two overflow counters are read with load(), so no lock is taken. Id 132 is the front
        // queue and anything else the back one, which is why the table sends only 132 and 133
        // here.
        return answerOption(out, int32_t(id == 132 ? s.frontOverflow.load() : s.backOverflow.load()));
    }

    // Index 0 is the overall switch kept by the camera object; another index must be a known event
    // code and goes straight to the device. The id 0x04004001, for example, carries index 0x4001.
    static HRESULT putHwEvent(BaseImpl& c, OptionId id, int32_t v)
    {
        const uint32_t index = id & opt::kIndexMask;
        if (!(c.model_->flag & mflag::kHwEvent)) return ZC_E_NOTIMPL;
        ZTRACE_DEBUG("%s: event hardware, type = 0x%x, value = %d", kFn, index, v);
        if (index == 0) {
            // The event thread is created at start.
            if (c.started_ && c.hwEvents_ != (v != 0)) return ZC_E_UNEXPECTED;
            c.hwEvents_ = v != 0;
            return ZC_S_OK;
        }
        if (!isHwEventCode(index)) return ZC_E_INVALIDARG;
        if (!c.dev_) return ZC_E_UNEXPECTED;
        return c.dev_->put_HwEventEnable(uint16_t(index), v != 0 ? 1 : 0);
    }
    static HRESULT getHwEvent(BaseImpl& c, OptionId id, int32_t* out)
    {
        const uint32_t index = id & opt::kIndexMask;
        if (!(c.model_->flag & mflag::kHwEvent)) return ZC_E_NOTIMPL;
        if (index == 0) return answerOption(out, c.hwEvents_ ? 1 : 0);
        if (!isHwEventCode(index)) return ZC_E_INVALIDARG;
        if (!out) return ZC_E_POINTER;
        if (!c.dev_) return ZC_E_UNEXPECTED;
        // The single switches are not cached here, so the device is asked on each get. A negative
        // state is a failure code and is returned without touching out; other states become 0 or
        // 1.
        const int32_t state = c.dev_->get_HwEventState(uint16_t(index));
        if (state < 0) return state;
        *out = state ? 1 : 0;
        return ZC_S_OK;
    }

    // The order of rows is free, because the option table sorts the groups together by id. An id
    // must stay unique over the groups, though: the lookup returns the first row it finds, so a
    // second one would never be reached. A null entry answers E_INVALIDARG, whereas putNotImpl
    // answers E_NOTIMPL.
    static constexpr OptionRow rows[] = {
        {opt::kNoFrameTimeout, putNoFrameTimeout, getNoFrameTimeout},
        {2, putThreadPriority, getThreadPriority},
        {opt::kRaw, putRaw, getRaw},
        {5, putHistogram, getHistogram},
        {opt::kTrigger, putTrigger, getTrigger},
        {opt::kRgbLayout, putRgbLayout, getRgbLayout},
        {opt::kFrameRateLimit, putFrameRateLimit, getFrameRateLimit},
        {22, putMultithread, getMultithread},
        {28, putDdrDepth, getDdrDepth},
        {opt::kDeviceReset, putDeviceReset, nullptr},
        {35, putUpsideDown, getUpsideDown},
        {opt::kCallbackThread, putCallbackThread, getCallbackThread},
        {opt::kFrontLength, putQueueLength, getQueueLength},
        {opt::kFlush, putFlush, nullptr},
        {62, nullptr, getPipelineLag},
        {opt::kDumpCfg, putDump, getDump},
        {opt::kBackLength, putQueueLength, getQueueLength},
        {69, putNotImpl, getFramesForPipeline},
        {70, putNotImpl, getFramesForPull},
        {opt::kZeroPadding, putZeroPadding, getZeroPadding},
        {132, nullptr, getOverflow},
        {133, nullptr, getOverflow},
        {opt::kHwEvent, putHwEvent, getHwEvent},
    };
};

std::span<const OptionRow> cameraOptionRows() { return CameraOptions::rows; }

} // namespace zedra

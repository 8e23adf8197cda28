// Options: id decoding, the answers every object gives, and the options the
// camera object keeps itself (streaming, buffers, trigger, format, binning,
// raw output, hardware events, saving). Device and processing options are in
// BaseImplOptionsDevice.cpp.
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/IEeprom.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/OptionIds.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include <mutex>

namespace zedra {

namespace {

// Shared trace prefix: the helpers split out of putOption log under its name too, so a put reads
// as one sequence in the trace.
constexpr const char* kFn = "putOption";
// These three are tested against the model's 64-bit flag word. The kCap values below belong to a
// different word, the one dev_->GetCaps() returns, so the two sets must not be mixed.
constexpr uint64_t kSoftwareTriggerFlag = mflag::bit(19);
constexpr uint64_t kExternalTriggerFlag = mflag::bit(20);
constexpr uint64_t kSelfTriggerFlag = mflag::bit(54);
constexpr uint32_t kCapMixedTrigger = 0x2;
constexpr uint32_t kCapUptime = 0x4000000;

// Common ending of the getters. The null test comes after the caller has computed value, so a
// getter that must take a lock or ask the device first checks its pointer itself.
HRESULT answer(int32_t* out, int32_t value)
{
    if (!out) return ZC_E_POINTER;
    *out = value;
    return ZC_S_OK;
}

// Accepts five consecutive codes and one separate one: 0x4004 passes, 0x4005 does not. Both the
// put and the get of hardware events use it, so a code added here becomes settable and readable
// together.
bool isHwEventCode(uint32_t index)
{
    return (index >= 0x4000 && index <= 0x4004) || index == 0xF001;
}

// The device's EEPROM for the store's write-back.
class StoreEeprom final : public IEeprom {
public:
    // Keeps a reference, not ownership, so the adapter must not outlive the Cam. putDumpOption
    // builds it on the stack for a single dump call.
    explicit StoreEeprom(Cam& c) : c_(c) {}
    int32_t ReadEEPROM(uint32_t a, uint8_t* b, uint32_t n) override { return c_.ReadEEPROM(a, b, n); }
    int32_t WriteEEPROM(uint32_t a, const uint8_t* d, uint32_t n) override { return c_.WriteEEPROM(a, d, n); }

private:
    Cam& c_;
};

// Correction data no longer fits a frame of another geometry: discard it.
template <typename E> void discardCorrections(E& e)
{
    {
        // Each lock is released at the end of its own block before the next is taken, so no two
        // are held at once and no lock order has to be kept.
        std::lock_guard lock(e.ffcLock);
        e.ffc = {};
        for (auto& v : e.ffcGain) v.clear();
    }
    {
        std::lock_guard lock(e.dfcLock);
        e.dfc = {};
        for (auto& v : e.darkPlane) v.clear();
    }
    {
        std::lock_guard lock(e.fpncLock);
        e.fpnc = {};
        for (auto& v : e.fpncOffset) v.clear();
    }
    for (auto& v : e.accumulator) v.clear();
}

} // namespace

// ---- entry points ---------------------------------------------------------

HRESULT BaseImpl::put_Option(uint32_t id, int32_t value)
{
    // Accessories serve only their own ids; the filter wheel's are not wired.
    if (isAccessory()) return ZC_E_NOTIMPL;
    return putOption(id, value);
}

// Ids handled in this switch are answered before the accessory test, so an accessory answers them
// as well. The rest go on to getOption, for cameras only.
HRESULT BaseImpl::get_Option(uint32_t id, int32_t* value)
{
    switch (id) {
    case opt::kOpenResult:
        // The open status is delivered as the value while the call itself succeeds. Without a
        // device the value is ZC_E_UNEXPECTED, still with ZC_S_OK as the return code.
        return answer(value, dev_ ? dev_->openStatus : ZC_E_UNEXPECTED);
    case opt::kEepromSize:
        // The size (or the failure) is the result; nothing is written.
        return dev_ ? dev_->get_EEPROMSize() : ZC_E_NOTIMPL;
    case opt::kUptime: {
        // Support is tested before the pointer, so a null value on a device without the capability
        // gives ZC_E_NOTIMPL, not ZC_E_POINTER.
        if (!dev_ || !(dev_->GetCaps() & kCapUptime)) return ZC_E_NOTIMPL;
        if (!value) return ZC_E_POINTER;
        uint32_t up = 0;
        const int32_t hr = dev_->get_Uptime(&up);
        // Written only on success; after a failed read the caller's variable keeps what it held.
        if (hr >= 0) *value = int32_t(up);
        return hr;
    }
    case opt::kPixelFormat22:
        // Format 22 lies beyond the formats the processing settings know.
        return ZC_E_NOTIMPL;
    default:
        break;
    }
    if (isAccessory()) return ZC_E_NOTIMPL;
    return getOption(id, value);
}

// Used for changes that cannot be made under a running stream: the change is handed over as a
// callback to RestartInPlace. The thread test applies only while started, since a stopped camera
// has no threads to join. Callers treat a negative result as failure and pass it on.
HRESULT BaseImpl::changePaused(const std::function<HRESULT()>& change)
{
    // Stopping joins the camera's threads: never from one of them.
    if (started_ && CheckWrongThread()) {
        ZTRACE_ERROR("%s: wrong thread", "CheckWrongThread");
        return ZC_E_WRONG_THREAD;
    }
    return RestartInPlace(change);
}

// ---- puts -----------------------------------------------------------------

HRESULT BaseImpl::putOption(uint32_t id, int32_t v)
{
    // kBlackLevelRaw is compared as a whole id first, so it reaches the plain switch whatever its
    // family bits are. Other ids with family bits are split into a family and an index; none of
    // them falls through to the switch below.
    if (id == opt::kBlackLevelRaw || !(id & opt::kFamilyMask)) {
        // plain ids below
    } else {
        const uint32_t index = id & opt::kIndexMask;
        switch (id & opt::kFamilyMask) {
        case opt::kHwEvent:
            return putHwEventOption(index, v);
        case opt::kSequencerExpoTime:
        case opt::kSequencerGain:
        case opt::kMotorPos:
        case opt::kTimedTriggerLow:
        case opt::kTimedTriggerHigh:
            return ZC_E_NOTIMPL; // sequencer, motors and timed trigger are not wired yet
        default:
            return ZC_E_INVALIDARG;
        }
    }

    // Convention in the cases below: ZC_S_FALSE is a success code meaning there was nothing to
    // change. Where an option is fixed during streaming, equality is tested before started_, so
    // putting the present value again succeeds even while running.
    switch (id) {
    case opt::kNoFrameTimeout: {
        // Accepted values are 0, 1 and 500 upwards: 499 is refused, 500 is stored. The range test
        // also keeps negative numbers from turning into huge unsigned timeouts.
        ZTRACE_DEBUG("%s: noframe timeout = %d", kFn, v);
        // 0 off, 1 automatic, else at least half a second.
        if (v < 0 || (v > 1 && v < 500)) return ZC_E_INVALIDARG;
        if (noFrameTimeout_ == uint32_t(v)) return ZC_S_FALSE;
        noFrameTimeout_ = uint32_t(v);
        return ZC_S_OK;
    }
    case 2:
        ZTRACE_DEBUG("%s: thread priority = %d", kFn, v);
        if (v < 0 || v > 3) return ZC_E_INVALIDARG;
        if (threadPriority_ == v) return ZC_S_FALSE;
        threadPriority_ = v;
        // Takes no argument, so the new priority has to be in threadPriority_ before this call.
        ApplyThreadPriority();
        return ZC_S_OK;
    case opt::kRaw:
        return putRawOption(v);
    case 5:
        ZTRACE_DEBUG("%s: histogram = %d", kFn, v);
        histogramMode_ = v != 0;
        return ZC_S_OK;
    case opt::kBitDepth:
        return putBitDepthOption(v);
    case opt::kTrigger:
        return putTriggerOption(v);
    case opt::kRgbLayout: {
        ZTRACE_DEBUG("%s: rgb = %d", kFn, v);
        if (v < 0 || v > 5) return ZC_E_INVALIDARG;
        // Layout 4 appears in both tests, so it needs a mono model and more than 8 bits. Layouts 1
        // and 5 need only the depth, layout 3 only the mono model, and 0 and 2 neither.
        if ((v == 1 || v == 4 || v == 5) && get_MaxBitDepth() <= 8) return ZC_E_NOTIMPL;
        if ((v == 3 || v == 4) && !(model_->flag & mflag::kMono)) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->rgbMode == uint32_t(v)) return ZC_S_FALSE;
        if (started_) return ZC_E_UNEXPECTED;
        pl_->rgbMode = uint32_t(v);
        return ZC_S_OK;
    }
    case opt::kFrameRateLimit:
        ZTRACE_DEBUG("%s: framerate = %d", kFn, v);
        if (v < 0 || v > 63) return ZC_E_INVALIDARG;
        setFrameRateLimit(uint32_t(v));
        return ZC_S_OK;
    case 22:
        ZTRACE_DEBUG("%s: multithread = %d", kFn, v);
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->multithread == (v != 0)) return ZC_S_FALSE;
        if (started_) return ZC_E_UNEXPECTED;
        pl_->multithread = v != 0;
        return ZC_S_OK;
    case opt::kBinning:
        return putBinningOption(v);
    // Only a change between upright and quarter-turned needs a restart. From 0 to 90 the two
    // states differ and the change runs paused; from 0 to 180, or from 90 to 270, width and height
    // stay and the flags are rewritten directly.
    case opt::kRotate: {
        ZTRACE_DEBUG("%s: rotate = %d", kFn, v);
        if (v != 0 && v != 90 && v != 180 && v != 270) return ZC_E_INVALIDARG;
        if (!pl_ || !pl_->hasEngine()) return ZC_E_UNEXPECTED;
        // The angle becomes flag bits; 0 gives no bits, which together with the mask below clears
        // an earlier rotation.
        const uint32_t bits = v == 90 ? uint32_t(kFlagRotate90) : v == 180 ? uint32_t(kFlagRotate180) : v == 270 ? uint32_t(kFlagRotate270) : 0u;
        auto rotate = [this, bits] {
            ZTRACE_DEBUG("%s: %u", "PL_SetRotate", bits);
            // Only the rotation bits are replaced. The other flags in the same word belong to
            // other settings and must survive.
            if (PlEngine8* e = pl_->engine8()) e->setting.flags = (e->setting.flags & ~kFlagRotateMask) | bits;
            else if (PlEngine16* e = pl_->engine16()) e->setting.flags = (e->setting.flags & ~kFlagRotateMask) | bits;
            return ZC_S_OK;
        };
        // A quarter turn swaps the frame's width and height: renew the buffers.
        const bool quarter = bits == kFlagRotate90 || bits == kFlagRotate270;
        const HRESULT hr = quarter != pl_->IsRotated() ? changePaused(rotate) : rotate();
        if (hr < 0) return hr;
        ZTRACE_DEBUG("%s: rotate, ok", kFn);
        return ZC_S_OK;
    }
    case opt::kPixelFormat:
        return putPixelFormatOption(v);
    case 28:
        ZTRACE_DEBUG("%s: ddr depth = %d", kFn, v);
        // One of the three flag bits 2 to 4 is enough to offer this option.
        if (!(model_->flag & 0x1C)) return ZC_E_NOTIMPL;
        if (v < -1 || v > 1) return ZC_E_INVALIDARG;
        if (ddrDepth_ == v) return ZC_S_FALSE;
        ddrDepth_ = v;
        // A running stream takes the new depth through SetDdrRealtime, whose result is returned.
        // When stopped, the value is just stored.
        return started_ ? SetDdrRealtime() : ZC_S_FALSE;
    case opt::kDeviceReset: {
        ZTRACE_DEBUG("%s: device reset", kFn);
        // dev_ is used only after EnsureOpen succeeds; its failure is returned as it is and no
        // reset is sent.
        const int32_t open = EnsureOpen();
        if (open < 0) return open;
        return dev_->DeviceReset();
    }
    case 35:
        ZTRACE_DEBUG("%s: upside down = %d", kFn, v);
        if (!pl_) return ZC_E_UNEXPECTED;
        if (pl_->upsideDown == (v != 0)) return ZC_S_FALSE;
        if (started_) return ZC_E_UNEXPECTED;
        pl_->upsideDown = v != 0;
        return ZC_S_OK;
    case opt::kByteOrder: {
        if (model_->flag & mflag::kMono) return ZC_S_FALSE; // no colour order to choose
        ZTRACE_DEBUG("%s: byteorder = %d", kFn, v);
        if (!pl_) return ZC_E_UNEXPECTED;
        const bool bgr = v != 0;
        if (pl_->bgr == bgr) return ZC_S_FALSE;
        // The choice is kept in pl_->bgr as well as passed to the engine, so it is recorded, and
        // can be read back, even when neither engine exists.
        const HRESULT hr = changePaused([this, bgr] {
            ZTRACE_DEBUG("%s: %d", "SetByteOrder", int(bgr));
            pl_->bgr = bgr;
            if (pl_->engine8()) PL_SetByteOrder(pl_->engine8(), bgr);
            else if (pl_->engine16()) PL_SetByteOrder(pl_->engine16(), bgr);
            return ZC_S_OK;
        });
        if (hr < 0) return hr;
        ZTRACE_DEBUG("%s: byteorder, ok", kFn);
        return ZC_S_OK;
    }
    case opt::kCallbackThread:
        ZTRACE_DEBUG("%s: callback thread = %d", kFn, v);
        if (callbackThread_ == (v != 0)) return ZC_S_FALSE;
        return setCallbackThread(v != 0);
    // Both queue lengths share one path: the id picks which field the reference below names, so
    // range, equality and running checks are the same for each.
    case opt::kFrontLength:
    case opt::kBackLength: {
        const bool front = id == opt::kFrontLength;
        if (front) ZTRACE_DEBUG("%s: frontend deque length = %d", kFn, v);
        else ZTRACE_DEBUG("%s: backend deque length = %d", kFn, v);
        if (v < 2 || v > 1024) return ZC_E_INVALIDARG;
        uint32_t& length = front ? frontLength_ : backLength_;
        if (length == uint32_t(v)) return ZC_S_FALSE;
        if (started_) return ZC_E_UNEXPECTED;
        length = uint32_t(v);
        return ZC_S_OK;
    }
    case opt::kFlush:
        ZTRACE_DEBUG("%s: flush = %d", kFn, v);
        return flush(v, true);
    case opt::kDumpCfg:
        return putDumpOption(v);
    case opt::kZeroPadding:
        ZTRACE_DEBUG("%s: zero padding = %d", kFn, v);
        zeroPadding_ = v != 0;
        return ZC_S_OK;
    // Read-only values and ids with no put.
    case 3: case 38: case 54: case 59: case 60: case 62: case 84: case 89: case 91: case 109: case 121:
    case 132: case 133: case 134: case opt::kPixelFormat22:
        return ZC_E_INVALIDARG;
    case 32: case 39: case 44: case 50: case 57: case 66: case 69: case 70: case 71: case 72: case 73: case 76:
    case 77: case 80: case 92: case 119: case 128: case 129: case 130: case 131:
        return ZC_E_NOTIMPL;
    // Ids not listed above are passed to the settings half, which decides whether they exist.
    default:
        return putSettingOption(id, v);
    }
}

// The option has three states held in two store flags: 0 is rawOutput off, 1 is raw, and -1 is raw
// with negativeRaw set. Going between 0 and a raw state requires a stopped camera; going between 1
// and -1 does not.
HRESULT BaseImpl::putRawOption(int32_t v)
{
    ZTRACE_DEBUG("%s: raw = %d", kFn, v);
    // Out-of-range input is clamped, not refused: 5 becomes 1 and -7 becomes -1. With raw2 set,
    // that 1 then becomes -1.
    int32_t want = v < -1 ? -1 : v > 1 ? 1 : v;
    if (processConfig().raw2 && want > 0) {
        want = -1; // the capture programs always want the pipeline run too
        ZTRACE_DEBUG("%s: raw = %d", kFn, want);
    }
    Implcfg& s = *store_;
    // negativeRaw counts only while rawOutput is set, so the present state is worked out from both
    // before comparing.
    const int32_t current = s.rawOutput ? (s.negativeRaw ? -1 : 1) : 0;
    if (want == current) return ZC_S_FALSE;
    if (s.rawOutput && want != 0) {
        // Only the variant changes: the buffers stay as they are.
        s.negativeRaw = want < 0;
        return ZC_S_OK;
    }
    if (started_) {
        ZTRACE_DEBUG("%s: raw, started", kFn);
        return ZC_E_UNEXPECTED;
    }
    // Turning raw off clears negativeRaw too, because want is then 0.
    s.rawOutput = want != 0;
    s.negativeRaw = want < 0;
    return ZC_S_OK;
}

// Option value 3 is no device mode of its own: it is stored as mode 2 with the sub-mode set, and
// getOption turns that pair back into 3. Checks run before the device record is touched, so a
// refused value leaves the present mode alone.
HRESULT BaseImpl::putTriggerOption(int32_t v)
{
    ZTRACE_DEBUG("%s: trigger = %d", kFn, v);
    const uint64_t f = model_->flag;
    int32_t mode = v;
    bool mix = false;
    if (v == 3) {
        if (model_->ioctrol == 0 || !dev_ || !(dev_->GetCaps() & kCapMixedTrigger)) {
            ZTRACE_DEBUG("%s: trigger, mix not support", kFn);
            return ZC_E_NOTIMPL;
        }
        mode = 2;
        mix = true;
    } else if (v < 0 || v > 4 || (v == 4 && !(f & kSelfTriggerFlag))) {
        ZTRACE_DEBUG("%s: trigger, invalidarg, %d", kFn, v);
        return ZC_E_INVALIDARG;
    }
    // Mode 1 is refused only on models flagged for external but not software trigger. A model with
    // neither flag passes and gets the simulated trigger, whereas mode 2 always needs the external
    // flag.
    const bool sw = f & kSoftwareTriggerFlag, ext = f & kExternalTriggerFlag;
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
    if (!dev_) return ZC_E_UNEXPECTED;
    // The sub-mode matters only in mode 2. Going from 3 to 2 keeps the mode but differs in
    // sub-mode, so it counts as a change; in other modes a leftover sub-mode is ignored.
    if (dev_->triggerMode == mode && (mode != 2 || (dev_->triggerSubMode != 0) == mix)) {
        ZTRACE_DEBUG("%s: trigger, sfalse", kFn);
        return ZC_S_FALSE;
    }
    // Saved now because the callback overwrites triggerMode before the device call that needs the
    // old value.
    const uint8_t previous = dev_->triggerMode;
    const HRESULT hr = changePaused([&] {
        {
            // The counters and rate samples restart together under the lock that option 62 also
            // takes, so a reader never sees one counter reset and the other not. Frames of the old
            // mode then do not count towards the new one.
            std::lock_guard lock(st_->rateM);
            st_->firstFrameMs = 0;
            st_->grabbed = st_->delivered = 0;
            st_->samples.clear();
        }
        // Must come before put_TriggerMode below, which is given the mode being left and not the
        // new one.
        dev_->triggerMode = uint8_t(mode);
        dev_->triggerSubMode = mix ? 1 : 0;
        // Models that trigger themselves keep one exposure per mode.
        if (store_->god() && (f & (kSoftwareTriggerFlag | kExternalTriggerFlag)) && pl_)
            pl_->SetExpoTime(mode ? pl_->triggerTime : pl_->videoTime);
        SetDdrRealtime();
        // The device reads the new mode from its record.
        if (started_) dev_->put_TriggerMode(previous);
        return ZC_S_OK;
    });
    if (hr < 0) return hr;
    ZTRACE_DEBUG("%s: trigger, ok", kFn);
    return ZC_S_OK;
}

// The low four bits are the factor, the next four the method; higher bits are ignored. 0x82 means
// factor 2 with method 0x80 and is stored unchanged, while 0x20 or 0x09 is refused.
HRESULT BaseImpl::putBinningOption(int32_t v)
{
    ZTRACE_DEBUG("%s: binning = 0x%08x", kFn, uint32_t(v));
    const uint8_t factor = v & 0x0F, method = v & 0xF0;
    uint8_t byte;
    if (factor == 1) {
        // 0x41 and 0x81 both become 1, so putting either of them on an unbinned camera ends in
        // ZC_S_FALSE without a restart.
        byte = 1; // nothing to bin: the method does not matter
    } else if (factor >= 2 && factor <= 8 && (method == 0x00 || method == 0x40 || method == 0x80)) {
        // Plain sums run past the sample range: only raw output keeps them.
        if (method == 0x40 && !store_->rawOutput) return ZC_E_NOTIMPL;
        byte = uint8_t(factor | method);
    } else {
        return ZC_E_INVALIDARG;
    }
    if (!pl_) return ZC_E_UNEXPECTED;
    if (pl_->binning == byte) return ZC_S_FALSE;
    // The geometry and the correction data change inside one pause, so no frame of the new size
    // meets data built for the old one.
    const HRESULT hr = changePaused([this, byte] {
        pl_->binning = byte;
        if (pl_->engine8()) discardCorrections(*pl_->engine8());
        if (pl_->engine16()) discardCorrections(*pl_->engine16());
        return ZC_S_OK;
    });
    if (hr < 0) return hr;
    ZTRACE_DEBUG("%s: binning, ok", kFn);
    return ZC_S_OK;
}

HRESULT BaseImpl::putPixelFormatOption(int32_t v)
{
    ZTRACE_DEBUG("%s: pixel format = %d", kFn, v);
    // Tested first because the casts to unsigned and the name lookup below rely on v being a valid
    // format number.
    if (v < 0 || v >= int32_t(kPixelFormatCount)) return ZC_E_INVALIDARG;
    if (!pl_) return ZC_E_UNEXPECTED;
    if (!pl_->formatSupported(uint32_t(v))) {
        ZTRACE_DEBUG("%s: pixel format, not support, %s", kFn, pixelFormatInfo(uint32_t(v)).name);
        return ZC_E_NOTIMPL;
    }
    // Putting the current format is therefore a success, even though a real switch is answered
    // with ZC_E_NOTIMPL at the end.
    if (pl_->pixelFormat() == v) {
        ZTRACE_DEBUG("%s: pixel format, sfalse, %d", kFn, v);
        return ZC_S_FALSE;
    }
    if (pl_->supportedCount() <= 1) {
        ZTRACE_DEBUG("%s: pixel format, sfalse", kFn);
        return ZC_S_FALSE;
    }
    // Switching the format in place waits for the processing settings'
    // format change, which is not wired yet.
    return ZC_E_NOTIMPL;
}

// Translates low or high depth into a concrete pixel format, then compares it with the current
// one. Only a request that matches the format in use succeeds, with ZC_S_FALSE.
HRESULT BaseImpl::putBitDepthOption(int32_t v)
{
    ZTRACE_DEBUG("%s: bitdepth = %d", kFn, v);
    if (get_MaxBitDepth() <= 8) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    const uint64_t f = model_->flag;
    int32_t chosen = -1;
    if (v == 0) {
        // Low depth picks format 0 or 9 by model flag, bit 31 winning if both are set. With
        // neither, chosen stays -1 and the request is refused.
        if (f & mflag::bit(31)) chosen = 0;
        else if (f & mflag::bit(32)) chosen = 9;
    } else {
        CamByteList excluded;
        if (dev_) dev_->get_ExcludedFormats(excluded);
        auto accepted = [&](uint8_t fmt) {
            // Reads at most eight entries, even if the device reports a larger count.
            for (uint16_t i = 0; i < excluded.count && i < 8; ++i)
                if (excluded.values[i] == fmt) return false;
            return true;
        };
        // The order is the preference: the first format that is supported and not excluded wins.
        // If 2 and 12 are supported and the device excludes 2, the choice is 12.
        for (uint8_t fmt : {4, 3, 2, 12, 10, 13, 1, 19})
            if (pl_->formatSupported(fmt) && accepted(fmt)) {
                chosen = fmt;
                break;
            }
    }
    if (chosen < 0) {
        ZTRACE_DEBUG("%s: bitdepth, invalidarg, %d", kFn, 20);
        return ZC_E_INVALIDARG;
    }
    if (chosen == pl_->pixelFormat()) {
        ZTRACE_DEBUG("%s: bitdepth, sfalse, %d", kFn, chosen);
        return ZC_S_FALSE;
    }
    return ZC_E_NOTIMPL; // as option 26: the in-place format change is not wired yet
}

// One id with two jobs: -1 writes the settings out now, while 0 and 1 only switch saving on stop.
// Both need a store with a tree.
HRESULT BaseImpl::putDumpOption(int32_t v)
{
    ZTRACE_DEBUG("%s: dump cfg = %d", kFn, v);
    if (!store_->hasTree()) return ZC_E_NOTIMPL;
    if (v == -1) {
        // Must run before the dump, so that what is written includes the current settings.
        SaveSettings();
        // Without a device there is no EEPROM to offer, and the store is told so with a null
        // pointer.
        if (!dev_) return store_->dump(nullptr);
        StoreEeprom eeprom(*dev_);
        return store_->dump(&eeprom);
    }
    if (v != 0 && v != 1) return ZC_E_INVALIDARG;
    if (saveOnStop_ == (v != 0)) return ZC_S_FALSE;
    saveOnStop_ = v != 0;
    return ZC_S_OK;
}

// Index 0 is the overall switch kept in this object; other indexes are event codes whose state
// lives in the device. The index is the low part of the option id, already split off by putOption.
HRESULT BaseImpl::putHwEventOption(uint32_t index, int32_t v)
{
    if (!(model_->flag & mflag::kHwEvent)) return ZC_E_NOTIMPL;
    ZTRACE_DEBUG("%s: event hardware, type = 0x%x, value = %d", kFn, index, v);
    if (index == 0) {
        // The event thread is created at start.
        if (started_ && hwEvents_ != (v != 0)) return ZC_E_UNEXPECTED;
        hwEvents_ = v != 0;
        return ZC_S_OK;
    }
    if (!isHwEventCode(index)) return ZC_E_INVALIDARG;
    if (!dev_) return ZC_E_UNEXPECTED;
    return dev_->put_HwEventEnable(uint16_t(index), v != 0 ? 1 : 0);
}

// ---- gets -----------------------------------------------------------------

HRESULT BaseImpl::getHwEventOption(uint32_t index, int32_t* value)
{
    if (!(model_->flag & mflag::kHwEvent)) return ZC_E_NOTIMPL;
    if (index == 0) return answer(value, hwEvents_ ? 1 : 0);
    if (!isHwEventCode(index)) return ZC_E_INVALIDARG;
    // Checked before the device is asked, so a call that cannot deliver its answer causes no
    // device traffic.
    if (!value) return ZC_E_POINTER;
    if (!dev_) return ZC_E_UNEXPECTED;
    const int32_t state = dev_->get_HwEventState(uint16_t(index));
    // A negative state is an error code and is returned as such; without this test it would be
    // reported as an enabled event.
    if (state < 0) return state;
    *value = state ? 1 : 0;
    return ZC_S_OK;
}

HRESULT BaseImpl::getOption(uint32_t id, int32_t* value)
{
    // Same id split as in putOption. The two must stay in step, or an id could be set in one
    // family and read in another.
    if (id != opt::kBlackLevelRaw && (id & opt::kFamilyMask)) {
        switch (id & opt::kFamilyMask) {
        case opt::kHwEvent:
            return getHwEventOption(id & opt::kIndexMask, value);
        case opt::kSequencerExpoTime:
        case opt::kSequencerGain:
        case opt::kMotorPos:
        case opt::kTimedTriggerLow:
        case opt::kTimedTriggerHigh:
            return ZC_E_NOTIMPL;
        default:
            return ZC_E_INVALIDARG;
        }
    }
    StreamState& s = *st_;
    switch (id) {
    case opt::kNoFrameTimeout:
        return answer(value, int32_t(noFrameTimeout_));
    case 2:
        return answer(value, threadPriority_);
    case opt::kRaw:
        return answer(value, store_->rawOutput ? (store_->negativeRaw ? -1 : 1) : 0);
    case 5:
        return answer(value, histogramMode_ ? 1 : 0);
    case opt::kBitDepth:
        if (get_MaxBitDepth() <= 8) return ZC_E_NOTIMPL;
        if (!pl_) return ZC_E_UNEXPECTED;
        // Derived from the current pixel format, not stored separately: a 12-bit format reads as
        // 1, an 8-bit one as 0.
        return answer(value, pixelFormatInfo(pl_->pixelFormat()).bits > 8 ? 1 : 0);
    case opt::kTrigger:
        if (!dev_) return ZC_E_UNEXPECTED;
        // Reverses the mapping of putTriggerOption: mode 2 with the sub-mode set reads as 3, and
        // the sub-mode is ignored for other modes.
        return answer(value, dev_->triggerMode == 2 && dev_->triggerSubMode ? 3 : int32_t(dev_->triggerMode));
    case opt::kRgbLayout:
        if (!pl_) return ZC_E_UNEXPECTED;
        return answer(value, int32_t(pl_->rgbMode));
    case opt::kFrameRateLimit: {
        if (!value) return ZC_E_POINTER;
        // A guard inside the case needs the pointer checked beforehand and the case's own braces,
        // which end the lock's scope.
        std::lock_guard lock(s.rateM);
        *value = int32_t(s.rateLimit);
        return ZC_S_OK;
    }
    case 22:
        if (!pl_) return ZC_E_UNEXPECTED;
        return answer(value, pl_->multithread ? 1 : 0);
    case opt::kBinning:
        if (!pl_) return ZC_E_UNEXPECTED;
        // Returns the stored byte with its method bits: 0x42 reads as 66, not as factor 2.
        return answer(value, pl_->binning);
    case opt::kRotate: {
        // Without an engine the answer is 0 degrees and not an error, unlike the put, which
        // refuses.
        if (!pl_ || !pl_->hasEngine()) return answer(value, 0);
        // Relies on hasEngine above: if there is no 8-bit engine, the 16-bit one is used without a
        // further test.
        const uint32_t f = (pl_->engine8() ? pl_->engine8()->setting.flags : pl_->engine16()->setting.flags) &
                           kFlagRotateMask;
        return answer(value, f == kFlagRotate90 ? 90 : f == kFlagRotate180 ? 180 : f == kFlagRotate270 ? 270 : 0);
    }
    case opt::kPixelFormat:
        if (!pl_) return ZC_E_UNEXPECTED;
        return answer(value, pl_->pixelFormat());
    case 28:
        if (!(model_->flag & 0x1C)) return ZC_E_NOTIMPL;
        return answer(value, ddrDepth_);
    case 35:
        if (!pl_) return ZC_E_UNEXPECTED;
        return answer(value, pl_->upsideDown ? 1 : 0);
    case opt::kByteOrder:
        if (!pl_) return ZC_E_UNEXPECTED;
        return answer(value, pl_->bgr ? 1 : 0);
    case opt::kCallbackThread:
        return answer(value, callbackThread_ ? 1 : 0);
    case opt::kFrontLength:
        return answer(value, int32_t(frontLength_));
    case opt::kBackLength:
        return answer(value, int32_t(backLength_));
    case 62: {
        if (!value) return ZC_E_POINTER;
        // Both counters are read under one lock, and the comparison guards the subtraction: 10
        // grabbed and 7 delivered give 3, while 7 grabbed and 10 delivered give 0 instead of a
        // wrapped number.
        std::lock_guard lock(s.rateM);
        *value = s.grabbed > s.delivered ? int32_t(s.grabbed - s.delivered) : 0;
        return ZC_S_OK;
    }
    case opt::kDumpCfg:
        if (!store_->hasTree()) return ZC_E_NOTIMPL;
        return answer(value, saveOnStop_ ? 1 : 0);
    case 69:
        // Grabbed frames waiting for the pipeline, counted under the front lock.
        return answer(value, int32_t(s.front.readyCount()));
    case 70: {
        if (!value) return ZC_E_POINTER;
        // The list of finished frames has its own lock, separate from the one for the rate
        // counters, and it is held just long enough to read the size.
        std::lock_guard lock(s.backM);
        *value = int32_t(s.readyBack.size());
        return ZC_S_OK;
    }
    case opt::kZeroPadding:
        return answer(value, zeroPadding_ ? 1 : 0);
    case 132:
        return answer(value, int32_t(s.frontOverflow.load()));
    case 133:
        return answer(value, int32_t(s.backOverflow.load()));
    // Ids with no get.
    case 3: case 31: case 34: case 38: case 60: case opt::kFlush: case 89: case 94: case 107:
    case opt::kWheelSlot: case opt::kWheelPosition:
        return ZC_E_INVALIDARG;
    // Counterpart of the default case in putOption: ids not listed here are left to the settings
    // half.
    default:
        return getSettingOption(id, value);
    }
}

} // namespace zedra

// Options over the lists the processing settings keep for the indexed
// families: the sequencer's exposure and gain steps, motor positions and the
// timed-trigger times. A list entry is kept only once the device took it.
#include "sdk/core/OptionTable.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/FrameTime.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {

constexpr const char* kFn = "putOption";
constexpr uint32_t kCapSequencer = 0x10000000;
constexpr uint32_t kCapTimedTrigger = 0x80000000;
// The getters test this mask with a plain AND, so either bit alone is enough to read the timed
// triggers; the setters ask for kCapTimedTrigger instead.
constexpr uint32_t kCapTimedTriggerRead = 0x800000 | 0x40000000;
constexpr uint32_t kCapPreciseSequencer = 0x800;
constexpr uint32_t kMaxSequencerStep = 255;
constexpr uint32_t kMaxMotors = 20;
constexpr int32_t kMaxMotorPos = 702;

} // namespace

// The handlers are static and keep no state of their own: each works on the BaseImpl it is given,
// with the lists in pl_ and the device in dev_. For an indexed option the id carries both the
// family and the entry index, taken out with kFamilyMask and kIndexMask.
struct ListOptions {
    // Without a device the result is 0, so a passed capability test also proves that dev_ is set.
    // putSequencerOn and the timed-trigger setters call dev_ with no further null check because of
    // this.
    static uint32_t caps(const BaseImpl& c) { return c.dev_ ? c.dev_->GetCaps() : 0; }

    // ---- sequencer ----

    static HRESULT putSequencerOn(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: sequencer onoff = %d", kFn, v);
        if (!(caps(c) & kCapSequencer)) return ZC_E_NOTIMPL;
        return c.dev_->put_SequencerMode2(v != 0);
    }
    static HRESULT getSequencerOn(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(caps(c) & kCapSequencer)) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        // The mode goes through a local so that *out stays untouched when the device read fails.
        int32_t mode = 0;
        const int32_t hr = c.dev_->get_SequencerMode(&mode);
        if (hr < 0) return hr;
        *out = mode ? 1 : 0;
        return ZC_S_OK;
    }

    static HRESULT putSequencerNumber(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: sequencer number = %d", kFn, v);
        if (v < 1 || v > int32_t(kMaxSequencerStep)) return ZC_E_INVALIDARG;
        PlBase* pl = c.pl_;
        if (!pl || !c.dev_) return ZC_E_UNEXPECTED;
        // Step 0 is the ordinary exposure and gain: the lists hold the others.
        ZTRACE_DEBUG("%s: %u", "bSetSequencerNumber", uint32_t(v));
        // With v = 4 both lists get three entries, for steps 1 to 3, and step i sits at i - 1.
        // Growing adds zeros and keeps the earlier entries; shrinking drops those at the end. Both
        // lists must keep the same length, as getSequencerNumber reads just the time list.
        pl->seqExpoTimes.resize(size_t(v) - 1, 0);
        pl->seqGains.resize(size_t(v) - 1, 0);
        return c.dev_->put_SequencerNumber(uint32_t(v));
    }
    static HRESULT getSequencerNumber(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, int32_t(c.pl_->seqExpoTimes.size() + 1));
    }

    static HRESULT putSequencerTime(BaseImpl& c, OptionId id, int32_t v)
    {
        const uint32_t i = id & opt::kIndexMask, us = uint32_t(v);
        ZTRACE_DEBUG("%s: sequencer expotime = %u, %u", kFn, i, us);
        PlBase* pl = c.pl_;
        if (!pl || !c.dev_) return ZC_E_UNEXPECTED;
        // The comparison is unsigned: v = -1 arrives as 4294967295 and fails against a smaller
        // devMaxTime. The limits apply to step 0 as well, before it is handed on.
        if (i > kMaxSequencerStep || us < pl->devMinTime || us > pl->devMaxTime) return ZC_E_INVALIDARG;
        const uint32_t cp = caps(c);
        if (!(cp & kCapSequencer)) return ZC_E_NOTIMPL;
        // Step 0 is the main exposure: SetExpoTime stores it in the engine, and writeExpoTime
        // copies it to the device's step 0, so no list entry is involved.
        if (i == 0) return pl->SetExpoTime(us);
        ZTRACE_DEBUG("%s: %u, %u", "bSetSequencerExpotime", i, us);
        // The list length is the tight bound, since it follows the last putSequencerNumber: with 4
        // steps, index 3 passes and index 4 is refused.
        if (i > pl->seqExpoTimes.size()) return ZC_E_INVALIDARG;
        // A precise-frame-rate camera at its default rate takes the list with the rate.
        const bool viaPrecise = (c.model_->flag & mflag::bit(38)) && pl->precise == 0 && (cp & kCapPreciseSequencer);
        // Before the start, or while the precise rate is 0 on such a camera, the time is stored
        // without a device call. Otherwise the device is asked first, and a refusal returns before
        // the entry changes.
        if (pl->started && !viaPrecise) {
            const int32_t hr = c.dev_->put_SequencerExpoTime(i, us);
            if (hr < 0) return hr;
        }
        pl->seqExpoTimes[i - 1] = us;
        return ZC_S_OK;
    }
    static HRESULT getSequencerTime(BaseImpl& c, OptionId id, int32_t* out)
    {
        const uint32_t i = id & opt::kIndexMask;
        if (!(caps(c) & kCapSequencer)) return ZC_E_NOTIMPL;
        if (i > kMaxSequencerStep) return ZC_E_INVALIDARG;
        const PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        if (i == 0) {
            if (!out) return ZC_E_POINTER;
            uint32_t us = 0;
            const int32_t hr = pl->get_ExpoTime(&us);
            if (hr >= 0) *out = int32_t(us);
            return hr < 0 ? hr : ZC_S_OK;
        }
        if (i > pl->seqExpoTimes.size()) return ZC_E_INVALIDARG;
        return answerOption(out, int32_t(pl->seqExpoTimes[i - 1]));
    }

    static HRESULT putSequencerGain(BaseImpl& c, OptionId id, int32_t v)
    {
        const uint32_t i = id & opt::kIndexMask, gain = uint32_t(v);
        ZTRACE_DEBUG("%s: sequencer expogain = %u, %u", kFn, i, gain);
        PlBase* pl = c.pl_;
        if (!pl || !c.dev_) return ZC_E_UNEXPECTED;
        const PlModelInfo& m = pl->plModel();
        // Equal or reversed limits mean there is no gain to adjust. The PlBase constructor gives a
        // record without a table row 100 for both, so such a device ends here.
        if (m.gainMin >= m.gainMax) return ZC_E_NOTIMPL;
        if (i > kMaxSequencerStep || gain < m.gainMin || gain > m.gainMax) return ZC_E_INVALIDARG;
        if (!(caps(c) & kCapSequencer)) return ZC_E_NOTIMPL;
        if (i == 0) return pl->SetExpoGain(uint16_t(gain));
        ZTRACE_DEBUG("%s: %u, %u", "bSetSequencerExpogain", i, gain);
        if (i > pl->seqGains.size()) return ZC_E_INVALIDARG;
        if (pl->started) {
            const int32_t hr = c.dev_->put_SequencerGain(i, uint16_t(gain));
            if (hr < 0) return hr;
        }
        pl->seqGains[i - 1] = uint16_t(gain);
        return ZC_S_OK;
    }
    static HRESULT getSequencerGain(BaseImpl& c, OptionId id, int32_t* out)
    {
        const uint32_t i = id & opt::kIndexMask;
        const PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        if (pl->plModel().gainMin >= pl->plModel().gainMax || !(caps(c) & kCapSequencer)) return ZC_E_NOTIMPL;
        if (i > kMaxSequencerStep) return ZC_E_INVALIDARG;
        if (i == 0) {
            if (!out) return ZC_E_POINTER;
            uint16_t gain = 0;
            const int32_t hr = pl->get_ExpoGain(&gain);
            if (hr >= 0) *out = gain;
            return hr < 0 ? hr : ZC_S_OK;
        }
        if (i > pl->seqGains.size()) return ZC_E_INVALIDARG;
        return answerOption(out, pl->seqGains[i - 1]);
    }

    // ---- motors ----

    static HRESULT putMotorNumber(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: motor number = %d", kFn, v);
        if (v < 1 || v > int32_t(kMaxMotors)) return ZC_E_INVALIDARG;
        if (!c.pl_ || !c.dev_) return ZC_E_UNEXPECTED;
        const int32_t hr = c.dev_->get_MotorCount(uint32_t(v));
        // The list is resized after the device accepted the count, so a refused count leaves the
        // old positions in place. Added motors start at 0, a value putMotorPos does not accept,
        // which marks a position that has not been set.
        if (hr >= 0) c.pl_->motorPositions.resize(size_t(v), 0);
        return hr;
    }
    static HRESULT getMotorNumber(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, int32_t(c.pl_->motorPositions.size()));
    }

    static HRESULT putMotorPos(BaseImpl& c, OptionId id, int32_t v)
    {
        const uint32_t i = id & opt::kIndexMask;
        ZTRACE_DEBUG("%s: motor pos = %u, %u", kFn, i, uint32_t(v));
        if (i > kMaxMotors || v < 1 || v > kMaxMotorPos) return ZC_E_INVALIDARG;
        PlBase* pl = c.pl_;
        if (!pl || !c.dev_) return ZC_E_UNEXPECTED;
        // Motor indexes start at 0 and address the list directly, unlike sequencer steps: with 3
        // motors, 0 to 2 are valid. While the list is empty every index is refused.
        if (i >= pl->motorPositions.size()) return ZC_E_INVALIDARG;
        const int32_t hr = c.dev_->put_MotorPos(i, v);
        if (hr >= 0) pl->motorPositions[i] = uint32_t(v);
        return hr;
    }
    static HRESULT getMotorPos(BaseImpl& c, OptionId id, int32_t* out)
    {
        const uint32_t i = id & opt::kIndexMask;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (i > kMaxMotors || i >= c.pl_->motorPositions.size()) return ZC_E_INVALIDARG;
        return answerOption(out, int32_t(c.pl_->motorPositions[i]));
    }

    // ---- timed trigger ----

    static HRESULT putTimedTriggerNumber(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: timed trigger num = %u", kFn, uint32_t(v));
        if (!(caps(c) & kCapTimedTrigger)) return ZC_E_NOTIMPL;
        if (v < 0) return ZC_E_INVALIDARG;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        c.pl_->timedTriggers.resize(size_t(v), 0);
        return c.dev_->put_TimedTriggerNum(uint32_t(v));
    }
    static HRESULT getTimedTriggerNumber(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!(caps(c) & kCapTimedTriggerRead)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return answerOption(out, int32_t(c.pl_->timedTriggers.size()));
    }

    static HRESULT putTimedTriggerLow(BaseImpl& c, OptionId id, int32_t v)
    {
        const uint32_t i = id & opt::kIndexMask;
        ZTRACE_DEBUG("%s: timed trigger low = %u", kFn, uint32_t(v));
        if (!(caps(c) & kCapTimedTrigger)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (i >= c.pl_->timedTriggers.size()) return ZC_E_INVALIDARG;
        // Storing the 32-bit value also clears the upper half of an earlier time, which
        // putTimedTriggerHigh relies on because it ORs its half in. So low has to be written
        // first, then high, for each new time. Nothing goes to the device yet. The cast keeps v =
        // -1 at 4294967295 instead of setting all 64 bits.
        c.pl_->timedTriggers[i] = uint32_t(v);
        return ZC_S_OK;
    }

    // The high half completes the time: it goes to the device as a calendar
    // record. A time the calendar cannot hold changes nothing.
    static HRESULT putTimedTriggerHigh(BaseImpl& c, OptionId id, int32_t v)
    {
        const uint32_t i = id & opt::kIndexMask;
        const char* fn = "SetTimedTriggerHigh";
        ZTRACE_DEBUG("%s: timed trigger high = %u", kFn, uint32_t(v));
        if (!(caps(c) & kCapTimedTrigger)) return ZC_E_NOTIMPL;
        PlBase* pl = c.pl_;
        if (!pl) return ZC_E_UNEXPECTED;
        if (i >= pl->timedTriggers.size()) return ZC_E_INVALIDARG;
        // Low 1 and high 2 join to 2 * 4294967296 + 1 = 8589934593. The widening to 64 bits must
        // come before the shift, as shifting a 32-bit value by 32 is undefined.
        const uint64_t ns = pl->timedTriggers[i] | uint64_t(uint32_t(v)) << 32;
        UtcTime t{};
        if (ns == 0) {
            ZTRACE_DEBUG("%s: [%u] = 0", fn, i);
        } else if (!UtcTimeFromNs(ns, &t)) {
            ZTRACE_DEBUG("%s: invalidarg, %llu", fn, static_cast<unsigned long long>(ns));
            return ZC_E_INVALIDARG;
        } else {
            ZTRACE_DEBUG("%s: [%u] = %04hu%02hu%02huT%02hu:%02hu:%02hu.%03hu.%03hu.%03hu", fn, i, t.year, t.month, t.day,
                         t.hour, t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond);
        }
        pl->timedTriggers[i] = ns;
        // The device counts years from 2000 in 16 bits: the zero record carries 63536.
        const uint16_t record[9] = {uint16_t(t.year - 2000), t.month, t.day, t.hour, t.minute,
                                    t.second, t.millisecond, t.microsecond, t.nanosecond};
        return c.dev_->put_TimedTriggerHigh(i, record);
    }

    // The low (0x20 family) or high (0x40 family) half of entry i.
    static HRESULT getTimedTrigger(BaseImpl& c, OptionId id, int32_t* out)
    {
        const uint32_t i = id & opt::kIndexMask;
        if (!(caps(c) & kCapTimedTriggerRead)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        if (i >= c.pl_->timedTriggers.size()) return ZC_E_INVALIDARG;
        const uint64_t ns = c.pl_->timedTriggers[i];
        // Both halves share this getter, so the id decides: for 8589934593 the low family gives 1
        // and the high family 2. Halves above 2147483647 come back as negative numbers with the
        // same bits.
        const bool high = (id & opt::kFamilyMask) == opt::kTimedTriggerHigh;
        return answerOption(out, int32_t(uint32_t(high ? ns >> 32 : ns)));
    }

    // Both timed-trigger rows name getTimedTrigger, whose family test depends on the ids used
    // here.
    static constexpr OptionRow rows[] = {
        {51, putSequencerOn, getSequencerOn},
        {52, putSequencerNumber, getSequencerNumber},
        {98, putMotorNumber, getMotorNumber},
        {124, putTimedTriggerNumber, getTimedTriggerNumber},
        {opt::kSequencerExpoTime, putSequencerTime, getSequencerTime},
        {opt::kSequencerGain, putSequencerGain, getSequencerGain},
        {opt::kMotorPos, putMotorPos, getMotorPos},
        {opt::kTimedTriggerLow, putTimedTriggerLow, getTimedTrigger},
        {opt::kTimedTriggerHigh, putTimedTriggerHigh, getTimedTrigger},
    };
};

// The span points at static storage, so the caller may keep it and has nothing to free.
std::span<const OptionRow> listOptionRows() { return ListOptions::rows; }

} // namespace zedra

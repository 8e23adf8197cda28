// Options whose values live in the pipeline engine: tone, demosaicing,
// automatic exposure, defect repair and pseudo colour. Each runs on the
// camera's current engine (the 8-bit one when it exists, else the 16-bit
// one) and answers E_UNEXPECTED without one.
#include "sdk/core/OptionTable.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlCorrection.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlGrabSteps.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {

// Serves get and put calls on engine-held options through a table that ties an option id to its
// handlers. A setter checks the value and the camera's abilities, then hands a generic lambda to
// onEngine, which runs it on whichever engine exists. Many setters compare with the stored value
// first and answer ZC_S_FALSE when nothing would change. Where the engine keeps data derived from
// a setting, the setting is stored before the PL_Update call that rebuilds it. Getters go through
// engineValue, though three of them answer a fixed default when there is no engine.
constexpr const char* kFn = "putOption";
constexpr uint8_t kPseudoChoices = 26; // built-in maps 1..26; 255 is the gradient

// The callable is compiled once for PlEngine8 and once for PlEngine16, so a lambda passed here may
// touch only members that both engines have. Its own result is returned unchanged, which is how
// ZC_S_FALSE and ZC_E_NOTIMPL from inside a lambda reach the caller.
template <typename F> HRESULT onEngine(PlBase* pl, F&& f)
{
    if (!pl) return ZC_E_UNEXPECTED;
    if (PlEngine8* e = pl->engine8()) return f(*e);
    if (PlEngine16* e = pl->engine16()) return f(*e);
    return ZC_E_UNEXPECTED;
}

// Reads one engine value into out (E_UNEXPECTED without an engine).
template <typename F> HRESULT engineValue(PlBase* pl, int32_t* out, F&& read)
{
    // Tested before the engine lookup, so a null pointer gets ZC_E_POINTER even on a camera
    // without an engine. On failure the output is left untouched.
    if (!out) return ZC_E_POINTER;
    // The cast to int32_t gives bytes, flags and 32-bit words one form. A word with bit 31 set
    // comes out negative but keeps its bits, and getPseudoColour relies on that.
    return onEngine(pl, [&](auto& e) {
        *out = int32_t(read(e));
        return ZC_S_OK;
    });
}

} // namespace

// The handlers share one signature so that the table can hold them. One that serves several ids
// picks its field by the id, and its else branch takes whatever other id is routed to it, so a new
// row for such a handler needs a look at that test first.
struct EngineOptions {
    static bool mono(const BaseImpl& c) { return c.model_->flag & mflag::kMono; }

    // Has no shortcut for an unchanged value: each successful call raises linearGeneration and
    // rebuilds the lookup table.
    static HRESULT putLinear(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: linear = %d", kFn, v);
        const bool colour = !mono(c);
        return onEngine(c.pl_, [&](auto& e) {
            // Only the linear bit is set or cleared; the other bits of the option word belong to
            // other settings and must survive.
            e.setting.option = v ? (e.setting.option | kOptionLinear) : (e.setting.option & ~kOptionLinear);
            ++e.linearGeneration;
            PL_UpdateLut(&e);
            // The white balance gains are refreshed after the table, and a mono model skips them.
            if (colour) PL_UpdateWbGain(&e);
            return ZC_S_OK;
        });
    }
    static HRESULT getLinear(BaseImpl& c, OptionId, int32_t* out)
    {
        return engineValue(c.pl_, out, [](auto& e) { return (e.setting.option & kOptionLinear) ? 1 : 0; });
    }

    // Without gain control the value 0 counts as already in force (ZC_S_FALSE) and any other value
    // is refused. This test comes before the engine is looked up, so a null pipeline gets the same
    // two answers and not ZC_E_UNEXPECTED.
    static HRESULT putAePolicy(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: autoexp policy = %d", kFn, v);
        if (!c.pl_ || !c.pl_->hasGainControl()) return v == 0 ? ZC_S_FALSE : ZC_E_INVALIDARG;
        if (v < 0 || v > 3) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %hhd", "SetAePolicy", int8_t(v));
        return onEngine(c.pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %hhu", "PL_SetAePolicy", uint8_t(v));
            if (e.setting.aePolicy == v) return ZC_S_FALSE;
            e.setting.aePolicy = uint8_t(v);
            return ZC_S_OK;
        });
    }
    static HRESULT getAePolicy(BaseImpl& c, OptionId, int32_t* out)
    {
        return engineValue(c.pl_, out, [](auto& e) { return e.setting.aePolicy; });
    }

    // Sets the video and the still method together. ZC_S_FALSE needs both to match already: with
    // video at 2 and still at 3, putting 2 still writes both fields.
    static HRESULT putDemosaic(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: demosaic = %d", kFn, v);
        if (mono(c)) return ZC_E_NOTIMPL;
        const uint8_t m = uint8_t(v);
        return onEngine(c.pl_, [&](auto& e) {
            if (e.setting.videoDemosaic == m && e.setting.stillDemosaic == m) return ZC_S_FALSE;
            if (m > 4) return ZC_E_INVALIDARG;
            e.setting.videoDemosaic = e.setting.stillDemosaic = m;
            return ZC_S_OK;
        });
    }
    static HRESULT getDemosaic(BaseImpl& c, OptionId, int32_t* out)
    {
        if (mono(c)) return ZC_E_NOTIMPL;
        if (!out) return ZC_E_POINTER;
        // One answer for both methods only while they agree.
        const bool stills = c.model_->still > 0;
        return onEngine(c.pl_, [&](auto& e) {
            // Disagreement matters only on a model with still support. Without it the video method
            // is the answer, whatever the still field holds.
            if (stills && e.setting.videoDemosaic != e.setting.stillDemosaic) return ZC_E_INVALIDARG;
            *out = e.setting.videoDemosaic;
            return ZC_S_OK;
        });
    }

    // 19 the video method, 20 the still method.
    static HRESULT putDemosaicOne(BaseImpl& c, OptionId id, int32_t v)
    {
        if (id == 19) ZTRACE_DEBUG("%s: demosaic video = %d", kFn, v);
        else ZTRACE_DEBUG("%s: demosaic still = %d", kFn, v);
        if (mono(c)) return ZC_E_NOTIMPL;
        // The range is checked before the engine is reached, so the later narrowing to uint8_t
        // loses nothing and the comparison with the stored byte is exact.
        if (v < 0 || v > 4) return ZC_E_INVALIDARG;
        return onEngine(c.pl_, [&](auto& e) {
            uint8_t& m = id == 19 ? e.setting.videoDemosaic : e.setting.stillDemosaic;
            if (m == v) return ZC_S_FALSE;
            m = uint8_t(v);
            return ZC_S_OK;
        });
    }
    static HRESULT getDemosaicOne(BaseImpl& c, OptionId id, int32_t* out)
    {
        if (mono(c)) return ZC_E_NOTIMPL;
        return engineValue(c.pl_, out, [id](auto& e) { return id == 19 ? e.setting.videoDemosaic : e.setting.stillDemosaic; });
    }

    // Writes three fields: the stored threshold, the trigger and the engine's own working copy. It
    // therefore overrides an earlier putAeThldTrigger: with the trigger at 30, putting a threshold
    // of 10 leaves both at 10. To keep a separate trigger, set the threshold first and the trigger
    // second.
    static HRESULT putAeThreshold(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: autoexp threshold = %d", kFn, v);
        if (v < 2 || v > 15) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %d", "SetAeThreshold", v);
        return onEngine(c.pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %d", "PL_SetAeThreshold", v);
            // Both fields must match. With threshold 10 and trigger 30, putting 10 again is a real
            // change, as it pulls the trigger back to 10.
            if (e.setting.aeThreshold == uint32_t(v) && e.setting.aeThldTrigger == uint32_t(v)) return ZC_S_FALSE;
            e.setting.aeThreshold = e.setting.aeThldTrigger = uint32_t(v);
            e.aeThreshold = uint32_t(v);
            return ZC_S_OK;
        });
    }
    static HRESULT getAeThreshold(BaseImpl& c, OptionId, int32_t* out)
    {
        return engineValue(c.pl_, out, [](auto& e) { return e.setting.aeThreshold; });
    }

    static HRESULT putDefectPixel(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: defect pixel = %d", kFn, v);
        ZTRACE_DEBUG("%s: %d", "SetDefectEanble", v);
        // Checked ahead of the device call, so a camera without an engine is refused before its
        // hardware switch is touched.
        if (!c.pl_ || !c.pl_->hasEngine()) return ZC_E_UNEXPECTED;
        // The device is told only while the camera runs and reports this capability bit. Its
        // result is not used: the engine's flag is set either way, and that flag is what
        // getDefectPixel reads.
        if (c.started_ && c.dev_ && (c.dev_->GetCaps() & 0x10000)) c.dev_->put_HwDefect(v != 0);
        return onEngine(c.pl_, [&](auto& e) {
            PL_SetDefectEnable(&e, uint8_t(v != 0));
            return ZC_S_OK;
        });
    }
    static HRESULT getDefectPixel(BaseImpl& c, OptionId, int32_t* out)
    {
        // Without an engine the answer is 1, so a caller sees defect repair as on.
        if (!c.pl_ || !c.pl_->hasEngine()) return answerOption(out, 1);
        return engineValue(c.pl_, out, [](auto& e) { return (e.setting.flags & kFlagDefect) ? 1 : 0; });
    }

    static HRESULT putAePercent(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: autoexposure percent = %hhu", kFn, uint8_t(v));
        // The unsigned comparison rejects negative values too: -1 becomes 4294967295, which is
        // above 100.
        if (uint32_t(v) > 100) return ZC_E_INVALIDARG;
        if (!c.pl_ || !c.pl_->hasEngine()) return ZC_E_UNEXPECTED;
        // The engine is updated first and its result can be ignored, because its presence was
        // checked above. On a camera with the capability bit, the value returned below is the
        // device's own, so a failure there is reported after the engine has already taken the new
        // share.
        onEngine(c.pl_, [&](auto& e) {
            e.setting.aePercent = uint8_t(v);
            return ZC_S_OK;
        });
        // A camera that measures brightness itself needs the share too.
        return c.dev_ && (c.dev_->GetCaps() & 0x80) ? c.dev_->put_HwPercent(uint32_t(v)) : ZC_S_OK;
    }
    static HRESULT getAePercent(BaseImpl& c, OptionId, int32_t* out)
    {
        return engineValue(c.pl_, out, [](auto& e) { return e.setting.aePercent; });
    }

    // Goes through PlBase and not onEngine, passing on just the low byte of the value. The
    // capability test comes first, so a camera without the feature answers ZC_E_NOTIMPL whether or
    // not it has a pipeline.
    static HRESULT putAntiShutter(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: anti shutter = %d", "putOption", v);
        if (!c.dev_ || !(c.dev_->GetCaps() & 0x100)) return ZC_E_NOTIMPL;
        if (!c.pl_) return ZC_E_UNEXPECTED;
        return c.pl_->SetAntiShutter(v & 0xFF);
    }
    static HRESULT getAntiShutter(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.dev_ || !(c.dev_->GetCaps() & 0x100)) return ZC_E_NOTIMPL;
        return engineValue(c.pl_, out, [](auto& e) { return e.setting.antiShutter; });
    }

    // Reads a state that the engine keeps outside its settings. The table pairs it with
    // putNotImpl, so callers can read it but not set it. Without an engine the answer is 0.
    static HRESULT getAeStable(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!out) return ZC_E_POINTER;
        if (!c.pl_ || !c.pl_->hasEngine()) return answerOption(out, 0);
        return engineValue(c.pl_, out, [](auto& e) { return e.aeStable; });
    }

    static HRESULT putDynamicDefect(BaseImpl& c, OptionId, int32_t v)
    {
        // Two thresholds travel in one value, the first in the high 16 bits and the second in the
        // low 16. For example 0x0032001E gives t1 = 50 and t2 = 30. A negative value such as -1
        // gives 65535 for both and fails the limit of 100 below.
        const uint16_t t1 = uint16_t(uint32_t(v) >> 16), t2 = uint16_t(v);
        ZTRACE_DEBUG("%s: dynamic defect = %hu, %hu", kFn, t1, t2);
        ZTRACE_DEBUG("%s: %hu, %hu", "SetDynamicDefect", t1, t2);
        if (t1 > 100 || t2 > 100) return ZC_E_INVALIDARG;
        return onEngine(c.pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %hu, %hu", "PL_SetDynamicDefect", t1, t2);
            if (e.setting.defectT1 == t1 && e.setting.defectT2 == t2) return ZC_S_FALSE;
            // Both values are at most 100 here, so they fit the byte fields.
            e.setting.defectT1 = uint8_t(t1);
            e.setting.defectT2 = uint8_t(t2);
            return ZC_S_OK;
        });
    }
    static HRESULT getDynamicDefect(BaseImpl& c, OptionId, int32_t* out)
    {
        if (!c.pl_ || !c.pl_->hasEngine()) return answerOption(out, 0);
        // Packs the pair the way putDynamicDefect unpacks it: 50 and 30 come back as 0x0032001E.
        // The first threshold is widened before the shift so that it moves as an unsigned 32-bit
        // value.
        return engineValue(c.pl_, out, [](auto& e) { return uint32_t(e.setting.defectT1) << 16 | e.setting.defectT2; });
    }

    // 96 the exposure-time damping, 97 the gain damping.
    static HRESULT putDamp(BaseImpl& c, OptionId id, int32_t v)
    {
        if (id == 96) ZTRACE_DEBUG("%s: autoexp expotime damp = %d", kFn, v);
        else ZTRACE_DEBUG("%s: autoexp gain damp = %d", kFn, v);
        if (v < 0 || v > 1000) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %hhu", id == 96 ? "SetExpoTimeDamp" : "SetExpoGainDamp", uint8_t(v));
        return onEngine(c.pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %hhu", id == 96 ? "PL_SetExpoTimeDamp" : "PL_SetExpoGainDamp", uint8_t(v));
            // A reference to the chosen field lets the comparison and the store share one path for
            // both ids. The field has 16 bits, enough for the upper limit of 1000.
            uint16_t& damp = id == 96 ? e.setting.expoTimeDamp : e.setting.gainDamp;
            if (damp == v) return ZC_S_FALSE;
            damp = uint16_t(v);
            return ZC_S_OK;
        });
    }
    static HRESULT getDamp(BaseImpl& c, OptionId id, int32_t* out)
    {
        return engineValue(c.pl_, out, [id](auto& e) { return id == 96 ? e.setting.expoTimeDamp : e.setting.gainDamp; });
    }

    // 99 the start colour, 100 the end colour; bit 31 marks "set by the user".
    static HRESULT putPseudoColour(BaseImpl& c, OptionId id, int32_t v)
    {
        if (id == 99) ZTRACE_DEBUG("%s: pseudo color start = %u", kFn, uint32_t(v));
        else ZTRACE_DEBUG("%s: pseudo color end = %u", kFn, uint32_t(v));
        // The top byte must be clear because bit 31 is used for the mark. Only a 24-bit colour
        // passes.
        if (uint32_t(v) & 0xFF000000u) return ZC_E_INVALIDARG;
        return onEngine(c.pl_, [&](auto& e) {
            if (e.bytesPerPixel <= 1) return ZC_E_NOTIMPL;
            ZTRACE_DEBUG("%s: 0x%08x", id == 99 ? "SetPseudoStart" : "SetPseudoEnd", uint32_t(v));
            uint32_t& stored = id == 99 ? e.setting.pseudoStart : e.setting.pseudoEnd;
            // The mark keeps a chosen black apart from a colour that was never set: 0 is stored as
            // 0x80000000, and 0x00FF0000 as 0x80FF0000.
            const uint32_t colour = uint32_t(v) | 0x80000000u;
            if (stored == colour) return ZC_S_FALSE;
            stored = colour;
            // The call receives nothing but the engine, so the new colour has to be stored before
            // it.
            PL_UpdatePseudoColor(&e);
            return ZC_S_OK;
        });
    }
    static HRESULT getPseudoColour(BaseImpl& c, OptionId id, int32_t* out)
    {
        if (!out) return ZC_E_POINTER;
        int32_t colour = 0;
        // Reads into a local first, so the marked word never reaches the caller's variable. The
        // mark is tested and then masked off, and 0x80FF0000 is answered as 0x00FF0000.
        const HRESULT hr =
            engineValue(c.pl_, &colour, [id](auto& e) { return id == 99 ? e.setting.pseudoStart : e.setting.pseudoEnd; });
        if (hr < 0) return hr;
        if (!(uint32_t(colour) & 0x80000000u)) return ZC_E_NOTIMPL; // never set
        return answerOption(out, int32_t(uint32_t(colour) & 0x00FFFFFFu));
    }

    static HRESULT putPseudoChoice(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: pseudo color enable = %d", kFn, v);
        const uint8_t choice = uint8_t(v);
        // Accepts 0 to 26 and 255; the values between 27 and 254 are refused.
        if (choice > kPseudoChoices && choice != 255) return ZC_E_INVALIDARG;
        return onEngine(c.pl_, [&](auto& e) {
            // This depends on the current engine and so is tested inside the lambda.
            // getPseudoChoice has no such test and reports the stored choice in any case.
            if (e.bytesPerPixel <= 1) return ZC_E_NOTIMPL;
            ZTRACE_DEBUG("%s: %hhu", "SetPseudoEnable", choice);
            if (e.setting.pseudoEnable == choice) return ZC_S_FALSE;
            e.setting.pseudoEnable = choice;
            PL_UpdatePseudoColor(&e);
            return ZC_S_OK;
        });
    }
    static HRESULT getPseudoChoice(BaseImpl& c, OptionId, int32_t* out)
    {
        return engineValue(c.pl_, out, [](auto& e) { return e.setting.pseudoEnable; });
    }

    // Takes any value without a range check. The policy is kept on the engine itself and not in
    // its settings block, which matters to code that copies or resets settings alone.
    static HRESULT putOverPolicy(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: autoexp overexp policy = %u", kFn, uint32_t(v));
        ZTRACE_DEBUG("%s: %u", "SetOverPolicy", uint32_t(v));
        return onEngine(c.pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %u", "PL_SetOverPolicy", uint32_t(v));
            if (e.overExposurePolicy == uint32_t(v)) return ZC_S_FALSE;
            e.overExposurePolicy = uint32_t(v);
            return ZC_S_OK;
        });
    }
    static HRESULT getOverPolicy(BaseImpl& c, OptionId, int32_t* out)
    {
        return engineValue(c.pl_, out, [](auto& e) { return e.overExposurePolicy; });
    }

    // The value is stored as given, with no range check. Mono models refuse both the put and the
    // get.
    static HRESULT putAwbContinuous(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: awb continuous = %d", kFn, v);
        if (mono(c)) return ZC_E_NOTIMPL;
        return onEngine(c.pl_, [&](auto& e) {
            if (e.setting.awbContinuous == uint32_t(v)) return ZC_S_FALSE;
            e.setting.awbContinuous = uint32_t(v);
            return ZC_S_OK;
        });
    }
    static HRESULT getAwbContinuous(BaseImpl& c, OptionId, int32_t* out)
    {
        if (mono(c)) return ZC_E_NOTIMPL;
        return engineValue(c.pl_, out, [](auto& e) { return e.setting.awbContinuous; });
    }

    // Changes the trigger alone and allows up to 64, while the threshold stops at 15. A later
    // putAeThreshold overwrites the value set here.
    static HRESULT putAeThldTrigger(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: autoexp thld trigger = %d", kFn, v);
        if (v < 2 || v > 64) return ZC_E_INVALIDARG;
        ZTRACE_DEBUG("%s: %d", "SetAeThldTrigger", v);
        return onEngine(c.pl_, [&](auto& e) {
            ZTRACE_DEBUG("%s: %d", "PL_SetAeThldTrigger", v);
            if (e.setting.aeThldTrigger == uint32_t(v)) return ZC_S_FALSE;
            e.setting.aeThldTrigger = uint32_t(v);
            return ZC_S_OK;
        });
    }
    static HRESULT getAeThldTrigger(BaseImpl& c, OptionId, int32_t* out)
    {
        return engineValue(c.pl_, out, [](auto& e) { return e.setting.aeThldTrigger; });
    }

    // Sets the same engine flag as putDefectPixel but leaves the device's own switch alone. It has
    // no getter in the table; the state can be read through getDefectPixel.
    static HRESULT putDefectSw(BaseImpl& c, OptionId, int32_t v)
    {
        ZTRACE_DEBUG("%s: defect sw = %d", kFn, v);
        ZTRACE_DEBUG("%s: %d", "SetDefectSW", v);
        return onEngine(c.pl_, [&](auto& e) {
            PL_SetDefectEnable(&e, uint8_t(v != 0));
            return ZC_S_OK;
        });
    }

    // Any id other than kFfc and kDfc maps to Fpnc, so only the three correction ids may be routed
    // here.
    static Correction correctionOf(OptionId id)
    {
        return id == opt::kFfc ? Correction::Ffc : id == opt::kDfc ? Correction::Dfc : Correction::Fpnc;
    }
    static HRESULT putCorrection(BaseImpl& c, OptionId id, int32_t v)
    {
        // Indexed by the Correction value, so the names must stay in the order of that enum.
        static constexpr const char* kNames[] = {"SetFfcStatus", "SetDfcStatus", "SetFpncStatus"};
        const Correction which = correctionOf(id);
        ZTRACE_DEBUG("%s: %d", kNames[int(which)], v);
        // The value is passed on unchecked, and the caller gets the result of
        // PL_SetCorrectionStatus as it is.
        return onEngine(c.pl_, [&](auto& e) { return PL_SetCorrectionStatus(&e, which, uint32_t(v)); });
    }
    static HRESULT getCorrection(BaseImpl& c, OptionId id, int32_t* out)
    {
        return engineValue(c.pl_, out, [id](auto& e) { return PL_CorrectionStatus(&e, correctionOf(id)); });
    }

    // Ties each id to its setter and getter. Ids that share handlers need a row of their own,
    // since the handler learns from the id which field is meant. The null getter in the last row
    // marks an option that can only be put, so code that walks the table must allow for it.
    static constexpr OptionRow rows[] = {
        {9, putLinear, getLinear},
        {16, putAePolicy, getAePolicy},
        {18, putDemosaic, getDemosaic},
        {19, putDemosaicOne, getDemosaicOne},
        {20, putDemosaicOne, getDemosaicOne},
        {opt::kFfc, putCorrection, getCorrection},
        {opt::kDfc, putCorrection, getCorrection},
        {41, putAeThreshold, getAeThreshold},
        {64, putDefectPixel, getDefectPixel},
        {74, putAePercent, getAePercent},
        {75, putAntiShutter, getAntiShutter},
        {80, putNotImpl, getAeStable},
        {86, putDynamicDefect, getDynamicDefect},
        {96, putDamp, getDamp},
        {97, putDamp, getDamp},
        {99, putPseudoColour, getPseudoColour},
        {100, putPseudoColour, getPseudoColour},
        {101, putPseudoChoice, getPseudoChoice},
        {opt::kFpnc, putCorrection, getCorrection},
        {104, putOverPolicy, getOverPolicy},
        {108, putAwbContinuous, getAwbContinuous},
        {125, putAeThldTrigger, getAeThldTrigger},
        {0x1006, putDefectSw, nullptr},
    };
};

// The table has static storage, so the span stays valid for the whole run, and its length follows
// the array when rows are added.
std::span<const OptionRow> engineOptionRows() { return EngineOptions::rows; }

} // namespace zedra

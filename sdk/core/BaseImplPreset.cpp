// IPreset: the camera's named presets (list, save, update, replace, apply)
// and the reset to defaults that applying the default record ends with.
// Applying stops or restarts the acquisition threads around the change when
// the preset alters the frame geometry or format.
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/OptionIds.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <cstring>

namespace zedra {

namespace {
constexpr int32_t kNoEngine = -1, kBadIndex = -1, kEmptyName = -2, kDuplicate = -3;
constexpr size_t kRecordFlags = 256 + offsetof(PlSetting, flags);
constexpr size_t kRecordFormat = 256 + offsetof(PlSetting, pixelFormat);
constexpr size_t kRecordBinning = 453;

std::u16string nameOf(const zwchar* name)
{
    std::u16string s;
    for (size_t i = 0; name[i]; ++i) s.push_back(char16_t(name[i]));
    return s;
}

void putName(PresetRecord& r, const std::u16string& name)
{
    std::memset(r.data(), 0, 2 * kPresetNameChars);
    for (size_t i = 0; i < name.size(); ++i) {
        r[2 * i] = uint8_t(name[i]);
        r[2 * i + 1] = uint8_t(name[i] >> 8);
    }
}

bool turnsSideways(uint32_t flags) { return flags & (kFlagRotate90 | kFlagRotate270); }
} // namespace

int32_t BaseImpl::get_Count() { return pl_ ? int32_t(pl_->presets().size()) : 0; }

HRESULT BaseImpl::get_CurrentName(zwchar* out)
{
    if (!out) return ZC_E_POINTER;
    const std::u16string name = pl_ ? pl_->currentPresetName() : std::u16string();
    for (size_t i = 0; i < name.size(); ++i) out[i] = zwchar(name[i]);
    out[name.size()] = 0;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_Preset(int32_t index, void* entry)
{
    if (!entry) return ZC_E_POINTER;
    if (pl_ && index >= 0 && size_t(index) < pl_->presets().size())
        std::memcpy(entry, pl_->presets()[size_t(index)].data(), kPresetRecordSize);
    else
        std::memset(entry, 0, kPresetRecordSize);
    return ZC_S_OK;
}

HRESULT BaseImpl::SavePreset(const zwchar* name)
{
    if (!pl_ || !pl_->hasEngine()) return kNoEngine;
    if (!name || !name[0]) return kEmptyName;
    const std::u16string wanted = nameOf(name);
    // The record's name field holds 127 characters and its terminator; a
    // longer name would be cut and could then clash with another.
    if (wanted.size() >= kPresetNameChars) return ZC_E_INVALIDARG;
    auto& list = pl_->presets();
    for (const PresetRecord& r : list)
        if (Preset::RecordName(r) == wanted) return kDuplicate;
    PresetRecord r;
    pl_->CapturePreset(r);
    putName(r, wanted);
    list.push_back(r);
    const int32_t hr = pl_->SavePresets();
    if (hr < 0) list.pop_back(); // the store kept the previous list; so does memory
    else pl_->setCurrentPresetName(wanted);
    return hr;
}

HRESULT BaseImpl::UpdatePreset(int32_t index)
{
    if (!pl_ || !pl_->hasEngine() || index < 0 || size_t(index) >= pl_->presets().size()) return kBadIndex;
    PresetRecord& slot = pl_->presets()[size_t(index)];
    const PresetRecord old = slot;
    pl_->CapturePreset(slot);
    std::memcpy(slot.data(), old.data(), 2 * kPresetNameChars);
    const int32_t hr = pl_->SavePresets();
    if (hr < 0) slot = old;
    return hr;
}

HRESULT BaseImpl::SetAll(const void* entries, uint32_t count)
{
    if (!pl_) return ZC_E_UNEXPECTED;
    if (count && !entries) return ZC_E_POINTER;
    auto& list = pl_->presets();
    std::vector<PresetRecord> old = std::move(list);
    list.assign(count, PresetRecord{});
    const auto* bytes = static_cast<const uint8_t*>(entries);
    for (uint32_t i = 0; i < count; ++i) std::memcpy(list[i].data(), bytes + size_t(i) * kPresetRecordSize, kPresetRecordSize);
    const int32_t hr = pl_->SavePresets();
    if (hr < 0) list = std::move(old);
    return hr;
}

HRESULT BaseImpl::ApplyPreset(int32_t index)
{
    ZTRACE_DEBUG("%s: %d", "ApplyPreset", index);
    // Everything that can refuse is asked before the threads stop, so a
    // refused preset leaves the camera running as it was.
    if (!pl_ || !pl_->hasEngine()) return kNoEngine;
    PresetRecord next;
    if (!pl_->PresetRecordFor(index, next)) return kBadIndex;
    if (started_ && CheckWrongThread()) return ZC_E_WRONG_THREAD;

    const uint8_t oldBinning = pl_->binning;
    const bool wasSideways =
        pl_->engine8() ? turnsSideways(pl_->engine8()->setting.flags) : turnsSideways(pl_->engine16()->setting.flags);
    const uint8_t oldFormat = pl_->pixelFormat();
    uint32_t nextFlags;
    std::memcpy(&nextFlags, next.data() + kRecordFlags, 4);
    const uint8_t nextFormat = next[kRecordFormat];

    bool full = false, pause = false;
    if (index == -1)
        full = pl_->resolution != pl_->defaultResolution() || (dev_ && (dev_->binH > 1 || dev_->binV > 1));
    if (!full)
        pause = nextFormat != oldFormat || (dev_ && !dev_->frameRoi.empty()) ||
                turnsSideways(nextFlags) != wasSideways || next[kRecordBinning] != oldBinning;

    uint8_t format = oldFormat;
    if (!started_) {
        const int32_t hr = pl_->ApplyPresetRecord(index, &format);
        if (hr < 0) return hr;
        if (format != oldFormat) pl_->PutPixelFormat(format, false);
        if (index == -1) ResetToDefaults(false);
        return ZC_S_OK;
    }
    if (!full && !pause) {
        // The grab and pipeline threads read the engine's settings as they
        // work on a frame: they wait between frames while the preset goes in.
        const bool grabHeld = interrupt_grab(true);
        interrupt_pipeline(true);
        const int32_t hr = pl_->ApplyPresetRecord(index, &format);
        interrupt_pipeline(false);
        if (grabHeld) interrupt_grab(false);
        return hr < 0 ? hr : ZC_S_OK;
    }
    if (pause) {
        int32_t applied = 0;
        const HRESULT hr = changePaused([&] {
            applied = pl_->ApplyPresetRecord(index, &format);
            if (applied < 0) return ZC_S_OK;
            if (index == -1) {
                // The running camera keeps its trigger mode.
                ResetToDefaults(true);
                if (dev_) dev_->windowPending = 1;
            }
            pl_->PutPixelFormat(format, true);
            SetDdrRealtime();
            return ZC_S_OK;
        });
        if (hr < 0) return hr;
        return applied < 0 ? applied : ZC_S_OK;
    }
    // A full restart: the defaults change the resolution or the binning,
    // which the threads and buffers of this start are sized for.
    stop();
    const int32_t applied = pl_->ApplyPresetRecord(index, &format);
    if (applied >= 0) {
        if (format != oldFormat) pl_->PutPixelFormat(format, false);
        ResetToDefaults(false);
    }
    started_ = true;
    if (pullMode()) allocBackBuffers();
    if (const HRESULT hr = startStep(true); hr < 0) {
        ZTRACE_ERROR("%s: restart failed, hr = 0x%08x", "ApplyPreset", uint32_t(hr));
        stop();
        return hr;
    }
    return applied < 0 ? applied : ZC_S_OK;
}

void BaseImpl::ResetToDefaults(bool keepTrigger)
{
    ZTRACE_DEBUG("%s", "ResetToDefaults");
    put_Option(opt::kDdrDepth, 0);
    if (pl_->resolution != pl_->defaultResolution() && !threadsExist()) put_eSize(pl_->defaultResolution());
    if (model_->still) put_eStillSize(0);
    dropRegions();
    pl_->binning = 1;
    if (dev_) {
        CamTable values;
        dev_->get_ResTable(values);
        if (values.count > 1) {
            dev_->binValue = 0;
            dev_->binH = dev_->binV = 1;
            dev_->binMethod = 0;
        }
    }
    // Correction data belong to the settings the defaults replace: status
    // -1 discards them.
    for (OptionId id : {opt::kFfc, opt::kDfc, opt::kFpnc}) put_Option(id, -1);
    pl_->DiscardCorrections();
    if ((model_->flag & (0x80000 | 0x100000)) && dev_ && !keepTrigger && dev_->triggerMode) {
        const uint8_t previous = dev_->triggerMode;
        dev_->triggerMode = 0;
        if (started_) dev_->put_TriggerMode(previous);
        if (store_->hasTree()) pl_->SetExpoTime(pl_->videoTime);
    }
    EvtCallback(0x8001);
}

} // namespace zedra

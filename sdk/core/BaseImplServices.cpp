// The small secondary interfaces of the camera object: IInternal (frame
// values per resolution, trigger and video mode times, engine mode), IST4
// (guide pulses) and IAF (lens registers and EEPROM blocks).
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {
// Either bit is enough: the mode time calls below refuse only a model that has neither.
constexpr uint64_t kTriggerFlags = 0x80000 | 0x100000;
constexpr uint32_t kDefaultFrameValue = 25;
constexpr uint32_t kLensEepromBase = 106; // the lens block's place in a USB camera's EEPROM
} // namespace

// ---- IInternal --------------------------------------------------------------

int32_t BaseImpl::get_ResFrameValueAt(uint32_t index)
{
    const ModelEntry* row = pl_ ? pl_->modelEntry() : nullptr;
    // The index is checked against the preview count before the table is read, so a bad index
    // yields the default of 25 and not an error.
    if (!row || !row->restable || index >= model_->preview) return int32_t(kDefaultFrameValue);
    // A zero in the table counts as unset and also gives 25.
    const uint32_t fps = row->restable[index].fps;
    return int32_t(fps ? fps : kDefaultFrameValue);
}

int32_t BaseImpl::get_ResFrameValue()
{
    const uint32_t index = pl_ ? pl_->resolution : 0;
    // A resolution outside the preview range falls back to entry 0. With no preview sizes at all,
    // the callee's own check rejects index 0 too and returns the default.
    return get_ResFrameValueAt(index < model_->preview ? index : 0);
}

// Both times are remembered, but only the one for the mode the camera is in reaches the exposure
// now. For example, put_ModeTime(1, 5000) in video mode sets triggerTime to 5000 and leaves the
// running exposure alone.
HRESULT BaseImpl::put_ModeTime(int32_t trigger, uint32_t timeUs)
{
    if (!(model_->flag & kTriggerFlags)) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    // Without a device this is false, so the camera then counts as being in video mode.
    const bool inTrigger = dev_ && dev_->triggerMode;
    if (trigger) {
        pl_->triggerTime = timeUs;
        if (inTrigger) pl_->SetExpoTime(timeUs);
        if (store_->hasTree()) store_->putUInt("TriggerModeTime", timeUs);
    } else {
        pl_->videoTime = timeUs;
        if (!inTrigger) pl_->SetExpoTime(timeUs);
        if (store_->hasTree()) store_->putUInt("VideoModeTime", timeUs);
    }
    return ZC_S_OK;
}

HRESULT BaseImpl::get_ModeTime(int32_t trigger, int32_t* timeUs)
{
    if (!timeUs) return ZC_E_POINTER;
    if (!(model_->flag & kTriggerFlags)) return ZC_E_NOTIMPL;
    if (!pl_) return ZC_E_UNEXPECTED;
    *timeUs = int32_t(trigger ? pl_->triggerTime : pl_->videoTime);
    return ZC_S_OK;
}

HRESULT BaseImpl::put_EngineMode(int32_t mode)
{
    if (!pl_ || !pl_->hasEngine()) return ZC_E_UNEXPECTED;
    const bool colour = !(model_->flag & mflag::kMono);
    // Generic because the 8 and 16 bit engines are reached through separate accessors. White
    // balance gains are updated for colour models only.
    auto apply = [&](auto* e) {
        e->modeWord = uint32_t(mode);
        PL_UpdateLut(e);
        if (colour) PL_UpdateWbGain(e);
    };
    if (pl_->engine8()) apply(pl_->engine8());
    else apply(pl_->engine16());
    return ZC_S_OK;
}

// Looks at the engines in the same order as put_EngineMode, so it reads back the word that was set
// there. Having no engine gives mode 0 with success, whereas the setter fails.
HRESULT BaseImpl::get_EngineMode(int32_t* mode)
{
    if (!mode) return ZC_E_POINTER;
    *mode = !pl_ ? 0 : pl_->engine8() ? int32_t(pl_->engine8()->modeWord)
                     : pl_->engine16() ? int32_t(pl_->engine16()->modeWord) : 0;
    return ZC_S_OK;
}

// ---- IST4 -------------------------------------------------------------------

HRESULT BaseImpl::ST4PlusGuide(uint32_t direction, uint32_t durationMs)
{
    // Direction 4 stops a pulse and needs no duration.
    if (direction > 4 || (direction < 4 && durationMs == 0)) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    return dev_->ST4PlusGuide(direction, durationMs);
}

HRESULT BaseImpl::ST4PlusGuideState()
{
    if (!dev_) return ZC_E_UNEXPECTED;
    // Both results are success codes, so a caller has to compare with ZC_S_OK; a test for a
    // negative value can't tell them apart.
    return dev_->ST4PlusGuideState() ? ZC_S_OK : ZC_S_FALSE;
}

// ---- IAF --------------------------------------------------------------------

HRESULT BaseImpl::WriteReg(uint16_t reg, uint16_t value, uint32_t /*flags*/)
{
    // Unlike the block calls below, register access doesn't open the device first.
    return dev_ ? dev_->put_Reg(reg, value) : ZC_E_UNEXPECTED;
}

HRESULT BaseImpl::ReadReg(uint16_t reg, uint16_t* value, uint32_t /*flags*/)
{
    if (!value) return ZC_E_POINTER;
    return dev_ ? dev_->get_Reg(reg, value) : ZC_E_UNEXPECTED;
}

HRESULT BaseImpl::WriteBlock(uint32_t address, const void* data, uint32_t length)
{
    if (!data) return ZC_E_POINTER;
    if (!length) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    // On a USB camera, address 10 becomes 116; a network device gets the address unchanged.
    const uint32_t at = isRemote() ? address : address + kLensEepromBase;
    return dev_->WriteEEPROM(at, static_cast<const uint8_t*>(data), length);
}

HRESULT BaseImpl::ReadBlock(uint32_t address, void* data, uint32_t length)
{
    if (!data) return ZC_E_POINTER;
    if (!length) return ZC_E_INVALIDARG;
    if (const int32_t hr = EnsureOpen(); hr < 0) return hr;
    // Must stay the same shift as in WriteBlock, or a block would not be read back from where it
    // was written.
    const uint32_t at = isRemote() ? address : address + kLensEepromBase;
    return dev_->ReadEEPROM(at, static_cast<uint8_t*>(data), length);
}

} // namespace zedra

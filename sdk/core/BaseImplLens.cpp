// The camera object's auto-focus slots: they create and end the lens
// controller, store requests into it and copy its records; the controller's
// own thread does all lens traffic.
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/LensOptions.h"
#include "sdk/core/OptionTable.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/LensControl.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {
constexpr uint64_t kElectronicLens = mflag::bit(23);
constexpr HRESULT kOtherLens = HRESULT(0x80070017);
// The lens-state record holds 1 in byte 0, the aperture index in byte 1, the lens id in bytes 2
// and 3 and the motor target in bytes 4 and 5, both low byte first.
constexpr uint32_t kLensStateBytes = 6;
} // namespace

void BaseImpl::CreateLensControl()
{
    // While a controller exists a further call changes nothing, so the hardware events are not
    // switched on again either.
    if (lens_ || store_->afDisabled() || !(model_->flag & kElectronicLens)) return;
    if (model_->flag & mflag::kHwEvent) {
        if (!isAccessory()) put_Option(opt::kHwEvent, 1);
        if (dev_) {
            dev_->put_HwEventEnable(0xF001, 1);
            dev_->put_HwEventEnable(0xF002, 1);
        }
    }
    // The events were enabled above while lens_ was still null; LensEvent drops whatever arrives
    // before this assignment.
    lens_ = std::make_unique<LensControl>((model_->flag & mflag::kNetwork) != 0, static_cast<IAF*>(this));
}

void BaseImpl::EndLensControl() { lens_.reset(); }

void BaseImpl::LensEvent(const uint8_t* data, uint32_t length)
{
    if (lens_) lens_->OnEvent(data, length);
}

HRESULT BaseImpl::get_LensInfo(LensInfo* info)
{
    if (!lens_) return ZC_E_NOTIMPL;
    if (!info) return ZC_E_POINTER;
    LensInfo i = lens_->info();
    // Motor positions are reported from the near end of the travel.
    i.focusFar = uint16_t(i.focusFar - i.focusNear);
    i.focusCur = uint16_t(i.focusCur - i.focusNear);
    // Cleared last because both subtractions above need it: near 200, current 700 and far 1800
    // come out as 0, 500 and 1600.
    i.focusNear = 0;
    *info = i;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_AFState(AFState* state)
{
    if (!lens_) return ZC_E_NOTIMPL;
    if (!state) return ZC_E_POINTER;
    *state = AFState{};
    state->mode = lens_->mode();
    state->result = lens_->result();
    state->apertureReady = lens_->apertureReady() ? 1 : 0;
    return ZC_S_OK;
}

HRESULT BaseImpl::put_AFMode(uint32_t mode, int32_t fixWd, uint32_t nearLimit, uint32_t farLimit)
{
    if (!lens_) return ZC_E_NOTIMPL;
    if (mode > 4) return ZC_E_INVALIDARG;
    ZTRACE_DEBUG("%s: mode = %u, fixwd = %d, near = %u, far = %u", "AF_Set_Mode", mode, fixWd ? 1 : 0, nearLimit,
                 farLimit);
    lens_->setMode(mode, fixWd != 0, nearLimit, farLimit);
    return ZC_S_OK;
}

HRESULT BaseImpl::put_AFRoi(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    if (!lens_) return ZC_E_NOTIMPL;
    // Zero x, y and w select the automatic region whatever h is, and no register is written.
    if (x == 0 && y == 0 && w == 0) {
        lens_->setAutoRegion();
        return ZC_S_OK;
    }
    int32_t width = 0, height = 0;
    get_FinalSize(&width, &height);
    const uint32_t W = uint32_t(width), H = uint32_t(height);
    // Testing w and h against the image first keeps x + w and y + h from wrapping. With an image
    // size of zero the region is refused, since x >= W then holds.
    if (w < 8 || h < 8 || x >= W || y >= H || w > W || h > H || x + w > W || y + h > H) return ZC_E_INVALIDARG;
    // Rows left below the region, not negative after the check above: height 1080, y 100 and h 200
    // give 780.
    const uint32_t lower = H - y - h;
    // Four 16-bit fields from the low end: width, height, x, rows below. get_AFRoi unpacks the
    // same layout.
    const uint64_t word = uint64_t(w & 0xFFFF) | uint64_t(h & 0xFFFF) << 16 | uint64_t(x & 0xFFFF) << 32 |
                          uint64_t(lower & 0xFFFF) << 48;
    ZTRACE_DEBUG("%s: %hu, %hu, %hu, %hu", "CL_Set_AF_ROI", uint16_t(x / 4), uint16_t(lower), uint16_t(w / 4),
                 uint16_t(h));
    // The registers take x and width divided by four, so x 642 goes out as 160, while the
    // controller's word keeps the undivided values for get_AFRoi.
    WriteReg(0x3030, 1, 0);
    WriteReg(0x3031, uint16_t(x / 4), 0);
    WriteReg(0x3032, uint16_t(lower), 0);
    WriteReg(0x3033, uint16_t(w / 4), 0);
    WriteReg(0x3034, uint16_t(h), 0);
    lens_->setRegion(word);
    return ZC_S_OK;
}

HRESULT BaseImpl::get_AFRoi(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h)
{
    if (!lens_) return ZC_E_NOTIMPL;
    const uint64_t word = lens_->region();
    const uint32_t rw = uint32_t(word & 0xFFFF), rh = uint32_t(word >> 16 & 0xFFFF);
    const uint32_t rx = uint32_t(word >> 32 & 0xFFFF), lower = uint32_t(word >> 48 & 0xFFFF);
    int32_t width = 0, height = 0;
    get_FinalSize(&width, &height);
    if (x) *x = rx;
    // Turns the rows below back into a top offset with the current final height: 1080 - 200 - 780
    // gives y 100.
    if (y) *y = uint32_t(height) - rh - lower;
    if (w) *w = rw;
    if (h) *h = rh;
    return ZC_S_OK;
}

HRESULT BaseImpl::put_AFAperture(int32_t value)
{
    if (!lens_) return ZC_E_NOTIMPL;
    ZTRACE_DEBUG("%s: %u", "AF_Set_Aperture", uint32_t(value));
    lens_->setApertureIndex(uint8_t(value));
    return ZC_S_OK;
}

HRESULT BaseImpl::put_AFFMPos(int32_t position)
{
    if (!lens_) return ZC_E_NOTIMPL;
    ZTRACE_DEBUG("%s: %d", "AF_Set_FMPos", position);
    // The caller's position is relative to the motor offset: offset 200 and position 500 store the
    // target 700.
    lens_->setTarget(position + lens_->motorOffset());
    return ZC_S_OK;
}

// ---- options ------------------------------------------------------------------

HRESULT putAfModeOption(BaseImpl& c, OptionId, int32_t value)
{
    ZTRACE_DEBUG("%s: afmode = %d", "putOption", value);
    LensControl* lens = c.lensControl();
    if (!(c.query_Model()->flag & kElectronicLens) || !lens) return ZC_E_NOTIMPL;
    // The cast turns a negative value into a huge one, so one test refuses both ends.
    if (uint32_t(value) > 4) return ZC_E_INVALIDARG;
    ZTRACE_DEBUG("%s: mode = %u, fixwd = %d, near = %u, far = %u", "AF_Set_Mode", uint32_t(value), 0, 0u, 0u);
    lens->setMode(uint32_t(value), false, 0, 0);
    return ZC_S_OK;
}

HRESULT getAfModeOption(BaseImpl& c, OptionId, int32_t* out)
{
    LensControl* lens = c.lensControl();
    if (!(c.query_Model()->flag & kElectronicLens) || !lens) return ZC_E_NOTIMPL;
    return answerOption(out, int32_t(lens->mode()));
}

HRESULT getAfResultOption(BaseImpl& c, OptionId, int32_t* out)
{
    LensControl* lens = c.lensControl();
    if (!(c.query_Model()->flag & kElectronicLens) || !lens) return ZC_E_NOTIMPL;
    return answerOption(out, int32_t(lens->result()));
}

// Value 1 saves the controller's lens state through WriteBlock; any other value reads the record
// back and applies it.
HRESULT putLensStateOption(BaseImpl& c, OptionId, int32_t value)
{
    ZTRACE_DEBUG("%s: lensstate = %d", "putOption", value);
    if (!(c.query_Model()->flag & kElectronicLens)) return ZC_E_NOTIMPL;
    LensControl* lens = c.lensControl();
    if (!lens) return ZC_E_UNEXPECTED;
    uint8_t rec[kLensStateBytes];
    IAF& af = c;
    if (value == 1) {
        const uint16_t id = lens->lensId();
        const uint16_t target = uint16_t(lens->target());
        rec[0] = 1;
        rec[1] = lens->apertureIndex();
        rec[2] = uint8_t(id);
        rec[3] = uint8_t(id >> 8);
        rec[4] = uint8_t(target);
        rec[5] = uint8_t(target >> 8);
        return af.WriteBlock(0, rec, kLensStateBytes);
    }
    if (const HRESULT hr = af.ReadBlock(0, rec, kLensStateBytes); hr < 0) return hr;
    // The id is compared before either setter runs, so a record saved with another lens leaves the
    // target and aperture as they were.
    if (uint16_t(rec[2] | rec[3] << 8) != lens->lensId()) return kOtherLens;
    // The int16_t cast restores the sign: target -20 is stored as EC FF, joins to 0xFFEC and
    // becomes -20 again.
    lens->setTarget(int16_t(rec[4] | rec[5] << 8));
    lens->setApertureIndex(rec[1]);
    return ZC_S_OK;
}

} // namespace zedra

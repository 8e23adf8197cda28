#include "sdk/usb/accessories/CFwUpdator.h"
#include "sdk/usb/accessories/ChipIdWait.h"

namespace zedra {

namespace {
constexpr uint16_t kChipId = 0x331B;
constexpr uint16_t kRegChipId = 0xFF00, kRegFpgaVersion = 0xFE00;
constexpr uint8_t kBulkEndpoint = 2;
constexpr uint32_t kSlots = 4;
} // namespace

CFwUpdator::CFwUpdator(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg,
                       const char16_t* path)
    : CCmos(resolutionIndex, kBulkEndpoint, model, cfg, path, kSlots, false)
{
}

int32_t CFwUpdator::openAccessory()
{
    if (const int32_t hr = bOpenUSB(true, false); hr < 0) return hr;
    // The chip id comes through the plain register read; a failed read counts as a mismatch.
    const int32_t hr = waitChipId([this](uint16_t* id) { return bReadReg(kRegChipId, id) >= 0; }, kChipId);
    if (hr < 0) return hr;
    return bReadReg(kRegFpgaVersion, &fpgaVersion_);
}

int32_t CFwUpdator::get_FpgaVersion(uint16_t* out)
{
    if (out) *out = fpgaVersion_;
    return 0;
}

} // namespace zedra

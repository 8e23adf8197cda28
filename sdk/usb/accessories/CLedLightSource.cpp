/*
 * Opens the light source and hands out its FPGA version. The open step waits for the chip id
 * before it reads the version into fpgaVersion_, and get_FpgaVersion answers from that copy
 * without device traffic.
 */
#include "sdk/usb/accessories/CLedLightSource.h"
#include "sdk/usb/accessories/ChipIdWait.h"

namespace zedra {

namespace {
constexpr uint16_t kChipId = 0x326A;
constexpr uint16_t kRegChipId = 0xFFFF, kRegFpgaVersion = 0xFEFF;
constexpr uint8_t kBulkEndpoint = 2;
constexpr uint32_t kSlots = 4;
} // namespace

CLEDLIGHTSOURCE::CLEDLIGHTSOURCE(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg,
                                 const char16_t* path)
    : CCmos(resolutionIndex, kBulkEndpoint, model, cfg, path, kSlots, false)
{
}

int32_t CLEDLIGHTSOURCE::openAccessory()
{
    if (const int32_t hr = bOpenUSB(true, false); hr < 0) return hr;
    // A failed read is no reason to give up; it counts as no answer and the wait tries again.
    const int32_t hr = waitChipId([this](uint16_t* id) { return bReadFPGA(kRegChipId, id) >= 0; }, kChipId);
    if (hr < 0) return hr;
    return bReadFPGA(kRegFpgaVersion, &fpgaVersion_);
}

int32_t CLEDLIGHTSOURCE::get_FpgaVersion(uint16_t* out)
{
    if (out) *out = fpgaVersion_;
    return 0;
}

} // namespace zedra

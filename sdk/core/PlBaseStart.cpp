// What every start prepares around the model's own start: the first pipeline
// step (resolution, stored precise frame rate, the camera's processor,
// anti-shutter and defect correction in the camera), the stored level range
// and automatic-exposure maxima taken back at the end of the start, and the
// per-format black balance the store keeps.
#include "sdk/core/PlBaseEngine.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <string>

namespace zedra {

namespace {
constexpr uint64_t kHwLevelRange = mflag::bit(41);
constexpr uint32_t kCapAntiShutter = 0x100, kCapHwDefect = 0x10000;
} // namespace

int32_t PlBase::InitPipeLineStep1(uint8_t r)
{
    int32_t w = 0, h = 0;
    if (r < info_->preview) {
        w = int32_t(info_->res[r].width);
        h = int32_t(info_->res[r].height);
    }
    ZTRACE_DEBUG("%s: res = %hhu, %d x %d, bin = %hhux%hhu", "InitPipeLineStep1", r, w, h, device_ ? device_->binH : uint8_t(1),
                 device_ ? device_->binV : uint8_t(1));
    // From here on speed, exposure and the settings below reach the device.
    started = true;
    resolution = r;
    uint32_t lim[3];
    if (exposureTableFor(r, lim)) {
        devMinTime = lim[0];
        devMaxTime = lim[1];
        devDefTime = lim[2];
    }
    // A resolution change left the precise frame rate at 0: this start takes the stored one.
    if ((info_->flag & mflag::bit(38)) && store_->hasTree() && precise == 0) store_->getPrecise(precise, r, pixelFormat_);
    if (info_->flag & 0x40000) IspInit();
    const uint32_t caps = device_ ? device_->GetCaps() : 0;
    if ((caps & kCapAntiShutter) && hasEngine()) {
        const uint8_t v = withEngine([](auto& e) { return e.setting.antiShutter; });
        ZTRACE_DEBUG("%s: %hhu", "PlbSetAntiShutter", v);
        device_->put_AntiShutter(v);
    }
    if ((caps & kCapHwDefect) && hasEngine()) {
        const uint32_t flags = withEngine([](auto& e) { return e.setting.flags; });
        device_->put_HwDefect(int32_t((flags >> 20) * 256 + ((flags & kFlagDefect) ? 1 : 0)));
    }
    return 0;
}

void PlBase::RestoreStartLimits()
{
    if (!store_->hasTree()) return;
    Implcfg& s = *store_;
    if (info_->flag & kHwLevelRange) {
        uint16_t mode = s.getUShortRange("LevelRange", 0, 0, 0xFFFF);
        if (mode != 2 && mode != 0xFFFE) mode = 0;
        const uint32_t lo = s.getUInt("LevelRangeLow", 0), hi = s.getUInt("LevelRangeHigh", 0xFFFFFFFF);
        uint16_t low[4], high[4];
        for (int i = 0; i < 4; ++i) {
            low[i] = uint16_t((lo >> (8 * i)) & 0xFF);
            high[i] = uint16_t((hi >> (8 * i)) & 0xFF);
        }
        // The whole range in every channel is what the camera starts with.
        if (lo != 0 || hi != 0xFFFFFFFF) {
            ZTRACE_DEBUG("%s: levelrange = %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)",
                         "InitPipeLineStep2", mode, low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]);
            SetLevelRangeV2(mode, nullptr, low, high);
        }
    }
    uint32_t maxTime = aeMaxTime;
    uint16_t maxGain = aeMaxGain;
    s.getUIntInRange("AeMaxTime", maxTime, 10000, 5000000);
    if (hasGainControl()) s.getAeMaxGain(maxGain);
    SetMaxAutoExpoTimeGain(maxTime, maxGain);
}

void PlBase::LoadBlackBalance(uint16_t out[3], uint8_t format)
{
    const uint8_t bits = pixelFormatInfo(format).bits;
    const uint16_t limit = bits <= 8 ? 255 : uint16_t((1u << std::min<uint8_t>(bits, 16)) - 1);
    const std::string n = std::to_string(unsigned(format));
    if (info_->flag & mflag::kMono) {
        out[0] = out[1] = out[2] = store_->getUShortRange("BBG" + n, 0, 0, limit);
        return;
    }
    out[0] = store_->getUShortRange("BBR" + n, 0, 0, limit);
    out[1] = store_->getUShortRange("BBG" + n, 0, 0, limit);
    out[2] = store_->getUShortRange("BBB" + n, 0, 0, limit);
}

void PlBase::SaveBlackBalance(const uint16_t in[3], uint8_t format)
{
    const std::string n = std::to_string(unsigned(format));
    if (!(info_->flag & mflag::kMono)) store_->putUShort("BBR" + n, in[0]);
    store_->putUShort("BBG" + n, in[1]);
    if (!(info_->flag & mflag::kMono)) store_->putUShort("BBB" + n, in[2]);
}

void PlBase::SetEngineBlackBalance(const uint16_t o[3])
{
    if (!hasEngine()) return;
    ZTRACE_DEBUG("%s: %d, %d, %d", "PL_SetBlackBalance", o[0], o[1], o[2]);
    withEngine([o](auto& e) {
        std::lock_guard lock(e.engineLock);
        std::copy(o, o + 3, e.setting.bbOffset);
        return 0;
    });
}

} // namespace zedra

// Restoring a camera's saved processing settings at first open.
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zedra {

namespace {

// Entries of a device table: texts one after another, each ended by a zero.
std::vector<std::string> tableTexts(const CamTable& t)
{
    // The index of a text in the result is its place in the device table, and PlbFirstOpen2 relies
    // on that for binIndex. Lengths are bounded by the array: "1x1" and "2x2" start at 0 and 4,
    // and a last text without its zero ends where the array ends.
    std::vector<std::string> out;
    size_t pos = 0;
    for (uint16_t i = 0; i < t.count && pos < sizeof t.data; ++i) {
        const char* p = reinterpret_cast<const char*>(t.data) + pos;
        const size_t n = strnlen(p, sizeof t.data - pos);
        out.emplace_back(p, n);
        pos += n + 1;
    }
    return out;
}

// Bit 0x80 is kept as it is and only the low seven bits are checked as a factor from 1 to 8; a
// factor outside that becomes 1. So 0x83 stays 0x83, 0x89 becomes 0x81, and 12 becomes 1.
uint8_t normaliseBinning(uint32_t v)
{
    if (v & 0x80) {
        const uint32_t f = v & 0x7F;
        return uint8_t(0x80 | ((f >= 1 && f <= 8) ? f : 1));
    }
    return uint8_t((v >= 1 && v <= 8) ? v : 1);
}

// The maximum is 31 shifted left by the bits above 8: 12 bits give 31 * 16 = 496. A depth without
// a case of its own, 8 included, gets 31.
int32_t blackLevelMax(uint8_t bits)
{
    switch (bits) {
    case 10: return 124;
    case 11: return 248;
    case 12: return 496;
    case 14: return 1984;
    case 16: return 7936;
    default: return 31;
    }
}

} // namespace

// The order of the steps matters: the resolution picks the exposure limits and the pixel format
// key, the limits bound the trigger time, and the format must be settled before PlbNew builds the
// engine that then receives the black balance. Without a settings tree the members keep the values
// they already have, but the format, engine and device steps still run.
void PlBase::PlbFirstOpen2()
{
    Implcfg& s = *store_;
    const bool tree = s.hasTree();
    const ModelEntry& m = *model_;
    const uint64_t f = info_->flag;
    // Without a device caps is 0, so each setting that depends on a capability bit is skipped.
    const uint32_t caps = device_ ? device_->GetCaps() : 0;
    uint8_t binIndex = 0;

    // 1. Resolution and binning.
    if (tree) {
        if (info_->preview > 1) resolution = s.getByteRange("PreviewSize", resolution, 0, uint8_t(info_->preview - 1));
        if (device_) {
            // "BinValue" holds the factors (horizontal x 256 + vertical), not a
            // place in the table, so it finds its entry after the table changed.
            CamTable values;
            device_->get_ResTable(values);
            const auto texts = tableTexts(values);
            if (texts.size() > 1) {
                // The default 0x0101 stands for 1x1; a saved 2x2 reads as 0x0202. The place in the
                // table is searched for again at each first open.
                const uint32_t saved = s.getUInt("BinValue", 0x0101);
                for (size_t i = 0; i < texts.size(); ++i) {
                    unsigned char h = 0, v = 0;
                    if (std::sscanf(texts[i].c_str(), "%hhux%hhu", &h, &v) == 2 && h && v && (uint32_t(h) << 8 | v) == saved) {
                        binIndex = uint8_t(i);
                        device_->binH = h;
                        device_->binV = v;
                        break;
                    }
                }
                // When no text matches the saved factors this is place 0, and binH and binV keep
                // what they held.
                device_->binValue = binIndex;
                CamTable methods;
                device_->get_BinTable(methods);
                // The count is capped at 256 before 1 is taken off, so the highest place, 255,
                // still fits the byte.
                if (methods.count > 1)
                    device_->binMethod = s.getByteRange("BinMethod", 0, 0, uint8_t(std::min<uint16_t>(methods.count, 256) - 1));
            }
        }
    }
    ZTRACE_DEBUG("%s: res = %hhu, bin = %hhux%hhu", "PlbFirstOpen2", resolution, device_ ? device_->binH : uint8_t(1),
                 device_ ? device_->binV : uint8_t(1));
    uint32_t lim[3];
    // If there are no limits for this resolution, the earlier ones stay and bound the trigger time
    // below.
    if (exposureTableFor(resolution, lim)) {
        devMinTime = expoRange[0] = lim[0];
        devMaxTime = expoRange[1] = lim[1];
        devDefTime = expoRange[2] = lim[2];
    }

    // 3. Defect table (not for the sensor family that reports its own).
    if (!get_UsbOption()) PlbInitDefect();

    // 4. Device settings.
    if (tree) {
        if (f & (0x80000 | 0x100000)) {
            if (store_->god()) {
                triggerTime = s.getUIntRange("TriggerModeTime", triggerTime, devMinTime, devMaxTime);
            } else {
                // Here UINT32_MAX marks a missing value. A saved time outside the device limits is
                // dropped, not moved to the nearest limit, so triggerTime keeps its current value.
                const uint32_t t = s.getUInt("TriggerModeTime", UINT32_MAX);
                if (t != UINT32_MAX && t >= devMinTime && t <= devMaxTime) triggerTime = t;
            }
        }
        speed = s.getUShortRange("FrameRate", speed, 0, uint16_t(info_->maxspeed));
        if (f & 0x20) skip = s.getByteRange("Skip", skip, 0, 1);
        // The range lets through all values from 1 to 255 because bit 0x80 is part of the setting;
        // normaliseBinning then corrects the factor.
        binning = normaliseBinning(s.getByteRange("Binning", 1, 1, 255));
        if (f & mflag::kFan) fan = s.getUShortRange("Fan", fan, 0, uint16_t(info_->maxfanspeed));
        if (f & mflag::kTec) {
            tec = s.getByteRange("TEC", tec, 0, 1);
            // std::max keeps the upper bound from falling below the lower one; if the model's
            // maximum is smaller, the range shrinks to tectargetmin alone.
            tecTarget = s.getIntRange("TECTarget", tecTarget, m.tectargetmin, std::max(m.tectargetmin, m.tectargetmax));
        }
        if (f & mflag::bit(39)) heat = s.getUShortRange("Heat", heat, 0, m.heatmax);
        if (f & mflag::bit(43)) lightSource = s.getUShortRange("LightSource", lightSource, 0, m.lightsourcemax);
        if (f & 0x400000) blackLevel = s.getIntRange("BlackLevel", blackLevel, 0, blackLevelMax(plModel_.maxBitDepth));
        if (f & 0x800) highFullwell = s.getByteRange("HighFullwell", highFullwell ? 1 : 0, 0, 1);
        if (caps & 0x1000) {
            lowPower = s.getByteRange("LowPower", lowPower ? 1 : 0, 0, 1);
            if (m.lowpowertime) lowPowerTime = s.getUInt("LowPowerTime", lowPowerTime);
        }
        if (caps & 0x20) denoise = s.getByteRange("Denoise", denoise, 0, 100);
        usmStrength = std::min<uint16_t>(s.getUShortRange("UsmStrength", usmStrength, 0, 500), 500);
        usmRadius = std::clamp<uint8_t>(s.getByteRange("UsmRadius", usmRadius, 1, 10), 1, 10);
        usmThreshold = s.getByteRange("UsmThreshold", usmThreshold, 0, 255);
        if (caps & 0x4000) {
            hdrK = s.getUShortRange("HdrK", hdrK, 1, 25500);
            hdrB = s.getUShortRange("HdrB", hdrB, 0, 65535);
            hdrThreshold = s.getUShortRange("HdrThreshold", hdrThreshold, 0, 4094);
        }
        if (caps & 0x400) globalReset = s.getUInt("GlobalResetMode", globalReset) ? 1 : 0;
        uint32_t ocMax = 0;
        if (device_ && device_->get_OverClockMax(&ocMax) && ocMax) overclock = uint8_t(s.getUIntRange("Overclock", overclock, 0, ocMax));
        if (caps & 0x8000000) bitRange = s.getByteRange("BitRange", bitRange, 0, 16);
        if (caps & 0x100000) cds = s.getByteRange("CDS", cds, 0, 100);
        if (device_) {
            std::vector<uint32_t> lanes;
            device_->get_LaneTable(lanes);
            // lane holds a place in the lane table, not the value found there; the last step looks
            // the value up before sending it.
            if (!lanes.empty()) lane = s.getByteRange("Lane", lane, 0, uint8_t(lanes.size() - 1));
        }
        if (m.voltagebiasmax)
            voltageBias = s.getUShortRange("VoltageBias", m.voltagebiasdef, m.voltagebiasmin, m.voltagebiasmax);
        if (caps & 0x10) {
            tailLight = s.getByteRange("Taillight", tailLight, 0, 1);
            if (device_) device_->put_TailLight(tailLight);
        }
    }

    // 6. Pixel format: stored per resolution when the device excludes formats by resolution.
    if (supportedCount_ > 1) {
        // With a single supported format there is nothing to choose, so pixelFormat_ stays.
        CamByteList excluded;
        if (device_) device_->get_ExcludedFormats(excluded);
        if (excluded.count > 0) {
            // At resolution 2 the key is "PixelFormat2", so a format saved for one resolution is
            // not applied to another that excludes it.
            const uint8_t v = s.getByteRange("PixelFormat" + std::to_string(resolution), pixelFormat_, 0, 19);
            // The search reads at most 8 entries, whatever count the device reports, to stay
            // within the values it expects.
            const bool listed = std::find(excluded.values, excluded.values + std::min<uint16_t>(excluded.count, 8), v) !=
                                excluded.values + std::min<uint16_t>(excluded.count, 8);
            if (formatSupported(v) && !listed) pixelFormat_ = v;
        } else {
            const uint8_t v = s.getByteRange("PixelFormat", pixelFormat_, 0, 19);
            if (formatSupported(v)) pixelFormat_ = v;
        }
    }

    // 7. The engine for the chosen format.
    PlbNew();

    // 8. Precise frame rate and bandwidth; the engine starts from the black
    // balance saved for its format.
    if (tree && (f & mflag::bit(38))) {
        // Must follow the format step, since the saved rate is looked up by resolution and pixel
        // format together.
        s.getPrecise(precise, resolution, pixelFormat_);
        if (!(f & mflag::kGrabber)) bandwidth = s.getByteRange("Bandwidth", bandwidth, 1, 100);
    }
    if (tree && hasEngine()) {
        uint16_t bb[3];
        LoadBlackBalance(bb, pixelFormat_);
        SetEngineBlackBalance(bb);
    }

    // 9. Network and frame-grabber devices take their settings now.
    if ((f & (mflag::kNetwork | mflag::kGrabber)) && device_) {
        // Asked again because the earlier answer lives only inside the tree block, while this step
        // also runs without a tree and then sends the members' current values.
        uint32_t ocMax = 0;
        if (device_->get_OverClockMax(&ocMax) && ocMax) device_->put_OverClock(overclock);
        if (f & mflag::bit(40)) device_->put_LowNoise(plModel_.lowNoiseDefault);
        if (caps & 0x1000) device_->put_LowPower(lowPower);
        if (caps & 0x100000) device_->put_CDS(cds);
        if (caps & 0x8000000) device_->put_BitRange(bitRange);
        if (caps & 0x10) device_->put_TailLight(tailLight);
        if (caps & 0x40800000) device_->put_SeqTimestampMode(0);
        std::vector<uint32_t> lanes;
        device_->get_LaneTable(lanes);
        // The place is checked against the table just read, because lane may not have been
        // restored from the store.
        if (!lanes.empty() && lane < lanes.size()) device_->put_Lane(lanes[lane]);
        if (m.voltagebiasmax) device_->put_VoltageBias(voltageBias);
    }
}

} // namespace zedra

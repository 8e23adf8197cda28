/*
 * Moves the settings block between its forms: factory defaults, the stored configuration, the
 * running engine and camera presets. Loading lays the stored values over the block already in the
 * engine, some of whose fields serve as fallbacks, so the defaults have to be in place first.
 * Loading and presets both end in the apply step, which turns the block into what the frames use:
 * pixel rectangles, gains, matrices and tables. While the engine runs, some values live outside
 * the block, namely the rectangles in pixels and the RGB-mode gains in wbGain. Saving and copying
 * therefore fetch those from the engine before they hand anything out.
 */
#include "sdk/pipeline/PlSettingIo.h"

#include "sdk/pipeline/PlConfig.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zedra {

namespace {

template <typename V>
V clampv(V v, V lo, V hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Without a configuration the engine counts as being in RGB gain mode.
bool tempTintMode(PlConfig* c) { return c && c->wbTempTintMode(); }

// Loading and saving both build the name here, so they always meet at the same key. With
// per-resolution limits, index 2 gives "ExposureTime2".
std::string exposureKey(const PlModelInfo& m, uint32_t resolutionIndex) {
    if (!m.perResolutionExposure) return "ExposureTime";
    char key[32];
    std::snprintf(key, sizeof key, "ExposureTime%d", int(resolutionIndex));
    return key;
}

// Each edge falls back on its own to the centre rectangle, which spans 40% to 60% of the image in
// both directions.
void loadRect(PlConfig* c, const char* prefix, PlRect& r) {
    const std::string p(prefix);
    r.left = c->getRectValue(p + "Left", kNormCentre.left);
    r.top = c->getRectValue(p + "Top", kNormCentre.top);
    r.right = c->getRectValue(p + "Right", kNormCentre.right);
    r.bottom = c->getRectValue(p + "Bottom", kNormCentre.bottom);
}

void saveRect(PlConfig* c, const char* prefix, const PlRect& r) {
    const std::string p(prefix);
    c->putUInt(p + "Left", uint32_t(r.left));
    c->putUInt(p + "Top", uint32_t(r.top));
    c->putUInt(p + "Right", uint32_t(r.right));
    c->putUInt(p + "Bottom", uint32_t(r.bottom));
}

// Bit 31 marks a colour as set, and bits 24 to 30 must be clear. 0x80FF0000 is kept, while
// 0xFFFF0000 becomes 0, which PL_UpdatePseudoColor treats as not set.
uint32_t pseudoColour(uint32_t v) { return (v & 0x7F000000) ? 0 : v; }

} // namespace

// Fills a zeroed local block and copies it out whole, so the reserved bytes are 0 as well. The
// engine's model must be set; the configuration may be null.
template <typename T>
void PL_DefaultSetting(PlEngineT<T>* e, PlSetting* out) {
    const PlModelInfo& m = *e->model;
    PlSetting s{};
    s.aeTarget = 120;
    s.aeMode = e->config ? e->config->aeDefault() : 0;
    s.expoTime = e->defaultTime;
    s.gain = m.gainDefault;
    if (tempTintMode(e->config)) {
        s.temperature = 6503;
        s.tint = 1000;
    } else {
        // 128 is the same neutral point that loading gives for a stored gain of 0.
        s.setRgbGains(128, 128, 128);
    }
    s.saturation = 128;
    s.gamma = 100;
    s.monochrome = m.mono() ? 1 : 0;
    s.aePolicy = m.hasGainRange() ? 1 : 0;
    s.aeThreshold = 5;
    s.aeThldTrigger = 5;
    s.aeRect = s.awbRect = s.abbRect = kNormCentre;
    s.hz50 = 2;
    s.vignetMidPoint = 0.125;
    for (int k = 0; k < 4; ++k) s.levelHigh[k] = 255;
    s.flags = kFlagDefect | kFlagToneMap2;
    // The two low bits of the model's default go to two flag bits that are not adjacent, 0x40 and
    // 0x200.
    if (m.flags & kModelCgControl) {
        if (m.cgDefault & 1) s.flags |= kFlagCgBit0;
        if (m.cgDefault & 2) s.flags |= kFlagCgBit1;
    }
    if ((m.flags & kModelLowNoise) && m.lowNoiseDefault) s.flags |= kFlagLowNoise;
    if (e->antiShutterCapable) s.antiShutter = m.antiShutterDefault;
    *out = s;
}

// Without a configuration the block stays as it is and is only applied. Otherwise the fields are
// read one by one, skipping those the model lacks: monochrome models have no demosaic or colour
// keys, and gain keys need a gain range.
template <typename T>
void PL_LoadSetting(PlEngineT<T>* e) {
    PlConfig* c = e->config;
    if (c) {
        const PlModelInfo& m = *e->model;
        PlSetting& s = e->setting;
        const bool colour = !m.mono();
        if (colour) {
            s.videoDemosaic = c->getByte("VideoDemosaic");
            // A number above 4 goes back to 0 rather than to the nearest valid choice.
            if (s.videoDemosaic > 4) s.videoDemosaic = 0;
            s.stillDemosaic = c->getByte("StillDemosaic");
            if (s.stillDemosaic > 4) s.stillDemosaic = 0;
        }
        s.aeMode = uint32_t(c->getIntRange("AutoExposureEnable", int32_t(c->aeDefault()), 0, 1));
        s.aeTarget = c->getByteRange("AutoExposureTarget", 120, 16, 220);
        s.aePercent = uint8_t(c->getUIntRange("AePercent", 0, 0, 100));
        // 100 is folded into 0, so the rest of the engine sees one value for both.
        if (s.aePercent == 100) s.aePercent = 0;
        if (e->antiShutterCapable)
            s.antiShutter = c->getByteRange("AntiShutterEffect", m.antiShutterDefault, 0, 1);
        s.expoTime = c->getUIntRange(exposureKey(m, e->resolutionIndex), e->defaultTime,
                                     e->devMinTime, e->devMaxTime);
        // The last exposure and, below, the last gain start from the loaded values; PL_ApplyPreset
        // seeds them the same way.
        e->lastTime = s.expoTime;
        if (m.hasGainRange()) {
            s.gain = c->getUShortRange("ExposureAGain", m.gainDefault, m.gainMin, m.gainMax);
            e->lastGain = s.gain;
        }
        if (colour) {
            if (c->wbTempTintMode()) {
                s.temperature = c->getUIntRange("WhiteBalanceTemp", 6503, 2000, 15000);
                s.tint = c->getUIntRange("WhiteBalanceTint", 1000, 200, 2500);
            } else {
                // The store keeps RGB gains relative to 128: -127..127 becomes 1..255, the range
                // PL_ApplySetting enforces. They go straight to wbGain and not into the block.
                e->wbGain.r = c->getIntRange("WBGainR", 0, -127, 127) + 128;
                e->wbGain.g = c->getIntRange("WBGainG", 0, -127, 127) + 128;
                e->wbGain.b = c->getIntRange("WBGainB", 0, -127, 127) + 128;
            }
            s.hue = c->getIntRange("Hue", 0, -180, 180);
            s.saturation = c->getIntRange("Saturation", 128, 0, 255);
            s.brightness = c->getIntRange("Brightness", 0, -255, 255);
            s.monochrome = uint8_t(c->getIntRange("MonochromeEnable", 0, 0, 1));
            s.awbContinuous = uint32_t(c->getInt("AwbContinuous", 0));
        } else {
            // The black offset is stored per pixel format, for example under "BBG3" for format 3,
            // and one value serves all three channels.
            const std::string key = "BBG" + std::to_string(unsigned(e->pixelFormat));
            const uint16_t v = c->getUShortRange(key, 0, 0, uint16_t(e->maxValue()));
            s.bbOffset[0] = s.bbOffset[1] = s.bbOffset[2] = v;
        }
        s.contrast = c->getIntRange("Contrast", 0, -255, 255);
        s.gamma = c->getIntRange("Gamma", 100, 20, 180);
        s.mirror = uint8_t(c->getUIntRange("MirrorDirection", 0, 0, 3));
        if (m.hasGainRange()) s.aePolicy = c->getByteRange("AePolicy", s.aePolicy, 0, 3);
        // The fallback is clamped before it is narrowed to a byte. A block value of 300 would
        // otherwise be cut to 44; clamped, it becomes 15.
        s.aeThreshold = c->getByteRange("AeThreshold", uint8_t(clampv<uint32_t>(s.aeThreshold, 2, 15)), 2, 15);
        e->aeThreshold = s.aeThreshold;
        s.aeThldTrigger = c->getByteRange("AeThldTrigger", uint8_t(clampv<uint32_t>(s.aeThldTrigger, 2, 64)), 2, 64);
        s.expoTimeDamp = c->getUShortRange("ExpoTimeDamp", s.expoTimeDamp, 0, 1000);
        s.gainDamp = c->getUShortRange("ExpoGainDamp", s.gainDamp, 0, 1000);
        loadRect(c, "AERect", s.aeRect);
        loadRect(c, "AWBRect", s.awbRect);
        loadRect(c, "ABBRect", s.abbRect);
        s.hz50 = c->getByteRange("HZ50", s.hz50, 0, 2);
        auto setBit = [&s](uint32_t bit, bool on) { s.flags = on ? (s.flags | bit) : (s.flags & ~bit); };
        setBit(kFlagNegative, c->getUIntRange("Negative", s.flags & kFlagNegative ? 1 : 0, 0, 1));
        if (m.flags & kModelLowNoise)
            setBit(kFlagLowNoise, c->getUIntRange("LowNoise", m.lowNoiseDefault ? 1 : 0, 0, 1));
        // The stored number is 0, 1 or 2, and its two bits map to the two flags: 1 sets
        // kFlagCgBit0, 2 sets kFlagCgBit1. Level 2 is accepted only for models that have one of
        // the two flags tested here.
        if (m.flags & (kModelCgControl | kModelCgBit35)) {
            const uint32_t max = (m.flags & (kModelCgBit35 | kModelCg3Levels)) ? 2 : 1;
            const uint32_t cg = c->getUIntRange("CG", m.cgDefault, 0, max);
            setBit(kFlagCgBit0, cg & 1);
            setBit(kFlagCgBit1, cg & 2);
        }
        // These cases only add a bit, so the block must arrive without rotation bits, as
        // PL_DefaultSetting leaves it.
        switch (c->getInt("Rotate", 0)) {
        case 90: s.flags |= kFlagRotate90; break;
        case 180: s.flags |= kFlagRotate180; break;
        case 270: s.flags |= kFlagRotate270; break;
        default: break;
        }
        switch (c->getIntRange("ToneMapping", 2, 0, 2)) {
        case 0: s.flags &= ~(kFlagToneMap1 | kFlagToneMap2); break;
        case 1: s.flags |= kFlagToneMap1; break;
        default: s.flags |= kFlagToneMap2; break;
        }
        s.defectT1 = c->getByteRange("DefectT1", 0, 0, 100);
        s.defectT2 = c->getByteRange("DefectT2", 0, 0, 100);
        s.pseudoStart = pseudoColour(c->getUIntRange("PseudoStart", 0, 0, UINT32_MAX));
        s.pseudoEnd = pseudoColour(c->getUIntRange("PseudoEnd", 0, 0, UINT32_MAX));
        const int16_t pe = c->getPseudoEnable();
        // -1 in the store stands for 255, the gradient choice; saving converts it back.
        s.pseudoEnable = pe == -1 ? 255 : uint8_t(pe);
        // A monochrome model gets fixed colour values whatever the block held before;
        // ClampSavedSetting forces the same ones on presets.
        if (m.mono()) {
            s.temperature = 6503;
            s.tint = 1000;
            s.hue = 0;
            s.saturation = 128;
            s.brightness = 0;
            s.monochrome = 1;
            s.awbContinuous = 0;
        }
    }
    // False, because in RGB mode the gains were just read into wbGain, and taking them from the
    // block would overwrite them.
    PL_ApplySetting(e, false);
}

template <typename T>
void PL_SaveSetting(PlEngineT<T>* e) {
    PlConfig* c = e->config;
    if (!c) return;
    const PlModelInfo& m = *e->model;
    PlSetting& s = e->setting;
    const bool colour = !m.mono();
    // Once a rectangle has been set, its pixel form is the current one, so it is converted back
    // into the block before anything is written.
    if (e->aeRectSet) s.aeRect = RectToNorm(e, e->aeRectPx);
    if (e->awbRectSet) s.awbRect = RectToNorm(e, e->awbRectPx);
    if (e->abbRectSet) s.abbRect = RectToNorm(e, e->abbRectPx);

    if (colour) {
        c->putByte("VideoDemosaic", s.videoDemosaic);
        c->putByte("StillDemosaic", s.stillDemosaic);
    }
    c->putInt("AutoExposureEnable", int32_t(s.aeMode));
    c->putByte("AutoExposureTarget", s.aeTarget);
    c->putByte("AePercent", s.aePercent);
    if (e->antiShutterCapable) c->putByte("AntiShutterEffect", s.antiShutter);
    // Written under the key of the current resolution index, so other resolutions keep their own
    // times.
    c->putUInt(exposureKey(m, e->resolutionIndex), s.expoTime);
    if (m.hasGainRange()) c->putUShort("ExposureAGain", s.gain);
    if (colour) {
        if (c->wbTempTintMode()) {
            c->putInt("WhiteBalanceTemp", int32_t(s.temperature));
            c->putInt("WhiteBalanceTint", int32_t(s.tint));
        } else {
            // The reverse of loading: a gain of 128 is stored as 0.
            c->putInt("WBGainR", e->wbGain.r - 128);
            c->putInt("WBGainG", e->wbGain.g - 128);
            c->putInt("WBGainB", e->wbGain.b - 128);
        }
        c->putInt("Hue", s.hue);
        c->putInt("Saturation", s.saturation);
        c->putInt("Brightness", s.brightness);
        c->putByte("MonochromeEnable", s.monochrome);
        c->putInt("AwbContinuous", int32_t(s.awbContinuous));
    }
    c->putInt("Contrast", s.contrast);
    c->putInt("Gamma", s.gamma);
    c->putUInt("MirrorDirection", s.mirror);
    if (m.hasGainRange()) c->putByte("AePolicy", s.aePolicy);
    c->putInt("AeThreshold", int32_t(s.aeThreshold));
    c->putInt("AeThldTrigger", int32_t(s.aeThldTrigger));
    c->putUShort("ExpoTimeDamp", s.expoTimeDamp);
    c->putUShort("ExpoGainDamp", s.gainDamp);
    // A rectangle that was never set is not written, so the store keeps what it had.
    if (e->aeRectSet) saveRect(c, "AERect", s.aeRect);
    if (colour && e->awbRectSet) saveRect(c, "AWBRect", s.awbRect);
    if (e->abbRectSet) saveRect(c, "ABBRect", s.abbRect);
    c->putUInt("HZ50", s.hz50);
    c->putInt("Negative", (s.flags & kFlagNegative) ? 1 : 0);
    if (m.flags & kModelLowNoise) c->putInt("LowNoise", (s.flags & kFlagLowNoise) ? 1 : 0);
    // Packs the two flags back into 0..3: 0x200 >> 8 gives 2 and 0x40 >> 6 gives 1.
    if (m.flags & kModelCgControl) c->putByte("CG", uint8_t(((s.flags >> 8) & 2) | ((s.flags >> 6) & 1)));
    // Tested in the order 90, 180, 270, the same priority rotateStep uses when several bits are
    // set.
    const int rotate = (s.flags & kFlagRotate90) ? 90 : (s.flags & kFlagRotate180) ? 180
                       : (s.flags & kFlagRotate270) ? 270 : 0;
    c->putInt("Rotate", rotate);
    // kFlagToneMap1 is tested first because loading choice 1 over the defaults leaves
    // kFlagToneMap2 set as well, and that state must still be stored as 1.
    c->putInt("ToneMapping", (s.flags & kFlagToneMap1) ? 1 : (s.flags & kFlagToneMap2) ? 2 : 0);
    c->putByte("DefectT1", s.defectT1);
    c->putByte("DefectT2", s.defectT2);
    c->putUInt("PseudoStart", s.pseudoStart);
    c->putUInt("PseudoEnd", s.pseudoEnd);
    // The byte 255 becomes -1 through the signed cast, while the map numbers 1..26 pass unchanged.
    c->putPseudoEnable(int16_t(int8_t(s.pseudoEnable)));
}

// Rebuilds everything derived from the block. gainsFromBlock matters only in RGB mode: true takes
// the gains packed in the temperature and tint words, false keeps those already in wbGain. The
// engine's width and height must be final, because the rectangles are scaled by them.
template <typename T>
void PL_ApplySetting(PlEngineT<T>* e, bool gainsFromBlock) {
    PlSetting& s = e->setting;
    const bool colour = !e->mono();
    NormToRect(e, &e->aeRectPx, s.aeRect);
    if (colour) NormToRect(e, &e->awbRectPx, s.awbRect);
    NormToRect(e, &e->abbRectPx, s.abbRect);

    if (colour) {
        if (tempTintMode(e->config)) {
            // These gains count 256 as 1.0 and may exceed 255: the 1..255 range
            // of RGB mode does not apply, or a warm setting would be cut off.
            int g[3] = {256, 256, 256};
            TempTint2Gain(int(s.temperature), int(s.tint), g);
            // The floor of 1 keeps any channel from getting a zero or negative gain.
            e->wbGain = {std::max(g[0], 1), std::max(g[1], 1), std::max(g[2], 1)};
        } else {
            if (gainsFromBlock) e->wbGain = {s.rgbGainR(), s.rgbGainG(), s.rgbGainB()};
            // Packed gains are 16-bit words, so a block can carry values far outside 1..255.
            e->wbGain.r = clampv(e->wbGain.r, 1, 255);
            e->wbGain.g = clampv(e->wbGain.g, 1, 255);
            e->wbGain.b = clampv(e->wbGain.b, 1, 255);
        }
    }
    CalcLevelRange(e);
    if (colour) PL_UpdateWbGain(e);
    CalcHsbMatrix(e);
    PL_UpdateLut(e);
    if (s.vignetOn) PL_UpdateVignet(e);
    PL_UpdatePseudoColor(e);
}

// Converts pixels to the stored scale with rounding: on a width of 1000, column 400 gives
// 4,000,000. The product is formed in 64 bits because 400 * 10,000,000 already exceeds 32-bit
// signed range. A negative coordinate wraps to a huge quotient and comes out as 0, as does any
// coordinate when the size is not positive.
template <typename T>
PlRect RectToNorm(const PlEngineT<T>* e, const PlRect& px) {
    auto conv = [](int32_t c, int32_t size) -> int32_t {
        if (size <= 0) return 0;
        const uint64_t v = (uint64_t(int64_t(c)) * uint64_t(kNormScale) + uint64_t(size / 2)) / uint64_t(size);
        return v >= (1ull << 32) ? 0 : int32_t(uint32_t(v));
    };
    return {conv(px.left, e->width), conv(px.top, e->height), conv(px.right, e->width),
            conv(px.bottom, e->height)};
}

// The inverse of RectToNorm, rounding by adding half the scale. On a width of 1920 the centre
// rectangle's 4,000,000 and 6,000,000 become columns 768 and 1152.
template <typename T>
void NormToRect(const PlEngineT<T>* e, PlRect* px, const PlRect& n) {
    auto conv = [](int32_t c, int32_t size) -> int32_t {
        const uint64_t v = uint64_t(int64_t(c) * int64_t(size) + 5'000'000) / uint64_t(kNormScale);
        return v >= (1ull << 32) ? 0 : int32_t(uint32_t(v));
    };
    PlRect r{conv(n.left, e->width), conv(n.top, e->height), conv(n.right, e->width),
             conv(n.bottom, e->height)};
    // The lower bound of 0 keeps the clamp range valid even when the frame size is still 0.
    const int32_t wMax = std::max(e->width - 1, 0), hMax = std::max(e->height - 1, 0);
    r.left = clampv(r.left, 0, wMax);
    r.right = clampv(r.right, 0, wMax);
    r.top = clampv(r.top, 0, hMax);
    r.bottom = clampv(r.bottom, 0, hMax);
    // Edges given in reverse are swapped, so left <= right and top <= bottom hold for every
    // result.
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    *px = r;
}

template <typename T>
void ClampSavedSetting(const PlEngineT<T>* e, PlSetting& s) {
    s.aeTarget = clampv<uint8_t>(s.aeTarget, 16, 220);
    if (!e->mono()) {
        s.hue = clampv(s.hue, -180, 180);
        s.saturation = clampv(s.saturation, 0, 255);
        s.brightness = clampv(s.brightness, -255, 255);
        // In RGB mode these two words hold packed gains and must not be clamped: 128 for red and
        // green is stored as 8388736, and limiting that to 15000 would leave red 15000 and green
        // 0.
        if (tempTintMode(e->config)) {
            s.temperature = clampv<uint32_t>(s.temperature, 2000, 15000);
            s.tint = clampv<uint32_t>(s.tint, 200, 2500);
        }
    } else {
        s.hue = 0;
        s.saturation = 128;
        s.brightness = 0;
        s.temperature = 6503;
        s.tint = 1000;
        s.monochrome = 1;
    }
    s.contrast = clampv(s.contrast, -255, 255);
    s.gamma = clampv(s.gamma, 20, 180);
    // A NaN from a damaged block falls back to the default.
    s.vignetAmount = std::isnan(s.vignetAmount) ? 0.0 : clampv(s.vignetAmount, -100.0, 100.0);
    // The NaN test is needed because clampv would return NaN unchanged, both of its comparisons
    // being false.
    s.vignetMidPoint = std::isnan(s.vignetMidPoint) ? 0.125 : clampv(s.vignetMidPoint, 0.0, 0.25);
    // An empty or reversed black-balance rectangle is replaced by the centre one.
    if (s.abbRect.left >= s.abbRect.right || s.abbRect.top >= s.abbRect.bottom) s.abbRect = kNormCentre;
}

// Returns a snapshot with the live rectangles and, in RGB mode, the live gains filled in. Unlike
// PL_SaveSetting it leaves the engine's own block untouched.
template <typename T>
PlSetting PL_CopySetting(PlEngineT<T>* e) {
    PlSetting s = e->setting;
    if (e->aeRectSet) s.aeRect = RectToNorm(e, e->aeRectPx);
    if (e->awbRectSet) s.awbRect = RectToNorm(e, e->awbRectPx);
    if (e->abbRectSet) s.abbRect = RectToNorm(e, e->abbRectPx);
    // Packs the gains as PL_ApplySetting unpacks them when gainsFromBlock is true, so a copied
    // block restores them.
    if (!e->mono() && !tempTintMode(e->config))
        s.setRgbGains(uint16_t(e->wbGain.r), uint16_t(e->wbGain.g), uint16_t(e->wbGain.b));
    return s;
}

template <typename T>
void PL_ApplyPreset(PlEngineT<T>* e, const PlSetting& block) {
    PlSetting s = block;
    ClampSavedSetting(e, s);
    {
        // The block and the exposure state that belongs to it change together under the lock, and
        // the exposure frame count and status restart from 0.
        std::lock_guard lock(e->engineLock);
        e->setting = s;
        e->lastTime = s.expoTime;
        e->lastGain = s.gain;
        e->aeThreshold = s.aeThreshold;
        e->aeFrameCount = 0;
        e->aeStatus = 0;
    }
    // Applying must precede saving. PL_SaveSetting writes the pixel rectangles and wbGain back
    // out, and until they are refreshed from the new block they still hold the previous settings.
    PL_ApplySetting(e, true);
    PL_SaveSetting(e);
}

#define ZEDRA_INSTANTIATE(T)                                                        \
    template void PL_DefaultSetting<T>(PlEngineT<T>*, PlSetting*);                  \
    template void PL_LoadSetting<T>(PlEngineT<T>*);                                 \
    template void PL_SaveSetting<T>(PlEngineT<T>*);                                 \
    template void PL_ApplySetting<T>(PlEngineT<T>*, bool);                          \
    template PlRect RectToNorm<T>(const PlEngineT<T>*, const PlRect&);              \
    template void NormToRect<T>(const PlEngineT<T>*, PlRect*, const PlRect&);       \
    template void ClampSavedSetting<T>(const PlEngineT<T>*, PlSetting&);            \
    template PlSetting PL_CopySetting<T>(PlEngineT<T>*);                            \
    template void PL_ApplyPreset<T>(PlEngineT<T>*, const PlSetting&);
// The template bodies are visible only here, so both engine types are instantiated explicitly for
// callers elsewhere.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra

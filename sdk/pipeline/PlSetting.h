// The engine's block of user settings. It is a stored format: camera presets
// carry it byte for byte and a rebuilt engine gets it back, so every offset
// and reserved byte stays where it is.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra {

// Left, top, right, bottom; right and bottom exclusive.
struct PlRect {
    int32_t left, top, right, bottom;
};
static_assert(sizeof(PlRect) == 16);

// Rectangles in the block count in 1/10,000,000 of the image width/height.
inline constexpr int32_t kNormScale = 10'000'000;
inline constexpr PlRect kNormCentre{4'000'000, 4'000'000, 6'000'000, 6'000'000};

// Flags word bits.
enum PlFlag : uint32_t {
    kFlagNegative = 0x1,
    kFlagRotate90 = 0x8,
    kFlagRotate180 = 0x10,
    kFlagRotate270 = 0x20,
    kFlagRotateMask = 0x38,
    kFlagCgBit0 = 0x40,
    kFlagToneMap1 = 0x80,
    kFlagToneMap2 = 0x100,
    kFlagCgBit1 = 0x200,
    kFlagDefect = 0x1000,
    kFlagLowNoise = 0x4000,
};

// Option byte bit: apply the user's linear table to raw samples.
inline constexpr uint8_t kOptionLinear = 0x04;
inline constexpr uint8_t kPixelFormatMarker = 70;

struct PlSetting {
    uint8_t option;            // 0
    uint8_t aeTarget;          // 1
    uint16_t gain;             // 2
    uint32_t aeMode;           // 4: 0 off, 1 continuous, 2 once
    uint32_t expoTime;         // 8: microseconds
    int32_t hue;               // 12
    int32_t saturation;        // 16
    int32_t brightness;        // 20
    int32_t contrast;          // 24
    int32_t gamma;             // 28
    uint8_t monochrome;        // 32
    uint8_t aePercent;         // 33
    uint8_t videoDemosaic;     // 34
    uint8_t stillDemosaic;     // 35
    uint8_t mirror;            // 36
    uint8_t antiShutter;       // 37
    uint8_t defectT1;          // 38
    uint8_t defectT2;          // 39
    uint32_t temperature;      // 40: kelvin; RGB mode: red gain low half, green gain high half
    uint32_t tint;             // 44: RGB mode: blue gain
    uint8_t levelLow[4];       // 48: per byte of the pixel, entry 3 gray
    uint8_t levelHigh[4];      // 52
    PlRect aeRect;             // 56
    PlRect awbRect;            // 72
    uint8_t vignetOn;          // 88
    uint8_t reserved89;        // 89
    uint16_t expoTimeDamp;     // 90
    uint8_t reserved92[4];     // 92
    double vignetAmount;       // 96
    double vignetMidPoint;     // 104
    uint8_t hz50;              // 112: 0 60 Hz, 1 50 Hz, 2 none
    uint8_t reserved113;       // 113
    uint16_t gainDamp;         // 114
    uint32_t flags;            // 116
    PlRect abbRect;            // 120
    uint16_t bbOffset[3];      // 136: red, green, blue
    uint8_t reserved142[2];    // 142
    uint8_t aePolicy;          // 144
    uint8_t reserved145[7];    // 145
    uint32_t aeThreshold;      // 152
    uint32_t aeThldTrigger;    // 156
    uint8_t reserved160[8];    // 160
    uint32_t pseudoStart;      // 168
    uint32_t pseudoEnd;        // 172
    uint8_t pseudoEnable;      // 176: 0 off, 1..26 map, 255 gradient
    uint8_t pixelFormat;       // 177: preset records only
    uint8_t pixelFormatMarker; // 178
    uint8_t reserved179;       // 179
    uint32_t awbContinuous;    // 180
    uint8_t reserved184[8];    // 184

    // RGB white-balance mode keeps the gains in the temperature/tint words.
    uint16_t rgbGainR() const { return uint16_t(temperature & 0xFFFF); }
    uint16_t rgbGainG() const { return uint16_t(temperature >> 16); }
    uint16_t rgbGainB() const { return uint16_t(tint); }
    void setRgbGains(uint16_t r, uint16_t g, uint16_t b) {
        temperature = uint32_t(r) | (uint32_t(g) << 16);
        tint = b;
    }
};

static_assert(sizeof(PlSetting) == 192);
static_assert(offsetof(PlSetting, aeTarget) == 1);
static_assert(offsetof(PlSetting, gain) == 2);
static_assert(offsetof(PlSetting, aeMode) == 4);
static_assert(offsetof(PlSetting, expoTime) == 8);
static_assert(offsetof(PlSetting, hue) == 12);
static_assert(offsetof(PlSetting, saturation) == 16);
static_assert(offsetof(PlSetting, brightness) == 20);
static_assert(offsetof(PlSetting, contrast) == 24);
static_assert(offsetof(PlSetting, gamma) == 28);
static_assert(offsetof(PlSetting, monochrome) == 32);
static_assert(offsetof(PlSetting, aePercent) == 33);
static_assert(offsetof(PlSetting, videoDemosaic) == 34);
static_assert(offsetof(PlSetting, stillDemosaic) == 35);
static_assert(offsetof(PlSetting, mirror) == 36);
static_assert(offsetof(PlSetting, antiShutter) == 37);
static_assert(offsetof(PlSetting, defectT1) == 38);
static_assert(offsetof(PlSetting, defectT2) == 39);
static_assert(offsetof(PlSetting, temperature) == 40);
static_assert(offsetof(PlSetting, tint) == 44);
static_assert(offsetof(PlSetting, levelLow) == 48);
static_assert(offsetof(PlSetting, levelHigh) == 52);
static_assert(offsetof(PlSetting, aeRect) == 56);
static_assert(offsetof(PlSetting, awbRect) == 72);
static_assert(offsetof(PlSetting, vignetOn) == 88);
static_assert(offsetof(PlSetting, expoTimeDamp) == 90);
static_assert(offsetof(PlSetting, vignetAmount) == 96);
static_assert(offsetof(PlSetting, vignetMidPoint) == 104);
static_assert(offsetof(PlSetting, hz50) == 112);
static_assert(offsetof(PlSetting, gainDamp) == 114);
static_assert(offsetof(PlSetting, flags) == 116);
static_assert(offsetof(PlSetting, abbRect) == 120);
static_assert(offsetof(PlSetting, bbOffset) == 136);
static_assert(offsetof(PlSetting, aePolicy) == 144);
static_assert(offsetof(PlSetting, aeThreshold) == 152);
static_assert(offsetof(PlSetting, aeThldTrigger) == 156);
static_assert(offsetof(PlSetting, pseudoStart) == 168);
static_assert(offsetof(PlSetting, pseudoEnd) == 172);
static_assert(offsetof(PlSetting, pseudoEnable) == 176);
static_assert(offsetof(PlSetting, pixelFormat) == 177);
static_assert(offsetof(PlSetting, pixelFormatMarker) == 178);
static_assert(offsetof(PlSetting, awbContinuous) == 180);

} // namespace zedra

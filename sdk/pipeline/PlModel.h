// What the engine reads of a camera's model record. The device core fills
// one from its model-table row and keeps it for the camera's life.
#pragma once
#include <cstdint>

namespace zedra {

enum PlModelFlag : uint64_t {
    kModelMono = 0x10,
    kModelHwIsp = 0x40000,
    // Any of these: the camera's processor appends red, green and blue sums to each frame.
    kModelIspSums = 0x40000 | (1ull << 53) | (1ull << 57),
    kModelCgControl = 0x4000000,
    kModelCgBit35 = 1ull << 35,
    kModelLowNoise = 1ull << 40,
    kModelCamLevelRange = 1ull << 41, // the camera applies the level range and sends its histogram
    kModelCg3Levels = 1ull << 56,
};

struct PlModelInfo {
    uint64_t flags = 0;
    uint8_t maxBitDepth = 8;
    uint8_t curveCapable = 0;
    uint8_t contrastVariant = 0; // 0 for every USB model
    uint8_t lowNoiseDefault = 0;
    uint8_t cgDefault = 0;
    uint8_t antiShutterDefault = 0;
    uint16_t gainMin = 100;
    uint16_t gainMax = 100;
    uint16_t gainDefault = 100;
    // Exposure limits differ per resolution: the exposure key carries the index.
    bool perResolutionExposure = false;
    // Frames auto exposure waits for a new exposure to show before it measures anyway.
    uint32_t aeFrameInterval = 3;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;

    bool mono() const { return flags & kModelMono; }
    bool hwIsp() const { return flags & kModelHwIsp; }
    bool hasGainRange() const { return gainMin < gainMax; }
};

} // namespace zedra

// What a model driver reads and calls of the camera's processing settings.
// The joined camera object answers it from its settings part; tests answer it
// with a small fake, so the sensor arithmetic runs against the simulator alone.
#pragma once
#include <cstdint>

namespace zedra {

class ModelHost {
public:
    virtual ~ModelHost() = default;
    virtual uint8_t currentResolution() const = 0;
    virtual void setCurrentResolution(uint8_t r) = 0;
    virtual uint16_t speedLevel() const = 0;
    virtual bool skipMode() const = 0;
    // Stores the resolution, takes its exposure limits and marks the stream running.
    virtual int32_t initPipeLineStep1(uint8_t r) = 0;
    // Stores the level; while running writes it to the device and re-applies the exposure.
    virtual int32_t setSpeed(uint16_t level, bool force) = 0;
    // Re-applies the exposure time of the settings through the device.
    virtual int32_t callExpoProcTime() = 0;
    // Re-applies the gain, or the exposure time and then the gain.
    virtual int32_t callExpoProcGain() { return 0; }
    virtual int32_t callExpoProcBoth() { return callExpoProcTime(); }
    // The camera delivers more than 8 bits a pixel (the stored pixel format).
    virtual bool highBitDepth() const { return false; }
    // The precise frame rate kept by the settings (0.1 frames a second; 0: none).
    virtual uint32_t preciseFrameRate() const { return 0; }
    // Clamps the precise frame rate to the device's limits, stores it and
    // re-applies the exposure.
    virtual int32_t setPrecise(uint32_t /*tenths*/) { return 0; }
    // The link bandwidth in percent (1..100).
    virtual uint32_t bandwidthPercent() const { return 100; }
    // The exposure time held by the 8-bit (sixteen = false) or 16-bit engine;
    // false when that engine does not exist.
    virtual bool engineExpoTime(bool sixteen, uint32_t* us) const = 0;
    // Longest exposure of the current resolution, microseconds.
    virtual uint32_t maxExpoTimeUs() const = 0;
    // Bytes of one raw frame of the current pixel format, header included.
    virtual uint32_t frameBytes(int32_t width, int32_t height) const = 0;
};

// What a frame's trailer tells (the frame-information fields it fills).
struct TrailerInfo {
    uint32_t flag = 0; // 0x1: sequence number valid, 0x2: time stamp valid
    uint32_t seq = 0;
    uint64_t timestamp = 0;
};

// Where a frame read goes: the buffer and whether the first frame is dropped.
struct ModelFrame {
    uint8_t* data = nullptr;
    bool discardFirst = false;
};

} // namespace zedra

// What the seven bridge-chip drivers share: the bridge's start list and frame
// format, the start and still sequences (bridge halted, reloaded, sensor
// identified and started, bridge streaming again), the window rules and the
// window change, which restarts bridge and sensor. The sensor behind the
// bridge (chip-id poll, lists, window registers) is the model's.
#pragma once
#include "sdk/usb/models/CModelBase.h"
#include <cstdint>

namespace zedra {

class CBridgeModel : public ModelDriver<C2630> {
public:
    // Which of the two bridge start lists a model loads.
    enum class BridgeList { Sensor16, Sensor8 };

    CBridgeModel(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override {}
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;
    int32_t openDevice() override { return bOpenUSB(false, false); }

    int32_t AlignIspRect(CamRect& rect) override;
    int32_t ModelHook160(const CamRect& window) override;

    // Bridge frame format, start list, then the sensor of the current resolution.
    int32_t InitSensor();
    int32_t writeBridgeList();
    // One bridge register (request 0x51).
    int32_t writeBridgeReg(uint16_t reg, uint16_t value);
    // Writes (register, value) pairs to the bridge, stopping at the first failure.
    int32_t writeBridgePairs(const uint16_t* pairs, uint32_t count);
    virtual void setFrameFormat(uint16_t width, uint16_t height, uint16_t x, uint16_t y) = 0;

    // The start list of a model: its list kind and the value of 0x275A.
    static const uint16_t* bridgeList(BridgeList kind, uint16_t reg275A, uint32_t* pairs);

protected:
    static constexpr int32_t kHrDeviceFailure = int32_t(0x8007001F);
    static constexpr uint32_t kChipPollMs = 100, kChipTimeoutMs = 2000;

    virtual BridgeList listKind() const = 0;
    virtual uint16_t reg275A() const = 0;
    // Steps after the bridge is loaded: the chip-id poll (loud at start,
    // silent in a window change), the sensor lists, the window.
    virtual bool pollChipId(bool loud, int32_t* hr) = 0;
    // Start: the sensor lists and the full frame of (w, h); the last write's result.
    virtual int32_t startSensor(uint16_t w, uint16_t h) = 0;
    // Window change: the sensor lists and the window, speed, exposure and gain.
    virtual void restartSensor(uint16_t w, uint16_t h, uint16_t x, uint16_t y) = 0;
    // The column of the window's left edge in the sensor's frame (the
    // 16-bit sensor counts from the right edge).
    virtual uint16_t windowColumn(const CamRect& w, uint16_t frameWidth) const { (void)frameWidth; return uint16_t(w.left); }

    bool readsDiscardFirst() const override { return false; }
    uint32_t grabBytes(int32_t width, int32_t height) const override {
        return host_ ? host_->frameBytes(width, height) : uint32_t(width) * uint32_t(height);
    }
};

} // namespace zedra

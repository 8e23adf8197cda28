// Drivers of the five bridge-chip models whose sensor (chip id 0x0577) keeps
// one byte per register: CModel05, CModel07, CModel17, CModel19, CModel21.
// They share every list and routine; a table gives each model's window
// origin, exposure clock and line-length rule.
#pragma once
#include "sdk/usb/models/BridgeModel.h"

namespace zedra {

struct Bridge8Spec {
    uint16_t x0, y0;       // window origin at resolution 0
    uint16_t x12, y12;     // at resolutions 1 and 2
    bool truncatedClock;   // 168 clocks a µs (420 on a USB 3 link), truncated; else 168, rounded
    bool firstTable;       // line-length rule of CModel05 and CModel07
    bool halfOnlyAtOne;    // CModel05: factor 2 at resolution 1, 1 otherwise
};

class CBridgeSensor8 : public CBridgeModel {
public:
    CBridgeSensor8(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path,
                   const Bridge8Spec& spec);

    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    void setFrameFormat(uint16_t width, uint16_t height, uint16_t x, uint16_t y) override;

    // Line count, frame length and halvings of an exposure (the registers' values).
    struct Exposure {
        uint32_t lines = 0, frameLength = 0;
        uint16_t shift = 0;
    };
    Exposure exposure(uint32_t us) const;
    static uint16_t gainCode(uint16_t percent);

    uint16_t lineLength = 5880;
    uint16_t formatWidth = 0, formatHeight = 0;

protected:
    BridgeList listKind() const override { return BridgeList::Sensor8; }
    uint16_t reg275A() const override { return spec_.truncatedClock && usb3() ? 0x03 : 0x09; }
    bool pollChipId(bool loud, int32_t* hr) override;
    int32_t startSensor(uint16_t w, uint16_t h) override;
    void restartSensor(uint16_t w, uint16_t h, uint16_t x, uint16_t y) override;

private:
    // The lists after the PLL and start lists; the result of the first failure.
    int32_t writeOutputList();
    int32_t writeModeList();
    const Bridge8Spec& spec_;
};

class CModel05 : public CBridgeSensor8 {
public:
    CModel05(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);
};

class CModel07 : public CBridgeSensor8 {
public:
    CModel07(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);
};

class CModel17 : public CBridgeSensor8 {
public:
    CModel17(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);
};

class CModel19 : public CBridgeSensor8 {
public:
    CModel19(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);
};

class CModel21 : public CBridgeSensor8 {
public:
    CModel21(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);
};

} // namespace zedra

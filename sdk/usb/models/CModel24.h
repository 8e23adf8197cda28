// Drivers of the 20-megapixel Sony-sensor cameras that write every register
// singly: CModel24 (four resolutions, an output window of its own, cooling,
// a frame count for triggers and a long-exposure mode) and CModel26 (the
// full frame of each resolution, black level and sharpening, trailers with
// sequence numbers and time stamps on newer FPGAs).
#pragma once
#include "sdk/usb/models/SonyModel.h"

namespace zedra {

class CModel24 : public CSonyModel {
public:
    CModel24(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    void put_HighBitDepth(bool high) override;
    void put_TriggerMode(int32_t previous) override;
    int32_t SoftwareTrigger(uint16_t count) override;
    int32_t AlignIspRect(CamRect& rect) override { return alignWindow(rect, {8, 240, 240, true}); }
    int32_t ModelHook160(const CamRect& window) override;
    int32_t put_TECEnable(bool on) override;
    int32_t put_TECTarget(int16_t target) override;
    int32_t get_Temperature(int16_t* out) override;
    int32_t DdrFlush() override;
    int32_t put_Realtime(int32_t on) override { return WriteReg(0xEA00, uint16_t(on & 0xFF)); }
    int32_t get_FpgaVersion(uint16_t* out) override { return bReadReg(0xFEFF, out); }

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;

    int32_t startSensor();
    void setSensorMode();
    int32_t setFrameFormat(uint16_t width, uint16_t height, uint16_t x, uint16_t y);
    // Frame length and shutter line of an exposure (lines).
    struct Shutter {
        uint32_t frameLength = 0, shutter = 0;
    };
    Shutter shutter(uint32_t us) const;

    uint32_t lineLength = 2320;
    uint16_t formatWidth = 5440, formatHeight = 3648, formatX = 0, formatY = 0;
    uint16_t vmaxHeight = 3728;
    bool longExposure = false;

protected:
    uint16_t chipIdRegister() const override { return 0xFFFF; }
    uint16_t chipId() const override { return 0x230B; }
    uint16_t fpgaRegister() const override { return 0; }
    Trailer trailer() const override { return {20, 0, 0}; }

private:
    int32_t gatedFlush();
    int32_t stopFrames();
};

class CModel26 : public CSonyModel {
public:
    CModel26(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    uint32_t GetCaps() const override;
    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    void put_HighBitDepth(bool high) override;
    int32_t put_BlackLevel(uint16_t level) override;
    int32_t put_Sharpen(uint16_t level) override;
    int32_t get_FpgaVersion(uint16_t* out) override {
        *out = fpgaVersion_;
        return 0;
    }

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;

    int32_t startSensor();
    void setSensorMode();

    uint32_t lineLength = 2320;

protected:
    uint16_t chipIdRegister() const override { return 0xFFFF; }
    uint16_t chipId() const override { return 0x183A; }
    uint16_t fpgaRegister() const override { return 0xFEFF; }
    Trailer trailer() const override;
    bool newFpga() const { return fpgaVersion_ >= 0x201 && fpgaVersion_ <= 0xFFF; }
};

} // namespace zedra

// Driver of the 2048 x 1536 sensor with the register map of CModel12 and a
// free window: region, speed level and the return from a still reach the
// sensor through the window write before the next preview frame.
#pragma once
#include "sdk/usb/models/CModelBase.h"
#include <atomic>

namespace zedra {

class CModel13 : public CModelBase {
public:
    CModel13(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override { return exposeAt(us, speed()); }
    int32_t exposeAt(uint32_t us, uint16_t clockIndex) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t AlignIspRect(CamRect& rect) override;
    int32_t ModelHook160(const CamRect& window) override;
    bool speedThroughWindow() const override { return true; }

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;
    int32_t openDevice() override { return bOpenUSB(true, true); }

    // The whole frame at the slowest clock, for stills.
    int32_t setFrameFormat();
    uint32_t lineLength(uint16_t clockIndex) const;

    // Horizontal blanking and window width (output pixels) last written; the exposure reads them.
    std::atomic<uint16_t> hBlank{0}, windowWidth{0};

protected:
    bool readsDiscardFirst() const override { return false; }
};

} // namespace zedra

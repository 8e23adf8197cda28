// Driver of the 2592 x 1944 sensor with the 8-bit map and PLL of CModel02, a
// free window and skip mode: the clock goes out at once, the window before
// the next preview frame.
#pragma once
#include "sdk/usb/models/CModelBase.h"
#include <atomic>

namespace zedra {

class CModel14 : public CModelBase {
public:
    CModel14(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override { return exposeAt(us, speed()); }
    int32_t exposeAt(uint32_t us, uint16_t clockIndex) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    int32_t put_BinSkipMode(int32_t) override;
    int32_t AlignIspRect(CamRect& rect) override;
    int32_t ModelHook160(const CamRect& window) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;
    int32_t openDevice() override { return bOpenUSB(true, true); }

    // The whole frame of the current resolution and skip mode.
    int32_t setFrameFormat();
    static uint16_t gainCode(uint32_t gain);
    static uint32_t clockOf(uint16_t level);

    // Horizontal blanking and window width (output pixels) last written; the exposure reads them.
    std::atomic<uint32_t> hBlank{0}, windowWidth{0};

protected:
    bool readsDiscardFirst() const override { return false; }

private:
    struct Mode {
        uint32_t hBlank;
        uint16_t addressMode;
        int32_t f, rowOffset, colOffset;
    };
    Mode mode() const;
    int32_t writePll(uint16_t level);
};

} // namespace zedra

// What the four Sony-sensor drivers share: the open with its chip-id check
// (and, but on CModel24, the version byte and the FPGA version), the frame
// read with its trailer (sequence number and time stamp), the cooler reading
// and switch of the family, the window rules, and the sensor port through
// which the camera's control logic reaches the sensor's registers.
#pragma once
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

// The sensor port: device register 0x1000 + page, value register x 256 + byte.
constexpr uint16_t sonyPort(uint8_t page) { return uint16_t(0x1000 + page); }
constexpr uint16_t sonyPortValue(uint8_t reg, uint8_t value) { return uint16_t(reg << 8 | value); }

// The sensor set-up the start of CModel24, 25 and 26 writes once (27 pairs
// through the sensor port: page 0 0x58 and 0x5A, pages 3, 5 and 6).
extern const uint16_t kSonySetup[54];

class CSonyModel : public ModelDriver<CSonyCmos> {
public:
    // Window rules of a model: column step, minimum size, and whether the
    // full-frame answer and the widening hold at resolution 0 only.
    struct WindowRule {
        int32_t step = 8, minWidth = 0, minHeight = 0;
        bool onlyAtZero = false;
    };
    // Trailer of a model's frames.
    struct Trailer {
        uint32_t bytes = 0;   // after the pixels
        uint32_t seqFromEnd = 0; // 0: no sequence number or time stamp
        double ticksPerUs = 0;
    };

    CSonyModel(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t openDevice() override;
    void readTrailer(const uint8_t* data, uint32_t bytes, TrailerInfo& info) const override;

    // Family slots.
    int32_t get_TecVoltage(uint16_t* out) override;
    int32_t put_Fan(uint16_t level) override;
    int32_t put_Realtime(int32_t on) override { return WriteReg(0xB000, uint16_t(on & 0xFF)); }
    int32_t Reload() override;
    int32_t EnableTec(bool on);

    // The window rules of the models that have a window of their own.
    int32_t alignWindow(CamRect& rect, const WindowRule& rule) const;
    uint16_t fpgaVersion() const { return fpgaVersion_; }
    bool tecOn() const { return tecOn_; }

protected:
    static constexpr int32_t kHrDeviceFailure = int32_t(0x8007001F);
    static constexpr int32_t kHrFail = int32_t(0x80004005);

    virtual uint16_t chipIdRegister() const = 0;
    virtual uint16_t chipId() const = 0;
    // The register the FPGA version is stored from at open; 0: not read (CModel24).
    virtual uint16_t fpgaRegister() const = 0;
    virtual Trailer trailer() const = 0;

    bool readsDiscardFirst() const override { return false; }
    uint32_t grabBytes(int32_t width, int32_t height) const override;
    bool high() const { return host_ && host_->highBitDepth(); }
    // The flush request (0x2A; an IN request of one byte on legacy firmware).
    int32_t flushRequest();
    // The device's flush through register 0xB200 (CUsb form).
    int32_t usbFlush();
    // A gain in percent as the sensor's 11-bit code; below unity (or 0) is unity.
    static uint16_t gainCode(uint16_t percent);

    bool tecOn_ = false;
};

} // namespace zedra

// Drivers of the Sony-sensor cameras that send their registers as bulk lists
// of (target, register, value) triples: CModel25 (frame memory, precise frame
// rate, link bandwidth, cooling and heating, triggers through its I/O lines)
// and CModel27 (a sensor with 16-bit register addresses).
#pragma once
#include "sdk/usb/CIoUsb.h"
#include "sdk/usb/models/SonyModel.h"
#include <memory>
#include <vector>

namespace zedra {

// A bulk list being built: device registers (target 0x02BA), sensor
// registers of 16-bit address (0x0134) and pauses the camera carries out.
class HwBulkList {
public:
    HwBulkList& dev(uint16_t reg, uint16_t value) { return add(0x02BA, reg, value); }
    // Packs an 8-bit sensor register and its value into one device write, so it still takes a
    // single triple with target 0x02BA.
    HwBulkList& port0(uint8_t reg, uint8_t value) { return dev(sonyPort(0), sonyPortValue(reg, value)); }
    HwBulkList& sensor(uint16_t reg, uint16_t value) { return add(0x0134, reg, value); }
    // 0xFFFF as both target and register marks the entry as a pause, with the milliseconds in the
    // value word. It holds its place in the list, so writes added later wait for it.
    HwBulkList& pause(uint16_t ms) { return add(0xFFFF, 0xFFFF, ms); }
    // words counts 16-bit words, not pairs. An odd last word is left out: with 5 words, pairs
    // (0,1) and (2,3) are added and word 4 is dropped.
    HwBulkList& devList(const uint16_t* pairs, uint32_t words) {
        for (uint32_t i = 0; i + 1 < words; i += 2) dev(pairs[i], pairs[i + 1]);
        return *this;
    }
    // Points into the vector, so a later add may move the storage and leave the pointer dangling;
    // take it once the list is complete.
    const uint16_t* data() const { return words_.data(); }
    // Size in bytes, not words: two entries are 6 words, which gives 12.
    uint32_t bytes() const { return uint32_t(words_.size() * 2); }

private:
    // Whole triples go in at once, which keeps the word count a multiple of three, and the
    // returned reference lets calls chain.
    HwBulkList& add(uint16_t t, uint16_t r, uint16_t v) {
        words_.insert(words_.end(), {t, r, v});
        return *this;
    }
    std::vector<uint16_t> words_;
};

class CModel25 : public CSonyModel {
public:
    CModel25(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    // Adds bit 0 to the capabilities of CUsb itself; the qualified call passes over any override
    // in the classes between.
    uint32_t GetCaps() const override { return CUsb::GetCaps() | 0x1; }
    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    void put_HighBitDepth(bool high) override;
    void put_TriggerMode(int32_t previous) override;
    int32_t SoftwareTrigger(uint16_t count) override;
    int32_t AlignIspRect(CamRect& rect) override { return alignWindow(rect, {16, 256, 32, false}); }
    int32_t ModelHook160(const CamRect& window) override;
    int32_t put_Heat(uint16_t level) override;
    int32_t put_TECEnable(bool on) override;
    int32_t put_TECTarget(int16_t target) override;
    int32_t put_Fan(uint16_t level) override;
    int32_t get_Temperature(int16_t* out) override;
    int32_t DdrFlush() override { return usbFlush(); }
    int32_t put_Realtime(int32_t on) override;
    uint32_t get_MaxFrameRate() override;
    uint32_t get_MinFrameRate() override;
    int32_t put_Bandwidth(uint32_t percent, bool apply) override { return setBandwidth(percent, apply); }
    // Asks the device on each call, so it can fail; CModel27 answers from a stored value instead.
    int32_t get_FpgaVersion(uint16_t* out) override { return bReadReg(0xFEFF, out); }

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;

    int32_t startSensor();
    void setSensorMode();
    int32_t setFrameFormat(uint16_t width, uint16_t height, uint16_t x, uint16_t y);
    void setFrameBlocks(uint32_t width, uint32_t height);
    int32_t setBandwidth(uint32_t percent, bool reapply);
    int32_t setTriggerEnable(bool on);
    // The I/O-line part: trigger source (0xEC01) and trigger count (0xEC03).
    int32_t setTriggerSource(uint8_t source) { return io_->setTriggerSource(source); }
    int32_t setTriggerCount(uint16_t count) { return io_->putTriggerCount(count); }
    // The driver keeps ownership, so the pointer must not be deleted, or used after the driver is
    // gone.
    CIo* ioLines() override { return io_.get(); }
    // Frame length of an exposure of n lines at the precise frame rate.
    uint32_t frameLength() const;

    uint32_t lineLength = 690;
    uint32_t formatWidth = 5440, formatHeight = 3648;
    // Starts 80 above the initial formatHeight: 3648 + 80 = 3728.
    uint32_t vmaxBase = 3728;
    uint32_t lineLengthBase = 690;
    uint16_t frameSlots = 0;
    bool realtime = false;
    // Kept fractional because rounding to 49 would lose 5 ticks in 1000 us (49005 against 49000).
    static constexpr double kTicksPerUs = 49.005;

protected:
    uint16_t chipIdRegister() const override { return 0xFF00; }
    // Both drivers here name 0xFF00 as the chip id register, so only this value tells them apart:
    // CModel27 expects 0x283D.
    uint16_t chipId() const override { return 0x183A; }
    uint16_t fpgaRegister() const override { return 0xFE00; }
    Trailer trailer() const override { return {68, 20, 100.04}; }

private:
    int32_t bulk(const HwBulkList& l) { return bWriteHwBulk(l.bytes(), l.data()); }
    std::unique_ptr<CIoUsb> io_; // the camera's I/O lines; trigger source 5 (software) at first
};

class CModel27 : public CSonyModel {
public:
    CModel27(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    void put_HighBitDepth(bool high) override;
    int32_t AlignIspRect(CamRect& rect) override { return alignWindow(rect, {12, 720, 372, false}); }
    int32_t ModelHook160(const CamRect& window) override;
    // Copies the stored version without a transfer, so the return is 0 every time; out must not be
    // null.
    int32_t get_FpgaVersion(uint16_t* out) override {
        *out = fpgaVersion_;
        return 0;
    }

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;

    int32_t startSensor();
    void setSensorMode();
    int32_t setFrameFormat(uint16_t width, uint16_t height, uint16_t x, uint16_t y);

    uint32_t lineLength = 2320;
    uint32_t formatHeight = 3648;

protected:
    uint16_t chipIdRegister() const override { return 0xFF00; }
    uint16_t chipId() const override { return 0x283D; }
    uint16_t fpgaRegister() const override { return 0xFE00; }
    Trailer trailer() const override { return {60, 4, 102.86}; }

private:
    int32_t bulk(const HwBulkList& l) { return bWriteHwBulk(l.bytes(), l.data()); }
};

} // namespace zedra

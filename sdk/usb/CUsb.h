// The USB device class: a camera (or accessory) reached through WinUSB or the
// camera kernel driver. Opens through the process's handle map, carries every
// vendor request, masks register traffic with a per-open link key, and reads
// and writes the device's memories.
#pragma once
#include "platform/usb/UsbBus.h"
#include "sdk/usb/Cam.h"
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace zedra {

// What the USB device reads from the camera's configuration store.
struct UsbCfg {
    bool god = false;               // open option "god": device failures become device events
    uint32_t blockSizePercent = 100; // open option "usbblocksize"
    int32_t isp = 0;                 // ISP setting: 1 on, -1 off, other automatic
    int32_t rawOutput = 0;           // raw-output option: 0 off, 1 raw, -1 the second raw mode
};

// One vendor control request.
struct VenRequest {
    bool in = false;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

// The accounting of one frame read (UsbFrameTransfer.cpp).
struct GrabState {
    uint8_t* destination = nullptr;
    uint32_t mode = 0;
    std::atomic<uint32_t> received{0};
    uint32_t blockCount = 0;
    uint32_t frameSize = 0;
    uint32_t offset = 0;
    uint32_t blockSize = 0;
    uint32_t lastBytes = 0;
    const uint32_t* slotBytes = nullptr;
};

class CUsb : public Cam {
public:
    static constexpr uint32_t kMaxSlots = 26;

    // Temporary device on a path (name reads, ST4 port): shared opener, no model.
    CUsb(const uint8_t* resolutionIndex, const char16_t* path);
    // A camera's device.
    CUsb(const uint8_t* resolutionIndex, uint8_t bulkEndpoint, const ModelInfoV2* model, const UsbCfg* cfg,
         const char16_t* path, uint32_t slots, bool bridge);
    ~CUsb() override;

    // Opening and closing.
    int32_t NewHandle();
    void DelHandle();
    virtual void CloseUSB();
    int32_t bOpenUSB(bool legacyStart, bool setInterface);
    virtual int32_t bCheckSelf();

    // Requests.
    int32_t VenReq(const VenRequest& req, uint8_t* buf, uint32_t len, uint32_t* transferred, bool raiseLost);
    virtual int32_t bWriteReg(uint16_t reg, uint16_t value);
    virtual int32_t bWriteRegs(const uint16_t* pairs, uint32_t words);
    int32_t bReadReg(uint16_t reg, uint16_t* value);
    int32_t bReadFPGA(uint16_t addr, uint16_t* value);
    int32_t bWriteAccReg(uint16_t reg, uint16_t value); // request 0x0D
    int32_t bWriteBank2(uint16_t reg, uint16_t value);  // request 0x26
    int32_t bWriteRegBulk(uint32_t bytes, const uint16_t* pairs);
    uint16_t GetRevision();
    bool IsDeviceGone(uint32_t error);
    int32_t AbortPipe();
    void ResetPipe();
    void ResetPort();
    // Reads one whole frame from the bulk endpoint: 1 a frame, 0 none, -1
    // failure, -2 device gone, -3 no packet within the no-packet time-out.
    int32_t UsbGrabFrame(uint8_t* destination, plat::Event* stop, uint32_t frameSize, uint32_t timeoutMs);
    virtual bool OnGrabPacket(GrabState& g, uint32_t slot);
    uint32_t frameRetries() const { return frameRetries_; }
    uint32_t goodPackets() const { return goodPackets_; }
    uint32_t badPackets() const { return badPackets_; }
    virtual int32_t bLegacyInit(uint16_t type);
    virtual int32_t bLegacyFini();

    // Device memory and identity.
    int32_t ReadEEPROM(uint32_t addr, uint8_t* buf, uint32_t len) override;
    int32_t WriteEEPROM(uint32_t addr, const uint8_t* data, uint32_t len) override;
    int32_t get_EEPROMSize() override;
    int32_t ReadDefectData(uint32_t len, uint8_t* buf) override;
    uint32_t ReadDefect(std::vector<uint8_t>& out) override;
    int32_t WriteDefect(uint32_t len, const uint8_t* data) override;
    int32_t bDPRead(uint8_t* buf, uint32_t len, uint32_t addr);
    int32_t ReadSN(char* text, uint32_t capacity);
    int32_t WriteName(const char* name);
    int32_t ReadName(char out[64]);
    int32_t ReadPipe(uint8_t pipe, uint8_t* buf, uint32_t len, plat::Event* abort) override;
    int32_t WritePipe(uint8_t pipe, const uint8_t* data, uint32_t len) override;
    int32_t FeedPipe(uint16_t count) override;
    int32_t write_UART(const uint8_t* data, uint32_t len) override;
    int32_t read_UART(uint8_t* buf, uint32_t len) override;

    // Cam operations the USB class supplies.
    bool IsOpened() const override;
    uint32_t GetCaps() const override;
    int32_t put_LEDState(uint16_t led, uint16_t state, uint16_t period) override;
    int32_t ST4PlusGuide(uint32_t direction, uint32_t durationMs) override;
    int32_t ST4PlusGuideState() override;
    int32_t put_Reg(uint16_t reg, uint16_t value) override { return bWriteReg(reg, value); }
    int32_t get_Reg(uint16_t reg, uint16_t* value) override { return bReadReg(reg, value); }
    int32_t get_Heartbeat(uint16_t* out) override;
    int32_t put_Heartbeat(uint16_t value) override;
    int32_t get_HwEventState(uint16_t event) override;
    int32_t put_HwEventEnable(uint16_t event, uint8_t value) override;
    int32_t DeviceReset() override;
    int32_t IspEn(bool on) override;
    int32_t AlignIspRect(CamRect& rect) override;
    int32_t IspSetWB(const int32_t* gains) override;
    int32_t IspSetBB(const uint16_t* levels) override;
    int32_t IspSetMatrix(const double* matrix) override;
    int32_t IspSetAWBRect(const CamRect&) override;
    int32_t IspSetAERect(const CamRect&) override;
    int32_t IspSetABBRect(const CamRect&) override;
    int32_t IspSetGamma(const uint8_t* table, uint32_t len) override;
    int32_t Pause(bool on) override;
    int32_t DdrFlush() override;
    int32_t put_Realtime(int32_t mode) override;
    int32_t Reload() override;
    int32_t put_SequencerNumber(uint32_t n) override;
    int32_t get_SequencerMode(int32_t* on) override;
    int32_t put_TestPattern(int32_t pattern) override;
    int32_t bEnableLevelRange(bool on) override;
    int32_t bWriteLevelRange(uint16_t mode, const CamRect* window, const uint16_t* low, const uint16_t* high) override;
    // The registers of the level-range record (monochrome models name them; zeros otherwise).
    virtual void get_DefaultLevels(uint16_t (&table)[17]) const;
    // Whether the image processor is to work (the device core's choice, else the creation settings).
    bool IspWanted() const;

    // Device slots every USB camera answers (UsbDeviceSlots.cpp).
    int32_t RwcFlash(uint32_t action, uint32_t offset, uint32_t length, void* data) override;
    int32_t put_HdrKB(uint16_t k, uint16_t b) override;
    int32_t put_HdrThreshold(uint16_t threshold) override;
    int32_t put_ReadoutMode(int32_t mode) override;
    int32_t GetProperty(const char* name, void* out, int32_t length) override;
    int32_t PutProperty(const char* name, const void* value, int32_t length) override;
    int32_t WriteLensReg(uint16_t reg, uint16_t value);
    bool IsRegFlagSet();
    virtual uint32_t FlashSize(uint32_t /*flash*/) const { return 0; }
    int32_t IspSetup(uint16_t bayer, uint16_t debayer);

    // Operations the USB class appends.
    virtual uint8_t get_UsbVariant() const { return variant_; }
    virtual int32_t get_FpgaVersion(uint16_t*) { return kHrNotImpl; }
    virtual int32_t get_TecTarget(int32_t*) { return kHrNotImpl; }
    virtual uint8_t EepromWriteReq() const { return 0xEE; }
    virtual uint8_t EepromReadReq() const { return 0xEF; }
    // The model's multi-window write (the single window is Cam::ModelHook160);
    // E_NOTIMPL: the model writes none, its sensor sends the whole frame.
    virtual int32_t multiWindowHook(const CamRect*, uint32_t, const CamRect&) { return kHrNotImpl; }
    // Write a window (or several) through the model's hook and raise event 11;
    // the model's failure is returned (UsbWindow.cpp).
    int32_t bWriteRoi(const CamRect& window) override;
    int32_t bWriteRoiN(const CamRect* rects, uint32_t count, const CamRect& window) override;
    // Writes the stored window again (a bridge device skips a window of
    // unchanged size) and clears the pending mark.
    void UpdateRoi(int32_t width, int32_t height);
    int32_t windowWritten(int32_t hookResult);

    // State.
    uint16_t vendorId() const { return vid_; }
    uint16_t productId() const { return pid_; }
    uint16_t revision() const { return revision_; }
    uint16_t linkKey() const { return linkKey_; }
    uint32_t blockSize() const { return blockSize_; }
    uint32_t slotCount() const { return slots_; }
    bool deviceLost() const { return lost_; }
    bool kernelDriver() const { return backend_ == 1; }
    bool shared() const { return shared_; }
    const std::u16string& path() const { return path_; }
    uint8_t* slotBuffer(uint32_t i) const { return i < slots_ ? buffers_[i] : nullptr; }
    plat::UsbDevice* device() const { return dev_.get(); }

protected:
    void Init(const char16_t* path);
    uint16_t mask() const;
    const ModelEntry* entry() const { return modelEntryOf(model); }
    uint64_t modelFlags() const { return model ? model->flag : 0; }
    int32_t maskedWrite(uint8_t request, uint16_t reg, uint16_t value);

    UsbCfg cfg_;
    bool hasCfg_ = false;
    uint64_t user64a_ = 0, user64b_ = 0;
    uint32_t slots_ = 0;
    uint32_t blockSize_ = 0;
    uint8_t bulkEndpoint_ = 0;
    bool bridge_ = false;
    bool legacyClose_ = true;
    bool lost_ = false;
    uint8_t sonyFan_ = 0;
    std::u16string path_;
    uint16_t linkKey_ = 0;
    uint16_t vid_ = 0, pid_ = 0;
    uint16_t revision_ = 0;
    uint16_t fpgaVersion_ = 0;
    uint32_t frameRetries_ = 0, goodPackets_ = 0, badPackets_ = 0;
    uint8_t backend_ = 0; // 1 = kernel driver, 0 = WinUSB
    bool shared_ = false;
    std::shared_ptr<plat::UsbDevice> dev_;
    std::array<uint8_t*, kMaxSlots> buffers_{};
    std::unique_ptr<plat::Event> pipeEvent_;
    std::array<std::unique_ptr<plat::Event>, kMaxSlots> slotEvents_;
    int32_t recoveryBudget_ = 0;
    uint8_t variant_ = 0;
    uint8_t deviceVersion_ = 0;

private:
    void freeSlots();
    int32_t eepromPieces(bool write, uint32_t addr, uint8_t* buf, uint32_t len);
};

// Reads the name record of the device on a path without disturbing a camera
// that has it open. out receives 64 bytes.
int32_t UsbReadNameByPath(const char16_t* path, char out[64]);

// HRESULT of a Windows error (0x80070000 | low 16 bits). A failure that came
// without a code is E_FAIL, never success.
int32_t hrFromWin32Failure(uint32_t error);

} // namespace zedra

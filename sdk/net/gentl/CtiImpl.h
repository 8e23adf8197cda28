// The device part of a camera behind a GenTL producer: every device operation
// is a GenICam feature read or written by name through the camera's port,
// using the camera's description; integer and enumeration writes are repeated
// on a like-named feature of the frame grabber's description, when there is
// one. ImplCti joins it with the camera object handed out as the handle.
#pragma once
#include "sdk/core/BaseImpl.h"
#include "sdk/core/CIo.h"
#include "sdk/core/PlBase.h"
#include "sdk/net/genicam/FeatureAccess.h"
#include "sdk/usb/Cam.h"
#include "platform/gentl/GenTl.h"
#include <memory>
#include <mutex>
#include <string>

namespace zedra {

class CtiCam;
class CtiEng;
class CtiModule;
class TLCamXml;

// The calls build on one another: OpenCam gets the device and port, StartAcquisition makes the
// CtiEng that feeds onframe from its own thread, AnnounceBuffers returns buffers to it, and
// StopStream and release take things down in that order. Features are reached by name, so most
// one-line overrides below differ just in the name and the type written.
class CtiImpl : public Cam, public PlBase, public CIo {
public:
    CtiImpl(std::shared_ptr<CtiModule> module, std::shared_ptr<CtiCam> cam, const ModelInfoV2* model, Implcfg* store);
    ~CtiImpl() override;

    // ---- Cam ----
    int32_t bWriteRoi(const CamRect& window) override;
    uint32_t GetCaps() const override;
    // Holds even before OpenCam and after release; a non-null deviceHandle() is what tells whether
    // a device is open.
    bool IsOpened() const override { return true; }
    // Waits up to 3000 ms for the interface's permit. After a failure, release must still be
    // called, since the permit may be held.
    int32_t OpenCam(FrontFn front, FrameDoneFn done) override;
    int32_t put_CLCameraType(int32_t) override;
    void release() override;
    // Returns 1 on success, telling the caller that delivered buffers have to come back through
    // AnnounceBuffers. A count of 0 stops the stream and returns ZC_S_OK.
    int32_t StartAcquisition(FrontBuffer* const* buffers, uint32_t count) override;
    // Gives ZC_E_UNEXPECTED when no stream exists, for example after StopStream.
    int32_t AnnounceBuffers(FrontBuffer* const* buffers, uint32_t count) override;
    int32_t DeviceReset() override { return writeCommand("DeviceReset"); }
    int32_t IspEn(bool on) override { return writeBool("ISP", on); }
    int32_t put_ExpoTime(uint32_t t) override { return writeU32("ExposureTime", t); }
    int32_t put_ExpoAGain(uint16_t g) override { return writeU16("Gain", g); }
    uint32_t ReadDefect(std::vector<uint8_t>& out) override;
    int32_t PreStart() override { return 1; }
    void put_HighBitDepth(bool) override;
    void put_PixelFormat(int32_t) override;
    void put_TriggerMode(int32_t) override;
    int32_t SoftwareTrigger(uint16_t n) override;
    int32_t put_RoiN(const CamRect* rects, uint32_t n, CamRect& merged) override;
    int32_t AlignIspRect(CamRect& rect) override;
    int32_t put_LEDState(uint16_t a, uint16_t b, uint16_t c) override;
    // No EEPROM access is offered here: both transfers are refused and the size is 0, so a caller
    // that asks for the size first finds nothing to read.
    int32_t ReadEEPROM(uint32_t, uint8_t*, uint32_t) override { return kHrNotImpl; }
    int32_t WriteEEPROM(uint32_t, const uint8_t*, uint32_t) override { return kHrNotImpl; }
    int32_t get_EEPROMSize() override { return 0; }
    int32_t RwcFlash(uint32_t, uint32_t, uint32_t, void*) override { return ZC_E_INVALIDARG; }
    int32_t put_Heat(uint16_t v) override { return writeU16("Heat", v); }
    int32_t put_TECEnable(bool on) override { return writeBool("TECEnable", on); }
    // The signed 16-bit value widens to 32 bits with its sign, so -50 is passed on as -50.
    int32_t put_TECTarget(int16_t v) override { return writeI32("TECTarget", v); }
    int32_t put_Fan(uint16_t v) override { return writeU16("Fan", v); }
    int32_t put_ConversionGain(int32_t v) override;
    int32_t put_BlackLevel(uint16_t v) override { return writeU16("BlackLevel", v); }
    int32_t get_Temperature(int16_t* out) override;
    int32_t put_LowNoise(bool) override;
    int32_t IspSetWB(const int32_t* gains) override;
    int32_t IspSetBB(const uint16_t* levels) override;
    int32_t IspSetMatrix(const double* matrix) override;
    int32_t IspSetAWBRect(const CamRect& r) override;
    int32_t IspSetAERect(const CamRect& r) override;
    int32_t IspSetABBRect(const CamRect& r) override;
    int32_t IspSetGamma(const uint8_t* table, uint32_t bitDepth) override;
    // Written as the integer 1 or 0, so the feature is treated as a number, unlike the writeBool
    // switches around it.
    int32_t Pause(bool on) override { return writeI32("Pause", on ? 1 : 0); }
    int32_t DdrFlush() override { return writeCommand("Flush"); }
    // The mode is reduced to on or off: 1 and 2 both write true.
    int32_t put_Realtime(int32_t mode) override { return writeBool("Realtime", mode != 0); }
    uint32_t get_MaxFrameRate() override { return readOr0("MaxFrameRate"); }
    uint32_t get_MinFrameRate() override { return readOr0("MinFrameRate"); }
    int32_t put_FrameRate(uint32_t rate) override { return writeU32("AcquisitionFrameRate", rate); }
    int32_t put_Sharpen(uint16_t v) override;
    int32_t put_Denoise(uint16_t v) override;
    int32_t put_HwPercent(uint32_t v) override { return writeU8("HwPercent", uint8_t(v)); }
    // The low byte decides, so 1 and 255 switch it on while 0 and 256 switch it off.
    int32_t put_AntiShutter(int32_t v) override { return writeBool("AntiShutter", uint8_t(v) != 0); }
    int32_t put_ExposurePostDelay(uint32_t v) override { return delay("ExposurePostDelay", v); }
    int32_t put_ExposurePreDelay(uint32_t v) override { return delay("ExposurePreDelay", v); }
    int32_t put_LinePostDelay(uint32_t v) override { return delay("LinePostDelay", v); }
    int32_t put_LinePreDelay(uint32_t v) override { return delay("LinePreDelay", v); }
    int32_t get_Power(uint32_t* out) override;
    int32_t put_GlobalReset(bool on) override { return writeBool("GlobalReset", on); }
    int32_t get_SequencerMode(int32_t* out) override;
    int32_t put_SequencerMode2(int32_t v) override { return writeI32("SequencerMode", uint8_t(v)); }
    int32_t put_SequencerNumber(uint32_t n) override { return writeU32("SequencerNumber", n); }
    int32_t put_SequencerExpoTime(uint32_t i, uint32_t t) override;
    int32_t put_SequencerGain(uint32_t i, uint16_t g) override;
    int32_t get_HwEventState(uint16_t event) override;
    int32_t put_HwEventEnable(uint16_t address, uint8_t value) override;
    int32_t put_TestPattern(int32_t v) override { return writeI32("TestPattern", v); }
    int32_t get_ChamberHT(int16_t* a, int16_t* b) override { return readPair("ChamberHT", a, b); }
    int32_t get_EnvHT(int16_t* a, int16_t* b) override { return readPair("EnvHT", a, b); }
    int32_t get_TecVoltage(uint16_t* out) override;
    int32_t put_TecVoltageMax(uint16_t v) override { return writeU32("TecVoltage", v); }
    int32_t put_LightSource(uint16_t v) override { return writeU16("LightSource", v); }
    int32_t write_UART(const uint8_t* data, uint32_t length) override;
    int32_t read_UART(uint8_t* buffer, uint32_t length) override;
    int32_t put_HdrKB(uint16_t k, uint16_t b) override;
    int32_t put_HdrThreshold(uint16_t v) override { return writeU16("HdrThreshold", v); }
    int32_t put_OverClock(uint32_t v) override { return writeU8("OverClock", uint8_t(v)); }
    int32_t put_BitRange(uint32_t v) override { return writeU8("BitRange", uint8_t(v)); }
    bool get_OverClockMax(uint32_t* out) override;
    // Asks GetCaps first: without bit 0x10000 nothing is sent to the camera and kHrNotImpl comes
    // back.
    int32_t ResetDefect() override { return (GetCaps() & 0x10000) ? writeCommand("ResetDefect") : kHrNotImpl; }
    int32_t put_LowPower(int32_t v) override { return writeBool("LowPower", uint8_t(v) != 0); }
    int32_t put_HwDefect(int32_t v) override { return writeBool("HwDefect", uint8_t(v) != 0); }
    // Chooses an enumeration entry by its name, not its number: a nonzero low byte writes "ITR",
    // zero writes "IWR".
    int32_t put_ReadoutMode(int32_t v) override { return writeEnum("ReadoutMode", uint8_t(v) ? "ITR" : "IWR"); }
    int32_t put_TailLight(int32_t v) override { return writeBool("TailLight", v != 0); }
    // Text results are cut to fit and terminated. "ctipath" is given as UTF-16 with length still
    // in bytes, the version and date keys as plain bytes; unknown keys give ZC_E_NOTIMPL.
    int32_t GetProperty(const char* key, void* out, int32_t length) override;
    // Accepts the key "name" alone, which sets the camera's DeviceUserID; length is not used, so
    // value must be a terminated string.
    int32_t PutProperty(const char* key, const void* value, int32_t length) override;
    int32_t put_CDS(int32_t v) override { return writeBool("CDS", uint8_t(v) != 0); }
    int32_t put_MechanicalShutter(int32_t v) override { return writeBool("MechanicalShutter", uint8_t(v) != 0); }
    int32_t get_Uptime(uint32_t* out) override;
    uint32_t get_ActualExpoTime(uint32_t us) override;
    void get_ResTable(CamTable& t) override;
    void get_BinTable(CamTable& t) override;
    int32_t put_Binning(int32_t setClSize) override;
    void get_LaneTable(std::vector<uint32_t>& list) override;
    int32_t put_Lane(uint32_t v) override { return writeU8("Lane", uint8_t(v)); }
    int32_t put_VoltageBias(uint16_t v) override { return writeU16("VoltageBias", v); }

    // ---- CIo ----
    void put_TriggerSource(int32_t source) override { IoControl(0, 14, uint8_t(source), nullptr); }
    int32_t IoControl(uint32_t line, uint32_t type, int32_t in, int32_t* out) override;
    // The cast selects the 32-bit overload; with the 16-bit length passed as it is, this function
    // would call itself without end.
    int32_t read_UART(uint8_t* buffer, uint16_t length) override { return read_UART(buffer, uint32_t(length)); }
    int32_t write_UART(const uint8_t* data, uint16_t length) override { return write_UART(data, uint32_t(length)); }

    // ---- The stream's side (CtiEng) ----
    // A filled buffer from the producer: front-buffer bookkeeping, one
    // automatic-exposure step, then on to the pipeline.
    void onframe(FrontBuffer* fb);
    // CtiEng copies this pointer, so the camera record can outlive this object for as long as the
    // event thread needs it.
    const std::shared_ptr<CtiCam>& camera() const { return cam_; }
    // Null until OpenCam succeeds in opening the device, and again after release.
    plat::gentl::Handle deviceHandle() const { return device_; }
    // Stops and drops the stream (the camera object's stop, and a start with no buffers).
    void StopStream();

    // ---- Feature access (CtiImplFeatures.cpp) ----
    int32_t writeU32(const char* name, uint32_t v, uint32_t offset = 0);
    int32_t writeI32(const char* name, int32_t v, uint32_t offset = 0);
    int32_t writeU16(const char* name, uint16_t v);
    int32_t writeU8(const char* name, uint8_t v);
    int32_t writeU64(const char* name, uint64_t v);
    int32_t writeBool(const char* name, bool on);
    int32_t writeEnum(const char* name, const char* entry);
    int32_t writeCommand(const char* name);
    int32_t writeData(const char* name, const void* data, uint32_t length);
    int32_t readU32(const char* name, uint32_t& out);
    int32_t readI32(const char* name, int32_t& out, uint32_t offset = 0);

private:
    // ImplCti calls the private setupPixelFormat from StartCamera.
    friend class ImplCti;
    const TLCamXml* xml() const;
    int32_t mirror(const char* name, IntKind kind, uint64_t value, uint32_t offset, const char* entry);
    int32_t writeIntegral(const char* name, IntKind kind, uint64_t value, uint32_t offset);
    // Shared by the four exposure and line delays, which need capability bit 0x200; without it no
    // write is tried.
    int32_t delay(const char* name, uint32_t v) { return (GetCaps() & 0x200) ? writeU32(name, v) : kHrNotImpl; }
    uint32_t readOr0(const char* name);
    int32_t readPair(const char* name, int16_t* a, int16_t* b);
    int32_t writeRect(const char* name, const CamRect& r);
    int32_t setupPixelFormat();
    int32_t setupTapGeometry();
    void fullFrame(int32_t& w, int32_t& h) const;
    RegisterPort camReader() const;
    RegisterPort camWriter() const;
    RegisterPort grabberWriter() const;
    FeaturePort port() const;        // the camera's description, reader and writer
    FeaturePort grabberPort() const; // the grabber's description and writer

    std::shared_ptr<CtiCam> cam_;
    std::shared_ptr<CtiModule> module_; // keeps the producer's functions while the camera exists
    std::mutex engM_;                   // guards eng_
    // Made by StartAcquisition, dropped by StopStream or the destructor. AnnounceBuffers may hold
    // a second reference for a moment, so the stream can end a little after it is dropped here.
    std::shared_ptr<CtiEng> eng_;
    // Set by a successful OpenCam and called on the event thread, so release stops the stream
    // before clearing it.
    FrontFn front_;
    FrameDoneFn done_;
    // port_ is obtained from device_ and is not closed by itself; release nulls it before closing
    // the device.
    plat::gentl::Handle device_ = nullptr, port_ = nullptr;
    bool permitHeld_ = false;
    // onframe counts here on the event thread; the number serves its trace lines.
    std::atomic<uint32_t> frames_{0};
};

// The "PixelFormat" entry of a pixel-format index for a Bayer pattern code
// (0 GB, 1 RG, 2 BG, 3 GR, 4 monochrome); empty when the format has none.
std::string ctiPixelFormatEntry(uint32_t index, uint32_t pattern);
uint32_t ctiPixelFormatBits(uint32_t index);
// The Camera Link tap configuration entry of a tap-geometry value and depth.
std::string ctiTapConfiguration(uint32_t geometryValue, uint32_t bits);

// The camera object of a GenTL camera.
class ImplCti final : public BaseImpl, public CtiImpl {
public:
    ImplCti(std::shared_ptr<CtiModule> module, std::shared_ptr<CtiCam> cam, const ModelInfoV2* model, Implcfg* store);
    ~ImplCti() override;
    // Keeps just the low byte of resolution. When the pixel format cannot be set, its error is
    // returned and the trigger mode is left untouched.
    int32_t StartCamera(uint32_t resolution) override;
    int32_t StopCamera() override;
};

} // namespace zedra

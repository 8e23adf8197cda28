// The device part of a PCIe camera: every device operation as a GenICam
// feature read or write through the board's register protocol, the board's
// token held from open to release, and the stream engine while acquiring.
// ImplPci joins it with the camera object the library hands out.
#pragma once
#include "sdk/core/BaseImpl.h"
#include "sdk/core/CIo.h"
#include "sdk/core/PlBase.h"
#include "sdk/net/genicam/FeatureAccess.h"
#include "sdk/usb/Cam.h"
#include <memory>
#include <mutex>
#include <string_view>

namespace zedra {

// Device operations of an open PCIe camera, expressed as accesses to named features. Simple
// setters are written inline: each narrows or widens its argument to the type the feature takes
// and makes one access through port(), while work that needs more than that is only declared here.
// Operations this kind of camera does not offer answer at once with kHrNotImpl, 0 or false and
// reach no hardware. Streaming is kept apart from the feature accesses in the shared engine eng_,
// which is reached under engMutex_. The Cam, PlBase and CIo interfaces all land on the same
// object, so they share that state.
class PciCam;
class PciEng;
class TLCamXml;

class PciImpl : public Cam, public PlBase, public CIo {
public:
    // How long an open waits for a board another user holds.
    static constexpr uint32_t kAcquireMs = 3000;

    PciImpl(std::shared_ptr<PciCam> cam, const ModelInfoV2* model, Implcfg* store);
    ~PciImpl() override;

    // ---- Cam ----
    int32_t bWriteRoi(const CamRect& window) override;
    uint32_t GetCaps() const override;
    // Constant, so it cannot tell whether OpenCam has run or has succeeded.
    bool IsOpened() const override { return true; }
    int32_t OpenCam(FrontFn front, FrameDoneFn done) override;
    int32_t put_CLCameraType(int32_t) override;
    void release() override;
    int32_t StartAcquisition(FrontBuffer* const* buffers, uint32_t count) override;
    // No separate announcement step exists: the buffers are handed over in the StartAcquisition
    // call itself.
    int32_t AnnounceBuffers(FrontBuffer* const*, uint32_t) override { return kHrNotImpl; }
    bool QueryStream(bool) override { return false; }
    int32_t DeviceReset() override { return TLWriteCommand(port(), "DeviceReset"); }
    int32_t IspEn(bool on) override { return TLWriteBool(port(), "ISP", on); }
    int32_t put_ExpoTime(uint32_t t) override { return writeInt("ExposureTime", IntKind::U32, t); }
    int32_t put_ExpoAGain(uint16_t g) override { return writeInt("Gain", IntKind::U16, g); }
    // Reports zero and leaves the caller's vector as it was; it is not cleared.
    uint32_t ReadDefect(std::vector<uint8_t>&) override { return 0; }
    // 1 is a success by the sign rule of these result codes, where only negative values are
    // failures, so a caller must test for less than 0 and not for non-zero.
    int32_t PreStart() override { return 1; }
    // Neither this nor put_PixelFormat uses its argument. Both only trigger writePixelFormatIdle,
    // so the new setting must already be stored where that method looks for it before the call.
    void put_HighBitDepth(bool) override { writePixelFormatIdle(); }
    void put_PixelFormat(int32_t) override { writePixelFormatIdle(); }
    void put_TriggerMode(int32_t) override;
    int32_t SoftwareTrigger(uint16_t n) override;
    int32_t put_RoiN(const CamRect* rects, uint32_t n, CamRect& merged) override;
    int32_t AlignIspRect(CamRect& rect) override;
    int32_t put_LEDState(uint16_t a, uint16_t b, uint16_t c) override;
    int32_t ReadEEPROM(uint32_t, uint8_t*, uint32_t) override { return kHrNotImpl; }
    int32_t WriteEEPROM(uint32_t, const uint8_t*, uint32_t) override { return kHrNotImpl; }
    // A size of 0 agrees with ReadEEPROM and WriteEEPROM, which refuse every request.
    int32_t get_EEPROMSize() override { return 0; }
    // The value is E_INVALIDARG, not the kHrNotImpl that the EEPROM calls return, so a caller that
    // tests for "not implemented" alone will miss it.
    int32_t RwcFlash(uint32_t, uint32_t, uint32_t, void*) override { return int32_t(0x80070057); }
    int32_t put_Heat(uint16_t v) override { return writeInt("Heat", IntKind::U16, v); }
    int32_t put_TECEnable(bool on) override { return TLWriteBool(port(), "TECEnable", on); }
    // Widened through int64_t so that the sign survives: -50 becomes 0xFFFFFFFFFFFFFFCE, whose low
    // 32 bits are still -50 when taken as I32. A cast from int16_t to an unsigned 16-bit type
    // first would send 65486.
    int32_t put_TECTarget(int16_t v) override { return writeInt("TECTarget", IntKind::I32, uint64_t(int64_t(v))); }
    int32_t put_Fan(uint16_t v) override { return writeInt("Fan", IntKind::U16, v); }
    int32_t put_ConversionGain(int32_t v) override;
    int32_t put_BlackLevel(uint16_t v) override { return writeInt("BlackLevel", IntKind::U16, v); }
    int32_t get_Temperature(int16_t* out) override;
    // The argument is not used. The value sent is what GetLowNoise() reports at the time of the
    // call, so the setting has to be stored before this runs.
    int32_t put_LowNoise(bool) override { return TLWriteBool(port(), "LowNoise", GetLowNoise()); }
    int32_t IspSetWB(const int32_t* gains) override;
    int32_t IspSetBB(const uint16_t* levels) override;
    int32_t IspSetMatrix(const double* matrix) override;
    int32_t IspSetAWBRect(const CamRect& r) override { return rectData("AwbRect", r); }
    int32_t IspSetAERect(const CamRect& r) override { return rectData("AeRect", r); }
    int32_t IspSetABBRect(const CamRect& r) override { return rectData("AbbRect", r); }
    int32_t IspSetGamma(const uint8_t* table, uint32_t bitDepth) override;
    int32_t Pause(bool on) override { return writeInt("Pause", IntKind::I32, on ? 1 : 0); }
    int32_t DdrFlush() override;
    // Only the low byte counts, here and in the other setters that cast to uint8_t: -1 turns the
    // feature on, but 256 has a zero low byte and turns it off.
    int32_t put_Realtime(int32_t mode) override { return TLWriteBool(port(), "Realtime", uint8_t(mode) != 0); }
    uint32_t get_MaxFrameRate() override { return readOr("MaxFrameRate", 0); }
    uint32_t get_MinFrameRate() override { return readOr("MinFrameRate", 0); }
    int32_t put_FrameRate(uint32_t rate) override { return writeInt("AcquisitionFrameRate", IntKind::U32, rate); }
    int32_t put_Sharpen(uint16_t v) override;
    int32_t put_Denoise(uint16_t v) override;
    int32_t put_HwPercent(uint32_t v) override { return writeInt("HwPercent", IntKind::U8, v); }
    int32_t put_AntiShutter(int32_t v) override { return TLWriteBool(port(), "AntiShutter", uint8_t(v) != 0); }
    int32_t put_ExposurePostDelay(uint32_t v) override { return delay("ExposurePostDelay", v); }
    int32_t put_ExposurePreDelay(uint32_t v) override { return delay("ExposurePreDelay", v); }
    int32_t put_LinePostDelay(uint32_t v) override { return delay("LinePostDelay", v); }
    int32_t put_LinePreDelay(uint32_t v) override { return delay("LinePreDelay", v); }
    int32_t get_Power(uint32_t* out) override;
    int32_t put_GlobalReset(bool on) override { return TLWriteBool(port(), "GlobalReset", on); }
    int32_t get_SequencerMode(int32_t* out) override;
    // Cut to the low byte before it is written, so 0x101 arrives as 1.
    int32_t put_SequencerMode2(int32_t v) override { return writeInt("SequencerMode", IntKind::I32, uint8_t(v)); }
    int32_t put_SequencerNumber(uint32_t n) override { return writeInt("SequencerNumber", IntKind::U32, n); }
    int32_t put_SequencerExpoTime(uint32_t i, uint32_t t) override;
    int32_t put_SequencerGain(uint32_t i, uint16_t g) override;
    int32_t get_HwEventState(uint16_t) override;
    int32_t put_HwEventEnable(uint16_t address, uint8_t value) override;
    // Goes through uint32_t, so a negative value is not sign-extended to 64 bits: -1 is passed as
    // 0xFFFFFFFF.
    int32_t put_TestPattern(int32_t v) override { return writeInt("TestPattern", IntKind::I32, uint32_t(v)); }
    // Only the first output is handed on. The second is ignored here and in get_EnvHT, so a caller
    // must set it beforehand if it reads it afterwards.
    int32_t get_ChamberHT(int16_t* a, int16_t*) override { return readInto("ChamberHT", a); }
    int32_t get_EnvHT(int16_t* a, int16_t*) override { return readInto("EnvHT", a); }
    int32_t get_TecVoltage(uint16_t* out) override;
    int32_t put_TecVoltageMax(uint16_t v) override { return writeInt("TecVoltage", IntKind::U32, v); }
    int32_t put_LightSource(uint16_t v) override { return writeInt("LightSource", IntKind::U16, v); }
    int32_t write_UART(const uint8_t* data, uint32_t length) override;
    int32_t read_UART(uint8_t* buffer, uint32_t length) override;
    int32_t put_HdrKB(uint16_t k, uint16_t b) override;
    int32_t put_HdrThreshold(uint16_t v) override { return writeInt("HdrThreshold", IntKind::U16, v); }
    int32_t put_OverClock(uint32_t v) override { return writeInt("OverClock", IntKind::U8, v); }
    int32_t put_BitRange(uint32_t v) override { return writeInt("BitRange", IntKind::U8, v); }
    bool get_OverClockMax(uint32_t* out) override;
    int32_t ResetDefect() override;
    int32_t put_LowPower(int32_t v) override { return TLWriteBool(port(), "LowPower", uint8_t(v) != 0); }
    int32_t put_HwDefect(int32_t v) override { return TLWriteBool(port(), "HwDefect", uint8_t(v) != 0); }
    // An enumeration feature is written by entry name, so the strings must match the names in the
    // board's description exactly. A non-zero low byte selects ITR, zero selects IWR.
    int32_t put_ReadoutMode(int32_t v) override { return TLWriteEnum(port(), "ReadoutMode", uint8_t(v) ? "ITR" : "IWR"); }
    // Tests the whole integer, unlike the neighbouring switches that look at the low byte: 256
    // means on here.
    int32_t put_TailLight(int32_t v) override { return TLWriteBool(port(), "TailLight", v != 0); }
    int32_t GetProperty(const char* key, void* out, int32_t length) override;
    int32_t PutProperty(const char* key, const void* value, int32_t length) override;
    int32_t put_CDS(int32_t v) override { return TLWriteBool(port(), "CDS", uint8_t(v) != 0); }
    int32_t put_MechanicalShutter(int32_t v) override { return TLWriteBool(port(), "MechanicalShutter", uint8_t(v) != 0); }
    int32_t get_Uptime(uint32_t* out) override;
    uint32_t get_ActualExpoTime(uint32_t us) override;
    void get_ResTable(CamTable& t) override;
    void get_BinTable(CamTable& t) override;
    int32_t put_Binning(int32_t) override;
    void get_LaneTable(std::vector<uint32_t>& list) override;
    int32_t put_Lane(uint32_t v) override { return writeInt("Lane", IntKind::U8, v); }
    int32_t put_VoltageBias(uint16_t v) override { return writeInt("VoltageBias", IntKind::U16, v); }

    // ---- PlBase ----
    uint32_t FrontBytes(int32_t width, int32_t height) const override;

    // ---- CIo ----
    void put_TriggerSource(int32_t source) override { IoControl(0, 14, uint8_t(source), nullptr); }
    int32_t IoControl(uint32_t line, uint32_t type, int32_t in, int32_t* out) override;
    // Cam and CIo declare this call with different length types. The explicit uint32_t cast picks
    // the Cam overload; without it the 16-bit overload would match again and call itself without
    // end. The same holds for write_UART below.
    int32_t read_UART(uint8_t* buffer, uint16_t length) override { return read_UART(buffer, uint32_t(length)); }
    int32_t write_UART(const uint8_t* data, uint16_t length) override { return write_UART(data, uint32_t(length)); }

    // Whether a stream engine runs (tests).
    bool streaming() const;
    // The stream stop: drops the engine (its destructor stops the board).
    void stopStream();

private:
    FeaturePort port() const;
    const TLCamXml* desc() const;
    // The value travels as plain 64 bits with the kind saying how to take it, so a signed caller
    // has to widen its value first, as put_TECTarget does.
    int32_t writeInt(const char* name, IntKind kind, uint64_t value, uint32_t offset = 0);
    // The frame rate getters pass 0 as the fallback, so a 0 from them need not be a rate the board
    // reported.
    uint32_t readOr(const char* name, uint32_t fallback);
    int32_t readInto(const char* name, int16_t* out);
    // The four delay setters share this gate. Without capability bit 0x200 nothing is written and
    // the caller gets kHrNotImpl.
    int32_t delay(const char* name, uint32_t v) { return (GetCaps() & 0x200) ? writeInt(name, IntKind::U32, v) : kHrNotImpl; }
    int32_t rectData(const char* name, const CamRect& r);
    int32_t writePixelFormat();
    void writePixelFormatIdle();
    int32_t writeRoi();
    uint32_t fullWidth() const;
    uint32_t fullHeight() const;

    // Shared ownership keeps the PciCam alive even after the manager has dropped its own
    // reference. Being declared before eng_, it is also destroyed after it, so an engine still
    // present at destruction shuts down while this reference is held.
    std::shared_ptr<PciCam> cam_;
    FeaturePort port_;
    // Mutable so that const methods such as streaming() can lock it.
    mutable std::mutex engMutex_; // guards eng_
    // The board is stopped by the engine's destructor, which runs when the last reference goes. A
    // copy of this pointer that is kept elsewhere therefore delays the stop beyond stopStream().
    std::shared_ptr<PciEng> eng_;
    FrontFn getBuffer_;
    FrameDoneFn frameDone_;
    // Concerns the token that PciMngr::poll tries for with tryTake. While an open camera has it,
    // the probe passes that board by and leaves its entry as it is.
    bool holdsToken_ = false;
};

// The camera object of a PCIe camera.
class ImplPci final : public BaseImpl, public PciImpl {
public:
    // BaseImpl comes first in the base list, so it is built before the device part and destroyed
    // after it, whatever order the initialiser list is written in.
    ImplPci(std::shared_ptr<PciCam> cam, const ModelInfoV2* model, Implcfg* store);
    ~ImplPci() override;
    // Start and stop are overridden in the joined class, where both the camera object and the
    // device part can be reached.
    int32_t StartCamera(uint32_t resolution) override;
    int32_t StopCamera() override;
};

} // namespace zedra

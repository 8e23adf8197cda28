// The device part of an Ethernet camera: every device operation as parameter
// commands over the camera's command channel, the stream through the
// channel's engine, the processing settings and the I/O lines. ImplG joins it
// with the camera object the library hands out as the handle.
#pragma once
#include "sdk/core/BaseImpl.h"
#include "sdk/core/CIo.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/Cam.h"
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zedra {

// Names are enough here, because the header holds these types only through pointers and references
// to pointers; the sources that look inside them include the full definitions.
class GCam;
struct GDesc;
struct GInfo;
struct GPkt;

// Turns each device operation into a numbered command. Writes go through put(), putData() or
// putPieces(), reads through getPara() or query(), and frames and events come back through the
// functions that OpenCam() gives the channel. Optional features are gated by the description's
// parameter list, its flags, the model's flags or GetCaps(), and answer kHrNotImpl when absent.
// Several setters ignore their argument and send a member instead, so the member must be updated
// before the call. After release() the object stays valid but has no channel.
class GImpl : public Cam, public PlBase, public CIo {
public:
    // The channel must not be null, since the constructor reads the camera's information through
    // it.
    GImpl(std::shared_ptr<GCam> cam, const ModelInfoV2* model, Implcfg* store);
    ~GImpl() override;

    // ---- Cam ----
    int32_t bWriteRoi(const CamRect& window) override;
    // Bit 0x200 of the result admits the four delay commands and bit 0x10000 admits ResetDefect().
    uint32_t GetCaps() const override;
    // Says nothing about the channel; whether this object opened it is kept in opened_.
    bool IsOpened() const override { return true; }
    int32_t OpenCam(FrontFn front, FrameDoneFn done) override;
    void release() override;
    int32_t StartAcquisition(FrontBuffer* const* buffers, uint32_t count) override;
    int32_t AnnounceBuffers(FrontBuffer* const* buffers, uint32_t count) override;
    bool QueryStream(bool enter) override;
    int32_t DeviceReset() override { return put(3, {1}); }
    int32_t IspEn(bool on) override { return put(61, {on ? 1 : 0}); }
    // Command values are signed 32-bit numbers, so a time above 2147483647 travels as the negative
    // number with the same bits: 3000000000 becomes -1294967296.
    int32_t put_ExpoTime(uint32_t t) override { return put(11, {int32_t(t)}); }
    int32_t put_ExpoAGain(uint16_t g) override { return put(12, {g}); }
    // Sends time and gain in a single command, where put_ExpoTime() and put_ExpoAGain() need one
    // each.
    int32_t put_ExpoBoth(uint32_t t, uint16_t g) override { return put(47, {int32_t(t), g}); }
    int32_t put_Speed(uint16_t s) override { return put(15, {s}); }
    int32_t ReadDefectData(uint32_t size, uint8_t* buffer) override;
    // Returns the length of the table, with 0 for a table that could not be read. The other memory
    // functions return a count or a negative error.
    uint32_t ReadDefect(std::vector<uint8_t>& out) override;
    int32_t PreStart() override { return put(0x10000002, {1}); }
    void put_TriggerMode(int32_t mode) override;
    int32_t SoftwareTrigger(uint16_t n) override { return put(8233, {n}); }
    // Fills merged with the outcome of MergeRoiN() and sends no command itself.
    int32_t put_RoiN(const CamRect* rects, uint32_t count, CamRect& merged) override;
    int32_t AlignIspRect(CamRect& rect) override;
    int32_t put_LEDState(uint16_t a, uint16_t b, uint16_t c) override;
    int32_t ReadEEPROM(uint32_t addr, uint8_t* buf, uint32_t len) override;
    int32_t WriteEEPROM(uint32_t addr, const uint8_t* data, uint32_t len) override;
    int32_t get_EEPROMSize() override;
    int32_t RwcFlash(uint32_t op, uint32_t addr, uint32_t len, void* buffer) override;
    // Sends the member skip and not the argument, so skip must already hold the new mode.
    int32_t put_BinSkipMode(int32_t) override { return put(25, {skip}); }
    // This pattern recurs below: the command is sent only if the description lists its parameter,
    // and the caller can tell a missing feature by kHrNotImpl.
    int32_t put_Heat(uint16_t v) override { return needs(32) ? put(32, {v}) : kHrNotImpl; }
    int32_t put_TECEnable(bool on) override;
    int32_t put_TECTarget(int16_t v) override { return needs(4126) ? put(4126, {v}) : kHrNotImpl; }
    int32_t put_Fan(uint16_t v) override { return needs(4124) ? put(4124, {v}) : kHrNotImpl; }
    int32_t put_ConversionGain(int32_t v) override;
    // The value goes out as given. The scale that the constructor applies to the default is not
    // applied here.
    int32_t put_BlackLevel(uint16_t v) override { return needs(18) ? put(18, {v}) : kHrNotImpl; }
    int32_t get_Temperature(int16_t* out) override;
    int32_t put_LowNoise(bool) override;
    int32_t IspSetWB(const int32_t* gains) override;
    int32_t IspSetBB(const uint16_t* levels) override;
    int32_t IspSetMatrix(const double* matrix) override;
    int32_t IspSetAWBRect(const CamRect& r) override;
    int32_t IspSetAERect(const CamRect& r) override;
    int32_t IspSetABBRect(const CamRect& r) override;
    int32_t IspSetGamma(const uint8_t* table, uint32_t bitDepth) override;
    int32_t Pause(bool on) override;
    int32_t DdrFlush() override;
    int32_t put_Realtime(int32_t mode) override;
    uint32_t get_MaxFrameRate() override;
    uint32_t get_MinFrameRate() override;
    int32_t put_FrameRate(uint32_t rate) override;
    int32_t put_Bandwidth(uint32_t percent, bool apply) override;
    int32_t put_Sharpen(uint16_t v) override { return needs(20) ? put(20, {v}) : kHrNotImpl; }
    // Only the low 8 bits are sent, so 300 would arrive as 44; put_Sharpen() above passes all 16.
    int32_t put_Denoise(uint16_t v) override { return needs(21) ? put(21, {uint8_t(v)}) : kHrNotImpl; }
    int32_t put_HwPercent(uint32_t v) override { return needs(24) ? put(24, {uint8_t(v)}) : kHrNotImpl; }
    int32_t put_AntiShutter(int32_t v) override { return needs(26) ? put(26, {uint8_t(v)}) : kHrNotImpl; }
    // The four delays differ only in their id, 8272 to 8275, and share the capability test in
    // delay().
    int32_t put_ExposurePostDelay(uint32_t v) override { return delay(8272, v); }
    int32_t put_ExposurePreDelay(uint32_t v) override { return delay(8273, v); }
    int32_t put_LinePostDelay(uint32_t v) override { return delay(8274, v); }
    int32_t put_LinePreDelay(uint32_t v) override { return delay(8275, v); }
    void get_IspOffsets(std::vector<int32_t>& list) override;
    int32_t get_Power(uint32_t* out) override;
    int32_t put_GlobalReset(bool on) override { return needs(23) ? put(23, {on ? 1 : 0}) : kHrNotImpl; }
    int32_t get_SequencerMode(int32_t* out) override;
    int32_t put_SequencerMode2(int32_t v) override { return needs(8276) ? put(8276, {uint8_t(v)}) : kHrNotImpl; }
    int32_t put_SequencerNumber(uint32_t n) override { return needs(8276) ? put(8277, {int32_t(n)}) : kHrNotImpl; }
    int32_t put_SequencerExpoTime(uint32_t i, uint32_t t) override;
    int32_t put_SequencerGain(uint32_t i, uint16_t g) override;
    int32_t get_HwEventState(uint16_t event) override;
    int32_t put_HwEventEnable(uint16_t address, uint8_t value) override;
    int32_t put_TestPattern(int32_t v) override { return needs(38) ? put(38, {v}) : kHrNotImpl; }
    int32_t get_ChamberHT(int16_t* a, int16_t* b) override;
    int32_t get_EnvHT(int16_t* a, int16_t* b) override;
    // Unlike its neighbours, this returns the voltage reading and not a status.
    int32_t get_TecVoltage(uint16_t* out) override;
    // Writes the same id, 4127, that get_TecVoltage() reads.
    int32_t put_TecVoltageMax(uint16_t v) override { return needs(4127) ? put(4127, {v}) : kHrNotImpl; }
    int32_t put_LightSource(uint16_t v) override;
    int32_t write_UART(const uint8_t* data, uint32_t length) override;
    int32_t read_UART(uint8_t* buffer, uint32_t length) override;
    int32_t put_HdrKB(uint16_t k, uint16_t b) override;
    int32_t put_HdrThreshold(uint16_t v) override { return put(56, {v}); }
    // Both gains travel in one command, so they change together.
    int32_t put_HdrGain(uint16_t high, uint16_t low) override { return needs(74) ? put(74, {high, low}) : kHrNotImpl; }
    int32_t WriteDefect(uint32_t length, const uint8_t* data) override;
    int32_t put_OverClock(uint32_t v) override;
    int32_t put_BitRange(uint32_t v) override { return needs(88) ? put(88, {uint8_t(v)}) : kHrNotImpl; }
    int32_t put_SeqTimestampMode(uint32_t v) override { return needs(89) ? put(89, {uint8_t(v)}) : kHrNotImpl; }
    bool get_OverClockMax(uint32_t* out) override;
    int32_t ResetSensor() override { return needs(64) ? put(64, {1}) : kHrNotImpl; }
    int32_t ResetSeqTimestamp() override { return needs(84) ? put(84, {1}) : kHrNotImpl; }
    void get_ExcludedFormats(CamByteList& list) override;
    void get_DeviceInfoBlock(CamByteList& list) override;
    int32_t put_Offset(int32_t x, int32_t y) override { return needs(65) ? put(65, {x, y}) : kHrNotImpl; }
    // Shares command 66 with put_HwDefect(), where the value 1 is the reset.
    int32_t ResetDefect() override { return (GetCaps() & 0x10000) ? put(66, {1}) : kHrNotImpl; }
    int32_t put_LowPower(int32_t v) override { return needs(67) ? put(67, {uint8_t(v)}) : kHrNotImpl; }
    // Registers are written with command 68 and read with 69, see get_Reg().
    int32_t put_Reg(uint16_t a, uint16_t v) override { return put(68, {a, v}); }
    int32_t get_Reg(uint16_t a, uint16_t* out) override;
    // The value is doubled to keep clear of the 1 that means reset in ResetDefect(): 0 stays 0 and
    // 1 is sent as 2, so the result is always even.
    int32_t put_HwDefect(int32_t v) override { return put(66, {2 * uint8_t(v)}); }
    int32_t put_ReadoutMode(int32_t v) override { return needs(71) ? put(71, {uint8_t(v)}) : kHrNotImpl; }
    int32_t put_TailLight(int32_t v) override { return needs(72) ? put(72, {v}) : kHrNotImpl; }
    int32_t GetProperty(const char* key, void* out, int32_t length) override;
    int32_t PutProperty(const char* key, const void* value, int32_t length) override;
    int32_t put_CDS(int32_t v) override { return needs(81) ? put(81, {uint8_t(v)}) : kHrNotImpl; }
    int32_t put_TriggerCancelMode(int32_t v) override { return needs(85) ? put(85, {uint8_t(v)}) : kHrNotImpl; }
    int32_t put_MechanicalShutter(int32_t v) override { return needs(86) ? put(86, {uint8_t(v)}) : kHrNotImpl; }
    int32_t get_Uptime(uint32_t* out) override;
    void get_LaneTable(std::vector<uint32_t>& list) override;
    int32_t put_Lane(uint32_t v) override { return put(90, {uint8_t(v)}); }
    int32_t put_VoltageBias(uint16_t v) override { return put(91, {v}); }
    int32_t GigeSlot145() override;

    // ---- PlBase ----
    uint32_t FrontBytes(int32_t width, int32_t height) const override;
    void GigeHook7(const void* data, uint32_t length) override;

    // ---- CIo ----
    void put_TriggerSource(int32_t source) override;
    int32_t IoControl(uint32_t line, uint32_t type, int32_t in, int32_t* out) override;

    // ---- Frame hand-off (the channel's frame functions) ----
    void onSocketFrame(GPkt* const* packets, uint32_t count);
    // OpenCam() passes this function, onSocketFrame() and onDeviceEvent() to the channel, which
    // calls them while it is open.
    void onDriverFrame(FrontBuffer* buffer, uint32_t length);
    void onDeviceEvent(uint32_t event, int32_t length, const uint8_t* data);
    // The accepted length of a received frame (0: refused and given back).
    uint32_t fix_extrabytes(FrontBuffer* fb, uint32_t received);
    void onframe(FrontBuffer* fb, uint32_t length);

    // Commands: 0 or an HRESULT; E_UNEXPECTED without a channel.
    int32_t put(uint32_t id, std::initializer_list<int32_t> values);
    // Sends values together with a block of bytes in one command; the caller sees to it that the
    // block is not too long, or uses putPieces().
    int32_t putData(uint32_t id, std::initializer_list<int32_t> values, const uint8_t* data, size_t length,
                    uint32_t extraMs = 0);
    // A read whose first u32 is the answer.
    int32_t query(uint32_t id, int32_t value, uint32_t& out, uint32_t extraMs = 0);
    // The parameter getter: status values from the channel's store, the
    // channel's local settings, else a query.
    int32_t getPara(uint32_t id, int32_t& out);
    // Commands of more than 1024 bytes go in pieces.
    int32_t putPieces(uint32_t id, const uint8_t* data, uint32_t length, uint32_t extraMs = 0);
    // Null after release(), like info().
    const GDesc* desc() const;
    const GInfo* info() const { return info_; }
    // Returns a shared reference, so a caller that keeps it also keeps the channel alive past
    // release().
    std::shared_ptr<GCam> channel() const { return cam_; }
    // Depends on triggerMode and realTime, so the result has to be fetched again when either
    // changes.
    uint32_t streamWaitPercent() const;

private:
    bool needs(uint32_t id) const;
    // Tests the capability bits and not the parameter list, and one bit covers all four delays.
    int32_t delay(uint32_t id, uint32_t v) { return (GetCaps() & 0x200) ? put(id, {int32_t(v)}) : kHrNotImpl; }
    // Decides where the defect table is kept, and with it which of the memory functions apply.
    bool defectInFlash() const;
    uint32_t lineTime() const;
    // May be null, so the result has to be tested before use.
    const struct GResolution* currentRes() const;
    int32_t readBlock(uint32_t id, uint32_t extraMs, uint8_t* out, int32_t length);
    int32_t writeText(uint32_t id, const void* value, int32_t length, bool zeroIsText);

    // Null after release(), which is what the commands test. It must stay declared before info_:
    // members are initialized in the order of declaration, and the constructor reads info_ through
    // it.
    std::shared_ptr<GCam> cam_;
    // Not owned. It is obtained from the channel and set and cleared together with cam_.
    const GInfo* info_;
    // Both functions are taken over in OpenCam() before the channel opens, and dropped in the
    // destructor.
    FrontFn front_;
    FrameDoneFn done_;
    bool opened_ = false; // this object holds the channel's open state

protected:
    // 255 means that no source was chosen; only values below 5 are sent to the camera. It is
    // protected because ImplG::StartCamera() reads it.
    uint8_t triggerSource_ = 255;

private:
    // Values outside 0 to 100, such as the initial -1, mean not set and leave the choice to the
    // trigger and real-time modes.
    int32_t waitPercent_ = -1;
    // Copied from the description once, in the constructor.
    uint16_t limits_[3] = {};
};

// The camera object of an Ethernet camera.
class ImplG final : public BaseImpl, public GImpl {
public:
    ImplG(std::shared_ptr<GCam> cam, const ModelInfoV2* model, Implcfg* store);
    ~ImplG() override;
    // Sends the settings that the camera needs before frames and ends by lifting the pause. The
    // buffers are handed over separately, in StartAcquisition().
    int32_t StartCamera(uint32_t resolution) override;
    // Stops the channel but does not close it, so the object can be started again without another
    // OpenCam().
    int32_t StopCamera() override;
};

} // namespace zedra

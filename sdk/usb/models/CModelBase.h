// What the model drivers share: the hooks the camera object calls at open,
// start, stop and still capture, the frame read, and the register routines
// they write through. Each model fills in its own sensor arithmetic. The
// driver sits on its device family (CCmos, the bridge family C2630 or the
// Sony family CSonyCmos), so ModelDriver is a template over that family.
#pragma once
#include "sdk/usb/SensorFamilies.h"
#include "sdk/usb/models/ModelHost.h"

namespace zedra {

class CIo;

template <class Family> class ModelDriver : public Family {
public:
    ModelDriver(const uint8_t* resolutionIndex, uint8_t bulkEndpoint, const ModelInfoV2* model, const UsbCfg* cfg,
                const char16_t* path, uint32_t slots);

    void setHost(ModelHost* host) { host_ = host; }
    ModelHost* host() const { return host_; }

    // Hooks of the camera object.
    virtual int32_t startCamera(uint8_t resolution) = 0;
    virtual void stopCamera() = 0;
    virtual void stillCapture(uint8_t /*resolution*/, bool /*enter*/, bool /*isp*/) {}
    virtual int32_t openDevice();
    virtual int32_t grabOne(const ModelFrame& frame, int32_t width, int32_t height, plat::Event* stop);
    virtual void ispInit();

    // The camera's I/O-line object, or null for a model without I/O lines.
    virtual CIo* ioLines() { return nullptr; }

    // The frame information a frame's trailer carries (data: the bytes one
    // read wrote); models without a trailer leave it untouched.
    virtual void readTrailer(const uint8_t* /*data*/, uint32_t /*bytes*/, TrailerInfo& /*info*/) const {}

    // Exposure with an explicit clock index (the still path uses index 0).
    virtual int32_t exposeAt(uint32_t us, uint16_t /*clockIndex*/) { return this->put_ExpoTime(us); }

    bool usb3() const { return (modelFlags() & 0x0C00000000000040ull) != 0; }
    bool grabExtraByte() const { return grabExtraByte_; }
    // True for models whose speed level reaches the sensor only with the next
    // window write: the settings' speed change then just marks the window pending.
    virtual bool speedThroughWindow() const { return false; }
    // Marks the sensor window for the grab thread, which writes it through
    // ModelHook160 before the next preview frame.
    void markWindowPending() { this->windowPending = 1; }

protected:
    using Family::modelFlags;
    using Family::mask;
    using Family::entry;
    int32_t WriteReg(uint16_t reg, uint16_t value) { return Family::bWriteReg(reg, value); }
    int32_t WriteRegList(const uint16_t* list, uint32_t words) { return Family::bWriteRegs(list, words); }
    template <size_t N> int32_t WriteRegList(const uint16_t (&list)[N]) { return WriteRegList(list, uint32_t(N)); }
    // Writes a start list pair by pair; the first failure ends it.
    int32_t WriteStartList(const uint16_t* list, uint32_t words) { return WriteRegList(list, words); }
    static void pause(uint32_t ms);

    uint8_t res() const { return host_ ? host_->currentResolution() : 0; }
    // Width and height of a resolution of the model's table.
    uint32_t resWidth(uint8_t r) const;
    uint32_t resHeight(uint8_t r) const;
    // A sensor register read of three bytes through the model's read request;
    // the value is byte 0 x 256 + byte 1, and 0 when the request failed.
    int32_t readSensorReg(uint16_t reg, uint16_t* value);
    // Reads the chip id register until `accept` takes the id: at most `reads`
    // times (0: no limit), `pauseMs` apart, and no longer than `timeoutMs`
    // (0: no limit). False when it never did; `last` gets the last id read
    // (0xFFFF after a failed read).
    bool pollChipId(uint16_t reg, bool (*accept)(uint16_t), uint32_t reads, uint32_t pauseMs, uint32_t timeoutMs,
                    uint16_t* last);

    uint16_t speed() const { return host_ ? host_->speedLevel() : 0; }
    bool skip() const { return host_ && host_->skipMode(); }

    // Bytes of one frame read and whether a discard-first buffer reads twice.
    virtual uint32_t grabBytes(int32_t width, int32_t height) const;
    virtual bool readsDiscardFirst() const { return true; }
    // One bulk read of a frame; a seam so tests can count the reads.
    virtual int32_t readFrame(uint8_t* data, plat::Event* stop, uint32_t bytes, uint32_t timeoutMs);

    // Re-applies the exposure of the 8-bit engine, and of the 16-bit engine on
    // a model deeper than 8 bits, at clock index 0 (the still path).
    void reapplyStillExposure();
    // grabExtraByte from the device's USB revision.
    void noteRevision() { grabExtraByte_ = this->GetRevision() >= 3; }

    ModelHost* host_ = nullptr;
    bool grabExtraByte_ = false;
};

using CModelBase = ModelDriver<CCmos>;
extern template class ModelDriver<CCmos>;
extern template class ModelDriver<C2630>;
extern template class ModelDriver<CSonyCmos>;

} // namespace zedra

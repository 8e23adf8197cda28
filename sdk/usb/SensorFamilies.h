// The three sensor families the per-model classes derive from.
#pragma once
#include "sdk/usb/CUsb.h"

namespace zedra {

// CMOS family: register requests come from overridable operations.
class CCmos : public CUsb {
public:
    using CUsb::CUsb;
    virtual uint8_t RegReadReq() const { return 0x0A; }
    virtual uint8_t RegWriteReq() const { return 0x0B; }
    int32_t bWriteReg(uint16_t reg, uint16_t value) override;
    int32_t bWriteRegs(const uint16_t* pairs, uint32_t words) override;
};

// High-speed bridge family (C2630.cpp). Its frames end in a tail whose block
// count depends on the frame size, and the bridge may shift the tail by a few
// bytes into an extra block.
class C2630 : public CCmos {
public:
    // Temporary device on a path.
    C2630(const uint8_t* resolutionIndex, const char16_t* path) : CCmos(resolutionIndex, path) {}
    // A camera's device: always counts blocks the bridge's way.
    C2630(const uint8_t* resolutionIndex, uint8_t bulkEndpoint, const ModelInfoV2* model, const UsbCfg* cfg,
          const char16_t* path, uint32_t slots)
        : CCmos(resolutionIndex, bulkEndpoint, model, cfg, path, slots, true) {}
    // The same; the bridge flag is always set, whatever is asked.
    C2630(const uint8_t* resolutionIndex, uint8_t bulkEndpoint, const ModelInfoV2* model, const UsbCfg* cfg,
          const char16_t* path, uint32_t slots, bool /*bridge*/)
        : C2630(resolutionIndex, bulkEndpoint, model, cfg, path, slots) {}

    // Block accounting of a frame read: block count, tail length and mode.
    static void Calc2630(GrabState& g);
    bool OnGrabPacket(GrabState& g, uint32_t slot) override;
    int32_t bLegacyInit(uint16_t type) override;
    int32_t bLegacyFini() override;
    // 1 once the bridge has stopped its bulk stream, 0 otherwise or on failure.
    uint8_t bIsBulkStop();
    // Sets the bridge's frame format (request 0x11).
    int32_t Set2630Format(uint16_t format, uint16_t second);
};

// Mixin of the Sony-sensor models; no operations of its own.
class CSony {
public:
    virtual ~CSony() = default;
};

class CSonyCmos : public CSony, public CUsb {
public:
    using CUsb::CUsb;
    uint8_t RegReadReq() const { return 0x0A; }
    // Unmasked bulk write of (register, value, value2) triples (request 0x22).
    int32_t bWriteHwBulk(uint32_t bytes, const uint16_t* triples);
};

} // namespace zedra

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

// High-speed bridge family.
class C2630 : public CCmos {
public:
    using CCmos::CCmos;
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
    // Unmasked bulk write of (register, value, value2) triples (request 0x22).
    int32_t bWriteHwBulk(uint32_t bytes, const uint16_t* triples);
};

} // namespace zedra

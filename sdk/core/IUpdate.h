// Flash and firmware transfer of the camera object, used by the firmware update.
#pragma once
#include "sdk/core/IUnknownBase.h"

namespace zedra {

// Carries the raw flash, firmware and FPGA transfers of an update on top of the three base slots.
// Results differ in kind: most calls answer an HRESULT, while FlashRead answers a byte count. The
// protected, non-virtual destructor keeps callers from deleting the camera object through this
// interface.
class IUpdate : public IUnknownBase {
public:
    virtual HRESULT FlashWrite(uint32_t bank, const void* data, uint32_t length, uint32_t address) = 0;
    virtual HRESULT FlashBusy(uint32_t bank) = 0;
    virtual HRESULT SetUpdateMode(uint32_t value) = 0;
    virtual HRESULT DeviceReset(uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual HRESULT RequestFE() = 0;
    virtual int32_t FlashRead(uint32_t bank, void* data, uint32_t length, uint32_t address) = 0; // byte count
    virtual HRESULT FlashErase(uint32_t bank, uint32_t sectors) = 0;
    virtual int32_t bFWWrite(uint32_t length, const void* data) = 0;
    virtual int32_t bFWRead(uint32_t length, void* data) = 0;
    virtual HRESULT ProgramFpga(int32_t mode, const void* image, uint32_t length, progressCallback fn, void* ctx) = 0;

protected:
    ~IUpdate() = default;
};

} // namespace zedra

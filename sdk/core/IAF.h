// Lens register and EEPROM block access for the lens controller; has no
// IUnknown part and is never handed out by QueryInterface.
#pragma once
#include <zedracam.h>

namespace zedra {

class IAF {
public:
    virtual HRESULT WriteReg(uint16_t reg, uint16_t value, uint32_t flags) = 0;
    virtual HRESULT ReadReg(uint16_t reg, uint16_t* value, uint32_t flags) = 0;
    virtual HRESULT WriteBlock(uint32_t address, const void* data, uint32_t length) = 0;
    virtual HRESULT ReadBlock(uint32_t address, void* data, uint32_t length) = 0;

protected:
    ~IAF() = default;
};

} // namespace zedra

// Byte-addressed device memory as the configuration records see it. The USB
// device class implements it on the camera's EEPROM; tests use memory.
#pragma once
#include <cstdint>

namespace zedra {

class IEeprom {
public:
    virtual ~IEeprom() = default;
    // Both return the number of bytes moved, or a negative HRESULT.
    virtual int32_t ReadEEPROM(uint32_t address, uint8_t* buffer, uint32_t length) = 0;
    virtual int32_t WriteEEPROM(uint32_t address, const uint8_t* data, uint32_t length) = 0;
};

} // namespace zedra

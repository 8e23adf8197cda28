// The three per-line settings of the USB I/O lines 1 to 3 (set types 62, 64
// and 66), each one device register of the owner.
#pragma once
#include <cstdint>

namespace zedra {

class CUsb;

class CIoUsbLines {
public:
    explicit CIoUsbLines(CUsb& owner) : owner_(owner) {}
    // setType 62, 64 or 66; ioLine 1..3. Stores the value for the matching get type.
    int32_t put(uint32_t setType, uint32_t ioLine, uint16_t value);
    // Get types 61, 63, 65: the value last set on the line.
    int32_t get(uint32_t getType, uint32_t ioLine, int32_t* out) const;

private:
    CUsb& owner_;
    uint16_t values_[3][3] = {};
};

} // namespace zedra

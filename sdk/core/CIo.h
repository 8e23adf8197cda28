// The I/O-line part of a camera's device: trigger source and the typed
// settings of each line. USB cameras supply it with their model class.
#pragma once
#include <cstdint>

namespace zedra {

class CIo {
public:
    virtual ~CIo() = default;
    virtual void put_TriggerSource(int32_t source) = 0;
    // One I/O setting (even types set, odd types get); HRESULT.
    virtual int32_t IoControl(uint32_t line, uint32_t type, int32_t in, int32_t* out) = 0;
    // The serial port behind the lines, on cameras that have one (bytes, or a failure).
    virtual int32_t read_UART(uint8_t* /*buffer*/, uint16_t /*length*/) { return int32_t(0x80004001); }
    virtual int32_t write_UART(const uint8_t* /*buffer*/, uint16_t /*length*/) { return int32_t(0x80004001); }
};

} // namespace zedra

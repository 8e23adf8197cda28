// The filter wheel's own operations; the camera object serves options 72
// (slot count) and 73 (position) through them.
#pragma once
#include <cstdint>

namespace zedra {

class IFILTERWHEEL {
public:
    // -1 homes the wheel; otherwise the low 8 bits are the slot and bit 8 the direction.
    virtual int32_t SetPosition(int32_t position) = 0;
    // The slot the wheel stands on once it has reached the commanded one, -1
    // while it has not, or a failure.
    virtual int32_t bReadFPGA() = 0;
    virtual int32_t SetSlot(int32_t count) = 0;
    virtual int32_t GetSlot() = 0;

protected:
    ~IFILTERWHEEL() = default;
};

} // namespace zedra

// Lens-focus commands of the auto-focuser accessory (action, value, answer);
// the accessory's object hands it to the camera object that serves LFC.
#pragma once
#include <zedracam.h>

namespace zedra {

class ILFC {
public:
    // Odd actions change something, even actions read into out (a 32-bit value).
    virtual HRESULT SetNewPosition(int32_t action, int32_t value, void* out) = 0;

protected:
    ~ILFC() = default;
};

} // namespace zedra

// Serial number and display name of the camera object.
#pragma once
#include "sdk/core/IUnknownBase.h"

namespace zedra {

class ISerialNumber : public IUnknownBase {
public:
    virtual HRESULT get_SerialNumber(char* out) = 0; // up to ZEDRACAM_MAX_SERIAL bytes
    virtual HRESULT get_DisplayName(char* out) = 0;

protected:
    ~ISerialNumber() = default;
};

} // namespace zedra

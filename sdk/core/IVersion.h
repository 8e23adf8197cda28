// Device identity texts of the camera object.
#pragma once
#include "sdk/core/IUnknownBase.h"

namespace zedra {

class IVersion : public IUnknownBase {
public:
    virtual HRESULT get_FwVersion(char* out) = 0;
    virtual HRESULT get_HwVersion(char* out) = 0;
    virtual HRESULT get_ProductionDate(char* out) = 0;
    virtual HRESULT get_FpgaVersion(char* out) = 0;
    virtual HRESULT get_Revision(uint16_t* out) = 0;

protected:
    ~IVersion() = default;
};

} // namespace zedra

// Still-resolution slots of the camera object.
#pragma once
#include "sdk/core/IUnknownBase.h"

namespace zedra {

class IStillImage : public IUnknownBase {
public:
    virtual HRESULT put_StillSize(int32_t width, int32_t height) = 0;
    virtual HRESULT get_StillSize(int32_t* width, int32_t* height) = 0;
    virtual HRESULT put_eStillSize(uint32_t index) = 0;
    virtual HRESULT get_eStillSize(uint32_t* index) = 0;
    virtual int32_t get_StillResolutionNumber() = 0; // a count, not an HRESULT
    virtual HRESULT get_StillResolution(uint32_t index, int32_t* width, int32_t* height) = 0;

protected:
    ~IStillImage() = default;
};

} // namespace zedra

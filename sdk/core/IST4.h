// ST4 guide pulses through the camera's guide port.
#pragma once
#include "sdk/core/IUnknownBase.h"

namespace zedra {

class IST4 : public IUnknownBase {
public:
    virtual HRESULT ST4PlusGuide(uint32_t direction, uint32_t durationMs) = 0;
    virtual HRESULT ST4PlusGuideState() = 0; // S_OK while a pulse runs, else S_FALSE

protected:
    ~IST4() = default;
};

} // namespace zedra

// The three slots that open every interface of the camera object except IAF.
// The object is not reference counted: AddRef and Release only answer 2.
#pragma once
#include <zedracam.h>
#include "sdk/core/Guid.h"

namespace zedra {

class IUnknownBase {
public:
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknownBase() = default;
};

} // namespace zedra

#pragma once
// The bound library table as the cameras call it: an unbound table (every
// slot null, so calls answer "not supported") while none is installed.

#include "app/shell/SdkApi.h"

namespace camera_detail {

inline SdkApi& api()
{
    static SdkApi unbound;
    return g_sdkApi ? *g_sdkApi : unbound;
}

inline bool ok(HRESULT hr) { return hr >= 0; }

} // namespace camera_detail

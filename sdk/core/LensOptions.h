// Options 37 (auto-focus mode), 39 (search result) and 107 (lens state saved
// in or restored from EEPROM) of cameras with an electronic lens.
#pragma once
#include "sdk/core/OptionIds.h"
#include <zedracam.h>

namespace zedra {

class BaseImpl;

HRESULT putAfModeOption(BaseImpl& c, OptionId, int32_t value);
HRESULT getAfModeOption(BaseImpl& c, OptionId, int32_t* out);
HRESULT getAfResultOption(BaseImpl& c, OptionId, int32_t* out);
HRESULT putLensStateOption(BaseImpl& c, OptionId, int32_t value);

} // namespace zedra

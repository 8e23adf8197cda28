#pragma once
// Access to a UVC camera's vendor extension unit by item number (5 gain in
// hundredths, 6 exposure in microseconds, 7 automatic exposure, 8 its target,
// 9 to 12 its window left, top, right, bottom, 13 automatic white balance,
// 18 to 20 the white-balance gains, 21 and 22 the flips). The per-family
// operations map exposure, gain and flips onto the family's registers.

#include <cstdint>

class ZVSCMOSXU {
public:
    virtual ~ZVSCMOSXU() = default;
    // Results are HRESULT values (0: done).
    virtual int32_t getRange(int item, int* minimum, int* maximum, int* def) = 0;
    virtual int32_t set(int item, int value) = 0;
    virtual int32_t get(int item, int* value) = 0;
    virtual int32_t modelRange(int item, int* minimum, int* maximum, int* def) = 0;
    virtual int32_t modelSet(int item, int value) = 0;
    virtual int32_t modelGet(int item, int* value) = 0;
};

// The items.
enum XuItem : int {
    XU_GAIN = 5,
    XU_EXPOSURE = 6,
    XU_AUTO_EXPOSURE = 7,
    XU_AE_TARGET = 8,
    XU_WINDOW_LEFT = 9,
    XU_WINDOW_TOP = 10,
    XU_WINDOW_RIGHT = 11,
    XU_WINDOW_BOTTOM = 12,
    XU_AUTO_WB = 13,
    XU_WB_RED = 18,
    XU_WB_GREEN = 19,
    XU_WB_BLUE = 20,
    XU_VFLIP = 21,
    XU_HFLIP = 22,
};

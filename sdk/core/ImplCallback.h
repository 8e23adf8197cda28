// Reporting interface through which the pipeline engine and the processing
// settings hand results back to the camera object; not obtainable by QueryInterface.
#pragma once
#include <zedracam.h>

namespace zedra {

class ImplCallback {
public:
    virtual void onExposure() = 0;
    virtual void onTempTint(int32_t temperature, int32_t tint) = 0;
    virtual void onWhiteBalance(const int32_t gains[3]) = 0;
    virtual void onChrome() = 0;
    virtual void onBlackBalance(const uint16_t offsets[3]) = 0;
    virtual void onEvent9() = 0;  // flat-field correction state changed
    virtual void onEvent10() = 0; // dark-field correction state changed
    virtual void onEvent15() = 0; // fixed-pattern-noise correction state changed

protected:
    ~ImplCallback() = default;
};

} // namespace zedra

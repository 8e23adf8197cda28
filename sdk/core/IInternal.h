// Internal helpers of the camera object: per-resolution frame values, trigger
// and video mode exposure times, engine mode and the histogram with a mode.
#pragma once
#include "sdk/core/IUnknownBase.h"

namespace zedra {

class IInternal : public IUnknownBase {
public:
    virtual int32_t get_ResFrameValue() = 0;
    virtual int32_t get_ResFrameValueAt(uint32_t index) = 0;
    virtual HRESULT GetHistogramMode(histogramCallback fn, void* ctx, int32_t mode) = 0;
    virtual HRESULT put_ModeTime(int32_t trigger, uint32_t timeUs) = 0;
    virtual HRESULT get_ModeTime(int32_t trigger, int32_t* timeUs) = 0;
    virtual HRESULT put_EngineMode(int32_t mode) = 0;
    virtual HRESULT get_EngineMode(int32_t* mode) = 0;

protected:
    ~IInternal() = default;
};

} // namespace zedra

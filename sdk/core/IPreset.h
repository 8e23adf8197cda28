// Named settings presets of the camera object. The operations report their
// own codes: -1 no engine or index out of range, -2 empty name, -3 duplicate.
#pragma once
#include "sdk/core/IUnknownBase.h"

namespace zedra {

inline constexpr uint32_t kPresetEntrySize = 520; // wide name, then the captured settings

class IPreset : public IUnknownBase {
public:
    virtual int32_t get_Count() = 0;
    virtual HRESULT get_CurrentName(zwchar* out) = 0;
    virtual HRESULT get_Preset(int32_t index, void* entry) = 0; // kPresetEntrySize bytes
    virtual HRESULT SavePreset(const zwchar* name) = 0;
    virtual HRESULT ApplyPreset(int32_t index) = 0; // -1: the defaults
    virtual HRESULT UpdatePreset(int32_t index) = 0;
    virtual HRESULT SetAll(const void* entries, uint32_t count) = 0;

protected:
    ~IPreset() = default;
};

} // namespace zedra

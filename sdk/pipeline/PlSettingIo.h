// Defaults, persistence and rebuild of the engine's settings block, and the
// conversions between pixel and normalised rectangles.
#pragma once
#include "sdk/pipeline/PlEngine.h"

namespace zedra {

template <typename T> void PL_DefaultSetting(PlEngineT<T>* e, PlSetting* out);
template <typename T> void PL_LoadSetting(PlEngineT<T>* e);
template <typename T> void PL_SaveSetting(PlEngineT<T>* e);
template <typename T> void PL_ApplySetting(PlEngineT<T>* e, bool gainsFromBlock);

template <typename T> PlRect RectToNorm(const PlEngineT<T>* e, const PlRect& px);
template <typename T> void NormToRect(const PlEngineT<T>* e, PlRect* px, const PlRect& norm);

// Puts a block taken from elsewhere (a rebuild, a preset) into the ranges of
// this engine's model and mode.
template <typename T> void ClampSavedSetting(const PlEngineT<T>* e, PlSetting& s);

// The block as a preset or a rebuilt engine takes it: explicitly set
// rectangles normalised from their pixel forms, RGB gains packed at 40/44.
template <typename T> PlSetting PL_CopySetting(PlEngineT<T>* e);
// Applies a preset's block: clamp, copy under engineLock with the exposure
// working values, rebuild from the block's gains, save.
template <typename T> void PL_ApplyPreset(PlEngineT<T>* e, const PlSetting& block);

} // namespace zedra

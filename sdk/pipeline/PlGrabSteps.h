// Engine steps the device core runs on a raw frame before it enters the
// pipeline: defect-pixel repair and one automatic-exposure step.
#pragma once
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlSetting.h"

namespace zedra {

// Repairs the listed defect pixels of one frame in place. width and height
// are the full resolution's; roi, when given, is the frame's rectangle within
// it (samples then hold that crop).
template <typename T>
void PL_DefectCorrect(PlEngineT<T>* engine, const DefectList* table, int width, int height, T* samples,
                      const PlRect* roi);
template <typename T>
void PL_SetDefectEnable(PlEngineT<T>* engine, uint8_t enable);

// One automatic-exposure step over the frame (roi as above, null for the
// full frame); reads luminance and statistics from info.
template <typename T>
void PL_AutoExposure(PlEngineT<T>* engine, const void* frame, const PlRect* roi, const FrameInfo* info);

} // namespace zedra

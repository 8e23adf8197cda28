// Placeholders for stages and kernels that are built elsewhere; each does
// nothing (or reports "not applied") until its real body replaces it.
#include "sdk/pipeline/PipelineServices.h"
#include "sdk/pipeline/PlGrabSteps.h"
#include "sdk/pipeline/PlKernelCalls.h"
#include "sdk/pipeline/PlStages.h"

namespace zedra {

// Stages of the other pipeline subsystems.
#define ZEDRA_STUB2(name, ...)                                  \
    void name##Byte(PlEngine8*, uint8_t*, __VA_ARGS__) {}       \
    void name##Ushort(PlEngine16*, uint16_t*, __VA_ARGS__) {}
// Gives the 8-bit and the 16-bit engine linkable bodies for pipeline stages and kernel calls, all
// of which leave the frame's pixels as they are. The functions returning bool answer false, and
// the curve lookups answer null. The only engine state that changes here is the curve generation,
// which PL_UpdateCurve advances.
ZEDRA_STUB2(BlackOffsetRaw, int, int, uint8_t)
ZEDRA_STUB2(BlackOffsetBgr, int, int)
ZEDRA_STUB2(BlackOffsetRgb, int, int)
ZEDRA_STUB2(ApplyLevelMono, int, int)
ZEDRA_STUB2(ApplyLevelBgr, int, int)
ZEDRA_STUB2(ApplyLevelRgb, int, int)
ZEDRA_STUB2(ApplyToneLutMono, int, int)
ZEDRA_STUB2(VignetApplyBgr, int, int, const int32_t*, const int32_t*)
ZEDRA_STUB2(VignetApplyRgb, int, int, const int32_t*, const int32_t*)
ZEDRA_STUB2(UsmStage, int, int)
#undef ZEDRA_STUB2

bool IppLinearByte(PlEngine8*, uint8_t*, int, int) { return false; }
bool IppLinearUshort(PlEngine16*, uint16_t*, int, int) { return false; }
bool IppLevelMonoByte(PlEngine8*, uint8_t*, int, int, uint32_t) { return false; }
bool IppLevelMonoUshort(PlEngine16*, uint16_t*, int, int, uint32_t) { return false; }
bool IppLevelColorByte(PlEngine8*, uint8_t*, int, int, uint32_t) { return false; }
bool IppLevelColorUshort(PlEngine16*, uint16_t*, int, int, uint32_t) { return false; }
// The overloads differ only in the engine type; a caller must take null as "no table" before it
// indexes the result.
const uint8_t* GetCurveTable(PlEngine8*, uint32_t) { return nullptr; }
const uint16_t* GetCurveTable(PlEngine16*, uint32_t) { return nullptr; }
bool IppCurveByte(PlEngine8*, uint8_t*, int, int, uint32_t) { return false; }
bool IppCurveUshort(PlEngine16*, uint16_t*, int, int, uint32_t) { return false; }
void ApplyCurveByte(PlEngine8*, uint8_t*, int, int, const uint8_t*) {}
void ApplyCurveUshort(PlEngine16*, uint16_t*, int, int, const uint16_t*) {}
bool IppToneLutByte(PlEngine8*, uint8_t*, int, int) { return false; }
bool IppToneLutUshort(PlEngine16*, uint16_t*, int, int) { return false; }
// Neither array is written, so after the call both still hold what the caller put there.
void CalcVignet(PlEngine8*, int, int, int32_t*, int32_t*) {}
void CalcVignet(PlEngine16*, int, int, int32_t*, int32_t*) {}

// Counts calls, not differences: two calls move the generation from 4 to 6 even when the curve
// stayed the same. No lock is taken here.
template <typename T> void PL_UpdateCurve(PlEngineT<T>* e) { ++e->curveGeneration; }
template <typename T> void CalcLevelRange(PlEngineT<T>*) {}

#define ZEDRA_INSTANTIATE(T)                                 \
    template void PL_UpdateCurve<T>(PlEngineT<T>*);          \
    template void CalcLevelRange<T>(PlEngineT<T>*);
// The template bodies are visible only in this file, so other files can link just these two sample
// types.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra

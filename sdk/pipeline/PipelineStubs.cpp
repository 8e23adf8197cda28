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
ZEDRA_STUB2(FfcCaptureRaw, int, int, uint8_t, const FrameInfo*)
ZEDRA_STUB2(FfcCaptureMono, int, int, const FrameInfo*)
ZEDRA_STUB2(FfcApply, int, int)
ZEDRA_STUB2(DfcCapture, int, int, uint8_t, const FrameInfo*)
ZEDRA_STUB2(DfcApply, int, int)
ZEDRA_STUB2(HotPixelRepair, int, int)
ZEDRA_STUB2(FpncCaptureRaw, int, int, uint8_t, const FrameInfo*)
ZEDRA_STUB2(FpncCaptureMono, int, int, const FrameInfo*)
ZEDRA_STUB2(FpncApply, int, int)
#undef ZEDRA_STUB2

void FfcCaptureColorByte(PlEngine8*, uint8_t*, int, int, const FrameInfo*) {}
void FfcApplyColorByte(PlEngine8*, uint8_t*, int, int) {}
void DfcCaptureColorByte(PlEngine8*, uint8_t*, int, int, const FrameInfo*) {}
void DfcApplyColorByte(PlEngine8*, uint8_t*, int, int) {}
void HotPixelRepairColorByte(PlEngine8*, uint8_t*, int, int) {}
void FpncCaptureColorByte(PlEngine8*, uint8_t*, int, int, const FrameInfo*) {}
void FpncApplyColorBgr(PlEngine8*, uint8_t*, int, int) {}
void FpncApplyColorRgb(PlEngine8*, uint8_t*, int, int) {}

} // namespace zedra

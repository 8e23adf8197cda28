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
ZEDRA_STUB2(Histogram, int, int, bool, BandHistogram*)
ZEDRA_STUB2(FullHistogram, int, int, bool)
ZEDRA_STUB2(CameraHistogramCopy, int, int)
#undef ZEDRA_STUB2

void FfcCaptureColorByte(PlEngine8*, uint8_t*, int, int, const FrameInfo*) {}
void FfcApplyColorByte(PlEngine8*, uint8_t*, int, int) {}
void DfcCaptureColorByte(PlEngine8*, uint8_t*, int, int, const FrameInfo*) {}
void DfcApplyColorByte(PlEngine8*, uint8_t*, int, int) {}
void HotPixelRepairColorByte(PlEngine8*, uint8_t*, int, int) {}
void FpncCaptureColorByte(PlEngine8*, uint8_t*, int, int, const FrameInfo*) {}
void FpncApplyColorBgr(PlEngine8*, uint8_t*, int, int) {}
void FpncApplyColorRgb(PlEngine8*, uint8_t*, int, int) {}

void BBInitRaw(PlEngine8*, const uint8_t*, int, int, uint8_t) {}
void BBInitRaw(PlEngine16*, const uint16_t*, int, int, uint8_t) {}
void BBInitMono(PlEngine8*, const uint8_t*, int, int) {}
void BBInitMono(PlEngine16*, const uint16_t*, int, int) {}
void BBInitBmp(PlEngine8*, const uint8_t*, int, int) {}
bool AwbDue(PlEngine8*) { return false; }
bool AwbDue(PlEngine16*) { return false; }
void WBInitRaw(PlEngine8*, const uint8_t*, int, int, uint8_t) {}
void WBInitRaw(PlEngine16*, const uint16_t*, int, int, uint8_t) {}
void WBInitBmp(PlEngine8*, const uint8_t*, int, int, const void*) {}
void ReportWhiteBalance(PlEngine8*) {}
void ReportWhiteBalance(PlEngine16*) {}

int TempTint2Gain(int, int, int gain[3]) {
    if (gain) gain[0] = gain[1] = gain[2] = 256;
    return 256;
}

bool Gain2TempTint(const int*, int* temperature, int* tint) {
    if (temperature) *temperature = 6503;
    if (tint) *tint = 1000;
    return false;
}

double ClarityFactor(const void*, int, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) { return -1.0; }
int DllAwbOnce(unsigned char*, int, int, int, int, int, int, int) { return 1; }

} // namespace zedra

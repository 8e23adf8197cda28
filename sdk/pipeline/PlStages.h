// Stages of the frame paths whose work lives with their own subsystems
// (tone, colour and detail, balance, statistics, corrections, defects,
// output). The paths call them under the conditions the engine decides.
#pragma once
#include "sdk/pipeline/PipelineServices.h"
#include "sdk/pipeline/PlEngine.h"

namespace zedra {

// One declaration per kind: NAME##Byte for PlEngine8, NAME##Ushort for PlEngine16.
#define ZEDRA_STAGE2(name, ...)                                   \
    void name##Byte(PlEngine8* e, uint8_t* data, __VA_ARGS__);    \
    void name##Ushort(PlEngine16* e, uint16_t* data, __VA_ARGS__);

// Corrections: capture steps and their application.
ZEDRA_STAGE2(FfcCaptureRaw, int width, int height, uint8_t pattern, const FrameInfo* info)
ZEDRA_STAGE2(FfcCaptureMono, int width, int height, const FrameInfo* info)
ZEDRA_STAGE2(FfcApply, int width, int height)
ZEDRA_STAGE2(DfcCapture, int width, int height, uint8_t pattern, const FrameInfo* info)
ZEDRA_STAGE2(DfcApply, int width, int height)
ZEDRA_STAGE2(HotPixelRepair, int width, int height)
ZEDRA_STAGE2(FpncCaptureRaw, int width, int height, uint8_t pattern, const FrameInfo* info)
ZEDRA_STAGE2(FpncCaptureMono, int width, int height, const FrameInfo* info)
ZEDRA_STAGE2(FpncApply, int width, int height)
void FfcCaptureColorByte(PlEngine8* e, uint8_t* image, int width, int height, const FrameInfo* info);
void FfcApplyColorByte(PlEngine8* e, uint8_t* image, int width, int height);
void DfcCaptureColorByte(PlEngine8* e, uint8_t* image, int width, int height, const FrameInfo* info);
void DfcApplyColorByte(PlEngine8* e, uint8_t* image, int width, int height);
void HotPixelRepairColorByte(PlEngine8* e, uint8_t* image, int width, int height);
void FpncCaptureColorByte(PlEngine8* e, uint8_t* image, int width, int height, const FrameInfo* info);
void FpncApplyColorBgr(PlEngine8* e, uint8_t* image, int width, int height);
void FpncApplyColorRgb(PlEngine8* e, uint8_t* image, int width, int height);

// Black and white balance: measurements and the per-colour steps.
void BBInitRaw(PlEngine8* e, const uint8_t* raw, int width, int height, uint8_t pattern);
void BBInitRaw(PlEngine16* e, const uint16_t* raw, int width, int height, uint8_t pattern);
void BBInitMono(PlEngine8* e, const uint8_t* raw, int width, int height);
void BBInitMono(PlEngine16* e, const uint16_t* raw, int width, int height);
void BBInitBmp(PlEngine8* e, const uint8_t* image, int width, int height, const void* cameraFrame);
bool AwbDue(PlEngine8* e);
bool AwbDue(PlEngine16* e);
void WBInitRaw(PlEngine8* e, const uint8_t* raw, int width, int height, uint8_t pattern);
void WBInitRaw(PlEngine16* e, const uint16_t* raw, int width, int height, uint8_t pattern);
void WBInitBmp(PlEngine8* e, const uint8_t* image, int width, int height, const void* cameraFrame);
void ReportWhiteBalance(PlEngine8* e);
void ReportWhiteBalance(PlEngine16* e);
ZEDRA_STAGE2(BlackOffsetRaw, int width, int height, uint8_t pattern)
ZEDRA_STAGE2(BlackOffsetBgr, int width, int height)
ZEDRA_STAGE2(BlackOffsetRgb, int width, int height)
ZEDRA_STAGE2(RawLut, int width, int height, uint8_t pattern)
ZEDRA_STAGE2(ChannelLutBgr, int width, int height)
ZEDRA_STAGE2(ChannelLutRgb, int width, int height)

// Tone: linear table, level range, curve, tone LUT on monochrome output.
bool IppLinearByte(PlEngine8* e, uint8_t* raw, int width, int height);
bool IppLinearUshort(PlEngine16* e, uint16_t* raw, int width, int height);
bool IppLevelMonoByte(PlEngine8* e, uint8_t* band, int width, int rows, uint32_t bandNo);
bool IppLevelMonoUshort(PlEngine16* e, uint16_t* band, int width, int rows, uint32_t bandNo);
bool IppLevelColorByte(PlEngine8* e, uint8_t* band, int width, int rows, uint32_t bandNo);
bool IppLevelColorUshort(PlEngine16* e, uint16_t* band, int width, int rows, uint32_t bandNo);
ZEDRA_STAGE2(ApplyLevelMono, int width, int rows)
ZEDRA_STAGE2(ApplyLevelBgr, int width, int rows)
ZEDRA_STAGE2(ApplyLevelRgb, int width, int rows)
// The curve the curve stage applies, or none; `keep` holds a rebuilt table alive while it is used.
template <typename T>
struct PlCurve {
    const T* table = nullptr;
    std::shared_ptr<const void> keep;
};
template <typename T> PlCurve<T> GetCurveTable(PlEngineT<T>* e, uint32_t depth);
bool IppCurveByte(PlEngine8* e, uint8_t* band, int width, int rows, uint32_t bandNo);
bool IppCurveUshort(PlEngine16* e, uint16_t* band, int width, int rows, uint32_t bandNo);
// Maps the three colour channels of each pixel through a table.
void ApplyCurveByte(PlEngine8* e, uint8_t* image, int width, int rows, const uint8_t* table);
void ApplyCurveUshort(PlEngine16* e, uint16_t* image, int width, int rows, const uint16_t* table);
bool IppToneLutByte(PlEngine8* e, uint8_t* image, int width, int height);
bool IppToneLutUshort(PlEngine16* e, uint16_t* image, int width, int height);
ZEDRA_STAGE2(ApplyToneLutMono, int width, int height)

// Vignetting: the distance and gain tables for a frame size (both resized
// here), and the correction of a band whose first row is `firstRow` of the
// live frame, with the engine's tables (a binned frame steps through them).
template <typename T>
void CalcVignet(PlEngineT<T>* e, int width, int height, std::vector<int32_t>& distance, std::vector<double>& gain);
template <typename T> void PL_UpdateVignet(PlEngineT<T>* e); // the engine's full frame
ZEDRA_STAGE2(VignetApplyBgr, int width, int rows, int firstRow)
ZEDRA_STAGE2(VignetApplyRgb, int width, int rows, int firstRow)

// Statistics. With counts given, a band counts into them without merging;
// without, the whole image merges into the engine's histograms.
ZEDRA_STAGE2(Histogram, int width, int rows, bool mono, BandHistogram* counts)
ZEDRA_STAGE2(FullHistogram, int width, int height, bool mono)
ZEDRA_STAGE2(CameraHistogramCopy, int width, int height)

// Detail, marking and output. Sharpening works on the whole frame; with
// inBands its bands run on the band workers (only the frame paths of the
// pipeline thread may use them).
ZEDRA_STAGE2(UsmStage, int width, int height, bool inBands)
ZEDRA_STAGE2(ShowAeRect, int width, int height)
void OutputStage(PlEngine8* e, uint8_t* image8, uint16_t* image16, int width, int height, bool gray);
void OutputStageUshort(PlEngine16* e, uint8_t* image8, uint16_t* image16, int width, int height,
                       bool gray);

#undef ZEDRA_STAGE2

// Process-wide "DllCfg" switches the paths obey.
bool PipelineWbOn();
bool PipelineMatrixOn();

// Colour road: white-balance tables, hue/saturation/matrix tables, colour stage.
bool IsIdentityMatrix(const double* m);
template <typename T> void PL_UpdateWbGain(PlEngineT<T>* e);
template <typename T> void CalcHsbMatrix(PlEngineT<T>* e);
template <typename T> void ColorStageSelect(PlEngineT<T>* e, T* band, int width, int rows, bool mono);

// Tone table of 2^depth entries from contrast, brightness and gamma, then
// through the curve when one is given.
void CalcLut(uint8_t* table, uint8_t depth, bool contrastVariant, int32_t contrast, int32_t brightness,
             int32_t gamma, const uint8_t* curve);
void CalcLut(uint16_t* table, uint8_t depth, bool contrastVariant, int32_t contrast, int32_t brightness,
             int32_t gamma, const uint16_t* curve);

// Setters of the tone, colour and detail settings: each stores its values
// (clamped) and rebuilds the tables they feed. PL_SetContrastGamma answers 1
// when nothing changed; PL_SetCurve keeps the caller's tables (not copied).
template <typename T> int32_t PL_SetHSB(PlEngineT<T>* e, int32_t hue, int32_t saturation, int32_t brightness);
template <typename T> int32_t PL_SetContrastGamma(PlEngineT<T>* e, int32_t contrast, int32_t gamma);
template <typename T> int32_t PL_SetCurve(PlEngineT<T>* e, const uint8_t* curve8, const uint16_t* curve16);
template <typename T> int32_t PL_SetVignet(PlEngineT<T>* e, double amount, double midPoint);
// Packed strength (bits 0-15), radius (16-23), threshold (24-31); E_INVALIDARG
// for a strength above 500 or a radius above 10.
template <typename T> int32_t PL_SetUSM(PlEngineT<T>* e, uint32_t packed);

// Rebuilds of derived tables.
template <typename T> void PL_UpdateLut(PlEngineT<T>* e);
template <typename T> void PL_UpdateCurve(PlEngineT<T>* e);
template <typename T> void PL_UpdatePseudoColor(PlEngineT<T>* e);
template <typename T> void CalcLevelRange(PlEngineT<T>* e);
template <typename T> void PL_DefectClear(PlEngineT<T>* e);

} // namespace zedra

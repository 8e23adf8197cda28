// The engine's flat-field, dark-field and fixed-pattern-noise corrections as
// the device core drives them: the status word, starting a capture, the
// status it reports, and the correction files. The per-frame capture and
// apply steps are stages of the frame paths (PlStages.h).
#pragma once
#include "sdk/pipeline/PlEngine.h"

#include <zedracam.h>

namespace zedra {

enum class Correction : uint8_t { Ffc, Dfc, Fpnc };

// Calls f(state, lock, notification, name) for one correction of the engine.
template <typename T, typename F>
auto withCorrection(PlEngineT<T>* e, Correction c, F&& f) {
    switch (c) {
    case Correction::Ffc: return f(e->ffc, e->ffcLock, e->callbacks.ffcNotify, "Ffc");
    case Correction::Dfc: return f(e->dfc, e->dfcLock, e->callbacks.dfcNotify, "Dfc");
    default: return f(e->fpnc, e->fpncLock, e->callbacks.fpncNotify, "Fpnc");
    }
}

// Status word: 0 off, 1 on (E_UNEXPECTED without data), 0xFFFFFFFF discard
// (S_FALSE without data), 0xFF0000nn frames the next capture averages
// (nn 1..255); anything else E_INVALIDARG. Callable from any thread.
template <typename T> HRESULT PL_SetFfcStatus(PlEngineT<T>* e, uint32_t status);
template <typename T> HRESULT PL_SetDfcStatus(PlEngineT<T>* e, uint32_t status);
template <typename T> HRESULT PL_SetFpncStatus(PlEngineT<T>* e, uint32_t status);
template <typename T> HRESULT PL_SetCorrectionStatus(PlEngineT<T>* e, Correction c, uint32_t status);

// Starts (or restarts) a capture: the next framesToAverage frames are summed.
template <typename T> void PL_StartCorrectionCapture(PlEngineT<T>* e, Correction c);

// What the options report: 0 without data, 1 on, 2 off; while a capture runs
// the averaging count at bit 16 and the frames summed at bit 8.
template <typename T> int32_t PL_CorrectionStatus(PlEngineT<T>* e, Correction c);

// Correction files for frames of width x height (the current output size).
// Export: E_UNEXPECTED without data, E_INVALIDARG when the file cannot be
// created, E_FAIL on a short write. Import: E_UNEXPECTED for a pixel format
// with no correction layout, E_INVALIDARG for a file that cannot be read or
// does not match (nothing changes then), S_FALSE when data were replaced.
template <typename T> HRESULT PL_FfcExport(PlEngineT<T>* e, const zwchar* path, int width, int height);
template <typename T> HRESULT PL_DfcExport(PlEngineT<T>* e, const zwchar* path, int width, int height);
template <typename T> HRESULT PL_FpncExport(PlEngineT<T>* e, const zwchar* path, int width, int height);
template <typename T> HRESULT PL_FfcImport(PlEngineT<T>* e, const zwchar* path, int width, int height);
template <typename T> HRESULT PL_DfcImport(PlEngineT<T>* e, const zwchar* path, int width, int height);
template <typename T> HRESULT PL_FpncImport(PlEngineT<T>* e, const zwchar* path, int width, int height);

} // namespace zedra

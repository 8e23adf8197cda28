// The camera's flat-field, dark-field and fixed-pattern-noise slots: start a
// capture on the running camera, the status words (options 27, 29, 103) and
// the correction files at the current output size.
#include "sdk/core/BaseImpl.h"

#include "sdk/core/OptionIds.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlCorrection.h"
#include "sdk/runtime/Trace.h"

#include <string>

namespace zedra {

namespace {

// Picks the option that holds a slot's status word; a value other than Ffc or Dfc ends at
// opt::kFpnc.
constexpr OptionId statusOption(Correction c)
{
    return c == Correction::Ffc ? opt::kFfc : c == Correction::Dfc ? opt::kDfc : opt::kFpnc;
}

// Calls f with whichever engine pl holds, engine8 being asked first. f is a generic callable: it
// is compiled for both engine pointer types, so its body must be valid for each and return an
// HRESULT. A null pl, or one without an engine, gives ZC_E_UNEXPECTED and f is not called.
template <typename F> HRESULT onEngine(PlBase* pl, F&& f)
{
    if (!pl) return ZC_E_UNEXPECTED;
    if (PlEngine8* e = pl->engine8()) return f(e);
    if (PlEngine16* e = pl->engine16()) return f(e);
    return ZC_E_UNEXPECTED;
}

} // namespace

HRESULT BaseImpl::CorrectionOnce(Correction c)
{
    // Looked up by int(c), so the order here must follow the values of the Correction enumerators;
    // the table in CorrectionFile depends on the same order.
    static constexpr const char* kNames[] = {"OnceFfc", "OnceDfc", "OnceFpnc"};
    ZTRACE_DEBUG("%s", kNames[int(c)]);
    if (!started_) return ZC_E_UNEXPECTED;
    return onEngine(pl_, [c](auto* e) {
        // ZC_S_OK tells only that the capture was requested on an engine, not that correction data
        // exists yet.
        PL_StartCorrectionCapture(e, c);
        return ZC_S_OK;
    });
}

HRESULT BaseImpl::CorrectionPutStatus(Correction c, int32_t status)
{
    if (isAccessory()) return ZC_E_NOTIMPL;
    return put_Option(statusOption(c), status);
}

HRESULT BaseImpl::CorrectionGetStatus(Correction c, int32_t* status)
{
    // The pointer is checked first, so a null status gives ZC_E_POINTER on an accessory too.
    if (!status) return ZC_E_POINTER;
    if (isAccessory()) return ZC_E_NOTIMPL;
    return get_Option(statusOption(c), status);
}

// Serves the six import and export methods. It does not ask for a started camera, only for an
// engine.
HRESULT BaseImpl::CorrectionFile(Correction c, const zwchar* path, bool import)
{
    static constexpr const char* kNames[] = {"FfcImport", "DfcImport", "FpncImport"};
    // The path is widened one unit at a time because %ls wants wchar_t, which need not be the type
    // behind zwchar. A null path is traced as empty text, and the copy is made only while debug
    // tracing is on.
    if (import && traceDebugOn()) {
        std::wstring text;
        for (const zwchar* p = path; p && *p; ++p) text.push_back(wchar_t(*p));
        trace_printf("%s: %ls", kNames[int(c)], text.c_str());
    }
    int32_t w = 0, h = 0;
    // The result can be dropped: this call fails only on null pointers. The size includes the
    // region and the low four bits of the pipeline's binning, so a file is tied to the output size
    // in force at this moment.
    get_FinalSize(&w, &h);
    return onEngine(pl_, [&](auto* e) {
        switch (c) {
        case Correction::Ffc: return import ? PL_FfcImport(e, path, w, h) : PL_FfcExport(e, path, w, h);
        case Correction::Dfc: return import ? PL_DfcImport(e, path, w, h) : PL_DfcExport(e, path, w, h);
        default: return import ? PL_FpncImport(e, path, w, h) : PL_FpncExport(e, path, w, h);
        }
    });
}

HRESULT BaseImpl::FfcOnce() { return CorrectionOnce(Correction::Ffc); }
HRESULT BaseImpl::DfcOnce() { return CorrectionOnce(Correction::Dfc); }
HRESULT BaseImpl::FpncOnce() { return CorrectionOnce(Correction::Fpnc); }
HRESULT BaseImpl::put_FfcStatus(int32_t v) { return CorrectionPutStatus(Correction::Ffc, v); }
HRESULT BaseImpl::put_DfcStatus(int32_t v) { return CorrectionPutStatus(Correction::Dfc, v); }
HRESULT BaseImpl::put_FpncStatus(int32_t v) { return CorrectionPutStatus(Correction::Fpnc, v); }
HRESULT BaseImpl::get_FfcStatus(int32_t* v) { return CorrectionGetStatus(Correction::Ffc, v); }
HRESULT BaseImpl::get_DfcStatus(int32_t* v) { return CorrectionGetStatus(Correction::Dfc, v); }
HRESULT BaseImpl::get_FpncStatus(int32_t* v) { return CorrectionGetStatus(Correction::Fpnc, v); }
HRESULT BaseImpl::FfcExport(const zwchar* path) { return CorrectionFile(Correction::Ffc, path, false); }
HRESULT BaseImpl::DfcExport(const zwchar* path) { return CorrectionFile(Correction::Dfc, path, false); }
HRESULT BaseImpl::FpncExport(const zwchar* path) { return CorrectionFile(Correction::Fpnc, path, false); }
HRESULT BaseImpl::FfcImport(const zwchar* path) { return CorrectionFile(Correction::Ffc, path, true); }
HRESULT BaseImpl::DfcImport(const zwchar* path) { return CorrectionFile(Correction::Dfc, path, true); }
HRESULT BaseImpl::FpncImport(const zwchar* path) { return CorrectionFile(Correction::Fpnc, path, true); }

} // namespace zedra

// Flat-field, dark-field and fixed-pattern-noise correction exports.
#include "sdk/api/ExportSupport.h"

using zedra::tp;

// Starts the three kinds of correction and moves their data to and from files, each through one
// camera method. The OnePush names repeat the Once calls. Of the file exports, the imports trace
// their path and the exports do not.
ZEDRACAM_API HRESULT Zedracam_FfcOnce(HZedracam h) {
    ZAPI_TRACE("FfcOnce", "%p", tp(h));
    ZAPI_FORWARD(h, FfcOnce());
}

// Makes the same call and trace as Zedracam_FfcOnce, so the two cannot be told apart in a trace.
ZEDRACAM_API HRESULT Zedracam_FfcOnePush(HZedracam h) {
    ZAPI_TRACE("FfcOnce", "%p", tp(h));
    ZAPI_FORWARD(h, FfcOnce());
}

ZEDRACAM_API HRESULT Zedracam_DfcOnce(HZedracam h) {
    ZAPI_TRACE("DfcOnce", "%p", tp(h));
    ZAPI_FORWARD(h, DfcOnce());
}

ZEDRACAM_API HRESULT Zedracam_DfcOnePush(HZedracam h) {
    ZAPI_TRACE("DfcOnce", "%p", tp(h));
    ZAPI_FORWARD(h, DfcOnce());
}

ZEDRACAM_API HRESULT Zedracam_FpncOnce(HZedracam h) {
    ZAPI_TRACE("FpncOnce", "%p", tp(h));
    ZAPI_FORWARD(h, FpncOnce());
}

// The path goes down unchecked, null or empty included.
ZEDRACAM_API HRESULT Zedracam_FfcExport(HZedracam h, const zwchar* path) { ZAPI_FORWARD(h, FfcExport(path)); }

ZEDRACAM_API HRESULT Zedracam_FfcImport(HZedracam h, const zwchar* path) {
    // TraceText wraps the path for %ls. The temporary lives until the end of the full expression,
    // which keeps c_str() valid while the trace uses it.
    ZAPI_TRACE("FfcImport", "%p, %ls", tp(h), zedra::TraceText(path).c_str());
    ZAPI_FORWARD(h, FfcImport(path));
}

ZEDRACAM_API HRESULT Zedracam_DfcExport(HZedracam h, const zwchar* path) { ZAPI_FORWARD(h, DfcExport(path)); }

ZEDRACAM_API HRESULT Zedracam_DfcImport(HZedracam h, const zwchar* path) {
    ZAPI_TRACE("DfcImport", "%p, %ls", tp(h), zedra::TraceText(path).c_str());
    ZAPI_FORWARD(h, DfcImport(path));
}

ZEDRACAM_API HRESULT Zedracam_FpncExport(HZedracam h, const zwchar* path) { ZAPI_FORWARD(h, FpncExport(path)); }

ZEDRACAM_API HRESULT Zedracam_FpncImport(HZedracam h, const zwchar* path) {
    ZAPI_TRACE("FpncImport", "%p, %ls", tp(h), zedra::TraceText(path).c_str());
    ZAPI_FORWARD(h, FpncImport(path));
}

// Leaves no trace, unlike the Once calls above.
ZEDRACAM_API HRESULT DllResetDefect(HZedracam h) { ZAPI_FORWARD(h, ResetDefect()); }

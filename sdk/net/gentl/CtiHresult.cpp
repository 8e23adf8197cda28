// GenTL status codes as the library's HRESULTs.
#include "platform/gentl/GenTl.h"
#include "sdk/net/gentl/CtiModule.h"

namespace zedra {

int32_t cticam_hresult(int32_t status) {
    namespace tl = plat::gentl;
    // Success codes pass through unchanged, so callers can go on testing for a negative value.
    if (status >= 0) return status;
    switch (status) {
    case tl::kBusy:
    // The Windows code ERROR_BUSY, 170 or 0xAA, wrapped as an HRESULT; the kIo case below wraps
    // ERROR_GEN_FAILURE, 31 or 0x1F, in the same way.
    case tl::kResourceInUse: return int32_t(0x800700AA);
    case tl::kOutOfMemory:
    case tl::kResourceExhausted: return ZC_E_OUTOFMEMORY;
    case tl::kInvalidValue:
    case tl::kInvalidIndex:
    case tl::kBufferTooSmall:
    case tl::kInvalidAddress:
    case tl::kInvalidBuffer:
    case tl::kInvalidParameter:
    case tl::kInvalidId:
    case tl::kInvalidHandle: return ZC_E_INVALIDARG;
    case tl::kNotAvailable:
    case tl::kNoData: return ZC_E_PENDING;
    case tl::kTimeout: return int32_t(0x8001011F);
    case tl::kIo: return int32_t(0x8007001F);
    case tl::kAccessDenied: return ZC_E_ACCESSDENIED;
    case tl::kNotImplemented: return ZC_E_NOTIMPL;
    case tl::kNotInitialized: return ZC_E_UNEXPECTED;
    // Unlisted failures still map to an error, so none can pass for success.
    default: return ZC_E_FAIL;
    }
}

} // namespace zedra

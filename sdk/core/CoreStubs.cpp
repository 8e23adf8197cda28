// Stand-ins for camera-object operations that are still being built.
#include "sdk/core/BaseImpl.h"

namespace zedra {

HRESULT BaseImpl::put_Option(uint32_t, int32_t) { return ZC_E_NOTIMPL; }
HRESULT BaseImpl::get_Option(uint32_t, int32_t*) { return ZC_E_NOTIMPL; }
HRESULT BaseImpl::put_RealTime(int32_t) { return ZC_E_NOTIMPL; }
HRESULT BaseImpl::flush(int32_t, bool) { return Flush(); }

} // namespace zedra

// Stand-ins for camera-object operations that are still being built.
#include "sdk/core/BaseImpl.h"

namespace zedra {

HRESULT BaseImpl::put_Option(uint32_t, int32_t) { return ZC_E_NOTIMPL; }
HRESULT BaseImpl::get_Option(uint32_t, int32_t*) { return ZC_E_NOTIMPL; }
bool BaseImpl::interrupt_grab(bool) { return false; }
void BaseImpl::interrupt_pipeline(bool) {}
HRESULT BaseImpl::SetDdrRealtime() { return ZC_E_NOTIMPL; }
void BaseImpl::SaveSettings() {}
void BaseImpl::ApplyThreadPriority() {}

} // namespace zedra

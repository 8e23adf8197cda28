// Stand-ins for camera-object operations that are still being built.
#include "sdk/core/BaseImpl.h"

namespace zedra {

bool BaseImpl::interrupt_grab(bool) { return false; }
void BaseImpl::interrupt_pipeline(bool) {}
HRESULT BaseImpl::SetDdrRealtime() { return ZC_E_NOTIMPL; }
void BaseImpl::SaveSettings() {}
void BaseImpl::ApplyThreadPriority() {}

} // namespace zedra

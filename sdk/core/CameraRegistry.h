// The live camera handles of the process. Every handle the open exports hand
// out is registered here and removed again at close, so that a closed or made-up
// handle is answered as an invalid argument instead of being called through.
#pragma once
#include "sdk/core/ICam.h"

namespace zedra {

void registerCamera(ICam* cam);
// Removes the handle; false when it was not registered.
bool unregisterCamera(const void* handle);
// The camera behind a live handle, or null for null, closed and unknown handles.
ICam* findCamera(const void* handle);

} // namespace zedra

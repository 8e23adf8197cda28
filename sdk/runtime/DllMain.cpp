// Load and unload hooks of the shared library (the static archive used by the
// unit tests leaves them out, so tests drive start-up explicitly). A failure
// inside start-up never refuses the load.
#include "sdk/runtime/Startup.h"

__attribute__((constructor)) static void zedracamLoad() { zedra::InitDll(); }
__attribute__((destructor)) static void zedracamUnload() { zedra::FiniDll(); }
